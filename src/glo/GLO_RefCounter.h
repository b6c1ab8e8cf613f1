#pragma once

#include <atomic>
#include <cstdint>

namespace glo {

template <typename T>
class SmartPtr_t;

// The base of every object shared through SmartPtr_t. The count starts at 0; a copy of an
// object starts its own count. The destructor may throw: a releasing SmartPtr_t swallows it.
class RefCounter_t {
public:
    RefCounter_t() noexcept = default;
    RefCounter_t(const RefCounter_t&) noexcept {}
    RefCounter_t& operator=(const RefCounter_t&) noexcept { return *this; }
    virtual ~RefCounter_t() noexcept(false) = 0;

    std::int32_t GetRefCount() const noexcept { return m_count.load(std::memory_order_relaxed); }

private:
    template <typename T>
    friend class SmartPtr_t;

    void AddReference() noexcept { m_count.fetch_add(1, std::memory_order_relaxed); }
    // True when this released the last reference.
    bool ReleaseReference() noexcept { return m_count.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    // Atomic although the design hands an object between threads with the references held
    // by one thread at a time: an overlap then costs nothing worse than a slower count.
    std::atomic<std::int32_t> m_count{0};
};

inline RefCounter_t::~RefCounter_t() noexcept(false) = default;

} // namespace glo
