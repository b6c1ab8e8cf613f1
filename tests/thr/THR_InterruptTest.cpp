// Requests to stop as events: Ctrl-C, the terminal closing and a plain kill set the event of
// every guard that lives, a guard made after a request starts set, and the last guard gives the
// signals back as they were.

#include "thr/THR_Event.h"
#include "thr/THR_Interrupt.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(InterruptGuard, EveryStopRequestSetsTheEventsOfTheGuardsThatLiveAndOfThoseMadeAfterIt)
{
    for (const int request : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(request);
        // Ignored before the guards, so that a request they do not take leaves the test running.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before {};
        ASSERT_EQ(::sigaction(request, &ignore, &before), 0);
        {
            thr::Event_t run(true, false), dialog(true, false), later(true, false);
            const thr::InterruptGuard_t runGuard(run);
            {
                const thr::InterruptGuard_t dialogGuard(dialog);
                ASSERT_EQ(::raise(request), 0);
                EXPECT_TRUE(run.Wait(5000));
                EXPECT_TRUE(dialog.Wait(5000));
            }
            const thr::InterruptGuard_t laterGuard(later);
            EXPECT_TRUE(later.IsSet()) << "a step begun after the request is cancelled too";
        }
        struct sigaction after {};
        ASSERT_EQ(::sigaction(request, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, SIG_IGN) << "the last guard gives the signal back as it was";
        thr::Event_t next(true, false);
        {
            const thr::InterruptGuard_t nextGuard(next);
            EXPECT_FALSE(next.IsSet()) << "a request is forgotten with the guards that took it";
        }
        ::sigaction(request, &before, nullptr);
    }
}

} // namespace
