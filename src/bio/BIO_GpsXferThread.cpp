/*
 * Moves a list of images between a folder of bitmap files and receiver slots on a worker thread,
 * with one progress record covering the whole list. The dialog's StartWorker hands a heap
 * XferStart_t to GpsXferThreadProc, which picks the serial or USB worker from it and calls Run.
 * Run wraps link opening, Transfer and the final close in the shared catch ladder. Transfer reads
 * or writes image by image through the Channel_t; a write first checks every file, so no slot is
 * written unless all files fit.
 */
#include "bio/BIO_GpsXferThread.h"

#include "bio/BIO_ImageFileName.h"
#include "bio/BIO_SerialGpsXferThread.h"
#include "bio/BIO_UsbGpsXferThread.h"
#include "dio/DIO_Exception.h"
#include "err/ERR_FatalDialog.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "win/WIN_Exception.h"
#include "win/WIN_Utilities.h"

namespace bio {

GpsXferThread_t::GpsXferThread_t(const dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog,
                                 tui::MessageBoxIntf_t& box, XferDirection_t direction,
                                 const std::vector<ImageEntry_t>& entries, const std::filesystem::path& folder)
    : m_accessPoint(accessPoint), m_dialog(dialog), m_box(box), m_progress(dialog), m_direction(direction),
      m_entries(entries), m_folder(folder)
{
}

GpsXferThread_t::~GpsXferThread_t() = default;

void GpsXferThread_t::Run()
{
    detail::RunWithLadder(GLO_UNIT("BIO_GpsXferThread", 229), m_accessPoint, m_dialog, m_box, [this] { return TimeoutText(); }, [this] {
        iol::Link_t& link = OpenLink();
        Channel_t channel(link);
        Transfer(channel);
        // After a cancel the abort event is set, and the dialog is then neither marked done nor
        // closed from here.
        if (!m_accessPoint.AbortEvent().IsSet()) {
            m_dialog.SetDone();
            m_dialog.Close();
        }
    });
}

void GpsXferThread_t::CheckFiles(std::vector<ImageEntry_t>& failed, std::vector<std::filesystem::path>* failedPaths)
{
    glo::Verify(m_direction == XferWrite, GLO_UNIT("BIO_GpsXferThread", 367));
    // Built from the whole list, as Transfer does, so that the duplicate-name suffixes, and with
    // them each entry's path, agree between the check and the transfer.
    const std::vector<std::filesystem::path> paths = ImageFilePaths(m_folder, m_entries);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (!detail::CheckBitmapFile(paths[i], m_entries[i])) {
            failed.push_back(m_entries[i]);
            if (failedPaths != nullptr)
                failedPaths->push_back(paths[i]);
        }
}

void GpsXferThread_t::Transfer(Channel_t& channel)
{
    // Summed in 64 bits and clamped, because many large images can pass a 32-bit count: two
    // entries of 3,000,000,000 bytes give 6,000,000,000, which is set as UINT32_MAX.
    std::uint64_t total = 0;
    for (const ImageEntry_t& entry : m_entries)
        total += detail::StoredBytes(entry);
    m_progress.SetTotal(total > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(total));

    // Two images of one name never share a file.
    const std::vector<std::filesystem::path> paths = ImageFilePaths(m_folder, m_entries);
    // Each bitmap file is written as soon as its image is read, so a failure part way leaves the
    // files of the earlier images in place.
    if (m_direction == XferRead) {
        m_dialog.SetItemText(tui::ItemDetailText, glo::StringResource_t(8614, GLO_HERE));
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            std::vector<unsigned char> info, pixels;
            channel.ReadImage(m_entries[i], info, pixels, m_progress);
            win::WriteBitmapFile(paths[i], info, pixels);
        }
        return;
    }
    m_dialog.SetItemText(tui::ItemDetailText, glo::StringResource_t(8609, GLO_HERE));
    std::vector<ImageEntry_t> failed;
    std::vector<std::filesystem::path> failedPaths;
    // Every file is checked before the first write, so a single unfitting file leaves every slot
    // untouched.
    CheckFiles(failed, &failedPaths);
    if (!failed.empty()) {
        std::string list;
        for (const std::filesystem::path& path : failedPaths)
            list += "\t" + glo::PathText(path) + "\n";
        m_box.Show(glo::StringResource_t(8611, GLO_HERE).Format(list, GLO_HERE) +
                       glo::StringResource_t(8617, GLO_HERE).GetText(),
                   tui::MbOk, 0);
        // Ends the worker without marking the dialog done; nothing has been sent to the receiver
        // yet.
        throw dio::ExitThread_t();
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        std::vector<unsigned char> info, pixels;
        detail::ReadBitmapForImage(paths[i], m_entries[i].definition, info, pixels);
        channel.WriteImage(m_entries[i], info, pixels, m_progress);
    }
}

unsigned GpsXferThreadProc(void* startRecord)
{
    return tui::RunWorkerThread<XferStart_t>(startRecord, [](const XferStart_t& start, dio::UIAccessPoint_t& accessPoint,
                                                             tui::WorkerProxies_t& proxies) {
        // Serial needs both a port and a rate. The Verify requires exactly one of serial and
        // device path, so a record with both or neither stops here.
        const bool serial = start.portName && start.transferRate;
        glo::Verify(serial != static_cast<bool>(start.devicePath), GLO_UNIT("BIO_GpsXferThread", 71));
        if (serial) {
            SerialGpsXferThread_t worker(accessPoint, proxies.progress, proxies.box, start.direction, start.entries,
                                         start.folder, start.portName.Get(), start.transferRate.Get());
            worker.Run();
        } else {
            UsbGpsXferThread_t worker(accessPoint, proxies.progress, proxies.box, start.direction, start.entries,
                                      start.folder, start.devicePath.Get());
            worker.Run();
        }
    });
}

GpsXferDialog_t::GpsXferDialog_t(XferDirection_t direction, const std::vector<ImageEntry_t>& entries,
                                 const std::filesystem::path& folder)
    : tui::ProgressDlg_t(0, 0, tui::TransferDialogTemplate, std::make_unique<err::FatalDialog_t>()),
      m_direction(direction), m_entries(entries), m_folder(folder)
{
}

GpsXferDialog_t::~GpsXferDialog_t()
{
    try {
        // A destructor must not throw, so a failure while ending the worker is dropped.
        m_thread.reset();
    } catch (...) {
    }
}

void GpsXferDialog_t::StartWorker(std::unique_ptr<XferStart_t> start)
{
    SetTitle(glo::StringResource_t(m_direction == XferWrite ? 5731 : 5732, GLO_HERE));
    m_thread = std::make_unique<dio::Thread_t>(GpsXferThreadProc, Window(), dio::ProxyMessage, start.get(), false);
    // Released only after the thread object exists, so a throwing constructor still frees the
    // record; after that the record is reached only through the raw pointer the thread procedure
    // gets.
    start.release();
}

} // namespace bio
