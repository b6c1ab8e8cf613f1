#include "afx/AFX_MessageQueue.h"

namespace afx {

bool MessageQueue_t::Post(const Message_t& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return false;
    m_messages.push_back(message);
    // A toolkit's loop learns of the message through its waker alone; the ready event serves a
    // loop of our own, and setting it for nobody would cost the poster a system call a post.
    if (m_waker)
        m_waker();
    else
        MarkReady(true);
    return true;
}

bool MessageQueue_t::Take(Message_t& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_messages.empty())
        return false;
    message = m_messages.front();
    m_messages.pop_front();
    if (m_messages.empty())
        MarkReady(false);
    return true;
}

bool MessageQueue_t::Retract(const Message_t& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return true;
    for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
        if (it->id == message.id && it->first == message.first && it->second == message.second) {
            m_messages.erase(it);
            if (m_messages.empty())
                MarkReady(false);
            return true;
        }
    }
    return false;
}

void MessageQueue_t::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_waker = nullptr;
    m_messages.clear();
    MarkReady(false);
}

void MessageQueue_t::SetWaker(std::function<void()> waker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waker = m_closed ? nullptr : std::move(waker);
    // Without a waker the ready event tells again of what is queued.
    if (!m_waker && !m_messages.empty())
        MarkReady(true);
}

void MessageQueue_t::MarkReady(bool ready)
{
    if (ready == m_readySet)
        return;
    if (ready)
        m_ready.Set();
    else
        m_ready.Reset();
    m_readySet = ready;
}

bool MessageQueue_t::IsClosed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

} // namespace afx
