#pragma once

#include "glo/GLO_Exception.h"

#include <concepts>
#include <utility>

namespace glo {

// A value or nothing. The value lives on the heap, so an optional of a polymorphic type
// destroys it through its own destructor. Reading an empty optional is a program error.
template <typename T>
class Optional_t {
public:
    Optional_t() noexcept = default;
    Optional_t(const T& value) : m_value(new T(value)) {}
    Optional_t(const Optional_t& other) : m_value(other.m_value != nullptr ? new T(*other.m_value) : nullptr) {}
    Optional_t(Optional_t&& other) noexcept : m_value(std::exchange(other.m_value, nullptr)) {}
    virtual ~Optional_t() { delete m_value; }

    Optional_t& operator=(const Optional_t& other)
    {
        if (this == &other)
            return *this;
        if (other.m_value == nullptr)
            Reset();
        else
            Set(*other.m_value);
        return *this;
    }

    Optional_t& operator=(Optional_t&& other) noexcept
    {
        if (this != &other) {
            delete m_value;
            m_value = std::exchange(other.m_value, nullptr);
        }
        return *this;
    }

    Optional_t& operator=(const T& value)
    {
        Set(value);
        return *this;
    }

    // Assigns in place when a value is held, else allocates a copy.
    void Set(const T& value)
    {
        if (m_value != nullptr)
            *m_value = value;
        else
            m_value = new T(value);
    }

    void Reset() noexcept
    {
        delete m_value;
        m_value = nullptr;
    }

    bool IsSet() const noexcept { return m_value != nullptr; }
    explicit operator bool() const noexcept { return m_value != nullptr; }

    const T& Get() const
    {
        Verify(m_value != nullptr, GLO_UNIT("GLO_Optional", 94));
        return *m_value;
    }

    T& Get()
    {
        Verify(m_value != nullptr, GLO_UNIT("GLO_Optional", 94));
        return *m_value;
    }

    // An empty optional orders before a set one; two empty ones are equal.
    bool operator<(const Optional_t& other) const
        requires std::totally_ordered<T>
    {
        if (m_value == nullptr || other.m_value == nullptr)
            return m_value == nullptr && other.m_value != nullptr;
        return *m_value < *other.m_value;
    }

    // Neither orders before the other.
    bool operator==(const Optional_t& other) const
        requires std::totally_ordered<T>
    {
        return !(*this < other) && !(other < *this);
    }

private:
    T* m_value = nullptr;
};

} // namespace glo
