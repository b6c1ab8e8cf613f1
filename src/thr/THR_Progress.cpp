/*
 * Keeps done between 0 and total under one lock. Every writer clamps its value and then calls
 * Changed while still holding the lock.
 */
#include "thr/THR_Progress.h"

#include <algorithm>

namespace thr {

// Done is clamped at once: Progress_t(10, 15) starts at 10 of 10.
Progress_t::Progress_t(std::uint32_t total, std::uint32_t done) : m_done(std::min(done, total)), m_total(total)
{
}

Progress_t::~Progress_t() = default;

void Progress_t::Increment()
{
    ScopedLock_t lock(m_lock);
    // At the total, done stays put, but Changed is still called.
    if (m_done < m_total)
        ++m_done;
    Changed();
}

void Progress_t::Add(std::uint32_t count)
{
    ScopedLock_t lock(m_lock);
    // Summed wide: a large count must not wrap done back below where it was.
    const std::uint64_t sum = std::uint64_t{m_done} + count;
    // Example: done 4,000,000,000 plus 500,000,000 would wrap in 32 bits; summed wide it is 4.5e9
    // and is clamped to the total.
    m_done = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, m_total));
    Changed();
}

void Progress_t::SetDone(std::uint32_t value)
{
    ScopedLock_t lock(m_lock);
    m_done = std::min(value, m_total);
    Changed();
}

void Progress_t::SetTotal(std::uint32_t value)
{
    ScopedLock_t lock(m_lock);
    // Done 7 with SetTotal(5) gives a total of 7.
    m_total = std::max(value, m_done);
    Changed();
}

double Progress_t::Percent() const
{
    ScopedLock_t lock(m_lock);
    if (m_total == 0)
        return 0.0;
    // Example: 3 of 8 gives 37.5.
    return static_cast<double>(m_done) * 100.0 / static_cast<double>(m_total);
}

std::uint32_t Progress_t::GetDone() const
{
    ScopedLock_t lock(m_lock);
    return m_done;
}

std::uint32_t Progress_t::GetTotal() const
{
    ScopedLock_t lock(m_lock);
    return m_total;
}

} // namespace thr
