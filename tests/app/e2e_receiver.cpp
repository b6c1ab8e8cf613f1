// A simulated receiver with image slots for the end-to-end tests of the Picora program:
// registers its pseudo-terminal as an extra serial port in $PICORA_REGISTRY_DIR, writes the
// bitmap a host should make of each slot into DIR/ref<handle>.bmp, prints the device path and
// serves until SIGTERM, SIGINT or SIGHUP; then writes DIR/status: opens, closes, highest line rate,
// the program's port rate at its last block, the rate it asked for last, and one line per slot with its pixel bytes' sum.
//
//   e2e_receiver DIR [--die-after N] [--line-rate] [--announce-reads] [--port-link PATH]
//
// --die-after N: the receiver stops answering at the Nth image-protocol frame.
// --announce-reads: prints "reading" on standard output at the first image data request.
// --port-link PATH: the port is registered and printed as PATH, a link made there to the pseudo-terminal.

#include "os/OS_RegistryStore.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Images.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Requests.h"
#include "sim/receiver/SIM_Transcript.h"
#include "sim/receiver/SIM_Transport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The 14-byte file header, then the info bytes and the pixels.
void WriteBmp(const std::string& path, const std::vector<std::uint8_t>& info, const std::vector<std::uint8_t>& pixels)
{
    std::vector<std::uint8_t> file{'B', 'M'};
    Put32(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
}

sim::ImageSlot_t Slot(std::uint16_t handle, int rows, int width, std::uint32_t seed, const std::string& name)
{
    return sim::PictureSlot(handle, rows, width, name, seed);
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so that the stop request reaches the wait below.
    sim::HoldRequests();
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_receiver DIR [--die-after N] [--line-rate] [--announce-reads] [--port-link PATH]\n");
        return 2;
    }
    const std::string dir = argv[1];
    unsigned dieAfter = 0;
    bool announce = false;
    std::string portLink;
    sim::Scenario_t scenario;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--die-after" && i + 1 < argc)
            dieAfter = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--line-rate")
            scenario.faults.lineRate = true;
        else if (a == "--announce-reads")
            announce = true;
        else if (a == "--port-link" && i + 1 < argc)
            portLink = argv[++i];
    }

    sim::ApplicationSetup_t app;
    app.product = {250, 300, {"Simulated Receiver Software Version 3.00"}};
    app.protocols = "P000 L001 A010 T001 A907 D908";
    app.unitId = 3456789012u;
    sim::Application_t application(std::move(app));

    sim::ImagesSetup_t setup;
    setup.categories = {{1, "Pictures"}};
    setup.slots = {Slot(3, 64, 64, 3, "Splash"), Slot(4, 64, 64, 4, "Welcome"), Slot(5, 16, 16, 5, "Logo"),
                   Slot(9, 256, 256, 9, "Large")};
    setup.slots[2].readOnly = true;
    for (const sim::ImageSlot_t& slot : setup.slots) {
        std::vector<std::uint8_t> info, pixels;
        sim::Images_t::ReferenceBitmap(slot, info, pixels);
        WriteBmp(dir + "/ref" + std::to_string(slot.handle) + ".bmp", info, pixels);
    }
    sim::Images_t images(setup);

    std::atomic<unsigned> imageFrames{0};
    std::atomic<std::uint32_t> highestRate{9600};
    std::atomic<bool> announced{false};
    scenario.handlers.push_back([&](sim::Receiver_t& r, const sim::Frame_t& f) {
        if (r.Rate() > highestRate)
            highestRate = r.Rate();
        if (f.id >= 875 && f.id <= 891) {
            const unsigned n = ++imageFrames;
            if (dieAfter != 0 && n >= dieAfter) {
                r.PowerOff();
                return true;
            }
            if (announce && f.id == 881 && !announced.exchange(true)) {
                std::printf("reading\n");
                std::fflush(stdout);
            }
        }
        return false;
    });
    scenario.handlers.push_back(application.Handler());
    scenario.handlers.push_back(images.Handler());

    auto transport = std::make_unique<sim::PtyTransport_t>();
    std::string path = transport->SlavePath();
    if (!portLink.empty()) {
        if (::symlink(path.c_str(), portLink.c_str()) != 0) {
            std::fprintf(stderr, "e2e_receiver: cannot link %s\n", portLink.c_str());
            return 1;
        }
        path = portLink;
    }
    sim::Receiver_t receiver(std::move(scenario), std::move(transport));
    // The program's port rate at its last block: where the line was left.
    std::atomic<std::uint32_t> lastHostRate{9600};
    // The rate the program asked for last (its rate request, block id 48).
    std::atomic<std::uint32_t> lastRequested{0};
    const bool print = std::getenv("E2E_TRANSCRIPT") != nullptr;
    receiver.Transcript().SetObserver([&lastHostRate, &lastRequested, print](const sim::Entry_t& e) {
        if (e.dir == sim::Dir_t::FromHost && e.hostRate != 0)
            lastHostRate = e.hostRate;
        if (e.dir == sim::Dir_t::FromHost && e.id == 48 && e.data.size() >= 4)
            lastRequested = static_cast<std::uint32_t>(e.data[0] | e.data[1] << 8 | e.data[2] << 16) |
                            static_cast<std::uint32_t>(e.data[3]) << 24;
        if (print)
            std::fprintf(stderr, "%s\n", sim::Transcript_t::ToText(e).c_str());
    });
    const char* key = "Software\\Korvel\\SerialPortSpecification";
    auto& store = os::RegistryStore_t::Instance();
    if (store.CreateKey(os::Hive_t::LocalMachine, key) != 0 ||
        store.SetValue(os::Hive_t::LocalMachine, key, path, os::RegSz, "", 1) != 0) {
        std::fprintf(stderr, "e2e_receiver: cannot register %s\n", path.c_str());
        return 1;
    }
    receiver.Start();
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    while (sim::AwaitRequest() != sim::Request_t::Stop) {
    }
    // The release needs no reply: give the last frames a moment to arrive.
    ::usleep(300 * 1000);
    const std::uint32_t finalRate = lastHostRate.load();
    receiver.Stop();
    std::ofstream status(dir + "/status");
    status << images.Opens() << " " << images.Closes() << " " << highestRate.load() << " " << finalRate << " " << lastRequested.load() << "\n";
    for (const sim::ImageSlot_t& slot : setup.slots) {
        unsigned long sum = 0;
        for (std::uint8_t b : images.Slot(slot.handle).pixels)
            sum += b;
        status << slot.handle << " " << sum << "\n";
    }
    return 0;
}
