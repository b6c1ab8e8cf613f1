// picora-handheld --socket PATH --state FOLDER: serves a simulated Pocket PC handheld (see
// SIM_Handheld.h for its wire and its state folder) until it is stopped.

#include "sim/handheld/SIM_Handheld.h"

#include <cstdio>
#include <cstring>
#include <string>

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
    return sim::ppd::Serve(socket, state);
}
