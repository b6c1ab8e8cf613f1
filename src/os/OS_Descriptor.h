#pragma once
// The one owner of a file descriptor in the program: move-only, closed exactly once, through
// System() so that a test double sees (and may fail) every close.

namespace os {

class Descriptor_t {
public:
    static constexpr int Invalid = -1;

    Descriptor_t() noexcept = default;
    explicit Descriptor_t(int descriptor) noexcept : m_descriptor(descriptor) {}
    Descriptor_t(Descriptor_t&& source) noexcept : m_descriptor(source.Release()) {}
    Descriptor_t& operator=(Descriptor_t&& source) noexcept;
    Descriptor_t(const Descriptor_t&) = delete;
    Descriptor_t& operator=(const Descriptor_t&) = delete;
    ~Descriptor_t() { Close(); }

    int Get() const noexcept { return m_descriptor; }
    bool IsValid() const noexcept { return m_descriptor != Invalid; }

    // Closes the descriptor unless none is held; the owner is empty afterwards whatever the
    // close reports (the descriptor is gone either way, and a retry could close another one).
    // Returns close's own result, 0 when none was held: the last word on a lost write.
    int Close() noexcept;
    // Takes over a descriptor, closing the one held before (unless it is the same one).
    void Reset(int descriptor = Invalid) noexcept;
    // Gives up ownership without closing.
    int Release() noexcept;

private:
    int m_descriptor = Invalid;
};

} // namespace os
