#include "thr/THR_Delay.h"
#include "thr/THR_Event.h"

#include "glo/GLO_Exception.h"
#include "tests/support/WaitWatch.h"
#include "win/WIN_Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// A pipe whose read end becomes readable when the test writes a byte.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int ReadEnd() const { return fds[0]; }
    void Put() const { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
};

TEST(Event, ManualResetStaysSetUntilReset)
{
    thr::Event_t event(true, false);
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, AutoResetEndsOneWaitOnly)
{
    thr::Event_t event(false, true);
    EXPECT_TRUE(event.IsSet()); // looking does not take the signal
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    // Setting twice before anyone waits still ends one wait, as for any event.
    event.Set();
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, DuplicateIsTheSameEvent)
{
    thr::Event_t original(true, false);
    {
        thr::Event_t copy = original.Duplicate();
        EXPECT_NE(copy.Descriptor(), original.Descriptor());
        copy.Set();
        EXPECT_TRUE(original.IsSet());
        original.Reset();
        EXPECT_FALSE(copy.IsSet());
    }
    // Closing the duplicate leaves the original working.
    original.Set();
    EXPECT_TRUE(original.Wait(0));
}

TEST(Event, WaitOnSeveralEventsAndADescriptor)
{
    thr::Event_t abort(true, false);
    thr::Event_t change(false, false);
    Pipe port;
    auto wait = [&](int ms) {
        return thr::WaitForAny({abort, change, thr::WaitItem_t::Readable(port.ReadEnd())}, ms);
    };

    EXPECT_EQ(wait(0), thr::WaitTimeout);
    EXPECT_EQ(wait(20), thr::WaitTimeout);

    port.Put();
    EXPECT_EQ(wait(0), 2u);
    EXPECT_EQ(wait(0), 2u); // still unread

    // The first ready item in the given order wins; the auto-reset event is only reset by
    // the wait that it ends.
    change.Set();
    EXPECT_EQ(wait(0), 1u);
    EXPECT_EQ(wait(0), 2u);
    change.Set();
    abort.Set();
    EXPECT_EQ(wait(0), 0u);
    EXPECT_TRUE(change.IsSet());
}

TEST(Event, WaitEndsWhenAnotherThreadSets)
{
    thr::Event_t abort(true, false);
    thr::Event_t change(false, false);
    Pipe port;
    test::WaitWatch_t watch(change.Descriptor());
    std::thread setter([&] {
        watch.AwaitWait();
        change.Set();
    });
    EXPECT_EQ(thr::WaitForAny({abort, change, thr::WaitItem_t::Readable(port.ReadEnd())}, thr::Infinite), 1u);
    setter.join();
    EXPECT_FALSE(change.IsSet());
}

TEST(Event, AutoResetSignalWakesExactlyOneOfTwoWaiters)
{
    thr::Event_t event(false, false);
    thr::Event_t stop(true, false);
    std::atomic<int> woken{0};
    auto waiter = [&] {
        if (thr::WaitForAny({event, stop}, thr::Infinite) == 0)
            ++woken;
    };
    std::thread a(waiter), b(waiter);
    event.Set();
    while (woken.load() == 0)
        std::this_thread::yield();
    stop.Set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 1);
}

TEST(Event, ClosedDescriptorIsAFailureNotATimeout)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_THROW(thr::WaitForAny({thr::WaitItem_t::Readable(fds[0])}, 0), win::Error_t);
    // Waiting for nothing would never end: the program's own mistake.
    EXPECT_THROW(thr::WaitForAny(std::span<const thr::WaitItem_t>(), thr::Infinite), glo::Assert_t);
}

TEST(Delay, ReturnsAfterItsTimeWhenNotAborted)
{
    thr::Event_t abort(true, false);
    const auto start = std::chrono::steady_clock::now();
    thr::Delay(30, abort);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(Delay, AbortEventEndsItWithTerminate)
{
    thr::Event_t abort(true, true);
    EXPECT_THROW(thr::Delay(thr::Infinite, abort), glo::Terminate_t);
    EXPECT_THROW(thr::Delay_t(thr::Infinite, abort), glo::Terminate_t);

    // Set while the delay runs: a delay of an hour ends at once.
    abort.Reset();
    test::WaitWatch_t watch(abort.Descriptor());
    std::thread setter([&] {
        watch.AwaitWait();
        abort.Set();
    });
    EXPECT_THROW(thr::Delay(3600 * 1000, abort), glo::Terminate_t);
    setter.join();
}

} // namespace
