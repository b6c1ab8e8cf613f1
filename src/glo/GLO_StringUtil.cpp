/*
 * Writes integers as decimal text and writes byte ranges as hexadecimal dump rows, with an
 * optional column showing the bytes as characters. The string form of HexDump runs the stream form
 * on an ostringstream, without the side column.
 */
#include "glo/GLO_StringUtil.h"

#include <locale>
#include <sstream>

namespace glo {

std::string ToString(std::int32_t value)
{
    return std::to_string(value);
}

void HexDump(const unsigned char* begin, const unsigned char* end, std::ostream& out, bool sideText)
{
    static constexpr char digits[] = "0123456789abcdef";
    constexpr std::size_t rowBytes = 16;
    // The side column is judged by the output stream's locale, not by the global one.
    const auto& ctype = std::use_facet<std::ctype<char>>(out.getloc());
    std::string side;
    std::uint16_t offset = 0;
    std::size_t inRow = 0;
    // Each missing byte of a partial row is padded with three blanks so the side column lines up.
    // For example, a last row of 5 bytes gets 33 blanks, then the two separating blanks.
    const auto endRow = [&] {
        if (sideText) {
            out << std::string(3 * (rowBytes - inRow), ' ') << "  " << side;
            side.clear();
        }
        out.put('\n');
        inRow = 0;
    };
    for (const unsigned char* p = begin; p != end; ++p) {
        if (inRow == 0) {
            // Four digits of the 16-bit offset, highest nibble first. After 65535 bytes the offset
            // wraps back to 0000.
            const char text[] = {digits[offset >> 12 & 0xF], digits[offset >> 8 & 0xF], digits[offset >> 4 & 0xF],
                                 digits[offset & 0xF], ':', ' '};
            out.write(text, sizeof text);
        }
        const char byte[] = {digits[*p >> 4], digits[*p & 0xF], ' '};
        out.write(byte, sizeof byte);
        if (sideText) {
            const char c = static_cast<char>(*p);
            side += ctype.is(std::ctype_base::alnum | std::ctype_base::punct, c) || c == ' ' ? c : '.';
        }
        ++offset;
        // A full row is closed here, so the check after the loop only closes a partial one. Empty
        // input writes nothing at all.
        if (++inRow == rowBytes)
            endRow();
    }
    if (inRow != 0)
        endRow();
    out << std::hex;
}

std::string HexDump(std::string_view bytes)
{
    std::ostringstream out;
    // The bytes are read as unsigned so that values above 0x7F index the digit table correctly.
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    HexDump(begin, begin + bytes.size(), out);
    return out.str();
}

std::string CopyString(const std::string& text)
{
    return text;
}

} // namespace glo
