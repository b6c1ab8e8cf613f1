/*
 * Reads and writes record fields in little-endian order and maps the "none" float to and from an
 * optional double. Every typed read goes through Take, which checks the length before moving
 * forward. A short record therefore stops at the check instead of reading past its bytes. Writes
 * append to the caller's string.
 */
#include "adm/ADM_Bytes.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_Exception.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace adm {

// Returns the current position and moves past n bytes; asking for exactly what is left is allowed
// and leaves the reader empty.
const std::uint8_t* FieldReader_t::Take(std::size_t n)
{
    GLO_VERIFY(n <= m_left);
    const std::uint8_t* at = m_data;
    m_data += n;
    m_left -= n;
    return at;
}

std::uint8_t FieldReader_t::U8()
{
    return *Take(1);
}

std::uint16_t FieldReader_t::U16()
{
    return bin::GetU16(Take(2));
}

std::uint32_t FieldReader_t::U32()
{
    return bin::GetU32(Take(4));
}

float FieldReader_t::F32()
{
    // Reinterprets the four bytes bit for bit, so a NaN or the none pattern arrives unchanged.
    return std::bit_cast<float>(U32());
}

void FieldWriter_t::U16(std::uint16_t value)
{
    std::uint8_t bytes[2];
    bin::PutU16(bytes, value);
    Bytes(bytes, sizeof bytes);
}

void FieldWriter_t::U32(std::uint32_t value)
{
    std::uint8_t bytes[4];
    bin::PutU32(bytes, value);
    Bytes(bytes, sizeof bytes);
}

void FieldWriter_t::F32(float value)
{
    U32(std::bit_cast<std::uint32_t>(value));
}

std::string ReadFixedString(FieldReader_t& in, std::size_t size)
{
    // A zero-width field returns empty without calling Take.
    if (size == 0)
        return std::string();
    const char* bytes = reinterpret_cast<const char*>(in.Take(size));
    const void* zero = std::memchr(bytes, 0, size);
    // Example: an 8-byte field holding "AB" then zeros gives "AB"; eight non-zero bytes give all
    // eight.
    return std::string(bytes, zero != nullptr ? static_cast<const char*>(zero) - bytes : size);
}

void WriteFixedString(FieldWriter_t& out, const std::string& text, std::size_t size)
{
    // Example: "HELLO" in a 3-byte field writes "HEL" with no zero after it; in an 8-byte field it
    // writes five bytes and three zeros.
    const std::size_t kept = std::min(text.size(), size);
    out.Bytes(text.data(), kept);
    out.Fill(0, size - kept);
}

float NoValue()
{
    return std::bit_cast<float>(NoValueBits);
}

bool IsNoValue(float value)
{
    // Only the exact pattern counts; a float that merely lies close to it is a real value.
    return std::bit_cast<std::uint32_t>(value) == NoValueBits;
}

glo::Optional_t<double> OptionalFromFloat(float value)
{
    if (IsNoValue(value))
        return {};
    return static_cast<double>(value);
}

float FloatFromOptional(const glo::Optional_t<double>& value)
{
    if (!value.IsSet())
        return NoValue();
    const double wide = value.Get();
    constexpr double largest = std::numeric_limits<float>::max();
    // NaN fails both range tests, so it is caught first and stays NaN instead of becoming none.
    if (std::isnan(wide))
        return std::numeric_limits<float>::quiet_NaN();
    // Example: 1e40 lies beyond the float range and becomes +infinity; 1e30 lies within it and is
    // narrowed.
    if (wide > largest)
        return std::numeric_limits<float>::infinity();
    if (wide < -largest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(wide);
}

} // namespace adm
