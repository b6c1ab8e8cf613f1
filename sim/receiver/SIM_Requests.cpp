/*
 * Blocks the four request signals on the calling thread and later takes them synchronously with
 * sigwaitinfo, turning SIGUSR1 into a reset and any other of them into a stop.
 */
#include "sim/receiver/SIM_Requests.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <pthread.h>

namespace sim {

namespace {

sigset_t Requests()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&set, signal);
    return set;
}

} // namespace

void HoldRequests()
{
    const sigset_t set = Requests();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Request_t AwaitRequest()
{
    const sigset_t set = Requests();
    for (;;) {
        // Takes only signals of the blocked set; one already pending is returned at once.
        const int signal = sigwaitinfo(&set, nullptr);
        if (signal == SIGUSR1)
            return Request_t::Reset;
        if (signal >= 0)
            return Request_t::Stop;
        if (errno != EINTR)
            return Request_t::Stop; // nothing left to wait with: end rather than spin
    }
}

} // namespace sim
