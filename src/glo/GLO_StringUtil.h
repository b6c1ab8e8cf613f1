#pragma once
// Decimal text of a number, hexadecimal dumps of bytes and plain copies of texts.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace glo {

// Minus sign for negatives, no leading zeros, no grouping.
std::string ToString(std::int32_t value);

// The one hexadecimal dump. Rows of 16 bytes: "oooo: " then "xx " per byte, a line feed after
// each full row and after a last partial one. Lower-case digits; the 16-bit offset wraps after
// 65535 bytes. With `sideText` each row ends, before its line feed, in two blanks and its bytes
// as characters (those the stream's locale calls letters, digits, punctuation or the blank; "."
// for the others), a last partial row padded to the full width first. Leaves the stream in
// hexadecimal mode.
void HexDump(const unsigned char* begin, const unsigned char* end, std::ostream& out, bool sideText = false);
std::string HexDump(std::string_view bytes);

std::string CopyString(const std::string& text);

} // namespace glo
