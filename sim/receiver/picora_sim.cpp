// picora-sim: a simulated receiver on a new pseudo-terminal. Prints the device path to open as
// the serial port, then speaks the receiver's side of the serial link until interrupted.
//
//   picora-sim [--quiet] [--echo] [--line-rate] [--accept-rate N] [--fail-pings-at N]
//              [--product ID] [--version N] [--description TEXT]... [--protocols LIST | --silent]
//              [--unit-id N] [--unit-name TEXT] [--register] [--usb SOCKET] [--no-images] [--screen]
//
// --echo sends every frame received back to the program; --quiet keeps the transcript off
// standard error. The receiver answers the application channel as the product given (LIST is
// entries such as "A010 T001 A601"; --silent announces none). --register adds the device path
// as an extra serial port to the machine hive in $PICORA_REGISTRY_DIR, so that the program's
// port list finds it, and takes it out again when the receiver ends (SIGINT, SIGTERM, SIGHUP). It keeps the demonstration image slots of sim::DemoImages (--no-images:
// none, an empty image list); --screen answers the screen request (command 32) with
// sim::DemoScreen in the product's format (the product must be one with a screen). After the
// turn-off command the receiver stays silent until SIGUSR1. --usb puts the receiver on USB
// instead: it listens at SOCKET, which the program finds in the folder named by PICORA_USB_SIM.

#include "os/OS_RegistryStore.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Images.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Requests.h"
#include "sim/receiver/SIM_Screen.h"
#include "sim/receiver/SIM_UsbTransport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {
constexpr const char* kPortsKey = "Software\\Korvel\\SerialPortSpecification";

// The device path listed as an extra serial port for as long as the object lives.
class PortEntry_t {
public:
    explicit PortEntry_t(std::string path) : m_path(std::move(path))
    {
        auto& store = os::RegistryStore_t::Instance();
        m_code = store.CreateKey(os::Hive_t::LocalMachine, kPortsKey);
        if (m_code == 0)
            m_code = store.SetValue(os::Hive_t::LocalMachine, kPortsKey, m_path, os::RegSz, "", 1);
    }
    ~PortEntry_t()
    {
        if (m_code == 0)
            static_cast<void>(os::RegistryStore_t::Instance().DeleteValue(os::Hive_t::LocalMachine, kPortsKey, m_path));
    }
    PortEntry_t(const PortEntry_t&) = delete;
    PortEntry_t& operator=(const PortEntry_t&) = delete;

    int Code() const noexcept { return m_code; }

private:
    std::string m_path;
    int m_code = 0;
};

// Until a stop request (Ctrl-C, kill, the terminal it was started from closing); SIGUSR1 turns
// the receiver on again.
void Serve(sim::Receiver_t& receiver)
{
    while (sim::AwaitRequest() == sim::Request_t::Reset)
        receiver.Reset();
}

void Usage()
{
    std::fprintf(stderr, "usage: picora-sim [--quiet] [--echo] [--line-rate] [--accept-rate N] [--fail-pings-at N]\n"
                         "                  [--product ID] [--version N] [--description TEXT]...\n"
                         "                  [--protocols LIST | --silent] [--unit-id N] [--unit-name TEXT] [--register]\n"
                         "                  [--usb SOCKET] [--no-images] [--screen]\n");
}
} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts: a stop request that comes early or while the simulator is
    // stopped is still taken, and the port or socket leaves with it.
    sim::HoldRequests();
    bool quiet = false, echo = false, registerPort = false, images = true, screen = false;
    std::string usbSocket;
    sim::Scenario_t scenario;
    sim::ApplicationSetup_t setup;
    setup.product = {112, 320, {}};
    setup.protocols = "P000 L001 A010 A600 D600 A601 T001 A907 D908";
    setup.unitId = 3456789012u;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--quiet")
            quiet = true;
        else if (a == "--echo")
            echo = true;
        else if (a == "--line-rate")
            scenario.faults.lineRate = true;
        else if (a == "--accept-rate" && i + 1 < argc)
            scenario.faults.acceptRate = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--fail-pings-at" && i + 1 < argc)
            scenario.faults.failPingsAt.insert(static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10)));
        else if (a == "--product" && i + 1 < argc)
            setup.product.id = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--version" && i + 1 < argc)
            setup.product.version = static_cast<std::int16_t>(std::strtol(argv[++i], nullptr, 10));
        else if (a == "--description" && i + 1 < argc)
            setup.product.descriptions.push_back(argv[++i]);
        else if (a == "--protocols" && i + 1 < argc)
            setup.protocols = argv[++i];
        else if (a == "--silent")
            setup.protocols.reset();
        else if (a == "--unit-id" && i + 1 < argc)
            setup.unitId = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--unit-name" && i + 1 < argc)
            setup.unitName = argv[++i];
        else if (a == "--register")
            registerPort = true;
        else if (a == "--usb" && i + 1 < argc)
            usbSocket = argv[++i];
        else if (a == "--no-images")
            images = false;
        else if (a == "--screen")
            screen = true;
        else {
            Usage();
            return 2;
        }
    }
    if (setup.product.descriptions.empty())
        setup.product.descriptions.push_back("Simulated Receiver Software Version 3.20");
    if (registerPort && std::getenv("PICORA_REGISTRY_DIR") == nullptr) {
        std::fprintf(stderr, "picora-sim: --register needs PICORA_REGISTRY_DIR\n");
        return 2;
    }
    const std::uint32_t unitId = setup.unitId;
    if (screen && !sim::ScreenKindOf(setup.product.id)) {
        std::fprintf(stderr, "picora-sim: product %u has no screen capture\n", unsigned{setup.product.id});
        return 2;
    }
    std::unique_ptr<sim::Screen_t> display;
    if (screen)
        display = std::make_unique<sim::Screen_t>(sim::DemoScreen(setup.product.id));
    sim::Application_t application(std::move(setup));
    sim::Images_t slots(images ? sim::DemoImages() : sim::ImagesSetup_t{});
    if (!echo && display)
        scenario.handlers.push_back(display->Handler());
    if (!echo)
        scenario.handlers.push_back(slots.Handler());
    if (echo)
        scenario.handlers.push_back([](sim::Receiver_t& r, const sim::Frame_t& f) {
            r.Send(f);
            return true;
        });
    else
        scenario.handlers.push_back(application.Handler());

    try {
        if (!usbSocket.empty()) {
            sim::UsbSetup_t usb;
            usb.unitId = unitId;
            sim::UsbTransport_t receiver(usbSocket, usb, std::move(scenario));
            receiver.Start();
            std::printf("%s\n", usbSocket.c_str());
            std::fflush(stdout);
            Serve(receiver.Receiver());
            receiver.Stop(); // its socket leaves the folder with it
            return 0;
        }
        auto transport = std::make_unique<sim::PtyTransport_t>();
        const std::string path = transport->SlavePath();
        sim::Receiver_t receiver(std::move(scenario), std::move(transport));
        if (!quiet)
            receiver.Transcript().SetObserver(
                [](const sim::Entry_t& e) { std::fprintf(stderr, "%s\n", sim::Transcript_t::ToText(e).c_str()); });
        // The port is gone when the receiver ends: it leaves the registry with it, so that later
        // runs do not search a port that no longer exists.
        std::optional<PortEntry_t> entry;
        if (registerPort) {
            entry.emplace(path);
            if (const int rc = entry->Code(); rc != 0) {
                std::fprintf(stderr, "picora-sim: cannot register %s (error %d)\n", path.c_str(), rc);
                return 1;
            }
        }
        receiver.Start();
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
        Serve(receiver);
        receiver.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
