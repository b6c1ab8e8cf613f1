#pragma once

#include "glo/GLO_Exception.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace glo {

// The single owner of a heap object; reaching through an empty one is a program error.
template <typename T>
class AutoPtr_t {
public:
    AutoPtr_t() noexcept = default;
    explicit AutoPtr_t(T* object) noexcept : m_object(object) {}
    AutoPtr_t(const AutoPtr_t&) = delete;
    AutoPtr_t& operator=(const AutoPtr_t&) = delete;
    AutoPtr_t(AutoPtr_t&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}

    template <typename U>
        requires std::is_convertible_v<U*, T*>
    AutoPtr_t(AutoPtr_t<U>&& other) noexcept : m_object(other.Detach())
    {
    }

    AutoPtr_t& operator=(AutoPtr_t&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }

    ~AutoPtr_t() { delete m_object; }

    T* operator->() const
    {
        Verify(m_object != nullptr, GLO_UNIT("GLO_AutoPtr", 133));
        return m_object;
    }

    T& operator*() const { return *operator->(); }

    T* Get() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    // Deletes the held object unless it is the new one, then holds the new one.
    void Reset(T* object = nullptr)
    {
        if (object != m_object) {
            T* old = std::exchange(m_object, object);
            delete old;
        }
    }

    // Hands the object to the caller; this one is empty afterwards.
    T* Detach() noexcept { return std::exchange(m_object, nullptr); }

private:
    T* m_object = nullptr;
};

// The single owner of a raw heap block (malloc'ed).
class AutoBuffer_t {
public:
    AutoBuffer_t() noexcept = default;
    explicit AutoBuffer_t(std::size_t size) : m_block(size != 0 ? std::malloc(size) : nullptr)
    {
        if (size != 0 && m_block == nullptr)
            throw std::bad_alloc();
    }
    AutoBuffer_t(const AutoBuffer_t&) = delete;
    AutoBuffer_t& operator=(const AutoBuffer_t&) = delete;
    AutoBuffer_t(AutoBuffer_t&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    AutoBuffer_t& operator=(AutoBuffer_t&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_block, nullptr));
        return *this;
    }
    ~AutoBuffer_t() { std::free(m_block); }

    // Frees the old block when a different one is stored.
    void Reset(void* block = nullptr) noexcept
    {
        if (block != m_block)
            std::free(std::exchange(m_block, block));
    }

    void* Get() const noexcept { return m_block; }

private:
    void* m_block = nullptr;
};

} // namespace glo
