#pragma once
// Events that threads set and wait for, and waits that end on the first of several events
// or file descriptors (a serial port, a USB transfer) or on a time-out.

#include "win/WIN_Handle.h"

#include <cstddef>
#include <initializer_list>
#include <span>

namespace thr {

// A time-out that never runs out.
inline constexpr int Infinite = -1;

// An unnamed event. A manual-reset event stays set until Reset; an auto-reset event is reset
// by the one wait that it ends. Its descriptor is readable while it is set, so that it can be
// polled together with other descriptors.
class Event_t {
public:
    Event_t(bool manualReset, bool initialState);
    Event_t(const Event_t&) = delete;
    Event_t& operator=(const Event_t&) = delete;
    Event_t(Event_t&&) noexcept = default;
    Event_t& operator=(Event_t&&) noexcept = default;
    ~Event_t() = default;

    // A second, independent handle on the same event: setting either sets both. Threads that
    // may outlive the owner of an event wait on such a duplicate.
    Event_t Duplicate() const;

    void Set();
    void Reset();
    // Waits up to `milliseconds` (Infinite: forever); true when the event was set.
    bool Wait(int milliseconds);
    // Whether the event is set, without resetting an auto-reset event.
    bool IsSet() const;

    bool IsManualReset() const noexcept { return m_manualReset; }
    int Descriptor() const noexcept { return m_handle.Get(); }

private:
    Event_t(win::Handle_t handle, bool manualReset) noexcept;

    win::Handle_t m_handle;
    bool m_manualReset;
};

// One thing a wait can end on: an event being set, or a descriptor becoming readable or
// writable (an error or hang-up on the descriptor also ends the wait, so that the caller's
// next read or write reports it).
class WaitItem_t {
public:
    WaitItem_t(Event_t& event) noexcept : m_event(&event), m_descriptor(event.Descriptor()) {}
    static WaitItem_t Readable(int descriptor) noexcept { return WaitItem_t(descriptor, false); }
    static WaitItem_t Writable(int descriptor) noexcept { return WaitItem_t(descriptor, true); }

private:
    WaitItem_t(int descriptor, bool writable) noexcept : m_descriptor(descriptor), m_writable(writable) {}
    friend std::size_t WaitForAny(std::span<const WaitItem_t>, int);

    Event_t* m_event = nullptr;
    int m_descriptor;
    bool m_writable = false;
};

// The result of a wait whose time ran out.
inline constexpr std::size_t WaitTimeout = static_cast<std::size_t>(-1);

// Waits until at least one item is ready, or for `milliseconds` (Infinite: forever). Returns
// the index of the first ready item in the given order, or WaitTimeout. The auto-reset event
// whose index is returned is reset; other items are left as they are. A descriptor that is
// not open raises win::Error_t.
std::size_t WaitForAny(std::span<const WaitItem_t> items, int milliseconds);
inline std::size_t WaitForAny(std::initializer_list<WaitItem_t> items, int milliseconds)
{
    return WaitForAny(std::span<const WaitItem_t>(items.begin(), items.size()), milliseconds);
}

} // namespace thr
