#pragma once
// The Pocket PC transfer on a worker thread behind its dialog: a receive reads the handheld's
// data file of the chosen location, its waypoints with the category names and its tracks into
// the database; a send builds the map image and writes it into the chosen location, then the
// user waypoints, the category names and the tracks. A monitor thread shows the phases.
//
// Records the handheld refuses or that do not decode are left out and counted, both ways; the
// counts are shown in one warning at the end. A send that left something out is not done.

#include "dio/DIO_AccessPoint.h"
#include "glo/GLO_Optional.h"
#include "ioa/IOA_Phase.h"
#include "ppd/PPD_OrbyStorageLocation.h"
#include "thr/THR_Progress.h"
#include "tui/TUI_ProgressDlgIntf.h"
#include "tui/TUI_Proxy.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace gdb {
class Database_t;
}
namespace ioa {
class ProductData_t;
}
namespace ppd {
class Device_t;
}

namespace gdx {

// The heap record the dialog hands to its worker, which copies and frees it.
struct PpdXferParams_t {
    gdb::Database_t* database = nullptr;
    std::set<int> types;             // the data types requested of the device
    std::uint32_t direction = 0;     // nonzero: receive
    std::filesystem::path imagePath; // where the map image is built before it is copied
    glo::Optional_t<ppd::OrbyStorageLocation_t> location; // required for maps
};

// The thread procedure the dialog starts.
unsigned PpdTransferThreadEntry(void* startRecord);

class PpdXferThread_t {
public:
    using Progress_t = thr::PhasedProgress_t<ioa::Phase_t>;

    PpdXferThread_t(dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog, tui::MessageBoxIntf_t& box,
                    const PpdXferParams_t& params);

    // Inside the worker's catch ladder.
    void Run();
    void Receive(ppd::Device_t& device, Progress_t& progress, const ioa::ProductData_t& product);
    void Send(ppd::Device_t& device, Progress_t& progress, const ioa::ProductData_t& product);

    // What was left out: records refused or not decoded, tracks, blocks of points.
    struct Skipped_t {
        std::uint32_t waypoints = 0;
        std::uint32_t tracks = 0;
        std::uint32_t blocks = 0;
        bool Any() const noexcept { return waypoints + tracks + blocks != 0; }
    };
    const Skipped_t& GetSkipped() const noexcept { return m_skipped; }

private:
    // The cancel: the remote file is dropped, then glo::Terminate_t.
    void Check(ppd::Device_t& device);
    void ReceiveTracks(ppd::Device_t& device, Progress_t& progress);
    void SendMapImage(ppd::Device_t& device, Progress_t& progress, const ioa::ProductData_t& product);
    void SendTracks(ppd::Device_t& device, Progress_t& progress);
    [[noreturn]] void Refuse(const std::string& text);

    dio::UIAccessPoint_t& m_accessPoint;
    tui::ProgressDlgIntf_t& m_dialog;
    tui::MessageBoxIntf_t& m_box;
    gdb::Database_t& m_database;
    std::uint32_t m_direction;
    std::filesystem::path m_imagePath;
    std::set<int> m_types; // requested
    std::set<int> m_kinds; // what the worker moves, from the requested types
    glo::Optional_t<ppd::OrbyStorageLocation_t> m_location;
    Skipped_t m_skipped;
};

} // namespace gdx
