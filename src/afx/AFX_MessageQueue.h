#pragma once
// The message queue of a window: other threads post messages to it, and the thread that owns
// the window takes them out in its modal loop. Holders share the queue, so a post after the
// window is gone is refused instead of touching freed memory.

#include "thr/THR_Event.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace afx {

struct Message_t {
    std::uint32_t id;
    std::uintptr_t first;
    std::uintptr_t second;
};

class MessageQueue_t {
public:
    MessageQueue_t() = default;
    MessageQueue_t(const MessageQueue_t&) = delete;
    MessageQueue_t& operator=(const MessageQueue_t&) = delete;

    // False once the queue is closed (its window is gone).
    bool Post(const Message_t& message);
    // Takes the oldest message; false when there is none.
    bool Take(Message_t& message);
    // Takes back a message that was posted and not yet taken: true when it is removed, or when
    // the queue is closed (its messages are dropped, none is taken any more); false when the
    // owning thread has already taken it.
    bool Retract(const Message_t& message);
    // Refuses every later post and drops what is queued; forgets the waker.
    void Close();
    bool IsClosed() const;

    // Set while messages are queued and no waker is installed: a modal loop of our own waits on
    // it with its other items.
    thr::Event_t& ReadyEvent() noexcept { return m_ready; }

    // Called on the posting thread after each accepted post, under the queue's lock, so that a
    // toolkit's event loop learns of the message; once SetWaker(nullptr) or Close has returned
    // it is never called again. It must not call back into the queue. While one is installed
    // the ready event is left alone.
    void SetWaker(std::function<void()> waker);

private:
    // Sets or resets the ready event, under the lock; the flag spares the calls that would
    // change nothing.
    void MarkReady(bool ready);

    mutable std::mutex m_mutex;
    std::deque<Message_t> m_messages;
    bool m_closed = false;
    std::function<void()> m_waker;
    thr::Event_t m_ready{true, false};
    bool m_readySet = false;
};

// What a worker holds to reach a window: the window's queue.
using Window_t = std::shared_ptr<MessageQueue_t>;

} // namespace afx
