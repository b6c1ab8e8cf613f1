#pragma once
// The field encodings every receiver record shares: its three kinds of text and the float
// that stands for an absent value. All numbers are little-endian (bin:: streams).
//
// Text widths count bytes of the system code page. Under a double-byte code page a cut never
// splits a character: it stops before a lead byte whose trail would not fit.

#include "bin/BIN_Stream.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_Optional.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace iog {

// 1.0e25 as an IEEE single: the receiver's mark for an altitude, depth, distance or
// temperature it does not know. Compared by its bits, never by value.
inline constexpr std::uint32_t AbsentFloatBits = 0x69045951;
float AbsentFloat() noexcept;
bool IsAbsentFloat(float value) noexcept;
// The wire float of an optional value: the absent mark when empty.
float ToWireFloat(const glo::Optional_t<double>& value) noexcept;
// The wire float of an optional value that the record cannot mark absent: 0 when empty.
float ToWireFloatOrZero(const glo::Optional_t<double>& value) noexcept;
// The altitude of the aviation records: whole metres toward zero, kept to their low 16 bits;
// 0 when absent or not a finite number.
std::int16_t ToWireAltitude(const glo::Optional_t<double>& metres) noexcept;
// Empty for the absent mark, else the value.
glo::Optional_t<double> FromWireFloat(float value);

// The first `bytes` bytes of the text (all of it when shorter), never ending inside a
// double-byte character of the locale's code page.
std::string CutText(const std::string& text, std::size_t bytes, const glo::Locale_t& locale);

// The text without any blank (0x20).
std::string RemoveBlanks(const std::string& text);

// Fixed-width text: exactly `width` bytes. Writing cuts the text to the width, upper-cases it
// (single-byte code pages only) and pads it with blanks. Reading takes the bytes, drops every
// NUL and, on a single-byte code page, removes trailing blanks and then trailing underscores.
void WriteFixedText(bin::ostream& out, const std::string& text, std::size_t width,
                    const glo::Locale_t& locale = glo::SystemLocale());
void ReadFixedText(bin::istream& in, std::string& text, std::size_t width,
                   const glo::Locale_t& locale = glo::SystemLocale());

// Bounded text whose limit counts the terminating NUL: writing puts at most limit - 1 bytes,
// upper-cased as above, and a NUL. Reading stops after a NUL (not stored) or after `limit`
// bytes, then trims as fixed-width text does. Data that end first fail the stream.
void WriteBoundedText(bin::ostream& out, const std::string& text, std::size_t limit,
                      const glo::Locale_t& locale = glo::SystemLocale());
void ReadBoundedText(bin::istream& in, std::string& text, std::size_t limit,
                     const glo::Locale_t& locale = glo::SystemLocale());

// Free text: the bytes as they are and a NUL. Reading stops after a NUL (not stored) or at the
// end of the data, which leaves the stream good.
void WriteFreeText(bin::ostream& out, const std::string& text);
void ReadFreeText(bin::istream& in, std::string& text);

// Eight subclass bytes as a record holds them; a database vector of another length is cut or
// filled with 0xFF, so that the field is always exactly eight bytes.
using SubclassBytes_t = std::array<std::uint8_t, 8>;
SubclassBytes_t ToSubclassBytes(const std::vector<std::uint8_t>& bytes) noexcept;
std::vector<std::uint8_t> FromSubclassBytes(const SubclassBytes_t& bytes);
void ReadSubclassBytes(bin::istream& in, SubclassBytes_t& bytes);
void WriteSubclassBytes(bin::ostream& out, const SubclassBytes_t& bytes);

} // namespace iog
