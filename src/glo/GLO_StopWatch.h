#pragma once

#include <cstdint>

namespace glo {

// Milliseconds of the monotonic clock, modulo 2^32: differences of two ticks taken as
// unsigned 32-bit numbers survive one wrap.
std::uint32_t GetTickCount() noexcept;

class StopWatch_t {
public:
    void Start(std::uint32_t tick = GetTickCount()) noexcept
    {
        m_startTick = tick;
        m_running = true;
    }

    void Stop(std::uint32_t tick = GetTickCount()) noexcept
    {
        m_stopTick = tick;
        m_running = false;
    }

    // Milliseconds from the start to now while running, else to the stop.
    std::uint32_t Elapsed(std::uint32_t now = GetTickCount()) const noexcept
    {
        return static_cast<std::uint32_t>((m_running ? now : m_stopTick) - m_startTick);
    }

    bool IsRunning() const noexcept { return m_running; }
    std::uint32_t GetStartTick() const noexcept { return m_startTick; }
    std::uint32_t GetStopTick() const noexcept { return m_stopTick; }

private:
    std::uint32_t m_startTick = 0;
    std::uint32_t m_stopTick = 0;
    bool m_running = false;
};

} // namespace glo
