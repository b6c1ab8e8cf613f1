// picora-handheld --socket PATH --state FOLDER: serves a simulated Pocket PC handheld (see
// SIM_Handheld.h for its wire and its state folder) until it is stopped, or until the program
// that started it ends.

#include "sim/handheld/SIM_Handheld.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string socket, state;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--socket") == 0)
            socket = argv[i + 1];
        else if (std::strcmp(argv[i], "--state") == 0)
            state = argv[i + 1];
    }
    if (socket.empty() || state.empty()) {
        std::fprintf(stderr, "usage: picora-handheld --socket PATH --state FOLDER\n");
        return 2;
    }
    // A program that dies without stopping its handheld (an abort) must not leave it serving:
    // it would keep the program's output open, and whoever reads that would wait forever.
    const pid_t parent = ::getppid();
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
        return 1;
    return sim::ppd::Serve(socket, state);
}
