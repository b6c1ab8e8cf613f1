/*
 * Runs a receiver database transfer in a progress dialog with a turn-off check box, and switches
 * the receiver off once if the box is checked. The base OnInitDialog sets the title and the check
 * box. Each port kind's OnInitDialog then adds its port to the shared params and starts the
 * worker, which takes over the record. SetDone, and a Cancel after completion, call
 * TurnOffOnceWhenChecked. That opens a fresh link of the port kind and sends the turn-off command,
 * while m_turnedOff keeps it to one send.
 */
#include "gdx/GDX_GpsXferDialog.h"

#include "gdx/GDX_Settings.h"
#include "glo/GLO_StringResource.h"
#include "ioa/IOA_Packets.h"
#include "iog/IOG_Channel.h"
#include "ios/IOS_SerialLink.h"
#include "iou/IOU_UsbLink.h"
#include "thr/THR_Event.h"

namespace gdx {

GpsXferDialog_t::GpsXferDialog_t(int direction, const std::filesystem::path& workFile, gdb::Database_t& database,
                                 const std::set<int>& kinds, bool turnOffAtEnd)
    : xfr::ProgressDlg_t(0, 0), m_direction(direction), m_workFile(workFile), m_database(&database), m_kinds(kinds),
      m_turnOffAtEnd(turnOffAtEnd)
{
}

GpsXferDialog_t::~GpsXferDialog_t()
{
    try {
        // Resetting the thread object joins the worker. Any exception from that is swallowed,
        // since a destructor must not raise.
        m_thread.reset();
    } catch (...) {
    }
}

bool GpsXferDialog_t::OnInitDialog()
{
    xfr::ProgressDlg_t::OnInitDialog();
    SetTitle(glo::StringResource_t(m_direction != 0 ? 5732 : 5731, GLO_HERE));
    SetItemText(tui::ItemDetailText, {});
    // The box starts from the stored setting, and the callback keeps m_turnOffChecked in step with
    // the user's clicks.
    m_turnOffChecked = GetSettings().TurnOff.GetValue();
    View().ShowCheckBox(TurnOffCheckBox, glo::StringResource_t(TurnOffCheckBox, GLO_HERE), m_turnOffChecked,
                        [this](bool checked) { m_turnOffChecked = checked; });
    return false;
}

void GpsXferDialog_t::SetTurnOffChecked(bool checked)
{
    m_turnOffChecked = checked;
    View().SetCheckBox(TurnOffCheckBox, checked);
}

void GpsXferDialog_t::SetDone()
{
    xfr::ProgressDlg_t::SetDone();
    TurnOffOnceWhenChecked();
}

void GpsXferDialog_t::OnCancel()
{
    if (IsDone()) {
        // The choice is saved to the settings only after completion. A Cancel during the transfer
        // leaves both the setting and the receiver as they are.
        GetSettings().TurnOff.Set(m_turnOffChecked);
        TurnOffOnceWhenChecked();
    }
    xfr::ProgressDlg_t::OnCancel();
}

void GpsXferDialog_t::TurnOffOnceWhenChecked()
{
    // Checking m_turnedOff turns the second call, for example from SetDone and then Cancel, into a
    // no-op.
    if (m_turnOffChecked && !m_turnedOff) {
        TurnOffDevice();
        m_turnedOff = true;
    }
}

void GpsXferDialog_t::StopWorker()
{
    m_thread.reset();
}

std::unique_ptr<GpsXferParams_t> GpsXferDialog_t::MakeParams() const
{
    auto params = std::make_unique<GpsXferParams_t>();
    params->requestedKinds = m_kinds;
    params->database = m_database;
    params->direction = m_direction;
    params->workFile = m_workFile;
    params->turnOff = m_turnOffAtEnd;
    return params;
}

void GpsXferDialog_t::StartWorker(std::unique_ptr<GpsXferParams_t> params)
{
    m_thread = std::make_unique<dio::Thread_t>(GpsTransferThreadEntry, Window(), dio::ProxyMessage, params.get(), false);
    // Released only after the thread object exists. If its construction raises, the unique_ptr
    // still frees the record.
    params.release(); // the worker takes the record over
}

void GpsXferDialog_t::SendTurnOff(iol::Link_t& link)
{
    iog::Channel_t channel(link);
    channel.SendCommand(ioa::CmdTurnOff);
}

SerialGpsXferDialog_t::SerialGpsXferDialog_t(int direction, const std::filesystem::path& workFile,
                                             gdb::Database_t& database, const std::set<int>& kinds, bool turnOffAtEnd,
                                             const std::string& portName, std::uint32_t transferRate)
    : GpsXferDialog_t(direction, workFile, database, kinds, turnOffAtEnd), m_portName(portName),
      m_transferRate(transferRate)
{
}

bool SerialGpsXferDialog_t::OnInitDialog()
{
    GpsXferDialog_t::OnInitDialog();
    std::unique_ptr<GpsXferParams_t> params = MakeParams();
    params->serialPort = glo::Optional_t<std::string>(m_portName);
    params->baudRate = glo::Optional_t<long>(static_cast<long>(m_transferRate));
    StartWorker(std::move(params));
    return false;
}

void SerialGpsXferDialog_t::TurnOffDevice()
{
    try {
        const thr::Event_t abort(true, false);
        // A fresh abort event that nothing sets, so only the link's time-outs end its waits. The
        // port opens at 9600 whatever m_transferRate is.
        ios::SerialLink_t link(abort, m_portName, 9600);
        SendTurnOff(link);
    } catch (const glo::CommunicationsError_t&) {
        // A receiver that cannot be reached is simply not switched off.
    }
}

UsbGpsXferDialog_t::UsbGpsXferDialog_t(int direction, const std::filesystem::path& workFile, gdb::Database_t& database,
                                       const std::set<int>& kinds, bool turnOffAtEnd, const std::string& devicePath)
    : GpsXferDialog_t(direction, workFile, database, kinds, turnOffAtEnd), m_devicePath(devicePath)
{
}

bool UsbGpsXferDialog_t::OnInitDialog()
{
    GpsXferDialog_t::OnInitDialog();
    std::unique_ptr<GpsXferParams_t> params = MakeParams();
    params->usbPath = glo::Optional_t<std::string>(m_devicePath);
    StartWorker(std::move(params));
    return false;
}

void UsbGpsXferDialog_t::TurnOffDevice()
{
    // Only communication errors are swallowed; any other exception passes on to the caller.
    try {
        const thr::Event_t abort(true, false);
        iou::UsbLink_t link(abort, m_devicePath);
        SendTurnOff(link);
    } catch (const glo::CommunicationsError_t&) {
        // A receiver that cannot be reached is simply not switched off.
    }
}

} // namespace gdx
