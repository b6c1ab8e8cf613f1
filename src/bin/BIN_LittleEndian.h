#pragma once
// Little-endian integers packed into and unpacked from bytes in memory: the one helper for the
// fixed layouts that are not read through the streams (sectors, headers, packet bodies, pixels).
// Header only and free of the rest of the module, so that the platform layer can use it too.

#include <cstddef>
#include <cstdint>

namespace bin {

// The `width` bytes at p (1 to 8), least significant first.
inline std::uint64_t GetLE(const void* p, std::size_t width) noexcept
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

// The low `width` bytes of the value at p, least significant first.
inline void PutLE(void* p, std::uint64_t value, std::size_t width) noexcept
{
    auto* bytes = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < width; ++i, value >>= 8)
        bytes[i] = static_cast<unsigned char>(value);
}

inline std::uint16_t GetU16(const void* p) noexcept { return static_cast<std::uint16_t>(GetLE(p, 2)); }
inline std::uint32_t GetU24(const void* p) noexcept { return static_cast<std::uint32_t>(GetLE(p, 3)); }
inline std::uint32_t GetU32(const void* p) noexcept { return static_cast<std::uint32_t>(GetLE(p, 4)); }
inline std::uint64_t GetU64(const void* p) noexcept { return GetLE(p, 8); }
inline std::int16_t GetS16(const void* p) noexcept { return static_cast<std::int16_t>(GetU16(p)); }
inline std::int32_t GetS32(const void* p) noexcept { return static_cast<std::int32_t>(GetU32(p)); }

inline void PutU16(void* p, std::uint16_t value) noexcept { PutLE(p, value, 2); }
inline void PutU24(void* p, std::uint32_t value) noexcept { PutLE(p, value, 3); }
inline void PutU32(void* p, std::uint32_t value) noexcept { PutLE(p, value, 4); }
inline void PutU64(void* p, std::uint64_t value) noexcept { PutLE(p, value, 8); }

// Appends the low `width` bytes of the value to a byte container (a vector or string of bytes).
template <class Bytes>
void AppendLE(Bytes& bytes, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i, value >>= 8)
        bytes.push_back(static_cast<typename Bytes::value_type>(value & 0xFF));
}

} // namespace bin
