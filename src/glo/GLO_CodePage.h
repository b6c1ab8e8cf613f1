#pragma once
// A Windows code page as tables built once through iconv: which bytes are characters, which
// lead a double-byte character, and each character's Unicode value in both directions. In a
// single-byte page every byte is a character; in a double-byte page a lone or cut lead byte and
// the bytes the page leaves unassigned are not. Any page of one or two bytes a character that
// iconv converts has tables (a map's labels may be in a DOS or an ISO page); the program's own
// texts are in one of the ANSI pages (Usable), whose tables write what Windows writes.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace glo {

class CodePage_t {
public:
    enum class ByteClass_t : std::uint8_t { Invalid, Single, Lead };

    // The code pages a system can have, which the program's own texts are in, ascending: the
    // ANSI code pages of Windows, single-byte and double-byte (874, 932, 936, 949, 950, 1250 to
    // 1258).
    static std::span<const std::uint32_t> Usable() noexcept;

    // The cached tables of the code page, or null when iconv does not convert it ("CP<number>",
    // the ISO pages 28591 to 28605 by their standard's names) or it is not a page of one or two
    // bytes a character: 0, the Unicode pages, a page that shifts between single and double bytes.
    static std::shared_ptr<const CodePage_t> Get(std::uint32_t number);

    std::uint32_t Number() const noexcept { return m_number; }
    // 1 for single-byte code pages, 2 for double-byte ones.
    unsigned MaxCharSize() const noexcept { return m_maxCharSize; }
    ByteClass_t Class(unsigned char byte) const noexcept { return m_class[byte]; }
    // The lead-byte ranges as inclusive pairs, in ascending order (empty for single-byte pages).
    const std::vector<std::pair<unsigned char, unsigned char>>& LeadByteRanges() const noexcept { return m_leadRanges; }

    // The byte length of the valid character at `bytes` (1 or 2), or 0 when none starts there
    // within `remaining` bytes.
    std::size_t CharLen(const unsigned char* bytes, std::size_t remaining) const noexcept;

    // The Unicode value of the valid character at `bytes` whose length CharLen gave.
    char32_t Decode(const unsigned char* bytes, std::size_t length) const noexcept;
    // The bytes of a Unicode value (1 or 2), or 0 when the code page has no character for it. A
    // character that several codes decode to gets the bytes Windows writes for it.
    std::size_t Encode(char32_t value, unsigned char out[2]) const noexcept;

    CodePage_t(const CodePage_t&) = delete;
    CodePage_t& operator=(const CodePage_t&) = delete;

private:
    explicit CodePage_t(std::uint32_t number) : m_number(number) {}
    bool Build();

    std::uint32_t m_number;
    unsigned m_maxCharSize = 1;
    std::array<ByteClass_t, 256> m_class{};
    std::array<char32_t, 256> m_single{};
    // Double-byte characters by (lead << 8 | trail); 0 marks an invalid pair.
    std::vector<char32_t> m_double;
    std::vector<std::pair<unsigned char, unsigned char>> m_leadRanges;
    std::unordered_map<char32_t, std::uint16_t> m_encode;
};

} // namespace glo
