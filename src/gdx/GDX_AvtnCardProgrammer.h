#pragma once
// An aviation data-card programmer: only listed, with data type 17; it moves nothing.

#include "gdx/GDX_Device.h"

#include <set>
#include <string>

namespace gdx {

class AvtnCardProgrammer_t : public Device_t {
public:
    AvtnCardProgrammer_t(const std::string& displayName, const std::string& devicePath);
    ~AvtnCardProgrammer_t() override;

    const std::string& GetName() const override { return m_name; }
    // {17}.
    const std::set<int>& GetDataTypes() const override;
    const std::string& GetDevicePath() const noexcept { return m_devicePath; }

private:
    std::string m_name;
    std::string m_devicePath;
};

} // namespace gdx
