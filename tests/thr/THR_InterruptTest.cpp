// Requests to stop as events: Ctrl-C, the terminal closing and a plain kill set the event of
// every guard that lives, a guard made after a request starts set, and the last guard gives the
// signals back as they were, unless they have been ignored since. A request the process was
// started to ignore (nohup) stays ignored.

#include "thr/THR_Event.h"
#include "thr/THR_Interrupt.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The test's own handler, there before the guards, so that a request they do not take leaves
// the test running and shows that it came.
volatile std::sig_atomic_t g_reachedBefore = 0;
extern "C" void RecordRequest(int) { g_reachedBefore = 1; }

struct sigaction Disposition(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return action;
}

TEST(InterruptGuard, EveryStopRequestSetsTheEventsOfTheGuardsThatLiveAndOfThoseMadeAfterIt)
{
    for (const int request : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(request);
        const struct sigaction record = Disposition(RecordRequest);
        struct sigaction before {};
        ASSERT_EQ(::sigaction(request, &record, &before), 0);
        g_reachedBefore = 0;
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
        EXPECT_EQ(g_reachedBefore, 0) << "the guards took the request";
        struct sigaction after {};
        ASSERT_EQ(::sigaction(request, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, &RecordRequest) << "the last guard gives the signal back as it was";
        thr::Event_t next(true, false);
        {
            const thr::InterruptGuard_t nextGuard(next);
            EXPECT_FALSE(next.IsSet()) << "a request is forgotten with the guards that took it";
        }
        ::sigaction(request, &before, nullptr);
    }
}

TEST(InterruptGuard, ARequestTheProcessWasStartedToIgnoreStaysIgnored)
{
    for (const int request : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(request);
        const struct sigaction ignore = Disposition(SIG_IGN);
        struct sigaction before {};
        ASSERT_EQ(::sigaction(request, &ignore, &before), 0);
        {
            thr::Event_t run(true, false);
            const thr::InterruptGuard_t runGuard(run);
            struct sigaction during {};
            ASSERT_EQ(::sigaction(request, nullptr, &during), 0);
            EXPECT_EQ(during.sa_handler, SIG_IGN) << "as under nohup";
            ASSERT_EQ(::raise(request), 0);
            EXPECT_FALSE(run.IsSet());
        }
        struct sigaction after {};
        ASSERT_EQ(::sigaction(request, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, SIG_IGN);
        ::sigaction(request, &before, nullptr);
    }
}

// Once the stop requests are ignored (a run whose result is settled), the guards that live take
// none and set no event, and the last guard leaves them ignored rather than giving back what was
// there before it, so that none ends the process until it ends.
TEST(InterruptGuard, OnceIgnoredTheRequestsStayIgnoredPastTheLastGuard)
{
    constexpr int requests[] = {SIGINT, SIGHUP, SIGTERM};
    struct sigaction before[3] {};
    const struct sigaction record = Disposition(RecordRequest);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(::sigaction(requests[i], &record, &before[i]), 0);
    g_reachedBefore = 0;
    {
        thr::Event_t run(true, false);
        const thr::InterruptGuard_t runGuard(run);
        thr::IgnoreStopRequests();
        for (const int request : requests)
            ASSERT_EQ(::raise(request), 0);
        EXPECT_FALSE(run.IsSet());
    }
    for (const int request : requests) {
        SCOPED_TRACE(request);
        struct sigaction after {};
        ASSERT_EQ(::sigaction(request, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, SIG_IGN) << "the last guard leaves the request ignored";
        ASSERT_EQ(::raise(request), 0);
    }
    EXPECT_EQ(g_reachedBefore, 0);
    for (int i = 0; i < 3; ++i)
        ::sigaction(requests[i], &before[i], nullptr);
}

} // namespace
