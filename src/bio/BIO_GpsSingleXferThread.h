#pragma once
// Moving one image between a bitmap file and a receiver slot on a worker thread behind a
// modal progress dialog. The dialog starts the worker in its initialisation; the worker
// reaches the dialog only through proxies.

#include "bio/BIO_Channel.h"
#include "bio/BIO_Packets.h"
#include "dio/DIO_AccessPoint.h"
#include "dio/DIO_Thread.h"
#include "glo/GLO_Optional.h"
#include "thr/THR_Progress.h"
#include "tui/TUI_ProgressDlg.h"
#include "tui/TUI_WorkerLadder.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace iol {
class Link_t;
}
namespace ios {
class BaudRateNegotiator_t;
}

namespace bio {

enum XferDirection_t : int { XferWrite = 0, XferRead = 1 };

// A progress record that moves the dialog's bar: the percentage, rounded half away from
// zero, goes to SetPos whenever the record changes it. A change that leaves the percentage
// where the bar already stands is not sent: each SetPos waits for the UI thread, and an image
// moves in hundreds of blocks for a hundred positions.
class XferProgress_t : public thr::Progress_t {
public:
    explicit XferProgress_t(tui::ProgressDlgIntf_t& dialog) : m_dialog(&dialog) {}

protected:
    void Changed() override;

private:
    tui::ProgressDlgIntf_t* m_dialog;
    std::optional<std::uint32_t> m_shown; // the position the dialog was given last
};

namespace detail {
// The image workers' catch ladder around `body`, its reports raised at the worker's unit with
// the fault row at the site given: the image and communication messages between the common rows.
void RunWithLadder(const char* sourceFile, int faultLine, dio::UIAccessPoint_t& accessPoint,
                   tui::ProgressDlgIntf_t& dialog, tui::MessageBoxIntf_t& box, const std::function<std::string()>& timeoutText,
                   const std::function<void()>& body);
// The communication rows of every image worker's ladder: a time-out, an abort and any other
// communication failure as a message, then Close; false for any other failure.
bool CommunicationRows(tui::MessageBoxIntf_t& box, tui::ProgressDlgIntf_t& dialog,
                       const std::function<std::string()>& timeoutText);
// Reads a bitmap file that is to go into an image of this definition: its headers, then only
// the pixel bytes the image takes, whatever the file declares beyond them. A file that declares
// more than MaxBitmapFileBytes is refused (bio::InvalidBitmap_t) before anything but its file
// header is read; a header that does not fit the image, with the failures of
// Channel_t::CheckBitmap before any pixel is read; the file's own failures are
// win::ReadBitmapFile's.
void ReadBitmapForImage(const std::filesystem::path& path, const D908ImgDef_t& definition,
                        std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels);
// True when the bitmap file can go into an image of this definition.
bool CheckBitmapFile(const std::filesystem::path& path, const ImageEntry_t& entry);
// A cancel sets the abort event, which every write of the link honours; the receiver must
// still be told to return to 9600, so the abort is held back while the negotiator ends and
// set again afterwards, after ReturnAfterCancelGrace at the latest: a receiver that answers
// late, or no more, does not hold up the cancel. The dialog is only waiting for the thread to
// end meanwhile.
inline constexpr int ReturnAfterCancelGrace = 250;
void ReturnTo9600AfterCancel(thr::Event_t& abort, std::unique_ptr<ios::BaudRateNegotiator_t>& negotiator);
// rows x bytes per row of the definition; a negative row count counts as none.
std::uint32_t StoredBytes(const ImageEntry_t& entry);
} // namespace detail

// The heap record a one-image dialog hands to its worker.
struct SingleXferStart_t {
    glo::Optional_t<std::string> portName;
    glo::Optional_t<long> transferRate;
    glo::Optional_t<std::string> devicePath;
    XferDirection_t direction;
    ImageEntry_t entry;
    std::filesystem::path filePath;
    // The dialog's record of a transfer that is done; null: none is kept.
    std::atomic<bool>* transferDone = nullptr;
};

class GpsSingleXferThread_t {
public:
    GpsSingleXferThread_t(const dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog,
                          tui::MessageBoxIntf_t& box, XferDirection_t direction, const ImageEntry_t& entry,
                          const std::filesystem::path& filePath);
    virtual ~GpsSingleXferThread_t();
    GpsSingleXferThread_t(const GpsSingleXferThread_t&) = delete;
    GpsSingleXferThread_t& operator=(const GpsSingleXferThread_t&) = delete;

    void Run();
    // The write's pre-check of the bitmap file against the slot.
    bool CheckFile();
    // Where the worker records, without waiting for anyone, that the bitmap is saved or the slot
    // written: from then on the transfer is done, however the worker or its dialog end.
    void KeepDoneIn(std::atomic<bool>* transferDone) noexcept { m_transferDone = transferDone; }

protected:
    virtual iol::Link_t& OpenLink() = 0;
    virtual void Transfer(Channel_t& channel);
    virtual std::string TimeoutText() = 0;

    dio::UIAccessPoint_t m_accessPoint;
    tui::ProgressDlgIntf_t& m_dialog;
    tui::MessageBoxIntf_t& m_box;
    XferProgress_t m_progress;
    XferDirection_t m_direction;
    ImageEntry_t m_entry;
    std::filesystem::path m_filePath;

private:
    void TransferDone() noexcept;

    std::atomic<bool>* m_transferDone = nullptr;
};

// The worker thread's procedure for every one-image dialog.
unsigned GpsSingleXferThreadProc(void* startRecord);

class GpsSingleXferDialog_t : public tui::ProgressDlg_t {
public:
    GpsSingleXferDialog_t(XferDirection_t direction, const ImageEntry_t& entry, const std::filesystem::path& filePath);
    ~GpsSingleXferDialog_t() override;

    // A Cancel that comes once the image is saved or written (while the serial line returns to
    // 9600, or before the worker's last calls are served) stops the worker and ends with OK:
    // the transfer is done.
    void OnCancel() override;

protected:
    void StopWorker() override { m_thread.reset(); }
    // Title and texts, then the worker on this dialog's window.
    void StartWorker(std::unique_ptr<SingleXferStart_t> start);

    std::unique_ptr<dio::Thread_t> m_thread;
    XferDirection_t m_direction;
    ImageEntry_t m_entry;
    std::filesystem::path m_filePath;

private:
    std::atomic<bool> m_transferDone{false};
};

} // namespace bio
