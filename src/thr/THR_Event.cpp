/*
 * Events are eventfd counters. Set adds one to the counter, and Consume reads it back, which
 * clears it. An event counts as set while its counter is not zero, so its descriptor is readable
 * and can be polled next to serial or USB descriptors. WaitForAny polls every item together. When
 * the ready item is an auto-reset event, it takes that event's signal before returning, so only
 * one waiter is woken.
 */
#include "thr/THR_Event.h"

#include "glo/GLO_Exception.h"
#include "os/OS_System.h"
#include "thr/THR_Deadline.h"
#include "win/WIN_Exception.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace thr {

namespace {

// Takes the signal of an event; false when another waiter took it first.
bool Consume(int descriptor)
{
    // A read of eight bytes returns the whole counter and sets it to zero, so several Sets made
    // before it count as one.
    std::uint64_t count = 0;
    for (;;) {
        if (::read(descriptor, &count, sizeof count) == static_cast<ssize_t>(sizeof count))
            return true;
        if (errno == EINTR)
            continue;
        // The descriptor is non-blocking, so a counter that is already zero gives EAGAIN instead
        // of a hang.
        if (errno == EAGAIN)
            return false;
        throw win::Error_t(GLO_HERE);
    }
}

} // namespace

Event_t::Event_t(bool manualReset, bool initialState) : m_manualReset(manualReset)
{
    // An initial count of 1 starts the event set. EFD_NONBLOCK lets Consume report a lost race
    // instead of blocking.
    const int descriptor = ::eventfd(initialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (descriptor < 0)
        throw win::Error_t(GLO_HERE);
    m_handle.Reset(descriptor);
}

Event_t::Event_t(win::Handle_t handle, bool manualReset) noexcept
    : m_handle(std::move(handle)), m_manualReset(manualReset)
{
}

Event_t Event_t::Duplicate() const
{
    return Event_t(win::Handle_t(m_handle), m_manualReset);
}

void Event_t::Set()
{
    const std::uint64_t one = 1;
    for (;;) {
        // Each Set adds 1 to the counter. A later read clears the whole count, so the event
        // behaves as a flag.
        if (::write(m_handle.Get(), &one, sizeof one) == static_cast<ssize_t>(sizeof one))
            return;
        if (errno == EINTR)
            continue;
        // The counter is full: the event is as set as it can be.
        if (errno == EAGAIN)
            return;
        throw win::Error_t(GLO_UNIT("THR_Event", 53));
    }
}

void Event_t::Reset()
{
    // The result does not matter: resetting an event that is not set leaves it unset.
    Consume(m_handle.Get());
}

bool Event_t::Wait(int milliseconds)
{
    return WaitForAny({WaitItem_t(*this)}, milliseconds) == 0;
}

bool Event_t::IsSet() const
{
    pollfd item{m_handle.Get(), POLLIN, 0};
    for (;;) {
        // A zero time-out only polls and reads nothing, so an auto-reset event keeps its signal.
        const int ready = os::System().Poll(&item, 1, 0);
        if (ready >= 0)
            return ready == 1 && (item.revents & POLLIN) != 0;
        if (errno != EINTR)
            throw win::Error_t(GLO_UNIT("THR_Event", 121));
    }
}

std::size_t WaitForAny(std::span<const WaitItem_t> items, int milliseconds)
{
    // Nothing to wait for would never end.
    glo::Verify(!items.empty(), GLO_HERE);
    const Deadline_t deadline(milliseconds);

    // Every wait of a transfer comes here, a few at each block: a handful of items need no heap.
    constexpr std::size_t kOnStack = 8;
    pollfd onStack[kOnStack];
    // Stays empty for eight items or fewer. With ten items it holds ten pollfds.
    std::vector<pollfd> onHeap(items.size() > kOnStack ? items.size() : 0);
    pollfd* const polled = items.size() > kOnStack ? onHeap.data() : onStack;
    for (;;) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const short wanted = items[i].m_writable ? POLLOUT : POLLIN;
            polled[i] = pollfd{items[i].m_descriptor, wanted, 0};
        }
        // The remaining time is taken again on each pass, so a retry after EINTR or a lost
        // auto-reset race does not restart the full time-out.
        const int timeout = deadline.Remaining();
        const int ready = os::System().Poll(polled, items.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw win::Error_t(GLO_UNIT("THR_Event", 121));
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            const short got = polled[i].revents;
            if (got == 0)
                continue;
            // POLLNVAL marks a descriptor that is not open. It is reported as EBADF.
            if (got & POLLNVAL)
                throw win::Error_t(GLO_UNIT("THR_Event", 121), EBADF);
            const Event_t* event = items[i].m_event;
            // An auto-reset event ends only the wait that takes its signal.
            if (event != nullptr && !event->IsManualReset() && !Consume(event->Descriptor()))
                continue;
            return i;
        }
        // A pass whose time-out was 0 ends the wait: either nothing was ready, or another waiter
        // took every ready auto-reset signal. With time left, the loop polls again.
        if (timeout == 0)
            return WaitTimeout;
    }
}

} // namespace thr
