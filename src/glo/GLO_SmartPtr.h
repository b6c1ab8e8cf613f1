/*
 * Shares an object through the counter inside it: each pointer holding the object adds one
 * reference and its release takes one away, deleting the object when the count reaches 0. Because
 * the count lives in the object, pointers made separately from one raw pointer still share a
 * single count; e.g. a new object at 0 goes to 1 when wrapped, to 2 when copied, and is deleted
 * once both pointers are gone.
 */
#pragma once

#include "glo/GLO_RefCounter.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace glo {

// A shared pointer over the object's own reference count (T derives from RefCounter_t).
template <typename T>
class SmartPtr_t {
public:
    SmartPtr_t() noexcept = default;
    SmartPtr_t(std::nullptr_t) noexcept {}
    SmartPtr_t(T* object) noexcept : m_object(object) { Acquire(m_object); }
    SmartPtr_t(const SmartPtr_t& other) noexcept : m_object(other.m_object) { Acquire(m_object); }
    SmartPtr_t(SmartPtr_t&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}

    template <typename U>
        requires std::is_convertible_v<U*, T*>
    SmartPtr_t(const SmartPtr_t<U>& other) noexcept : m_object(other.Get())
    {
        Acquire(m_object);
    }

    virtual ~SmartPtr_t() { Release(m_object); }

    SmartPtr_t& operator=(const SmartPtr_t& other) noexcept { return Assign(other.m_object); }
    SmartPtr_t& operator=(T* object) noexcept { return Assign(object); }

    SmartPtr_t& operator=(SmartPtr_t&& other) noexcept
    {
        if (this != &other) {
            // The new object is stored before the old one is released, so code run by the old
            // object's destructor already sees this pointer holding the new object.
            T* old = std::exchange(m_object, std::exchange(other.m_object, nullptr));
            Release(old);
        }
        return *this;
    }

    T* Get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    friend bool operator==(const SmartPtr_t& left, const SmartPtr_t& right) noexcept
    {
        // Identity only: two pointers are equal when they hold the same object address.
        return left.m_object == right.m_object;
    }

private:
    static void Acquire(T* object) noexcept
    {
        if (object != nullptr)
            static_cast<RefCounter_t*>(object)->AddReference();
    }

    static void Release(T* object) noexcept
    {
        if (object == nullptr || !static_cast<RefCounter_t*>(object)->ReleaseReference())
            return;
        try {
            delete object;
        } catch (...) {
            // A failing destructor of a shared object must not escape a release.
        }
    }

    SmartPtr_t& Assign(T* object) noexcept
    {
        if (object == m_object)
            return *this;
        Acquire(object); // before the release: the old object may own the new one
        T* old = std::exchange(m_object, object);
        Release(old);
        return *this;
    }

    T* m_object = nullptr;
};

} // namespace glo
