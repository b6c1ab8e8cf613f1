#pragma once
// A receiver link kept in memory, for tests and fuzz targets that need no line: the program's
// writes are recorded and handed to a responder, which may queue frames for the program; a read
// takes the oldest queued frame, and an empty queue is a time-out at once, so nothing waits.
// A set abort event ends reads and writes with glo::Terminate_t, as on a real link.

#include "glo/GLO_Exception.h"
#include "iol/IOL_Link.h"
#include "thr/THR_Event.h"

#include <deque>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

namespace test {

class MemoryLink_t : public iol::Link_t {
public:
    using Responder_t = std::function<void(const iol::Frame_t& written, MemoryLink_t& link)>;

    explicit MemoryLink_t(const thr::Event_t& abortEvent, Responder_t responder = {})
        : iol::Link_t(abortEvent), m_responder(std::move(responder))
    {
    }

    iol::Frame_t Read(int) override
    {
        if (AbortEvent().IsSet())
            throw glo::Terminate_t(__FILE__, __LINE__);
        if (m_incoming.empty())
            throw glo::Timeout_t(__FILE__, __LINE__);
        Incoming_t next = std::move(m_incoming.front());
        m_incoming.pop_front();
        if (auto* failure = std::get_if<std::function<void()>>(&next))
            (*failure)();
        iol::Frame_t frame = std::get<iol::Frame_t>(next);
        if (m_onRead)
            m_onRead(*this);
        return frame;
    }

    void Write(const iol::Frame_t& frame, int) override
    {
        if (AbortEvent().IsSet())
            throw glo::Terminate_t(__FILE__, __LINE__);
        m_written.push_back(frame);
        if (m_responder)
            m_responder(frame, *this);
    }

    // A serial block's size: nothing here splits packets by it.
    std::uint32_t GetMaxDataSize() const override { return 255; }

    void Queue(iol::Frame_t frame) { m_incoming.push_back(std::move(frame)); }
    // The read that comes to it runs the function, which raises what the link should fail with.
    void QueueFailure(std::function<void()> raise) { m_incoming.push_back(std::move(raise)); }
    void Clear() { m_incoming.clear(); }
    std::size_t Queued() const { return m_incoming.size(); }
    const std::vector<iol::Frame_t>& Written() const { return m_written; }
    // Called after every frame the program read (a test cancels part way this way).
    void OnRead(std::function<void(MemoryLink_t&)> hook) { m_onRead = std::move(hook); }

private:
    Responder_t m_responder;
    std::function<void(MemoryLink_t&)> m_onRead;
    using Incoming_t = std::variant<iol::Frame_t, std::function<void()>>;
    std::deque<Incoming_t> m_incoming;
    std::vector<iol::Frame_t> m_written;
};

} // namespace test
