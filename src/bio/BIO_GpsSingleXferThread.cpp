/*
 * Runs one image transfer between a bitmap file and a receiver slot on a worker thread, and holds
 * helpers that the screen-shot worker also uses. GpsSingleXferDialog_t hands a heap
 * SingleXferStart_t, including a pointer to its m_transferDone flag, to GpsSingleXferThreadProc,
 * which builds a serial or USB worker. Run goes through RunWithLadder, which turns image and
 * communication exceptions into message boxes, then opens the link and calls Transfer on a
 * Channel_t. Transfer either reads the slot into a file or checks a file and writes it into the
 * slot, and sets the done flag after each success. XferProgress_t forwards percentage changes to
 * the dialog.
 */
#include "bio/BIO_GpsSingleXferThread.h"

#include "bio/BIO_Bitmap.h"
#include "bio/BIO_Exception.h"
#include "bio/BIO_SerialGpsSingleXferThread.h"
#include "bio/BIO_UsbGpsSingleXferThread.h"
#include "dio/DIO_Exception.h"
#include "err/ERR_FatalDialog.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "iol/IOL_Exception.h"
#include "ios/IOS_SerialLink.h"
#include "thr/THR_WorkerThread.h"
#include "win/WIN_Exception.h"
#include "win/WIN_Utilities.h"

#include <algorithm>
#include <cmath>

