#pragma once
// The Palm send on a worker thread behind its dialog: the map image is built into a file on the
// desktop and handed to the synchronisation software, converted to a Palm database for the
// handheld's memory or as the image itself for a storage card. A monitor thread shows the phases.

#include "dio/DIO_AccessPoint.h"
#include "gdx/GDX_PalmProgressThread.h"
#include "tui/TUI_ProgressDlgIntf.h"

#include <filesystem>
#include <set>
#include <string>

namespace gdb {
class Database_t;
}

namespace gdx {

// The heap record the dialog hands to its worker, which copies and frees it.
struct PalmXferParams_t {
    std::set<int> types;
    gdb::Database_t* database = nullptr;
    std::uint32_t kind = 0; // 0: the send
    std::filesystem::path imagePath; // made empty by the device, which deletes it afterwards
    std::string userName;
    std::string location; // string 8116 (the handheld) or a card's name
};

// The thread procedure the dialog starts.
unsigned PalmTransferThreadEntry(void* startRecord);

namespace palm {

// "ZTILESUP.PDB" and "ZTILESUP.IMG" in the application's temporary folder, computed once.
const std::filesystem::path& PdbPath();
const std::filesystem::path& ImgPath();

// Hands the built image to the synchronisation software (the libraries loaded by the caller).
// The handheld: the image converted to PdbPath(), queued for the user, deleted. A card: the
// image moved to ImgPath() (a leftover there is replaced), queued for that card, deleted.
// The queued file is deleted whatever happens. plm::Error_t -523 or -504 from the queueing:
// string 8413 or 8423 (the application's name, the file's name) in an error box, then
// dio::ExitThread_t; other failures pass on.
void HandOver(const std::filesystem::path& imagePath, const std::string& userName, const std::string& location,
              tui::MessageBoxIntf_t& box);

} // namespace palm

} // namespace gdx
