#pragma once
// A data-card programmer: a USB box holding one of the maker's data cards. A send writes the
// chosen maps as a map image and the user data as handheld files onto the card; a receive
// reads them back. Both run behind a progress dialog whose worker does the card work.

#include "gdx/GDX_Device.h"

#include <memory>
#include <set>
#include <string>

namespace gdx {

class DataCardProgrammer_t : public Device_t {
public:
    DataCardProgrammer_t(const std::string& displayName, const std::string& devicePath);
    ~DataCardProgrammer_t() override;

    const std::string& GetName() const override { return m_name; }
    // {0, 1, 2, 3, 4, 5, 6, 7, 23}.
    const std::set<int>& GetDataTypes() const override;
    void Send(gdb::Database_t& database, const std::set<int>& types) override;
    // A new database, owned by the device until its next Receive or its destruction.
    gdb::Database_t* Receive(const std::set<int>& types) override;
    // The card's usable capacity; a programmer that cannot be opened or used is
    // glo::CommunicationsError_t with the failure's text.
    std::uint64_t GetMapCapacity() override;

    const std::string& GetDevicePath() const noexcept { return m_devicePath; }

private:
    void Transfer(int direction, gdb::Database_t& database, const std::set<int>& types);

    std::string m_name;
    std::string m_devicePath;
    std::unique_ptr<gdb::Database_t> m_database;
};

} // namespace gdx