namespace bio {

void XferProgress_t::Changed()
{
    // Only a change in the rounded percentage reaches the dialog: 41.4 and 41.2 both show 41, and
    // 41.6 moves it to 42.
    const auto position = static_cast<std::uint32_t>(std::lround(Percent()));
    if (m_shown == position)
        return;
    m_dialog->SetPos(position);
    m_shown = position;
}

namespace detail {

bool CommunicationRows(tui::MessageBoxIntf_t& box, tui::ProgressDlgIntf_t& dialog,
                       const std::function<std::string()>& timeoutText)
{
    try {
        // This must be called from inside a catch handler. It rethrows the current exception to
        // sort it, and returns false for anything that is not a communication failure so that the
        // ladder handles it further.
        throw;
    } catch (const glo::Timeout_t&) {
        tui::ShowAndClose(box, dialog, timeoutText(), tui::MbOk);
    } catch (const iol::Abort_t& abort) {
        // The abort code selects the message; any code other than the two named here gets the
        // general communication message.
        const std::uint32_t id = abort.GetCode() == iol::Abort_t::ReceiverAborted ? 8606
                                 : abort.GetCode() == iol::Abort_t::RegionRefused ? 8607
                                                                                   : 8608;
        tui::ShowAndClose(box, dialog, glo::StringResource_t(id, GLO_HERE), tui::MbIconWarning);
    } catch (const glo::CommunicationsError_t&) {
        tui::ShowAndClose(box, dialog, glo::StringResource_t(8608, GLO_HERE), tui::MbIconWarning);
    } catch (...) {
        return false;
    }
    return true;
}

void RunWithLadder(const char* sourceFile, int faultLine, dio::UIAccessPoint_t& accessPoint,
                   tui::ProgressDlgIntf_t& dialog, tui::MessageBoxIntf_t& box, const std::function<std::string()>& timeoutText,
                   const std::function<void()>& body)
{
    // Image exceptions are tested first, and everything else falls through to CommunicationRows.
    const tui::LadderLines_t lines(sourceFile, faultLine, 247, 257, [] { return glo::StringResource_t(8605, GLO_HERE).GetText(); });
    const auto rows = [&]() -> bool {
        try {
            throw;
        } catch (const UnsupportedImage_t&) {
            tui::ShowAndClose(box, dialog,
                              glo::StringResource_t(8610, GLO_HERE).Format(glo::GetApplicationInfo().GetProductName(), GLO_HERE),
                              tui::MbOk);
        } catch (const ImageMismatch_t&) {
            tui::ShowAndClose(box, dialog, glo::StringResource_t(8611, GLO_HERE).Format(std::string(), GLO_HERE), tui::MbOk);
        } catch (const InvalidBitmap_t&) {
            tui::ShowAndClose(box, dialog, glo::StringResource_t(8612, GLO_HERE), tui::MbOk);
        } catch (...) {
            return CommunicationRows(box, dialog, timeoutText);
        }
        return true;
    };
    tui::RunWorkerLadder(lines, accessPoint, dialog, rows, body);
}

namespace {

// Sets the event (the user data) once the grace has passed, unless stopped first.
unsigned AbortAfterGrace(void* context)
{
    // If the stop event is not signalled within ReturnAfterCancelGrace, the abort event is set so
    // that a blocked negotiator teardown is interrupted.
    const auto* thread = static_cast<thr::ThreadContext_t*>(context);
    if (!thread->stopEvent->Wait(ReturnAfterCancelGrace))
        static_cast<thr::Event_t*>(thread->user)->Set();
    return 0;
}

} // namespace

void ReturnTo9600AfterCancel(thr::Event_t& abort, std::unique_ptr<ios::BaudRateNegotiator_t>& negotiator)
{
    // Cancelling has set the abort event, so it is reset to let the negotiator talk to the
    // receiver once more. The grace thread sets it again if the teardown takes too long, and
    // leaving the block joins that thread. The event is set at the end so that the cancellation
    // stays visible to the caller.
    abort.Reset();
    {
        const thr::WorkerThread_t grace(&AbortAfterGrace, &abort, false);
        try {
            negotiator.reset();
        } catch (...) {
        }
    }
    abort.Set();
}

std::uint32_t StoredBytes(const ImageEntry_t& entry)
{
    // A stored size is derived only for a positive row count; 100 rows of 200 bytes give 20000,
    // and zero or negative rows give 0.
    const int rows = entry.definition.GetRows();
    if (rows <= 0)
        return 0;
    const std::uint64_t bytes = static_cast<std::uint64_t>(rows) * entry.definition.GetBytesPerRow();
    // The 64-bit product is clamped so that it fits the 32-bit progress total.
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(bytes);
}

void ReadBitmapForImage(const std::filesystem::path& path, const D908ImgDef_t& definition,
                        std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels)
{
    const win::BitmapFileReader_t file(path);
    // The file size is checked before anything is read.
    if (file.FileSize() > MaxBitmapFileBytes)
        throw InvalidBitmap_t(GLO_HERE);
    std::vector<std::uint8_t> newInfo = file.ReadInfo();
    // Header and palette are checked before the pixels are read, so used is computed from a valid
    // header.
    Channel_t::CheckBitmap(definition, newInfo);
    const BitmapInfoHeader_t header = BitmapInfoHeader_t::FromBytes(newInfo.data());
    // Too few pixel bytes are read as they are: the pixel check refuses them.
    const std::size_t used = header.Stride() * static_cast<std::size_t>(header.biHeight);
    // At most the bytes the header needs are read, and fewer when the file holds fewer.
    std::vector<std::uint8_t> newPixels = file.ReadPixels(std::min(used, file.PixelSize()));
    // The outputs are swapped in only after every read succeeded.
    info.swap(newInfo);
    pixels.swap(newPixels);
}

bool CheckBitmapFile(const std::filesystem::path& path, const ImageEntry_t& entry)
{
    // Only the listed exception kinds mean the file is not usable; any other exception leaves this
    // function.
    try {
        std::vector<unsigned char> info, pixels;
        ReadBitmapForImage(path, entry.definition, info, pixels);
        Channel_t::CheckBitmap(entry.definition, info, pixels);
        return true;
    } catch (const ImageMismatch_t&) {
    } catch (const InvalidBitmap_t&) {
    } catch (const UnsupportedImage_t&) {
    } catch (const win::FileError_t&) {
    } catch (const glo::FileError_t&) {
    }
    return false;
}

} // namespace detail

GpsSingleXferThread_t::GpsSingleXferThread_t(const dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog,
                                             tui::MessageBoxIntf_t& box, XferDirection_t direction,
                                             const ImageEntry_t& entry, const std::filesystem::path& filePath)
    : m_accessPoint(accessPoint), m_dialog(dialog), m_box(box), m_progress(dialog), m_direction(direction),
      m_entry(entry), m_filePath(filePath)
{
}

GpsSingleXferThread_t::~GpsSingleXferThread_t() = default;

void GpsSingleXferThread_t::Run()
{
    detail::RunWithLadder(GLO_UNIT("BIO_GpsSingleXferThread", 229), m_accessPoint, m_dialog, m_box, [this] { return TimeoutText(); },
                          [this] {
                              iol::Link_t& link = OpenLink();
                              Channel_t channel(link);
                              Transfer(channel);
                              if (!m_accessPoint.AbortEvent().IsSet()) {
                                  m_dialog.SetDone();
                                  m_dialog.Close();
                              }
                          });
}

bool GpsSingleXferThread_t::CheckFile()
{
    // Only a write reads a file, so the check is valid only in that direction.
    glo::Verify(m_direction == XferWrite, GLO_UNIT("BIO_GpsSingleXferThread", 326));
    return detail::CheckBitmapFile(m_filePath, m_entry);
}

void GpsSingleXferThread_t::Transfer(Channel_t& channel)
{
    // Both directions use the slot's stored size as the progress total.
    m_progress.SetTotal(detail::StoredBytes(m_entry));
    if (m_direction == XferRead) {
        m_dialog.SetItemText(tui::ItemDetailText, glo::StringResource_t(8616, GLO_HERE));
        std::vector<unsigned char> info, pixels;
        channel.ReadImage(m_entry, info, pixels, m_progress);
        // The file is written only after the whole image was read from the receiver.
        win::WriteBitmapFile(m_filePath, info, pixels);
        TransferDone();
        return;
    }
    m_dialog.SetItemText(tui::ItemDetailText, glo::StringResource_t(8615, GLO_HERE));
    // An unusable file is reported here, and ExitThread_t ends the worker without going through
    // the ladder's messages.
    if (!CheckFile()) {
        m_box.Show(glo::StringResource_t(8618, GLO_HERE).Format(glo::PathText(m_filePath), GLO_HERE) +
                       glo::StringResource_t(8617, GLO_HERE).GetText(),
                   tui::MbOk, 0);
        throw dio::ExitThread_t();
    }
    std::vector<unsigned char> info, pixels;
    // The file is read a second time for the transfer itself after the check passed.
    detail::ReadBitmapForImage(m_filePath, m_entry.definition, info, pixels);
    channel.WriteImage(m_entry, info, pixels, m_progress);
    TransferDone();
}

void GpsSingleXferThread_t::TransferDone() noexcept
{
    if (m_transferDone != nullptr)
        m_transferDone->store(true);
}

unsigned GpsSingleXferThreadProc(void* startRecord)
{
    return tui::RunWorkerThread<SingleXferStart_t>(
        startRecord, [](const SingleXferStart_t& start, dio::UIAccessPoint_t& accessPoint, tui::WorkerProxies_t& proxies) {
            // A serial transfer needs both a port name and a rate, and exactly one of serial and
            // USB must be given.
            const bool serial = start.portName && start.transferRate;
            glo::Verify(serial != static_cast<bool>(start.devicePath), GLO_UNIT("BIO_GpsSingleXferThread", 71));
            if (serial) {
                SerialGpsSingleXferThread_t worker(accessPoint, proxies.progress, proxies.box, start.direction,
                                                   start.entry, start.filePath, start.portName.Get(),
                                                   start.transferRate.Get());
                worker.KeepDoneIn(start.transferDone);
                worker.Run();
            } else {
                UsbGpsSingleXferThread_t worker(accessPoint, proxies.progress, proxies.box, start.direction, start.entry,
                                                start.filePath, start.devicePath.Get());
                worker.KeepDoneIn(start.transferDone);
                worker.Run();
            }
        });
}

GpsSingleXferDialog_t::GpsSingleXferDialog_t(XferDirection_t direction, const ImageEntry_t& entry,
                                             const std::filesystem::path& filePath)
    : tui::ProgressDlg_t(0, 0, tui::TransferDialogTemplate, std::make_unique<err::FatalDialog_t>()),
      m_direction(direction), m_entry(entry), m_filePath(filePath)
{
}

GpsSingleXferDialog_t::~GpsSingleXferDialog_t()
{
    try {
        m_thread.reset();
    } catch (...) {
    }
}

void GpsSingleXferDialog_t::OnCancel()
{
    // The base handler has joined the worker, so if the transfer finished before the cancel, the
    // dialog still ends with IdOk.
    tui::ProgressDlg_t::OnCancel();
    // The worker has been joined: what it recorded is all it did.
    if (HasEnded() && m_transferDone.load())
        EndDialog(tui::IdOk);
}

void GpsSingleXferDialog_t::StartWorker(std::unique_ptr<SingleXferStart_t> start)
{
    // The worker sets this member flag, and the destructor joins the thread before the flag goes
    // away.
    start->transferDone = &m_transferDone;
    SetTitle(glo::StringResource_t(m_direction == XferWrite ? 5731 : 5732, GLO_HERE));
    // The thread receives the raw record pointer, and ownership passes with the release below.
    m_thread = std::make_unique<dio::Thread_t>(GpsSingleXferThreadProc, Window(), dio::ProxyMessage, start.get(), false);
    // The worker copies the record and deletes it.
    start.release();
}

} // namespace bio
