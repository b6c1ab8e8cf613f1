#pragma once
// A system-call double that tells a test when the program has begun to wait, so the test acts
// (sets the abort, hangs up the line) at that moment instead of sleeping a while and hoping the
// wait has started. Every wait of the events, the serial port and the links is a poll; the
// double signals before it passes the poll to the system, so whatever the test does next is
// seen by that poll or the next look. Installed for its own lifetime.
//
//   test::WaitWatch_t watch(abort.Descriptor());
//   std::thread setter([&] { watch.AwaitWait(); abort.Set(); });
//   EXPECT_THROW(port.Read(-1, abort), glo::Terminate_t);

#include "os/OS_System.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace test {

class WaitWatch_t : public os::System_t {
public:
    // Counts the waits that include `descriptor` (an abort event's), or every wait with -1: other
    // threads of the test (a simulated peer) may wait too.
    explicit WaitWatch_t(int descriptor = -1) : m_descriptor(descriptor), m_override(*this) {}
    // Counts the waits of one thread alone.
    explicit WaitWatch_t(std::thread::id waiter) : m_descriptor(-1), m_waiter(waiter), m_override(*this) {}

    int Poll(pollfd* descriptors, nfds_t count, int timeout) override
    {
        bool watched = m_descriptor < 0 && (m_waiter == std::thread::id() || m_waiter == std::this_thread::get_id());
        for (nfds_t i = 0; i < count && !watched; ++i)
            watched = descriptors[i].fd == m_descriptor;
        // A look without a wait (time-out 0) is no wait.
        if (timeout != 0 && watched) {
            const std::lock_guard<std::mutex> hold(m_lock);
            ++m_waits;
            m_changed.notify_all();
        }
        return os::System_t::Poll(descriptors, count, timeout);
    }

    // Returns once the program has begun its nth wait since the double was installed.
    void AwaitWait(unsigned nth = 1)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [&] { return m_waits >= nth; });
    }

    unsigned Waits()
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_waits;
    }

private:
    const int m_descriptor;
    const std::thread::id m_waiter;
    std::mutex m_lock;
    std::condition_variable m_changed;
    unsigned m_waits = 0;
    os::SystemOverride_t m_override;
};

} // namespace test
