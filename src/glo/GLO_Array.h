#pragma once

#include "glo/GLO_Exception.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace glo {

// The allocator of Array_t: the standard one under the module's name.
template <typename T, typename Base = std::allocator<T>>
class Allocator_t : public Base {
public:
    using Base::Base;
};

// A fixed-size array on the heap; the count is set at construction (or by assignment).
template <typename T, typename Allocator = Allocator_t<T, std::allocator<T>>>
class Array_t {
    using Traits = std::allocator_traits<Allocator>;

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    Array_t() noexcept = default;

    // `count` copies of one default-constructed element; a count of 0 takes no storage.
    explicit Array_t(std::uint32_t count)
    {
        if (count != 0)
            Build(count, [](T* first, std::uint32_t n) { std::uninitialized_fill_n(first, n, T()); });
    }

    Array_t(const Array_t& other)
    {
        if (other.m_count != 0)
            Build(other.m_count,
                  [&other](T* first, std::uint32_t n) { std::uninitialized_copy_n(other.m_elements, n, first); });
    }

    Array_t(Array_t&& other) noexcept
        : m_count(std::exchange(other.m_count, 0)), m_elements(std::exchange(other.m_elements, nullptr))
    {
    }

    // Destroys this array's elements, then copies the count and the elements.
    Array_t& operator=(const Array_t& other)
    {
        if (this != &other) {
            Array_t copy(other); // a copy that fails leaves this array as it was
            Swap(copy);
        }
        return *this;
    }

    Array_t& operator=(Array_t&& other) noexcept
    {
        if (this != &other) {
            Array_t taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }

    virtual ~Array_t() { Free(); }

    std::uint32_t Size() const noexcept { return m_count; }
    std::uint32_t size() const noexcept { return m_count; }

    T& operator[](std::uint32_t index)
    {
        GLO_VERIFY(index < m_count);
        return m_elements[index];
    }

    const T& operator[](std::uint32_t index) const
    {
        GLO_VERIFY(index < m_count);
        return m_elements[index];
    }

    T* begin() noexcept { return m_elements; }
    T* end() noexcept { return m_elements + m_count; }
    const T* begin() const noexcept { return m_elements; }
    const T* end() const noexcept { return m_elements + m_count; }

private:
    template <typename Fill>
    void Build(std::uint32_t count, Fill fill)
    {
        T* storage = Traits::allocate(m_allocator, count);
        try {
            fill(storage, count);
        } catch (...) {
            Traits::deallocate(m_allocator, storage, count);
            throw;
        }
        m_elements = storage;
        m_count = count;
    }

    void Free() noexcept
    {
        if (m_elements == nullptr)
            return;
        std::destroy_n(m_elements, m_count);
        Traits::deallocate(m_allocator, m_elements, m_count);
        m_elements = nullptr;
        m_count = 0;
    }

    void Swap(Array_t& other) noexcept
    {
        std::swap(m_count, other.m_count);
        std::swap(m_elements, other.m_elements);
    }

    [[no_unique_address]] Allocator m_allocator;
    std::uint32_t m_count = 0;
    T* m_elements = nullptr;
};

} // namespace glo
