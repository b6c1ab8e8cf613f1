#pragma once
// An owned operating-system handle: here a file descriptor, -1 when none is held.

#include "os/OS_Descriptor.h"

namespace win {

class Handle_t {
public:
    static constexpr int Invalid = os::Descriptor_t::Invalid;

    Handle_t() noexcept = default;
    explicit Handle_t(int descriptor) noexcept : m_descriptor(descriptor) {}
    // A copy is an independent duplicate of the same open object (a worker gets the abort
    // event this way); a failed duplication raises win::Error_t.
    Handle_t(const Handle_t& source);
    Handle_t(Handle_t&& source) noexcept = default;
    Handle_t& operator=(const Handle_t& source);
    Handle_t& operator=(Handle_t&& source) noexcept = default;
    ~Handle_t() = default;

    int Get() const noexcept { return m_descriptor.Get(); }
    bool IsValid() const noexcept { return m_descriptor.IsValid(); }

    // Closes the handle unless it is empty; the holder is empty afterwards.
    void Close() noexcept { m_descriptor.Close(); }
    // Takes over a descriptor, closing the one held before.
    void Reset(int descriptor) noexcept { m_descriptor.Reset(descriptor); }
    // Gives up ownership without closing.
    int Release() noexcept { return m_descriptor.Release(); }
    // Makes `target` an independent duplicate of this handle (close-on-exec).
    void Duplicate(Handle_t& target) const;

private:
    os::Descriptor_t m_descriptor;
};

} // namespace win
