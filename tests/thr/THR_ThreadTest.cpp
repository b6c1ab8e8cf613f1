#include "afx/AFX_Thread.h"
#include "thr/THR_OsThread.h"
#include "thr/THR_WorkerThread.h"
#include "tests/support/WaitWatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/resource.h>

#include <atomic>
#include <thread>

namespace {

struct Probe {
    std::atomic<bool> ran{false};
    std::atomic<bool> finished{false};
    std::atomic<std::uint32_t> threadId{0};
    thr::Event_t release{true, false};
};

// Ends at once.
unsigned Quick(void* context)
{
    auto& probe = *static_cast<Probe*>(static_cast<thr::ThreadContext_t*>(context)->user);
    probe.ran = true;
    probe.finished = true;
    return 7;
}

// Ends when asked to stop.
unsigned UntilStopped(void* context)
{
    auto* ctx = static_cast<thr::ThreadContext_t*>(context);
    auto& probe = *static_cast<Probe*>(ctx->user);
    probe.ran = true;
    ctx->stopEvent->Wait(thr::Infinite);
    probe.finished = true;
    return 0;
}

// Does not look at its stop event; ends only when the test releases it.
unsigned IgnoresStop(void* context)
{
    auto& probe = *static_cast<Probe*>(static_cast<thr::ThreadContext_t*>(context)->user);
    probe.ran = true;
    probe.release.Wait(thr::Infinite);
    probe.finished = true;
    return 0;
}

TEST(WorkerThread, StopOnAnEndedThreadLeavesTheStopEventAlone)
{
    Probe probe;
    thr::WorkerThread_t worker(&Quick, &probe, false);
    ASSERT_TRUE(worker.Thread().WaitEnded(thr::Infinite));
    EXPECT_TRUE(worker.Stop(0));
    EXPECT_FALSE(worker.StopEvent().IsSet());
    EXPECT_EQ(worker.Thread().GetExitCode(), 7u);
}

TEST(WorkerThread, StopSetsTheStopEventAndWaitsForTheThread)
{
    Probe probe;
    thr::WorkerThread_t worker(&UntilStopped, &probe, false);
    EXPECT_TRUE(worker.Stop(thr::Infinite));
    EXPECT_TRUE(worker.StopEvent().IsSet());
    EXPECT_TRUE(probe.finished);
}

TEST(WorkerThread, ThreadThatIgnoresStopIsJoinedNotAbandoned)
{
    Probe probe;
    test::WaitWatch_t watch(std::this_thread::get_id());
    std::thread releaser;
    {
        thr::WorkerThread_t worker(&IgnoresStop, &probe, false);
        EXPECT_FALSE(worker.Stop(10));
        EXPECT_FALSE(probe.finished);
        // Released once the destructor has begun to wait for the thread.
        const unsigned before = watch.Waits();
        releaser = std::thread([&watch, &probe, before] {
            watch.AwaitWait(before + 1);
            probe.release.Set();
        });
    }
    // The destructor returned only after the thread had finished with its context.
    EXPECT_TRUE(probe.finished);
    releaser.join();
}

TEST(WorkerThread, SuspendedThreadRunsOnResumeAndNeverWhenDestroyedFirst)
{
    Probe resumed;
    {
        thr::WorkerThread_t worker(&Quick, &resumed, true);
        EXPECT_FALSE(worker.Thread().WaitEnded(20));
        EXPECT_FALSE(resumed.ran);
        worker.Resume();
        EXPECT_TRUE(worker.Thread().WaitEnded(thr::Infinite));
    }
    EXPECT_TRUE(resumed.ran);

    Probe never;
    {
        thr::WorkerThread_t worker(&Quick, &never, true);
        EXPECT_FALSE(worker.Stop(10));
    }
    EXPECT_FALSE(never.ran);
}

TEST(OsThread, IdExitCodeAndPriority)
{
    std::atomic<std::uint32_t> seen{0};
    thr::OsThread_t thread(
        [&] {
            seen = thr::CurrentThreadId();
            return 42u;
        },
        thr::CreateSuspended);
    EXPECT_NE(thread.GetThreadId(), 0u);
    EXPECT_NE(thread.GetThreadId(), thr::CurrentThreadId());
    // The thread's own nice value moves: anyone may lower a thread's priority; raising it takes
    // the privilege, and a user without it keeps the thread where it was, with no failure.
    const auto niceOf = [&] {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread.GetThreadId()));
        EXPECT_EQ(errno, 0);
        return nice;
    };
    thread.SetPriority(thr::PriorityIdle);
    EXPECT_EQ(niceOf(), 19);
    thread.SetPriority(thr::PriorityTimeCritical);
    // Whether this process may raise a priority, asked of the system on a thread of its own.
    bool privileged = false;
    std::thread([&] {
        const id_t self = static_cast<id_t>(thr::CurrentThreadId());
        privileged = ::setpriority(PRIO_PROCESS, self, -1) == 0;
    }).join();
    EXPECT_EQ(niceOf(), privileged ? -20 : 19);
    if (privileged) {
        thread.SetPriority(thr::PriorityNormal);
        EXPECT_EQ(niceOf(), 0);
    }
    thread.Resume();
    ASSERT_TRUE(thread.WaitEnded(thr::Infinite));
    EXPECT_EQ(seen.load(), thread.GetThreadId());
    EXPECT_EQ(thread.GetExitCode(), 42u);
    // An ended thread has no priority left to set: nothing to do, and no failure.
    EXPECT_NO_THROW(thread.SetPriority(thr::PriorityHighest));
}

unsigned AfxProbe(void* context)
{
    auto* ctx = static_cast<afx::ThreadContext_t*>(context);
    auto* seen = reinterpret_cast<std::atomic<std::uint32_t>*>(ctx->user);
    seen->store(ctx->creatingThreadId);
    ctx->stopEvent->Wait(thr::Infinite);
    return 0;
}

TEST(AfxThread, RunsUnlessKeptSuspendedAndStops)
{
    std::atomic<std::uint32_t> creator{0};
    afx::Thread_t thread(&AfxProbe, reinterpret_cast<std::uintptr_t>(&creator), false);
    EXPECT_FALSE(thread.Thread().WaitEnded(10));
    EXPECT_TRUE(thread.Stop(thr::Infinite));
    EXPECT_EQ(creator.load(), thr::CurrentThreadId());

    std::atomic<std::uint32_t> untouched{0};
    {
        afx::Thread_t suspended(&AfxProbe, reinterpret_cast<std::uintptr_t>(&untouched), true);
    }
    EXPECT_EQ(untouched.load(), 0u);
}

} // namespace
