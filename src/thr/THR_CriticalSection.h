#pragma once
// A lock that the owning thread may enter again, and its scoped holder.

#include <mutex>

namespace thr {

class CriticalSection_t {
public:
    CriticalSection_t() = default;
    CriticalSection_t(const CriticalSection_t&) = delete;
    CriticalSection_t& operator=(const CriticalSection_t&) = delete;

    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class ScopedLock_t {
public:
    explicit ScopedLock_t(CriticalSection_t& section) : m_section(section) { m_section.Enter(); }
    ~ScopedLock_t() { m_section.Leave(); }
    ScopedLock_t(const ScopedLock_t&) = delete;
    ScopedLock_t& operator=(const ScopedLock_t&) = delete;

private:
    CriticalSection_t& m_section;
};

} // namespace thr
