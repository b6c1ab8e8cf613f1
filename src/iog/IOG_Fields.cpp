/*
 * Encodes the record fields: text cut to a byte width without splitting double-byte characters,
 * upper-cased on single-byte code pages and padded or NUL-ended; floats with a bit pattern for
 * absent values; wrapped 16-bit altitudes; and eight subclass bytes. Writers prepare text through
 * ForWire, which cuts with CutText. Readers drop NULs and trim padding through TrimPadding. Each
 * text reader leaves the target unchanged when the stream fails.
 */
#include "iog/IOG_Fields.h"

#include "glo/GLO_MBString.h"
#include "win/WIN_Locale.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace iog {

namespace {

// Trailing blanks, then trailing underscores: the padding receivers put after a name.
void TrimPadding(std::string& text)
{
    // Blanks go before underscores, so "AB__  " becomes "AB" but "AB _" keeps its blank. An
    // all-blank text gives npos + 1, which is 0, and is emptied.
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(text.find_last_not_of('_') + 1);
}

std::string ForWire(const std::string& text, std::size_t bytes, const glo::Locale_t& locale)
{
    const std::string cut = CutText(text, bytes, locale);
    return win::IsDbcsLocale(locale) ? cut : glo::ToUpper(cut, locale);
}

} // namespace

float AbsentFloat() noexcept
{
    return std::bit_cast<float>(AbsentFloatBits);
}

bool IsAbsentFloat(float value) noexcept
{
    // The bit comparison matches only this exact pattern; any other float, NaN included, counts as
    // a real value.
    return std::bit_cast<std::uint32_t>(value) == AbsentFloatBits;
}

float ToWireFloat(const glo::Optional_t<double>& value) noexcept
{
    return value.IsSet() ? static_cast<float>(value.Get()) : AbsentFloat();
}

float ToWireFloatOrZero(const glo::Optional_t<double>& value) noexcept
{
    return value.IsSet() ? static_cast<float>(value.Get()) : 0.0f;
}

std::int16_t ToWireAltitude(const glo::Optional_t<double>& metres) noexcept
{
    if (!metres.IsSet() || !std::isfinite(metres.Get()))
        return 0;
    // trunc and then fmod keep the sign and bring the value within ±65535, so the int32 cast is
    // defined. For example, -1.7 gives -1, then 65535 as uint16, then -1; 70000.9 gives 4464.
    const double low = std::fmod(std::trunc(metres.Get()), 65536.0);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(low)));
}

glo::Optional_t<double> FromWireFloat(float value)
{
    if (IsAbsentFloat(value))
        return {};
    return static_cast<double>(value);
}

std::string CutText(const std::string& text, std::size_t bytes, const glo::Locale_t& locale)
{
    if (text.size() <= bytes)
        return text;
    if (!win::IsDbcsLocale(locale))
        return text.substr(0, bytes);
    // Walk whole characters from the start: a trail byte may look like a lead byte.
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t end = 0;
    while (end < bytes) {
        // The max of 1 keeps the walk moving when CharLen returns 0. With bytes 5 and three
        // double-byte characters, end goes 0, 2, 4, then 6 would pass 5, so four bytes are kept.
        const std::size_t length = std::max<std::size_t>(1, locale.CodePage().CharLen(data + end, text.size() - end));
        if (end + length > bytes)
            break;
        end += length;
    }
    return text.substr(0, end);
}

std::string RemoveBlanks(const std::string& text)
{
    std::string result = text;
    result.erase(std::remove(result.begin(), result.end(), ' '), result.end());
    return result;
}

void WriteFixedText(bin::ostream& out, const std::string& text, std::size_t width, const glo::Locale_t& locale)
{
    std::string field = ForWire(text, width, locale);
    // ForWire has already cut the text to at most width bytes, so this step only pads it with
    // blanks, for example a cut double-byte text that stopped one byte short.
    field.resize(width, ' ');
    bin::Write(out, field.data(), field.size());
}

void ReadFixedText(bin::istream& in, std::string& text, std::size_t width, const glo::Locale_t& locale)
{
    std::string field(width, '\0');
    bin::Read(in, field.data(), width);
    if (!bin::IsGood(in))
        return;
    field.erase(std::remove(field.begin(), field.end(), '\0'), field.end());
    if (!win::IsDbcsLocale(locale))
        TrimPadding(field);
    text = std::move(field);
}

void WriteBoundedText(bin::ostream& out, const std::string& text, std::size_t limit, const glo::Locale_t& locale)
{
    bin::WriteCString(out, ForWire(text, limit - 1, locale));
}

void ReadBoundedText(bin::istream& in, std::string& text, std::size_t limit, const glo::Locale_t& locale)
{
    std::string field;
    // After limit bytes with no NUL, reading stops and the next byte is left for the following
    // field.
    for (std::size_t i = 0; i < limit; ++i) {
        char byte = 0;
        bin::Get(in, byte);
        if (!bin::IsGood(in))
            return;
        if (byte == '\0')
            break;
        field.push_back(byte);
    }
    if (!win::IsDbcsLocale(locale))
        TrimPadding(field);
    text = std::move(field);
}

void WriteFreeText(bin::ostream& out, const std::string& text)
{
    bin::WriteCString(out, text);
}

void ReadFreeText(bin::istream& in, std::string& text)
{
    if (!bin::IsGood(in))
        return;
    text.clear();
    // The end of the data ends the text as a NUL would: receivers leave out the last one.
    for (int next = bin::Peek(in); next >= 0; next = bin::Peek(in)) {
        char byte = 0;
        bin::Get(in, byte);
        if (next == 0)
            return;
        text.push_back(byte);
    }
}

SubclassBytes_t ToSubclassBytes(const std::vector<std::uint8_t>& bytes) noexcept
{
    SubclassBytes_t result;
    // 0xFF fills every place the vector doesn't reach, so three bytes give those three followed by
    // five 0xFF; bytes past eight are dropped.
    result.fill(0xFF);
    std::copy_n(bytes.begin(), std::min(bytes.size(), result.size()), result.begin());
    return result;
}

std::vector<std::uint8_t> FromSubclassBytes(const SubclassBytes_t& bytes)
{
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void ReadSubclassBytes(bin::istream& in, SubclassBytes_t& bytes)
{
    bin::Read(in, bytes.data(), bytes.size());
}

void WriteSubclassBytes(bin::ostream& out, const SubclassBytes_t& bytes)
{
    bin::Write(out, bytes.data(), bytes.size());
}

} // namespace iog
