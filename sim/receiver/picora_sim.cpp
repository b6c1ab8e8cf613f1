// picora-sim: a simulated receiver on a new pseudo-terminal. Prints the device path to open as
// the serial port, then speaks the receiver's side of the serial link until interrupted.
//
//   picora-sim [--quiet] [--echo] [--line-rate] [--accept-rate N] [--fail-pings-at N]
//
// --echo sends every frame received back to the program; --quiet keeps the transcript off
// standard error.

#include "sim/receiver/SIM_Receiver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

void Usage()
{
    std::fprintf(stderr, "usage: picora-sim [--quiet] [--echo] [--line-rate] [--accept-rate N] [--fail-pings-at N]\n");
}
} // namespace

int main(int argc, char** argv)
{
    bool quiet = false, echo = false;
    sim::Scenario_t scenario;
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
        else {
            Usage();
            return 2;
        }
    }
    if (echo)
        scenario.handlers.push_back([](sim::Receiver_t& r, const sim::Frame_t& f) {
            r.Send(f);
            return true;
        });

    try {
        auto transport = std::make_unique<sim::PtyTransport_t>();
        const std::string path = transport->SlavePath();
        sim::Receiver_t receiver(std::move(scenario), std::move(transport));
        if (!quiet)
            receiver.Transcript().SetObserver(
                [](const sim::Entry_t& e) { std::fprintf(stderr, "%s\n", sim::Transcript_t::ToText(e).c_str()); });
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        receiver.Start();
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
        while (!g_stop)
            ::pause();
        receiver.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
