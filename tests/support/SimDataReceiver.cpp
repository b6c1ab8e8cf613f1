/*
 * Assembles the simulated receiver's application, data, files and region layers from the setups
 * and chains their handlers into one scenario. It then runs that scenario either in a
 * pseudo-terminal receiver or in a USB transport serving a private socket folder. The line chosen
 * here decides which of m_receiver and m_usb exists, so every later call branches on m_line.
 * m_port is the pty's slave path or the transport's socket path.
 */
#include "tests/support/SimDataReceiver.h"

#include "ios/IOS_SerialLink.h"
#include "iou/IOU_UsbLink.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Transport.h"
#include "sim/receiver/SIM_UsbTransport.h"
#include "tests/support/UsbSimFolder.h"

namespace test {

SimDataReceiver_t::SimDataReceiver_t(Line_t line, sim::DataSetup_t data, sim::FilesSetup_t files, bool pace,
                                     SimMapSetup_t maps)
    : m_line(line)
{
    sim::ApplicationSetup_t app;
    app.product = {ProductId, 300, std::move(maps.descriptions)};
    // Read before `data` is moved into m_data below.
    app.protocols = data.protocols;
    app.memory = maps.memory;
    m_application = std::make_unique<sim::Application_t>(std::move(app));
    m_data = std::make_unique<sim::Data_t>(std::move(data));
    m_files = std::make_unique<sim::Files_t>(std::move(files));
    m_region = std::make_unique<sim::Region_t>(std::move(maps.region));
    sim::Scenario_t scenario;
    scenario.faults.lineRate = pace;
    // No ACK is lost here: a late one (a loaded machine) must not bring a record twice.
    scenario.ackTimeoutMs = 10000;
    // The data side first: the application layer takes every command it is given.
    scenario.handlers = {m_data->Handler(), m_files->Handler(), m_region->Handler(), m_application->Handler()};
    if (line == Line_t::Pty) {
        auto transport = std::make_unique<sim::PtyTransport_t>();
        // Taken before the transport is moved into the receiver, which then owns it.
        m_port = transport->SlavePath();
        m_receiver = std::make_unique<sim::Receiver_t>(std::move(scenario), std::move(transport));
        m_receiver->Start();
    } else {
        m_folder = std::make_unique<UsbSimFolder_t>("picora-data");
        sim::UsbSetup_t setup;
        setup.unitId = 21;
        setup.keepHostPackets = false;
        // Only the transport gets the scenario on this line; m_receiver stays null.
        m_usb = std::make_unique<sim::UsbTransport_t>(m_folder->Socket("r0"), std::move(setup), std::move(scenario));
        m_usb->Start();
        m_port = m_usb->SocketPath();
    }
}

SimDataReceiver_t::~SimDataReceiver_t()
{
    // The receiver or transport that calls into the layers goes first, then the folder it serves
    // in; the layers go afterwards, as members.
    m_receiver.reset();
    m_usb.reset();
    m_folder.reset();
}

std::unique_ptr<iol::Link_t> SimDataReceiver_t::OpenLink(const thr::Event_t& abortEvent) const
{
    if (m_line == Line_t::Pty)
        return std::make_unique<ios::SerialLink_t>(abortEvent, m_port, 9600);
    return std::make_unique<iou::UsbLink_t>(abortEvent, m_port);
}

bool SimDataReceiver_t::WaitAllTaken(std::size_t delivered, int timeoutMs) const
{
    if (m_line == Line_t::Pty)
        return m_receiver->WaitDelivered(delivered, timeoutMs);
    // On USB the count plays no part: the transport waits for its bulk data to be taken.
    return m_usb->WaitBulkTaken(timeoutMs);
}

void SimDataReceiver_t::ObserveWire(std::function<void(std::size_t bytes)> observer)
{
    // The 6 covers the framing bytes around the data: DLE, id, size, checksum, DLE and ETX.
    m_receiver->Transcript().SetObserver([observer](const sim::Entry_t& e) { observer(e.data.size() + 6); });
}

std::size_t SimDataReceiver_t::Delivered() const
{
    return m_line == Line_t::Pty ? m_receiver->Delivered() : 0;
}

void SimDataReceiver_t::Unplug()
{
    // On USB the transport is destroyed outright.
    if (m_line == Line_t::Pty)
        m_receiver->Hangup();
    else
        m_usb.reset();
}

} // namespace test
