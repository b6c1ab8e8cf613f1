/*
 * Runs the Palm send on a worker thread. RunWorkerThread hands the copied record to the lambda,
 * which runs Run inside the worker ladder and sends its exceptions to MessageRows. Run starts the
 * monitor thread on a shared progress record and sets the title. Send then checks the disk and
 * builds the index and the image (phases 1 and 2). HandOver (phase 3) queues the result with the
 * synchronisation software. After phase 4 the worker waits for the monitor.
 */
#include "gdx/GDX_PalmXferThread.h"

#include "dio/DIO_Exception.h"
#include "dio/DIO_Thread.h"
#include "dsk/DSK_Exception.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_IndexBuilder.h"
#include "gdx/GDX_MapBuilder.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "os/OS_Tasks.h"
#include "plm/PLM_Exception.h"
#include "plm/PLM_ImgToPdb.h"
#include "plm/PLM_Utilities.h"
#include "tui/TUI_WorkerLadder.h"
#include "win/WIN_Disk.h"
#include "win/WIN_Exception.h"
#include "win/WIN_File.h"
#include "win/WIN_SmartTempFile.h"

#include <algorithm>
#include <memory>

namespace gdx {

namespace {

using PalmMonitor_t = PalmProgressThread_t;

// The worker's context, on its stack for the length of the transfer.
struct PalmXferThread_t {
    dio::UIAccessPoint_t& accessPoint;
    tui::ProgressDlgIntf_t& dialog;
    tui::MessageBoxIntf_t& box;
    // A copy of the record held by value, so it outlives nothing the worker depends on.
    PalmXferParams_t params;
};

// Removes the queued file however the hand-over ends: the install aid has taken what it needs
// once the queueing call returns.
class QueuedFile_t {
public:
    explicit QueuedFile_t(const std::filesystem::path& path) : m_path(path) {}
    QueuedFile_t(const QueuedFile_t&) = delete;
    QueuedFile_t& operator=(const QueuedFile_t&) = delete;
    ~QueuedFile_t() { os::RemoveFile(m_path); }

private:
    // A reference, not a copy: the paths given here are the function-local statics of PdbPath and
    // ImgPath, which live until the program ends.
    const std::filesystem::path& m_path;
};

// The queueing call; the two codes a user can act on become a message.
template <class Queue>
void QueueOrTell(const std::filesystem::path& queued, tui::MessageBoxIntf_t& box, Queue queue)
{
    // Only plm::Error_t is looked at. Codes -523 and -504 become strings 8413 and 8423 with the
    // product and file names, and every other code is rethrown unchanged.
    try {
        queue();
    } catch (const plm::Error_t& failure) {
        std::uint32_t text = 0;
        if (failure.GetCode() == -523)
            text = 8413;
        else if (failure.GetCode() == -504)
            text = 8423;
        else
            throw;
        box.Show(glo::StringResource_t(text, GLO_HERE)
                     .Format({glo::GetApplicationInfo().GetProductName(), glo::PathText(queued.filename())}, GLO_HERE),
                 tui::MbIconError, 0);
        // The user has already been told, so the worker ends quietly instead of sending the
        // failure to the ladder.
        throw dio::ExitThread_t();
    }
}

// Builds the map index and the map image into the image path (phases 1 and 2), after checking
// the room on the desktop with the scratch file for the data file.
void BuildImage(PalmXferThread_t& c, PalmMonitor_t::Progress_t& progress, const std::filesystem::path& scratch)
{
    const gdb::Database_t& database = *c.params.database;
    // The estimate includes elevation data, because the last argument is true.
    const std::uint32_t estimate = MapBuilder_t::EstimateImageSize(database, scratch, true);
    const std::filesystem::path folder = c.params.imagePath.parent_path() / "";
    const std::uint64_t free = win::GetFreeDiskSpace(folder);
    // The message's load and its formatting each have their line.
    const auto noRoom = [&](const char* unit, int line, const char* formatUnit, int formatLine) {
        c.box.Show(glo::StringResource_t(5747, unit, line).Format(glo::PathText(folder), formatUnit, formatLine),
                   tui::MbIconWarning, 0);
        throw dio::ExitThread_t();
    };
    // The image and its copy for the synchronisation software lie side by side.
    if (free < 2 * std::uint64_t{estimate})
        noRoom(GLO_UNIT("GDX_PalmXferThread", 358), GLO_UNIT("GDX_PalmXferThread", 359));
    progress.SetPhase(PalmMonitor_t::PhaseBuildIndex, 0);
    const IndexFileList_t index = BuildMapIndex(progress, c.accessPoint.AbortEvent(), database);
    progress.SetPhase(PalmMonitor_t::PhaseBuildImage, 0);
    std::uint64_t size = 0;
    try {
        // The capacity passed to the builder is the free space, capped to 32 bits. The builder can
        // still run out of disk, which is caught below, or produce more than was free, which is
        // checked after it.
        size = MapBuilder_t::BuildImageFile(c.params.imagePath, std::min<std::uint64_t>(free, 0xFFFFFFFFu),
                                            c.accessPoint.AbortEvent(), c.box, database, index.Paths(), scratch,
                                            progress, true);
    } catch (const dsk::DiskFull_t&) {
        noRoom(GLO_UNIT("GDX_PalmXferThread", 414), GLO_UNIT("GDX_PalmXferThread", 415));
    }
    if (free < size)
        noRoom(GLO_UNIT("GDX_PalmXferThread", 414), GLO_UNIT("GDX_PalmXferThread", 415));
}

void Send(PalmXferThread_t& c, PalmMonitor_t::Progress_t& progress)
{
    // The scratch data file lives in the application's temporary folder until Send returns.
    const win::SmartTempFile_t scratch(win::ApplicationTempFolder(), "doc", 0);
    BuildImage(c, progress, scratch.GetName());
    progress.SetPhase(PalmMonitor_t::PhaseHandOver, 0);
    // The image path, user and location come unchanged from the dialog's record.
    palm::HandOver(c.params.imagePath, c.params.userName, c.params.location, c.box);
}

void Run(PalmXferThread_t& c)
{
    // The record outlives the monitor thread: the thread object is destroyed (and joined) first.
    PalmMonitor_t::Progress_t progress(0, PalmMonitor_t::PhaseStart);
    // The transfer's kind becomes the monitor's mode, so Plan(0) gives the send texts.
    auto params = std::make_unique<PalmProgressParams_t>(PalmProgressParams_t{&progress, c.params.kind});
    dio::Thread_t monitor(PalmMonitor_t::ThreadProc, c.accessPoint.Window(), c.accessPoint.Message(), params.get(), false);
    // Ownership passes to the monitor only after the thread object exists. If the constructor
    // throws, the unique_ptr still frees the record.
    params.release(); // the monitor reads the record and frees it
    c.dialog.SetTitle(glo::StringResource_t(5781, GLO_UNIT("GDX_PalmXferThread", 108))
                          .Format(glo::StringResource_t(5795, GLO_UNIT("GDX_PalmXferThread", 109)).GetText(),
                                  GLO_UNIT("GDX_PalmXferThread", 110)));
    Send(c, progress);
    progress.SetPhase(PalmMonitor_t::PhaseDone, 0);
    // Phase 4 is set before the wait, so the monitor can reach its done phase and finish.
    WaitForMonitor(monitor, c.accessPoint.AbortEvent());
}

// Must be called while an exception is being handled, because the bare throw rethrows the current
// one. A registry failure is shown as string 5787 and the dialog is closed. Anything else returns
// false and is left to the ladder.
bool MessageRows(PalmXferThread_t& c)
{
    try {
        throw;
    } catch (const win::RegError_t&) {
        tui::ShowAndClose(c.box, c.dialog,
                          glo::StringResource_t(5787, GLO_UNIT("GDX_PalmXferThread", 146))
                              .Format(glo::GetApplicationInfo().GetProductName(), GLO_UNIT("GDX_PalmXferThread", 149)),
                          tui::MbIconError);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

namespace palm {

const std::filesystem::path& PdbPath()
{
    // A function-local static, so the application's temporary folder is read on the first call
    // only, and that initialisation is thread-safe.
    static const std::filesystem::path path = plm::MapSupportPdbPath(win::ApplicationTempFolder());
    return path;
}

const std::filesystem::path& ImgPath()
{
    static const std::filesystem::path path = plm::MapSupportImgPath(win::ApplicationTempFolder());
    return path;
}

void HandOver(const std::filesystem::path& imagePath, const std::string& userName, const std::string& location,
              tui::MessageBoxIntf_t& box)
{
    // The location is compared with the whole text of string 8116, case included. Any other text
    // is taken as a card name.
    if (location == glo::StringResource_t(8116, GLO_HERE).GetText()) {
        const std::filesystem::path& queued = PdbPath();
        // The guard is made before the conversion, so the queued file is removed even when
        // ImgToPdb fails.
        const QueuedFile_t removed(queued);
        plm::ImgToPdb(imagePath, queued);
        QueueOrTell(queued, box, [&] { plm::InstallToHandheld(userName, queued); });
        return;
    }
    // The user and card are looked up before the image is moved. A failed lookup leaves the built
    // image where it was.
    const std::uint32_t userId = plm::GetUserId(userName);
    const std::uint32_t cardId = plm::GetCardSlot(userId, location);
    const std::filesystem::path& queued = ImgPath();
    const QueuedFile_t removed(queued);
    win::MoveFile(imagePath, queued);
    QueueOrTell(queued, box, [&] { plm::InstallToCard(userId, cardId, queued); });
}

} // namespace palm

unsigned PalmTransferThreadEntry(void* startRecord)
{
    // RunWorkerThread takes the heap record and gives the lambda its copy, the access point and
    // the proxies for the progress dialog and the message box.
    return tui::RunWorkerThread<PalmXferParams_t>(
        startRecord, [](PalmXferParams_t& params, dio::UIAccessPoint_t& accessPoint, tui::WorkerProxies_t& proxies) {
            glo::Verify(params.database != nullptr, GLO_HERE);
            // The context lives on this lambda's stack, so it lasts for the whole ladder run.
            PalmXferThread_t context{accessPoint, proxies.progress, proxies.box, params};
            const tui::LadderLines_t lines(GLO_UNIT("GDX_PalmXferThread", 170),
                                           {189, 198, 207, 216, 226, 235, 244, 253, 263, 272, 281, 290, 299, 308, 317},
                                           326);
            // Run does the work; MessageRows decides whether a thrown failure became a message.
            tui::RunWorkerLadder(lines, accessPoint, context.dialog, [&] { return MessageRows(context); },
                                 [&] { Run(context); });
        });
}

} // namespace gdx
