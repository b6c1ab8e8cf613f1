#pragma once
// Bytes assembled field by field from a format's layout table: little-endian integers and
// doubles, zero-terminated texts and raw bytes. Tests build their expected files with it by
// hand, never with the program's own writers.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace test {

class Bytes {
public:
    Bytes& u8(std::uint8_t value)
    {
        m_bytes.push_back(static_cast<char>(value));
        return *this;
    }
    Bytes& u16(std::uint16_t value) { return Little(value, 2); }
    Bytes& u32(std::uint32_t value) { return Little(value, 4); }
    Bytes& s32(std::int32_t value) { return Little(static_cast<std::uint32_t>(value), 4); }
    Bytes& f64(double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return Little(bits, 8);
    }
    // The text and its zero byte.
    Bytes& text(const std::string& value)
    {
        m_bytes += value;
        m_bytes.push_back('\0');
        return *this;
    }
    Bytes& raw(std::initializer_list<std::uint8_t> values)
    {
        for (std::uint8_t value : values)
            u8(value);
        return *this;
    }
    Bytes& raw(const std::string& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    // The same byte `count` times.
    Bytes& fill(std::uint8_t value, std::size_t count)
    {
        m_bytes.append(count, static_cast<char>(value));
        return *this;
    }

    const std::string& str() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }
    operator const std::string&() const { return m_bytes; }

private:
    Bytes& Little(std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            m_bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return *this;
    }

    std::string m_bytes;
};

// A new-form record as it stands in a file: u32 body length, type, body.
inline std::string NewRecord(char type, const std::string& body)
{
    Bytes framed;
    framed.u32(static_cast<std::uint32_t>(body.size())).u8(static_cast<std::uint8_t>(type)).raw(body);
    return framed.str();
}

// An old-form record: type, u16 body length, body.
inline std::string OldRecord(char type, const std::string& body)
{
    Bytes framed;
    framed.u8(static_cast<std::uint8_t>(type)).u16(static_cast<std::uint16_t>(body.size())).raw(body);
    return framed.str();
}

// Bytes from a text of hexadecimal pairs, blanks ignored.
inline std::string FromHex(const std::string& hex)
{
    std::string bytes;
    int high = -1;
    for (char c : hex) {
        int nibble;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = nibble;
        } else {
            bytes.push_back(static_cast<char>(high * 16 + nibble));
            high = -1;
        }
    }
    return bytes;
}

} // namespace test
