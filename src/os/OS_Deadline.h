#pragma once
// The time left until a wait must end: the one deadline of every layer, from the stand-ins up
// (the threads layer offers it as thr::Deadline_t). Built from a time-out in milliseconds on
// the monotonic clock; a negative time-out never runs out.

#include <chrono>
#include <climits>

namespace os {

class Deadline_t {
public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline_t(int timeout) noexcept
        : m_infinite(timeout < 0), m_end(Clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout))
    {
    }

    bool IsInfinite() const noexcept { return m_infinite; }
    // True once the whole time-out has passed.
    bool Expired() const noexcept { return !m_infinite && Clock::now() > m_end; }
    // What a poll may wait: -1 without limit, else milliseconds rounded up, so that a wait never
    // ends before the deadline; 0 once it has passed.
    int Remaining() const noexcept
    {
        if (m_infinite)
            return -1;
        const auto left = m_end - Clock::now();
        if (left <= Clock::duration::zero())
            return 0;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    }

private:
    bool m_infinite;
    Clock::time_point m_end;
};

} // namespace os
