/*
 * Serial form of the receiver transfer worker. Before the general transfer it shows the line's
 * current rate. Around a map image upload it may raise the line to the user's rate, then drops it
 * back to 9600 and pings until the receiver answers. The upload rate is fixed at construction, and
 * the dialog's detail line is rewritten on each rate change.
 */
#include "gdx/GDX_SerialGpsXferThread.h"

#include "dio/DIO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "iog/IOG_Channel.h"
#include "ios/IOS_SerialLink.h"
#include "thr/THR_Deadline.h"
#include "thr/THR_Delay.h"

namespace gdx {

namespace {

// Every link this worker is handed must be a serial link; any other kind fails the check instead
// of being used.
ios::SerialLink_t& Serial(iol::Link_t& link)
{
    auto* serial = dynamic_cast<ios::SerialLink_t*>(&link);
    glo::Verify(serial != nullptr, GLO_HERE);
    return *serial;
}

} // namespace

// The chosen rate is read once here; a later change to the parameters does not reach the upload.
SerialGpsXferThread_t::SerialGpsXferThread_t(tui::ProgressDlgIntf_t& dialog, const dio::UIAccessPoint_t& accessPoint,
                                             tui::MessageBoxIntf_t& box, const GpsXferParams_t& params)
    : GpsXferThread_t(dialog, accessPoint, box, params),
      m_uploadRate(static_cast<std::uint32_t>(params.baudRate.Get()))
{
}

void SerialGpsXferThread_t::Transfer(iog::Channel_t& channel, iol::Link_t& link, const ioa::ProductData_t& product,
                                     Progress_t& progress)
{
    ShowBaudRate(Serial(link));
    GpsXferThread_t::Transfer(channel, link, product, progress);
}

void SerialGpsXferThread_t::ShowBaudRate(ios::SerialLink_t& link)
{
    m_dialog.SetItemText(tui::ItemDetailText,
                         glo::StringResource_t(5740, GLO_HERE).Format(std::to_string(link.GetBaudRate()), GLO_HERE));
}

void SerialGpsXferThread_t::UploadMapImage(iog::Channel_t& channel, iol::Link_t& link, Progress_t& progress,
                                           std::int16_t region, bin::istream& image)
{
    ios::SerialLink_t& serial = Serial(link);
    // Raised only when SupportsA001 holds for the channel's protocols and the line is not already
    // at the upload rate. Otherwise the upload runs at the present rate, and RestoreBaudRate below
    // still brings the line to 9600.
    if (SupportsA001(channel.GetProtocols()) && serial.GetBaudRate() != m_uploadRate) {
        m_dialog.SetItemText(tui::ItemDetailText, glo::StringResource_t(5745, GLO_HERE));
        serial.ChangeBaudRate(m_uploadRate);
        ShowBaudRate(serial);
    }
    try {
        channel.UploadRegion(region, image, progress);
    } catch (const dio::ExitThread_t&) {
        RestoreBaudRate(serial);
        // Rethrown unchanged after the restore, so the caller still sees the exit.
        throw;
    }
    RestoreBaudRate(serial);
}

void SerialGpsXferThread_t::RestoreBaudRate(ios::SerialLink_t& link)
{
    thr::Event_t& abort = m_accessPoint.AbortEvent();
    if (link.GetBaudRate() != 9600) {
        link.SetBaudRate(9600);
        ShowBaudRate(link);
    }
    // Settles first, then waits PingPauseMs before each ping. With the 800 ms settle and 200 ms
    // pauses, the first ping goes out about 1 s after the rate change, and pings repeat until one
    // answers or the 10000 ms deadline has run out.
    thr::Delay(SettleMs, abort);
    const thr::Deadline_t resync(ResyncLimitMs);
    for (;;) {
        thr::Delay(PingPauseMs, abort);
        try {
            link.Ping(PingTimeout);
            return;
        } catch (const glo::CommunicationsError_t&) {
            // The deadline is checked only after a failed ping, so the failure that finds it
            // expired is the one rethrown.
            if (resync.Expired())
                throw;
        }
    }
}

} // namespace gdx
