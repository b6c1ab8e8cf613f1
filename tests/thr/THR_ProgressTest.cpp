/*
 * Checks the progress record: every operation keeps done within total and calls the Changed hook
 * while the record's lock is held; Percent behaves at its edges; and a phased record starts a
 * fresh count and signals its auto-reset change event only when a phase begins. The last test runs
 * a monitor thread that waits on a stop event and the change event and reads the phase under the
 * lock.
 */
#include "thr/THR_Progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Counts the change calls and checks, from another thread, that each runs under the lock.
class HookProgress : public thr::Progress_t {
public:
    using thr::Progress_t::Progress_t;
    int changes = 0;
    int changesOutsideLock = 0;

protected:
    // A second thread tries the lock. The try succeeds only if this call is not holding the lock.
    // Joining before returning keeps `entered` alive for the thread.
    void Changed() override
    {
        ++changes;
        bool entered = false;
        std::thread other([&] {
            entered = Lock().TryEnter();
            if (entered)
                Lock().Leave();
        });
        other.join();
        if (entered)
            ++changesOutsideLock;
    }
};

// One row: the starting total and done, the operation, then the done and total expected
// afterwards.
struct Case {
    const char* name;
    std::uint32_t total, done;
    std::function<void(thr::Progress_t&)> op;
    std::uint32_t wantDone, wantTotal;
};

TEST(Progress, OperationsKeepDoneWithinTotalAndCallTheHookUnderTheLock)
{
    // Worked rows: adding 0xFFFFFFFF to done 10 would wrap to 9 in 32 bits, yet done ends at 100.
    // Setting total 30 under done 40 leaves both at 40, so the total is raised to done, not done
    // lowered.
    const Case cases[] = {
        {"construct clamps done", 10, 20, [](thr::Progress_t&) {}, 10, 10},
        {"increment", 10, 4, [](thr::Progress_t& p) { p.Increment(); }, 5, 10},
        {"increment when full", 10, 10, [](thr::Progress_t& p) { p.Increment(); }, 10, 10},
        {"add past total", 100, 95, [](thr::Progress_t& p) { p.Add(10); }, 100, 100},
        {"add that would wrap", 100, 10, [](thr::Progress_t& p) { p.Add(0xFFFFFFFFu); }, 100, 100},
        {"set done above total", 50, 0, [](thr::Progress_t& p) { p.SetDone(60); }, 50, 50},
        {"set total below done", 100, 40, [](thr::Progress_t& p) { p.SetTotal(30); }, 40, 40},
        {"set total", 100, 40, [](thr::Progress_t& p) { p.SetTotal(0xFFFFFFFFu); }, 40, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookProgress progress(c.total, c.done);
        c.op(progress);
        EXPECT_EQ(progress.GetDone(), c.wantDone);
        EXPECT_EQ(progress.GetTotal(), c.wantTotal);
        // Every operation calls the hook once, even one that changes nothing.
        EXPECT_EQ(progress.changes, std::string(c.name) == "construct clamps done" ? 0 : 1);
        EXPECT_EQ(progress.changesOutsideLock, 0);
    }
}

TEST(Progress, Percent)
{
    // A total of 0 gives 0 rather than a division by zero. Done 1 of total 3 gives 33.33. Both at
    // the 32-bit maximum give exactly 100.
    EXPECT_EQ(thr::Progress_t(0, 0).Percent(), 0.0);
    EXPECT_DOUBLE_EQ(thr::Progress_t(3, 1).Percent(), 100.0 / 3.0);
    EXPECT_EQ(thr::Progress_t(0xFFFFFFFFu, 0xFFFFFFFFu).Percent(), 100.0);
}

// The phase values are neither consecutive nor zero-based.
enum class Phase : std::uint32_t { Waiting = 3, Data = 9 };

class PhaseHook : public thr::PhasedProgress_t<Phase> {
public:
    using thr::PhasedProgress_t<Phase>::PhasedProgress_t;
    int changes = 0;

protected:
    void Changed() override { ++changes; }
};

TEST(PhasedProgress, SetPhaseStartsAFreshCountAndSignalsOnce)
{
    PhaseHook progress(10, Phase::Waiting, 5);
    EXPECT_FALSE(progress.ChangeEvent().IsSet());
    progress.SetPhase(Phase::Data, 4096);
    EXPECT_EQ(progress.GetPhase(), Phase::Data);
    EXPECT_EQ(progress.GetDone(), 0u);
    EXPECT_EQ(progress.GetTotal(), 4096u);
    // At least once, not exactly once, so SetPhase may call the hook more than once.
    EXPECT_GE(progress.changes, 1);
    // The change event is auto-reset: one phase start, one wake-up.
    EXPECT_TRUE(progress.ChangeEvent().Wait(0));
    EXPECT_FALSE(progress.ChangeEvent().Wait(0));
    // Counting does not signal it; only a new phase does.
    progress.Add(100);
    EXPECT_FALSE(progress.ChangeEvent().IsSet());
    // The stop watch is running after SetPhase. The one-minute bound shows only that it is not
    // stale.
    const glo::StopWatch_t watch = progress.GetPhaseStopWatch();
    EXPECT_TRUE(watch.IsRunning());
    EXPECT_LT(watch.Elapsed(), 60u * 1000u);
}

// The monitor's loop: wait on {stop, change} with a time-out, read the record under its lock.
TEST(PhasedProgress, MonitorSeesEveryPhaseAWorkerBegins)
{
    thr::PhasedProgress_t<Phase> progress(0, Phase::Waiting);
    thr::Event_t stop(true, false);
    std::vector<Phase> seen;
    std::atomic<std::size_t> seenCount{0};
    std::thread monitor([&] {
        for (;;) {
            // Index 0 is stop and 1 is the change event. A timeout matches neither, and the loop
            // waits again.
            const std::size_t which = thr::WaitForAny({stop, progress.ChangeEvent()}, 1000);
            if (which == 0)
                return;
            if (which == 1) {
                thr::ScopedLock_t lock(progress.Lock());
                seen.push_back(progress.GetPhase());
                ++seenCount;
                if (seen.size() == 2)
                    return;
            }
        }
    });
    // Starting the phase the record already has still signals.
    progress.SetPhase(Phase::Waiting, 0);
    // Wait until the monitor took the first phase before the next one begins.
    while (seenCount.load() == 0)
        std::this_thread::yield();
    // The increments do not signal, so only the two phase starts reach the monitor. Setting the
    // auto-reset event twice before the monitor waits would give one wake-up, hence the wait
    // above.
    for (std::uint32_t i = 0; i < 1000; ++i)
        progress.Increment();
    progress.SetPhase(Phase::Data, 1000);
    for (std::uint32_t i = 0; i < 1000; ++i)
        progress.Increment();
    monitor.join();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], Phase::Waiting);
    EXPECT_EQ(seen[1], Phase::Data);
    // The second SetPhase reset done to 0, and its 1000 increments reach its total of 1000.
    EXPECT_EQ(progress.GetDone(), 1000u);
}

} // namespace
