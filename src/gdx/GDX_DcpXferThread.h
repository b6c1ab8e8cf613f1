#pragma once
// The data-card transfer on a worker thread behind its dialog. A receive reads the desktop
// mapping product's data file and the handheld user-data files out of the map image on the
// card into an emptied database; a send writes the chosen maps as a new image onto the card
// (erase, write, verify) and the user data as handheld files into the image's "USERDATA"
// partition. A monitor thread shows the phases.

#include "dio/DIO_AccessPoint.h"
#include "gdx/GDX_DcpProgressThread.h"
#include "tui/TUI_ProgressDlgIntf.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace adm {
class FileReader_t;
}
namespace dsk {
class Directory_t;
}
namespace gdb {
class Database_t;
}

namespace gdx {

// The heap record the dialog hands to its worker, which copies and frees it.
struct DcpXferParams_t {
    std::string devicePath;
    gdb::Database_t* database = nullptr;
    int direction = 0; // 0 send, anything else receive
    std::filesystem::path workFile;
    std::set<int> kinds; // transfer kinds: 0 maps, 1 waypoints, 3 routes, 4 tracks
};

class DcpXferThread_t {
public:
    using Progress_t = DcpProgressThread_t::Progress_t;

    DcpXferThread_t(dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog, tui::MessageBoxIntf_t& box,
                    const DcpXferParams_t& params);

    // The whole transfer inside its catch ladder; never raises.
    void Run() noexcept;
    void Receive(Progress_t& progress);
    void Send(Progress_t& progress);
    // Reads the user-data file of that name, when the directory holds it, into the database. A
    // damaged file is told (string 5771) and the next one read; a file of a newer format is told
    // (string 5773) and ends the worker (dio::ExitThread_t).
    void ReadCardFile(const std::string& name, dsk::Directory_t& directory, adm::FileReader_t& reader,
                      Progress_t& progress);

private:
    void Transfer();
    bool Requested(int kind) const { return m_params.kinds.count(kind) != 0; }
    [[noreturn]] void Refuse(const std::string& text);
    // The steps of a send.
    std::uint32_t LookAtCard();
    void SendMaps(Progress_t& progress, std::uint32_t capacity);
    void SendUserData(Progress_t& progress, std::uint32_t capacity);
    bool MessageRows();

    dio::UIAccessPoint_t& m_accessPoint;
    tui::ProgressDlgIntf_t& m_dialog;
    tui::MessageBoxIntf_t& m_box;
    DcpXferParams_t m_params;
    gdb::Database_t& m_database;
};

// The thread procedure the dialog starts.
unsigned DcpTransferThreadEntry(void* startRecord);

} // namespace gdx
