#pragma once
// The receiver database transfer on a worker thread behind the receiver's transfer dialog: a
// send builds a map image of the maps chosen in the database, uploads it into the receiver's
// map memory and then sends waypoints, routes and tracks; a receive fetches the receiver's
// stored data file and its waypoints, routes and tracks into an emptied database. A monitor
// thread shows the phases. The worker reaches the dialog only through its proxies.

#include "bin/BIN_Stream.h"
#include "dio/DIO_AccessPoint.h"
#include "gdx/GDX_GpsProgressThread.h"
#include "glo/GLO_Optional.h"
#include "ioa/IOA_ProductData.h"
#include "ioa/IOA_Protocols.h"
#include "iol/IOL_Link.h"
#include "tui/TUI_ProgressDlgIntf.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace gdb {
class Database_t;
}
namespace iog {
class Channel_t;
}

namespace gdx {

// Capability tests of the map transfers: the receiver takes elevation sub-files (A914); the
// receiver can change its line rate (A001).
bool SupportsA914(const ioa::Protocols_t& protocols);
bool SupportsA001(const ioa::Protocols_t& protocols);

// The heap record the dialog hands to the worker, which takes it over. Exactly one of
// {serial port and baud rate} and {USB path} is set.
struct GpsXferParams_t {
    glo::Optional_t<std::string> serialPort;
    glo::Optional_t<long> baudRate; // the rate of a serial map upload
    glo::Optional_t<std::string> usbPath;
    std::set<int> requestedKinds; // TransferKind_t numbers
    gdb::Database_t* database = nullptr;
    int direction = 0; // 0 send to the receiver, 1 receive from it
    std::filesystem::path workFile; // made by the device operation: the data file or the map image
    bool turnOff = false; // switch the receiver off after a successful transfer
};

class GpsXferThread_t {
public:
    using Progress_t = GpsProgressThread_t::Progress_t;

    // A link time-out for a send: the receiver may take its time to store what it gets.
    static constexpr int SendTimeout = 15000;

    GpsXferThread_t(tui::ProgressDlgIntf_t& dialog, const dio::UIAccessPoint_t& accessPoint, tui::MessageBoxIntf_t& box,
                    const GpsXferParams_t& params);
    virtual ~GpsXferThread_t();
    GpsXferThread_t(const GpsXferThread_t&) = delete;
    GpsXferThread_t& operator=(const GpsXferThread_t&) = delete;

    // The whole transfer with its catch ladder; never raises.
    void Run() noexcept;

    // The kinds the receiver's capabilities support.
    static std::set<int> TransferKinds(const ioa::Protocols_t& protocols);
    // The text of the unsupported-kinds message (kinds ascending).
    static std::string UnsupportedKindsText(const std::set<int>& unsupported);

protected:
    // The receiver's link: serial at 9600 baud or USB, on the dialog's abort event.
    virtual std::unique_ptr<iol::Link_t> OpenLink();
    virtual void Transfer(iog::Channel_t& channel, iol::Link_t& link, const ioa::ProductData_t& product,
                          Progress_t& progress);
    virtual void UploadMapImage(iog::Channel_t& channel, iol::Link_t& link, Progress_t& progress, std::int16_t region,
                                bin::istream& image);
    virtual bool IsSerialLink() const { return false; }

    void Send(iog::Channel_t& channel, iol::Link_t& link, const ioa::ProductData_t& product, Progress_t& progress);
    void Receive(iog::Channel_t& channel, const ioa::ProductData_t& product, Progress_t& progress);
    // Asks for the map memory, keeps its limit and size, judges its status; the region number.
    std::int16_t CheckMapMemory(iog::Channel_t& channel);

    // Shows the message with the exclamation icon, then ends the transfer (dio::ExitThread_t).
    [[noreturn]] void Refuse(const std::string& text);

    tui::ProgressDlgIntf_t& m_dialog;
    dio::UIAccessPoint_t m_accessPoint;
    tui::MessageBoxIntf_t& m_box;
    GpsXferParams_t m_params;
    std::set<int> m_kindsToDo;
    std::optional<std::uint16_t> m_mapLimit;
    std::optional<std::uint32_t> m_mapMemory;

private:
    void Body();
};

// The thread procedure the receiver transfer dialogs start.
unsigned GpsTransferThreadEntry(void* startRecord);

} // namespace gdx
