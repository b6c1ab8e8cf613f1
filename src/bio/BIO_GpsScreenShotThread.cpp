/*
 * Captures the receiver's display on a worker thread. A serial or USB dialog fills a heap
 * ScreenShotStart_t with its connection details, and StartWorker adds the caller's two output
 * vectors and hands the record to GpsScreenShotThreadProc, which runs GpsScreenShotThread_t::Run.
 * Run opens the link, looks up the screen format by product id and negotiates a serial rate when
 * needed. Capture then assembles the screen from packets, turns it into bitmap info and pixel
 * bytes, and only then swaps them into the caller's vectors. Failures reach the worker ladder,
 * which turns communication errors into message boxes.
 */
#include "bio/BIO_GpsScreenShotThread.h"

#include "bio/BIO_RawPacket.h"
#include "dio/DIO_Exception.h"
#include "err/ERR_FatalDialog.h"
#include "glo/GLO_StringResource.h"
#include "ioa/IOA_Channel.h"
#include "iol/IOL_Exception.h"
#include "ios/IOS_SerialLink.h"
#include "iou/IOU_UsbLink.h"
#include "thr/THR_Deadline.h"
#include "win/WIN_Exception.h"


namespace bio {

namespace {

// Screen packets are received as raw packets with this id and rewrapped as frames with the same id
// for the assembler.
constexpr std::uint16_t kScreenData = 69;

} // namespace

GpsScreenShotThread_t::GpsScreenShotThread_t(const dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog,
                                             tui::MessageBoxIntf_t& box, const ScreenShotStart_t& start)
    : m_accessPoint(accessPoint), m_dialog(dialog), m_box(box), m_progress(dialog), m_portName(start.portName),
      m_transferRate(start.transferRate), m_devicePath(start.devicePath), m_info(start.info), m_pixels(start.pixels)
{
}

void GpsScreenShotThread_t::Capture(ioa::Channel_t& channel, const ScreenFormat_t& format,
                                    std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels)
{
    iol::Link_t& link = channel.GetLink();
    // The deadline covers the whole capture and is checked before every packet, so a receiver that
    // keeps answering still ends with glo::Timeout_t after MaxCaptureMs, even though each receive
    // has its own timeout.
    const thr::Deadline_t deadline(MaxCaptureMs);
    const auto next = [&] {
        if (deadline.Expired())
            throw glo::Timeout_t(GLO_HERE);
        RawPacket_t packet(kScreenData);
        link.Receive(packet, link.GetDefaultTimeout());
        return iol::Frame_t(kScreenData, packet.GetBytes());
    };

    channel.SendCommand(ioa::CmdTransferScreen);
    ScreenAssembler_t assembler(format);
    // The first packet is the header; it fixes the buffer size, which becomes the progress total.
    assembler.Header(next());
    m_dialog.SetItemText(tui::ItemDetailText, glo::StringResource_t(8601, GLO_HERE));
    m_progress.SetTotal(assembler.BufferSize());
    for (;;) {
        // The section that completes the buffer is still counted in the progress before the loop
        // ends.
        const bool complete = assembler.Section(next());
        m_progress.Add(assembler.LastChunk());
        if (complete)
            break;
    }
    // The transform is applied to the assembled buffer before the bitmap is built from it.
    ApplyScreenTransform(assembler.Buffer(), format.transform);
    MakeScreenBitmap(format, assembler.GetHeader(), assembler.Palette(), assembler.Buffer(), info, pixels);
    // The palette is stored only when the assembler reports that it changed.
    if (assembler.PaletteChanged())
        ReceiverPalettes_t::Get().Store(format, assembler.Palette());
}

void GpsScreenShotThread_t::Run()
{
    const tui::LadderLines_t lines(GLO_UNIT("BIO_GpsScreenShotThread", 490), 508, 518, [] { return glo::StringResource_t(8605, GLO_HERE).GetText(); });
    const auto show = [&](std::uint32_t id, std::uint32_t type) {
        tui::ShowAndClose(m_box, m_dialog, glo::StringResource_t(id, GLO_HERE), type);
    };
    const auto rows = [&] {
        return detail::CommunicationRows(m_box, m_dialog, [&] {
            // The timeout text depends on whether the capture runs over USB or over a serial port.
            return glo::StringResource_t(m_devicePath ? 8603 : 8604, GLO_HERE).GetText();
        });
    };
    tui::RunWorkerLadder(lines, m_accessPoint, m_dialog, rows, [&] {
        std::unique_ptr<iol::Link_t> link;
        ios::SerialLink_t* serial = nullptr;
        // The serial link is opened at 9600; the raw pointer is kept only to build the negotiator,
        // while the unique_ptr owns the link.
        if (m_portName) {
            auto opened = std::make_unique<ios::SerialLink_t>(m_accessPoint.AbortEvent(), m_portName.Get(), 9600);
            serial = opened.get();
            link = std::move(opened);
        } else if (m_devicePath) {
            link = std::make_unique<iou::UsbLink_t>(m_accessPoint.AbortEvent(), m_devicePath.Get());
        }
        // Exactly one of port name and device path must have been given.
        glo::Verify(link != nullptr, GLO_UNIT("BIO_GpsScreenShotThread", 104));
        ioa::Channel_t channel(*link);
        const auto& formats = GetScreenFormats();
        const auto found = formats.find(channel.GetProductData().GetProductId());
        // An unknown product gets a message and a normal return, and no capture is attempted.
        if (found == formats.end()) {
            show(8600, tui::MbOk);
            return;
        }
        std::unique_ptr<ios::BaudRateNegotiator_t> negotiator;
        // Without a configured transfer rate the negotiator is asked for 9600.
        if (serial != nullptr)
            negotiator = std::make_unique<ios::BaudRateNegotiator_t>(
                *serial, static_cast<std::uint32_t>(m_transferRate ? m_transferRate.Get() : 9600));
        // Cancel stays enabled: a receiver that keeps sending can always be stopped.
        std::vector<std::uint8_t> info, pixels;
        // On cancellation the negotiator is torn down under a grace period before the exception
        // goes on to the ladder.
        try {
            Capture(channel, found->second, info, pixels);
        } catch (const glo::Terminate_t&) {
            detail::ReturnTo9600AfterCancel(m_accessPoint.AbortEvent(), negotiator);
            throw;
        }
        // Swapping only after a complete capture leaves the caller's vectors untouched on any
        // failure.
        m_info->swap(info);
        m_pixels->swap(pixels);
        if (serial != nullptr) {
            glo::Verify(negotiator != nullptr, GLO_UNIT("BIO_GpsScreenShotThread", 394));
            // The negotiator is released before the dialog is closed, so a failure while releasing
            // it still goes through the ladder.
            negotiator.reset();
        }
        // When the abort event is set, the dialog is left open for the cancel handling to finish.
        if (!m_accessPoint.AbortEvent().IsSet()) {
            m_dialog.SetDone();
            m_dialog.Close();
        }
    });
}

unsigned GpsScreenShotThreadProc(void* startRecord)
{
    return tui::RunWorkerThread<ScreenShotStart_t>(
        startRecord, [](const ScreenShotStart_t& start, dio::UIAccessPoint_t& accessPoint, tui::WorkerProxies_t& proxies) {
            // Each thread builds its own worker from the copied start record and runs it to
            // completion.
            GpsScreenShotThread_t worker(accessPoint, proxies.progress, proxies.box, start);
            worker.Run();
        });
}

GpsScreenShotDialog_t::GpsScreenShotDialog_t(std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels)
    : tui::ProgressDlg_t(0, 0, tui::TransferDialogTemplate, std::make_unique<err::FatalDialog_t>()), m_info(&info),
      m_pixels(&pixels)
{
}

GpsScreenShotDialog_t::~GpsScreenShotDialog_t()
{
    // Joining the thread may throw; the exception is swallowed because a destructor must not
    // throw.
    try {
        m_thread.reset();
    } catch (...) {
    }
}

void GpsScreenShotDialog_t::StartWorker(std::unique_ptr<ScreenShotStart_t> start)
{
    SetTitle(glo::StringResource_t(5732, GLO_HERE));
    // The worker writes through these pointers, so the caller's vectors must outlive the dialog's
    // thread.
    start->info = m_info;
    start->pixels = m_pixels;
    // The thread receives the raw record pointer; releasing it afterwards passes ownership to the
    // worker.
    m_thread = std::make_unique<dio::Thread_t>(GpsScreenShotThreadProc, Window(), dio::ProxyMessage, start.get(), false);
    // The worker copies the record and deletes it.
    start.release();
}

SerialGpsScreenShotDialog_t::SerialGpsScreenShotDialog_t(std::vector<std::uint8_t>& info,
                                                         std::vector<std::uint8_t>& pixels,
                                                         const std::string& portName, long transferRate)
    : GpsScreenShotDialog_t(info, pixels), m_portName(portName), m_transferRate(transferRate)
{
}

bool SerialGpsScreenShotDialog_t::OnInitDialog()
{
    // The base dialog is initialised before the worker starts, so the worker finds a window to
    // report to.
    const bool result = GpsScreenShotDialog_t::OnInitDialog();
    auto start = std::make_unique<ScreenShotStart_t>();
    start->portName = m_portName;
    start->transferRate = m_transferRate;
    StartWorker(std::move(start));
    return result;
}

UsbGpsScreenShotDialog_t::UsbGpsScreenShotDialog_t(std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels,
                                                   const std::string& devicePath)
    : GpsScreenShotDialog_t(info, pixels), m_devicePath(devicePath)
{
}

bool UsbGpsScreenShotDialog_t::OnInitDialog()
{
    const bool result = GpsScreenShotDialog_t::OnInitDialog();
    auto start = std::make_unique<ScreenShotStart_t>();
    // Leaving portName empty is what makes Run take the USB path.
    start->devicePath = m_devicePath;
    StartWorker(std::move(start));
    return result;
}

} // namespace bio
