#pragma once
// The bytes of one record, read and written field by field (little-endian), the fixed-width
// texts, and the 32-bit floats whose value 1.0e25 means "none".

#include "glo/GLO_Optional.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace adm {

// Reads within the bytes given. The caller hands over exactly the bytes of a record, whose size
// is the sum of its descriptor sizes, so a field never runs past them (verified).
class FieldReader_t {
public:
    FieldReader_t(const std::uint8_t* data, std::size_t size) : m_data(data), m_left(size) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::int32_t S32() { return static_cast<std::int32_t>(U32()); }
    float F32();
    // The next n bytes.
    const std::uint8_t* Take(std::size_t n);
    void Skip(std::size_t n) { Take(n); }
    std::size_t Left() const { return m_left; }

private:
    const std::uint8_t* m_data;
    std::size_t m_left;
};

// Appends to a byte string.
class FieldWriter_t {
public:
    explicit FieldWriter_t(std::string& out) : m_out(out) {}

    void U8(std::uint8_t value) { m_out.push_back(static_cast<char>(value)); }
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void S32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void F32(float value);
    void Bytes(const void* data, std::size_t n) { m_out.append(static_cast<const char*>(data), n); }
    void Fill(std::uint8_t value, std::size_t n) { m_out.append(n, static_cast<char>(value)); }
    std::size_t Size() const { return m_out.size(); }

private:
    std::string& m_out;
};

// Exactly `size` bytes; the text ends at the first zero byte (a text as long as the field has
// none).
std::string ReadFixedString(FieldReader_t& in, std::size_t size);
// The text cut to `size` bytes or padded with zero bytes to it.
void WriteFixedString(FieldWriter_t& out, const std::string& text, std::size_t size);

// 1.0e25, recognised by its exact bit pattern: no depth, temperature or distance.
constexpr std::uint32_t NoValueBits = 0x69045951;
float NoValue();
bool IsNoValue(float value);
// None for 1.0e25, else the float widened.
glo::Optional_t<double> OptionalFromFloat(float value);
// 1.0e25 for none, else the value narrowed; magnitudes beyond the float range become
// infinities instead of undefined conversions.
float FloatFromOptional(const glo::Optional_t<double>& value);

} // namespace adm
