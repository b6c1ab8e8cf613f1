/*
 * Builds test map tiles byte by byte: a TileSpec becomes TRE and RGN sub-files plus optional LBL,
 * NET, NOD and DEM ones, keyed by name. A sort description set becomes an SRT file, and a file set
 * becomes an in-memory disk image holding one partition. Every field goes through the local Bytes
 * wrapper, little-endian. Coordinate streams are bit-packed by TryEncode from one plan per axis.
 * BuildTile lays out the RGN object data first, because the TRE subdivision records and extended
 * table point into it, and reports the offsets it chose in a TileLayout. SmallTile and RichTile
 * are ready specs covering points, lines, extended objects and the extra sub-files.
 */
#include "tests/support/TileBuilder.h"

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "tests/dsk/DSK_TestMedia.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/LittleEndianBytes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tiletest {

// ---- Bytes ----

namespace {

// The builder's fields, packed by the tests' one little-endian byte builder.
class Bytes {
public:
    Bytes& U8(std::uint32_t v)
    {
        m_out.u8(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes& U16(std::uint32_t v)
    {
        m_out.u16(static_cast<std::uint16_t>(v));
        return *this;
    }
    // Three bytes: the low 16 bits first, then bits 16-23; anything above bit 23 is dropped.
    Bytes& U24(std::uint32_t v) { return U16(v).U8(v >> 16); }
    Bytes& U32(std::uint32_t v)
    {
        m_out.u32(v);
        return *this;
    }
    Bytes& Raw(const std::vector<std::uint8_t>& bytes)
    {
        m_out.raw(std::string(bytes.begin(), bytes.end()));
        return *this;
    }
    Bytes& Text(const std::string& text)
    {
        m_out.raw(text);
        return *this;
    }
    // Encoded as Varnum below; a length of 0 lets Varnum pick the shortest.
    Bytes& Varnum(std::uint32_t value, unsigned length = 0) { return Raw(tiletest::Varnum(value, length)); }
    Bytes& Zeros(std::size_t n)
    {
        m_out.fill(0, n);
        return *this;
    }
    // Zeros up to n bytes in all.
    Bytes& PadTo(std::size_t n) { return Zeros(n > Size() ? n - Size() : 0); }
    std::size_t Size() const { return m_out.size(); }
    std::vector<std::uint8_t> Data() const { return {m_out.str().begin(), m_out.str().end()}; }

private:
    test::Bytes m_out;
};

} // namespace

// Writes the value little-endian in 1 to 4 bytes, with a length marker in the low bits of the
// first byte. One byte holds 7 value bits above marker 1, two bytes 6 bits above marker 2, three
// bytes 5 bits above marker 4, and four bytes 5 bits above marker 0. For example, 300 needs more
// than 7 bits but fits 14, so it takes two bytes: (300 << 2) | 2 = 1202, written as 0xB2 0x04.
std::vector<std::uint8_t> Varnum(std::uint32_t value, unsigned length)
{
    // Value bits in the first byte by length: 7, 6, 5, 5; the length marker below them.
    static constexpr unsigned kFirstBits[5] = {0, 7, 6, 5, 5};
    static constexpr std::uint32_t kMarker[5] = {0, 1, 2, 4, 0};
    // Automatic length is the first n whose value bits (7, 14, 21, 29) hold the value. Four bytes
    // is the fallback, and values of 2^29 and up then fail the fit check below.
    if (length == 0) {
        length = 4;
        for (unsigned n = 1; n <= 4; ++n) {
            const unsigned bits = kFirstBits[n] + 8 * (n - 1);
            if (bits >= 32 || value < (std::uint32_t{1} << bits)) {
                length = n;
                break;
            }
        }
    }
    if (length < 1 || length > 4)
        throw std::invalid_argument("variable-length number of " + std::to_string(length) + " bytes");
    // Shifted in 64 bits so that a 32-bit value cannot wrap before the fit check.
    const std::uint64_t shifted = (std::uint64_t{value} << (8 - kFirstBits[length])) | kMarker[length];
    // Any bit above the chosen length's bytes means the value, or a length the caller forced, does
    // not fit.
    if (shifted >> (8 * length) != 0)
        throw std::invalid_argument("value does not fit the variable-length number");
    std::vector<std::uint8_t> out;
    for (unsigned i = 0; i < length; ++i)
        out.push_back(static_cast<std::uint8_t>(shifted >> (8 * i)));
    return out;
}

// ---- Coordinate streams ------------------------------------------------------------------

namespace {

// Base bit widths chosen by a four-bit code; a signed axis adds one sign bit to its code's width.
constexpr std::array<unsigned, 16> kWidths = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 21, 23};

// Packs values least significant bit first, filling each byte from bit 0 upward and starting a new
// zero byte every eight bits. Bits counts everything put so far, so Bits() % 8 is the used part of
// the last byte.
class BitWriter {
public:
    void Put(std::uint64_t value, unsigned bits)
    {
        for (unsigned i = 0; i < bits; ++i) {
            if (m_bits % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() = static_cast<std::uint8_t>(bytes.back() | (1u << (m_bits % 8)));
            ++m_bits;
        }
    }
    std::uint64_t Bits() const { return m_bits; }

    std::vector<std::uint8_t> bytes;

private:
    std::uint64_t m_bits = 0;
};

// The coding of one axis. When fixed, every delta has the one sign that negative names and is
// stored as a bare magnitude; otherwise values are two's complement in width bits.
struct AxisPlan {
    bool fixed = false;
    bool negative = false;
    unsigned code = 0;
    unsigned width = 0; // bits per value (signed: the table width plus one)
};

std::int64_t Magnitude(std::int64_t v) { return v < 0 ? -v : v; }

// Chooses sign mode and width for one axis's deltas (in level units).
bool PlanAxis(const std::vector<std::int64_t>& values, int code, Sign sign, AxisPlan& plan)
{
    bool anyPositive = false;
    bool anyNegative = false;
    std::int64_t largest = 0;
    for (const std::int64_t v : values) {
        anyPositive = anyPositive || v > 0;
        anyNegative = anyNegative || v < 0;
        largest = std::max(largest, Magnitude(v));
    }
    // Auto picks signed only when both signs occur; deltas that are all zero or all positive give
    // a fixed positive axis.
    if (sign == Sign::Auto)
        sign = anyPositive && anyNegative ? Sign::Signed : anyNegative ? Sign::Negative : Sign::Positive;
    plan.fixed = sign != Sign::Signed;
    plan.negative = sign == Sign::Negative;
    // A fixed sign forced by the caller that the deltas contradict cannot be coded, so the caller
    // gets false.
    if (plan.fixed && ((plan.negative && anyPositive) || (!plan.negative && anyNegative)))
        return false;
    // A negative code asks for the narrowest table width above the largest magnitude: largest 9
    // fails 2 and 3 bits and takes code 2 (4 bits). Code 15 stays when even 23 bits are too few.
    if (code < 0) {
        // The smallest width that needs no escape.
        code = 15;
        for (unsigned c = 0; c < 16; ++c) {
            const std::int64_t limit = std::int64_t{1} << kWidths[c];
            if (plan.fixed ? largest < limit : largest < limit) {
                code = static_cast<int>(c);
                break;
            }
        }
    }
    plan.code = static_cast<unsigned>(code);
    plan.width = kWidths[plan.code] + (plan.fixed ? 0 : 1);
    // A fixed axis has no escape, so its magnitude must fit the width outright. A signed axis too
    // large for its width is carried by escapes in PutValue instead.
    if (plan.fixed && largest >= (std::int64_t{1} << plan.width))
        return false;
    return true;
}

// Writes one delta with the axis plan: a bare magnitude for a fixed axis, otherwise escapes plus a
// two's-complement remainder.
void PutValue(BitWriter& out, const AxisPlan& plan, std::int64_t v)
{
    if (plan.fixed) {
        out.Put(static_cast<std::uint64_t>(Magnitude(v)), plan.width);
        return;
    }
    // Each escape (the sign bit alone) stands for 2^(w-1) - 1 more of the same sign.
    const std::int64_t most = (std::int64_t{1} << (plan.width - 1)) - 1;
    const std::int64_t magnitude = Magnitude(v);
    // Takes the ceiling of (magnitude - most) / most escapes, so the remainder lands within most.
    // With width 4, most is 7, and a delta of 20 takes two escapes and then writes 20 - 14 = 6.
    const std::int64_t escapes = magnitude > most ? (magnitude - most + most - 1) / most : 0;
    for (std::int64_t i = 0; i < escapes; ++i)
        out.Put(std::uint64_t{1} << (plan.width - 1), plan.width);
    const std::int64_t rest = v >= 0 ? v - escapes * most : v + escapes * most;
    // Masked to width bits, so a negative remainder is written in two's complement.
    out.Put(static_cast<std::uint64_t>(rest) & ((std::uint64_t{1} << plan.width) - 1), plan.width);
}

// Encodes the deltas between neighbouring points, in level units, into stream. It returns false
// when an axis plan fails, and sets ambiguous when two fixed-sign axes would leave padding long
// enough to read as one more point.
bool TryEncode(const std::vector<Point>& points, unsigned bits, const StreamOptions& options, Sign lonSign,
               Sign latSign, std::vector<std::uint8_t>& stream, bool& ambiguous)
{
    ambiguous = false;
    // A level unit is 2^(32 - bits) raw units; the modulo turns bits 32 into a shift of 0.
    const unsigned shift = (32 - bits) % 32;
    const bool extra = options.extraBits > 0;
    std::vector<std::int64_t> lon;
    std::vector<std::int64_t> lat;
    for (std::size_t i = 1; i < points.size(); ++i) {
        // The difference is taken unsigned, so crossing the 32-bit edge wraps and reads back as
        // the short signed step after the cast below.
        const auto dLon = static_cast<std::uint32_t>(points[i].lon) - static_cast<std::uint32_t>(points[i - 1].lon);
        // With an extra field, the latitude's low byte is masked off both points before the
        // difference.
        const std::uint32_t mask = extra ? ~0xFFu : ~0u;
        const auto dLat = (static_cast<std::uint32_t>(points[i].lat) & mask) - (static_cast<std::uint32_t>(points[i - 1].lat) & mask);
        // The bits below one level unit; a delta with any of them set is off the level's grid.
        // With shift 0 the mask is empty.
        const std::uint32_t unit = (std::uint32_t{1} << shift) - 1;
        if ((dLon & unit) != 0 || (dLat & unit) != 0)
            throw std::invalid_argument("a delta is not a whole number of level units");
        // The shift is arithmetic after the signed cast, so negative deltas divide exactly.
        lon.push_back(static_cast<std::int32_t>(dLon) >> shift);
        lat.push_back(static_cast<std::int32_t>(dLat) >> shift);
    }
    AxisPlan lonPlan;
    AxisPlan latPlan;
    if (!PlanAxis(lon, options.lonCode, lonSign, lonPlan) || !PlanAxis(lat, options.latCode, latSign, latPlan))
        return false;
    BitWriter out;
    // The first byte holds the longitude code in its low nibble and the latitude code in its high
    // nibble. Then, for each axis, comes a fixed bit and, only when fixed, the sign bit.
    out.Put(lonPlan.code | (latPlan.code << 4), 8);
    for (const AxisPlan* plan : {&lonPlan, &latPlan}) {
        out.Put(plan->fixed ? 1 : 0, 1);
        if (plan->fixed)
            out.Put(plan->negative ? 1 : 0, 1);
    }
    // A described stream carries its own extra-field flag and, when the field is there, a 4-bit
    // descriptor: (extraBits - 1) shifted up one, with the presence flag in bit 0.
    if (options.described) {
        out.Put(extra ? 1 : 0, 1);
        if (extra) {
            if (options.extraBits > 8)
                throw std::invalid_argument("an extra field of more than 8 bits");
            out.Put(((options.extraBits - 1) << 1) | (options.presenceBit ? 1 : 0), 4);
        }
    } else if (extra && (options.extraBits != 1 || options.presenceBit)) {
        throw std::invalid_argument("an implied extra field is one bit without a presence bit");
    }
    // Entries past the end of the present and extras lists default to present and zero. With a
    // presence bit, an absent entry writes only that bit.
    const auto putExtra = [&](std::size_t i) {
        const bool present = i < options.present.size() ? options.present[i] : true;
        const std::uint32_t value = i < options.extras.size() ? options.extras[i] : 0;
        if (options.presenceBit)
            out.Put(present ? 1 : 0, 1);
        if (present || !options.presenceBit)
            out.Put(value, options.extraBits);
    };
    // The first point has an extra entry of its own before any delta, so entry i + 1 belongs to
    // delta i.
    if (extra)
        putExtra(0);
    for (std::size_t i = 0; i < lon.size(); ++i) {
        PutValue(out, lonPlan, lon[i]);
        PutValue(out, latPlan, lat[i]);
        if (extra)
            putExtra(i + 1);
    }
    // The last byte's padding must not read as one more point: an escape that runs out stops
    // the reader; two fixed-sign axes have none.
    unsigned pad = static_cast<unsigned>((8 - out.Bits() % 8) % 8);
    // A signed longitude pads with the low bits of its escape pattern, repeated whole as needed,
    // so a reader meets an escape cut short. With width 5 and 3 pad bits, three zero bits go out:
    // the low part of 10000.
    if (!lonPlan.fixed) {
        while (pad > 0) {
            const unsigned n = std::min(pad, lonPlan.width);
            out.Put((std::uint64_t{1} << (lonPlan.width - 1)) & ((std::uint64_t{1} << n) - 1), n);
            pad -= n;
        }
    } else if (!latPlan.fixed) {
        const unsigned skip = std::min(pad, lonPlan.width);
        out.Put(0, skip);
        pad -= skip;
        while (pad > 0) {
            const unsigned n = std::min(pad, latPlan.width);
            out.Put((std::uint64_t{1} << (latPlan.width - 1)) & ((std::uint64_t{1} << n) - 1), n);
            pad -= n;
        }
    } else {
        // Two fixed axes: zero padding does no harm only while it is shorter than a longitude, a
        // latitude and the first bits of the extra field together. Otherwise the stream is
        // reported ambiguous.
        const unsigned extraNeed = extra ? (options.presenceBit ? 1 : options.extraBits) : 0;
        if (pad >= lonPlan.width + latPlan.width + extraNeed) {
            ambiguous = true;
            return false;
        }
        out.Put(0, pad);
    }
    stream = std::move(out.bytes);
    return true;
}

} // namespace

// Tries the caller's signs first. Only an ambiguous failure gets a second try, with an axis the
// caller left Auto made signed, longitude before latitude.
bool EncodeStream(const std::vector<Point>& points, unsigned bits, const StreamOptions& options,
                  std::vector<std::uint8_t>& stream)
{
    // No points, or a bit count outside 1 to 32, gives false with stream untouched.
    if (points.empty() || bits == 0 || bits > 32)
        return false;
    bool ambiguous = false;
    if (TryEncode(points, bits, options, options.lonSign, options.latSign, stream, ambiguous))
        return true;
    if (!ambiguous)
        return false;
    // A signed axis pads safely: let an axis the caller left open be signed.
    if (options.lonSign == Sign::Auto)
        return TryEncode(points, bits, options, Sign::Signed, options.latSign, stream, ambiguous);
    if (options.latSign == Sign::Auto)
        return TryEncode(points, bits, options, options.lonSign, Sign::Signed, stream, ambiguous);
    return false;
}

// A lead byte of 0xE0 or above carries a variable-length payload size. Below that, the lead itself
// fixes the size: none below 0x80, otherwise 1 plus the bits from 5 up of (lead - 0x80). For
// example, 0xA5 gives (0x25 >> 5) + 1 = 2 bytes, as RichTile's sign uses.
std::vector<std::uint8_t> ExtraRecord(std::uint8_t lead, const std::vector<std::uint8_t>& payload)
{
    Bytes out;
    out.U8(lead);
    if (lead >= 0xE0) {
        out.Varnum(static_cast<std::uint32_t>(payload.size()));
    } else {
        const std::size_t expected = lead < 0x80 ? 0 : ((lead - 0x80u) >> 5) + 1;
        if (payload.size() != expected)
            throw std::invalid_argument("the extra record's lead byte says " + std::to_string(expected) + " bytes");
    }
    return out.Raw(payload).Data();
}

// Writes the optional fields that flags bits 0-28 switch on, in bit order. Field n takes its size
// code from bits 2n and 2n+1 of sizeCodes[n / 16] (n taken mod 16). Codes 0 to 2 mean 1 to 3
// little-endian bytes, and code 3 means a variable-length number. Flags bit 29 puts the presence
// mask first; without it every field counts as present. Values are consumed only by present
// fields, and missing ones are zero.
std::vector<std::uint8_t> OptionalExtras(std::uint32_t flags, const std::uint32_t sizeCodes[2], std::uint32_t presence,
                                         const std::vector<std::uint32_t>& values)
{
    Bytes out;
    if (flags & (1u << 29))
        out.Varnum(presence);
    else
        presence = 0xFFFFFFFF;
    unsigned field = 0;
    std::size_t next = 0;
    for (unsigned bit = 0; bit < 29; ++bit) {
        if ((flags & (1u << bit)) == 0)
            continue;
        // field counts only the fields the flags switch on, so it can lag behind bit.
        const unsigned code = (sizeCodes[field / 16] >> (2 * (field % 16))) & 3;
        if (presence & (1u << field)) {
            const std::uint32_t value = next < values.size() ? values[next] : 0;
            ++next;
            if (code == 3)
                out.Varnum(value);
            else
                for (unsigned i = 0; i <= code; ++i)
                    out.U8(value >> (8 * i));
        }
        ++field;
    }
    return out.Data();
}

// ---- Labels ------------------------------------------------------------------------------

std::vector<std::uint8_t> SixBitCodes(const std::vector<std::uint8_t>& codes)
{
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    unsigned count = 0;
    // Six bits per code, packed big-endian; high bits that fall out of the 32-bit holder were
    // already written. Codes 1 and 2 give 000001 000010, that is 0x04, then 0x20 once the leftover
    // four bits are shifted up and zero-padded.
    for (const std::uint8_t code : codes) {
        bits = bits << 6 | (code & 0x3F);
        count += 6;
        while (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    if (count > 0)
        out.push_back(static_cast<std::uint8_t>(bits << (8 - count)));
    return out;
}

std::vector<std::uint8_t> SixBitText(const std::string& text)
{
    // A character's position in this string is its code after the 0x1B prefix.
    static const std::string block1 = "`abcdefghijklmnopqrstuvwxyz{|}~";
    std::vector<std::uint8_t> codes;
    // Letters, digits, space and a few control codes take one code each; the other mapped
    // characters take a prefix code (0x1B or 0x1C) and then a second code. Any character without a
    // mapping throws.
    for (const char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == ' ')
            codes.push_back(0);
        else if (c >= 'A' && c <= 'Z')
            codes.push_back(static_cast<std::uint8_t>(c - 'A' + 1));
        else if (c >= '0' && c <= '9')
            codes.push_back(static_cast<std::uint8_t>(c - '0' + 0x20));
        else if (c >= 1 && c <= 6)
            codes.push_back(static_cast<std::uint8_t>(c - 1 + 0x2A));
        else if (c >= 0x1D && c <= 0x1F)
            codes.push_back(c);
        else if (block1.find(static_cast<char>(c)) != std::string::npos)
            codes.insert(codes.end(), {0x1B, static_cast<std::uint8_t>(block1.find(static_cast<char>(c)))});
        else if (c == 0x1B || c == 0x1C)
            codes.insert(codes.end(), {0x1B, static_cast<std::uint8_t>(c - 0x1B + 0x2B)});
        else if (c == '@')
            codes.insert(codes.end(), {0x1C, 0x00});
        else if (c >= '!' && c <= '/')
            codes.insert(codes.end(), {0x1C, static_cast<std::uint8_t>(c - 0x20)});
        else if (c >= ':' && c <= '?')
            codes.insert(codes.end(), {0x1C, static_cast<std::uint8_t>(c - ':' + 0x1A)});
        else if (c == 0xB0)
            codes.insert(codes.end(), {0x1C, 0x20});
        else if (std::string("[\\]^_").find(static_cast<char>(c)) != std::string::npos)
            codes.insert(codes.end(), {0x1C, static_cast<std::uint8_t>(0x2B + std::string("[\\]^_").find(static_cast<char>(c)))});
        else
            throw std::invalid_argument("no six-bit code for a character");
    }
    // 0x3F ends the label before packing.
    codes.push_back(0x3F);
    return SixBitCodes(codes);
}

// The top bit of the last character marks the label's end; an empty text gives no bytes at all.
std::vector<std::uint8_t> SevenBitText(const std::string& text)
{
    std::vector<std::uint8_t> out(text.begin(), text.end());
    if (!out.empty())
        out.back() |= 0x80;
    return out;
}

// Zero-terminated.
std::vector<std::uint8_t> EightBitText(const std::string& bytes)
{
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    out.push_back(0);
    return out;
}

// Pads the label data to a multiple of 2^shift and returns the label's start in those units. With
// shift 1 and 5 bytes so far, it pads to 6 and returns 3.
std::uint32_t LabelData::Add(const std::vector<std::uint8_t>& label)
{
    const std::size_t align = std::size_t{1} << m_shift;
    m_bytes.resize((m_bytes.size() + align - 1) / align * align, 0);
    const auto offset = static_cast<std::uint32_t>(m_bytes.size() >> m_shift);
    m_bytes.insert(m_bytes.end(), label.begin(), label.end());
    return offset;
}

// ---- Sub-files ---------------------------------------------------------------------------

namespace {

// Every sub-file begins with its header length, its signature text, a version and the time fields,
// which default to one fixed stamp.
void CommonHeader(Bytes& out, std::uint16_t length, const char* signature, std::uint16_t version, std::uint16_t year = 2005,
                  std::uint8_t month = 3, std::uint8_t day = 14, std::uint8_t hour = 9, std::uint8_t minute = 26,
                  std::uint8_t second = 0)
{
    out.U16(length).Text(signature).U16(version).U16(year).U8(month).U8(day).U8(hour).U8(minute).U8(second);
}

// The header fields as the full table places them, cut or padded to the header length.
std::vector<std::uint8_t> Cut(Bytes header, std::size_t length)
{
    std::vector<std::uint8_t> bytes = header.Data();
    // Fields beyond the length are dropped, so a short header length cuts off later fields, and a
    // longer one is zero-filled.
    bytes.resize(length, 0);
    return bytes;
}

// The offset of value from centre in level units (2^(32 - bits) raw units) as a signed 16-bit
// number. It throws when the offset is off the grid or out of range. With bits 24 (shift 8), value
// 0x00010500 against centre 0x00010000 gives 0x500 >> 8 = 5.
std::int16_t LevelDelta(std::int32_t value, std::int32_t centre, unsigned bits, const char* what)
{
    const unsigned shift = (32 - bits) % 32;
    const auto difference = static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(centre);
    if (shift > 0 && (difference & ((std::uint32_t{1} << shift) - 1)) != 0)
        throw std::invalid_argument(std::string(what) + " is not on the level's grid");
    const std::int32_t delta = static_cast<std::int32_t>(difference) >> shift;
    if (delta < INT16_MIN || delta > INT16_MAX)
        throw std::invalid_argument(std::string(what) + " lies too far from the subdivision centre");
    return static_cast<std::int16_t>(delta);
}

// EncodeStream, but a failure throws instead of returning false.
std::vector<std::uint8_t> Stream(const std::vector<Point>& points, unsigned bits, const StreamOptions& options)
{
    std::vector<std::uint8_t> stream;
    if (!EncodeStream(points, bits, options, stream))
        throw std::invalid_argument("the line's stream cannot be made with its options");
    return stream;
}

// Writes the type, a 24-bit label, then the point's offsets from the subdivision centre. Bit 23 of
// the label is cleared first and set only for a non-indexed point with a subtype, which then ends
// with the subtype byte. Indexed points never carry it.
void PutPoint(Bytes& out, const PointObject& point, const Subdivision& sub, unsigned bits, bool indexed)
{
    std::uint32_t label = point.label & 0x7FFFFF;
    if (point.subtype && !indexed)
        label |= 0x800000;
    out.U8(point.type).U24(label);
    out.U16(static_cast<std::uint16_t>(LevelDelta(point.at.lon, sub.centre.lon, bits, "a point's longitude")));
    out.U16(static_cast<std::uint16_t>(LevelDelta(point.at.lat, sub.centre.lat, bits, "a point's latitude")));
    if (point.subtype && !indexed)
        out.U8(*point.subtype);
}

void PutLine(Bytes& out, const LineObject& line, const Subdivision& sub, unsigned bits, bool polyline)
{
    if (line.points.empty())
        throw std::invalid_argument("a line without points");
    std::vector<std::uint8_t> stream;
    Point first = line.points[0];
    if (line.rawStream) {
        // A raw stream is used as given; only the first point's offsets are still derived.
        stream = *line.rawStream;
    } else {
        StreamOptions options = line.stream;
        // A polyline whose label has bits 22 and 23 both set takes a one-bit extra for each point,
        // by default each latitude's low bit. Its first point is then stored with the latitude's
        // low byte cleared, matching the masked deltas in TryEncode.
        const bool extraBit = polyline && (line.label & 0xC00000) == 0xC00000;
        options.described = false;
        options.presenceBit = false;
        options.extraBits = extraBit ? 1 : 0;
        if (extraBit && options.extras.empty())
            for (const Point& p : line.points)
                options.extras.push_back(static_cast<std::uint32_t>(p.lat) & 1);
        stream = Stream(line.points, bits, options);
    }
    if (polyline && (line.label & 0xC00000) == 0xC00000)
        first.lat = static_cast<std::int32_t>(static_cast<std::uint32_t>(first.lat) & ~0xFFu);
    // The stored length is one less than the stream's byte count. The long form switches to two
    // length bytes, and bit 7 of the type byte says which form is used.
    const std::size_t length = stream.size() - 1;
    const bool longLength = line.longLength || length > 0xFF;
    if (length > 0xFFFF)
        throw std::invalid_argument("a line's stream of more than 65536 bytes");
    out.U8((line.type & 0x7F) | (longLength ? 0x80 : 0)).U24(line.label & 0xFFFFFF);
    out.U16(static_cast<std::uint16_t>(LevelDelta(first.lon, sub.centre.lon, bits, "a line's longitude")));
    out.U16(static_cast<std::uint16_t>(LevelDelta(first.lat, sub.centre.lat, bits, "a line's latitude")));
    if (longLength)
        out.U16(static_cast<std::uint32_t>(length));
    else
        out.U8(static_cast<std::uint32_t>(length));
    out.Raw(stream);
}

// Writes the type, then a flags byte: the subtype in bits 0-4, with bits 5, 6 and 7 marking a
// label, optional fields and an extra record. Next come the first point's offsets and, for lines,
// the stream's variable-length size and the stream itself. Last come the label, extra record,
// optional fields and fixed bytes, in that order.
void PutExt(Bytes& out, const ExtObject& object, const Subdivision& sub, unsigned bits, bool line)
{
    if (object.points.empty())
        throw std::invalid_argument("an extended object without a point");
    std::uint8_t flags = object.subtype & 0x1F;
    if (object.label)
        flags |= 0x20;
    if (object.optional)
        flags |= 0x40;
    if (object.extra)
        flags |= 0x80;
    out.U8(object.type).U8(flags);
    out.U16(static_cast<std::uint16_t>(LevelDelta(object.points[0].lon, sub.centre.lon, bits, "an object's longitude")));
    out.U16(static_cast<std::uint16_t>(LevelDelta(object.points[0].lat, sub.centre.lat, bits, "an object's latitude")));
    if (line) {
        StreamOptions options = object.stream;
        // Extended streams always describe their extra field, unlike the implied one-bit field of
        // PutLine.
        options.described = true;
        const std::vector<std::uint8_t> stream = object.rawStream ? *object.rawStream : Stream(object.points, bits, options);
        out.Varnum(static_cast<std::uint32_t>(stream.size())).Raw(stream);
    }
    if (object.label)
        out.U24(*object.label);
    if (object.extra)
        out.Raw(*object.extra);
    if (object.optional)
        out.Raw(*object.optional);
    out.Raw(object.fixed);
}

// Object data of one subdivision: the pointer table, then the present kinds in order.
std::vector<std::uint8_t> ObjectData(const Subdivision& sub, unsigned bits, std::uint8_t& kinds)
{
    // Raw data and its kinds are taken as given, and every object is skipped.
    if (sub.rawData) {
        kinds = sub.rawKinds;
        return *sub.rawData;
    }
    // Sections in kind order: points, indexed points, polylines, polygons and the raw fifth kind.
    // Bit k of kinds marks section k as present.
    std::array<Bytes, 5> sections;
    for (const PointObject& p : sub.points)
        PutPoint(sections[0], p, sub, bits, false);
    for (const PointObject& p : sub.indexedPoints)
        PutPoint(sections[1], p, sub, bits, true);
    for (const LineObject& l : sub.polylines)
        PutLine(sections[2], l, sub, bits, true);
    for (const LineObject& l : sub.polygons)
        PutLine(sections[3], l, sub, bits, false);
    sections[4].Raw(sub.fifth);
    const bool present[5] = {!sub.points.empty(), !sub.indexedPoints.empty(), !sub.polylines.empty(),
                             !sub.polygons.empty(), !sub.fifth.empty()};
    kinds = 0;
    unsigned count = 0;
    for (unsigned k = 0; k < 5; ++k) {
        if (present[k]) {
            kinds = static_cast<std::uint8_t>(kinds | (1u << k));
            ++count;
        }
    }
    Bytes out;
    // The pointer table holds a 16-bit start for each present section but the first, which begins
    // right after the table. With 24 bytes of points and polylines only, the table is 2 bytes and
    // holds 26.
    const std::size_t table = count > 0 ? 2 * (count - 1) : 0;
    std::size_t at = table;
    bool first = true;
    for (unsigned k = 0; k < 5; ++k) {
        if (!present[k])
            continue;
        if (!first)
            out.U16(static_cast<std::uint32_t>(at));
        first = false;
        at += sections[k].Size();
    }
    for (unsigned k = 0; k < 5; ++k)
        if (present[k])
            out.Raw(sections[k].Data());
    return out.Data();
}

// The bits of the level with that number; the first match wins.
unsigned LevelBits(const TileSpec& spec, unsigned level)
{
    for (const Level& l : spec.levels)
        if (l.number == level)
            return l.bits;
    throw std::invalid_argument("a subdivision of level " + std::to_string(level) + " that the level table lacks");
}

} // namespace

// Builds the RGN contents first, then the TRE that points into them, then any optional sub-files.
// When layoutOut is given, it receives the offsets chosen.
Files BuildTile(const TileSpec& spec, TileLayout* layoutOut)
{
    TileLayout layout;
    const std::size_t total = spec.subdivisions.size();
    // The lowest level number; records of that level leave out the next-level field.
    unsigned lowest = 99;
    for (const Level& l : spec.levels)
        lowest = std::min(lowest, l.number);

    // RGN object data and extended sections, subdivision by subdivision.
    Bytes objectData;
    std::array<Bytes, 3> ext; // polygons, polylines, points
    std::vector<std::uint8_t> kinds(total);
    // extStart[i] holds where subdivision i's extended objects start in each of the three
    // sections. The extra row at total holds each section's end.
    std::vector<std::array<std::uint32_t, 3>> extStart(total + 1);
    for (std::size_t i = 0; i < total; ++i) {
        const Subdivision& sub = spec.subdivisions[i];
        const unsigned bits = LevelBits(spec, sub.level);
        // Offsets within the object data; the TRE record stores them relative to its start.
        layout.subdivisionData.push_back(static_cast<std::uint32_t>(objectData.Size()));
        objectData.Raw(ObjectData(sub, bits, kinds[i]));
        for (int k = 0; k < 3; ++k)
            extStart[i][k] = static_cast<std::uint32_t>(ext[k].Size());
        // Subdivisions count from 1 here: only those numbered extFirstCovered or later may hold
        // extended objects.
        const bool covered = i + 1 >= spec.tre.extFirstCovered;
        if (!covered && (!sub.extPolygons.empty() || !sub.extPolylines.empty() || !sub.extPoints.empty()))
            throw std::invalid_argument("extended objects in a subdivision the extended table does not cover");
        for (const ExtObject& o : sub.extPolygons)
            PutExt(ext[0], o, sub, bits, true);
        for (const ExtObject& o : sub.extPolylines)
            PutExt(ext[1], o, sub, bits, true);
        for (const ExtObject& o : sub.extPoints)
            PutExt(ext[2], o, sub, bits, false);
    }
    for (int k = 0; k < 3; ++k)
        extStart[total][k] = static_cast<std::uint32_t>(ext[k].Size());

    // RGN: header, object data, the three extended sections.
    const RgnSpec& r = spec.rgn;
    Bytes rgnHeader;
    CommonHeader(rgnHeader, r.headerLength, "KORVEL RGN", r.version);
    // The object data follows the header directly, so its offset is the header length, whatever
    // the header fields add up to.
    const std::uint32_t dataOffset = r.headerLength;
    layout.objectDataOffset = dataOffset;
    rgnHeader.U32(dataOffset).U32(static_cast<std::uint32_t>(objectData.Size()));
    std::uint32_t at = dataOffset + static_cast<std::uint32_t>(objectData.Size());
    // Each extended section's record: offset and length, then the spec's kept word, fixed mask,
    // optional flags and two size-code words.
    for (int k = 0; k < 3; ++k) {
        const RgnExtSection& s = k == 0 ? r.polygons : k == 1 ? r.polylines : r.points;
        layout.extSectionOffset[k] = at;
        rgnHeader.U32(at).U32(static_cast<std::uint32_t>(ext[k].Size())).U32(s.kept).U32(s.fixedMask);
        rgnHeader.U32(s.optionalFlags).U32(s.sizeCodes[0]).U32(s.sizeCodes[1]);
        at += static_cast<std::uint32_t>(ext[k].Size());
    }
    // A closing offset after the last section, with a zero length.
    rgnHeader.U32(at).U32(0);
    Bytes rgn;
    rgn.Raw(Cut(rgnHeader, r.headerLength)).Raw(objectData.Data());
    for (const Bytes& section : ext)
        rgn.Raw(section.Data());

    // TRE: header, level table, subdivision table with its end offset, extended table.
    const TreSpec& t = spec.tre;
    Bytes levels;
    // Each generated level record is the number, with bit 7 when inherited, then the bits, then
    // the count of subdivisions on that level unless the level fixes its own count.
    if (t.rawLevelTable) {
        levels.Raw(*t.rawLevelTable);
    } else {
        for (const Level& l : spec.levels) {
            std::uint16_t count = 0;
            for (const Subdivision& sub : spec.subdivisions)
                count = static_cast<std::uint16_t>(count + (sub.level == l.number ? 1 : 0));
            levels.U8(l.number | (l.inherited ? 0x80 : 0)).U8(l.bits).U16(l.count.value_or(count));
        }
    }
    Bytes subdivisions;
    for (std::size_t i = 0; i < total; ++i) {
        const Subdivision& sub = spec.subdivisions[i];
        layout.subdivisionRecord.push_back(static_cast<std::uint32_t>(subdivisions.Size()));
        // Each record holds the data offset in its low 28 bits with kinds bits 0-3 above it, then
        // the centre's top 24 bits per axis. Then come the half width with the last-of-parent flag
        // in bit 15 and the half height with the fifth kind's flag in bit 15. The next level's
        // first subdivision follows, except on the lowest level.
        subdivisions.U32(layout.subdivisionData[i] | (std::uint32_t{kinds[i] & 0x0Fu} << 28));
        subdivisions.U24(static_cast<std::uint32_t>(sub.centre.lon) >> 8).U24(static_cast<std::uint32_t>(sub.centre.lat) >> 8);
        subdivisions.U16((sub.halfWidth & 0x7FFF) | (sub.lastOfParent ? 0x8000 : 0));
        subdivisions.U16((sub.halfHeight & 0x7FFF) | ((kinds[i] & 0x10) ? 0x8000 : 0));
        if (sub.level != lowest)
            subdivisions.U16(sub.nextLevelFirst);
    }
    // The table closes with the object data's total size, the end of the last subdivision's data.
    subdivisions.U32(static_cast<std::uint32_t>(objectData.Size()));

    // extFlags bits 0-2 choose which of the three section offsets each extended record holds. Bit
    // 10 adds a value of 1 to 4 bytes (bits 4-5, plus one), and the record size defaults to the
    // sum. RichTile's 7 | 0x400 gives 12 + 1 = 13 bytes.
    const bool withValue = (t.extFlags & 0x400) != 0;
    const unsigned valueBytes = ((t.extFlags >> 4) & 3) + 1;
    unsigned fieldBytes = 0;
    for (int k = 0; k < 3; ++k)
        fieldBytes += (t.extFlags & (1u << k)) ? 4 : 0;
    fieldBytes += withValue ? valueBytes : 0;
    const std::uint16_t recordSize = t.extRecordSize != 0 ? t.extRecordSize : static_cast<std::uint16_t>(fieldBytes);
    Bytes extTable;
    if (t.extTable) {
        // One record for each covered subdivision, plus one past the last, whose offsets are the
        // section ends and whose value is zero. Each record is padded to the record size.
        for (std::size_t n = t.extFirstCovered; n <= total + 1; ++n) {
            const std::size_t start = extTable.Size();
            for (int k = 0; k < 3; ++k)
                if (t.extFlags & (1u << k))
                    extTable.U32(extStart[n - 1][k]);
            if (withValue) {
                const std::uint32_t value = n <= total ? spec.subdivisions[n - 1].extValue : 0;
                for (unsigned b = 0; b < valueBytes; ++b)
                    extTable.U8(value >> (8 * b));
            }
            extTable.PadTo(start + recordSize);
        }
    }

    Bytes treHeader;
    CommonHeader(treHeader, t.headerLength, "KORVEL TRE", t.version, t.year, t.month, t.day, t.hour, t.minute, t.second);
    const std::uint32_t levelOffset = t.headerLength;
    // The level length may be overridden, but the subdivision table always starts after the levels
    // actually written.
    const std::uint32_t levelLength = t.levelTableLength.value_or(static_cast<std::uint32_t>(levels.Size()));
    const std::uint32_t subdivisionOffset = levelOffset + static_cast<std::uint32_t>(levels.Size());
    const std::uint32_t extOffset = subdivisionOffset + static_cast<std::uint32_t>(subdivisions.Size());
    layout.levelTableOffset = levelOffset;
    layout.subdivisionTableOffset = subdivisionOffset;
    layout.extTableOffset = extOffset;
    // The record offsets become file offsets once the table's place is known.
    for (std::uint32_t& record : layout.subdivisionRecord)
        record += subdivisionOffset;
    treHeader.U24(static_cast<std::uint32_t>(t.north) >> 8).U24(static_cast<std::uint32_t>(t.east) >> 8);
    treHeader.U24(static_cast<std::uint32_t>(t.south) >> 8).U24(static_cast<std::uint32_t>(t.west) >> 8);
    treHeader.U32(levelOffset).U32(levelLength).U32(subdivisionOffset);
    // Later fields sit at fixed header offsets with zeros between them.
    treHeader.Zeros(63 - treHeader.Size()).U32(t.mapProperties);
    treHeader.Zeros(116 - treHeader.Size()).U32(t.mapNumber);
    treHeader.Zeros(124 - treHeader.Size());
    // Without an extended table the offset is zero, but the length, record size and flags are
    // still written.
    treHeader.U32(t.extTable ? extOffset : 0).U32(static_cast<std::uint32_t>(extTable.Size())).U16(recordSize).U32(t.extFlags);
    Bytes tre;
    tre.Raw(Cut(treHeader, t.headerLength)).Raw(levels.Data()).Raw(subdivisions.Data()).Raw(extTable.Data());

    Files files;
    files[spec.name + ".TRE"] = tre.Data();
    files[spec.name + ".RGN"] = rgn.Data();

    if (spec.lbl) {
        const LblSpec& l = *spec.lbl;
        // The place tables after the label data, each as u32 offset, u32 length, u16 record size, u32.
        Bytes tables;
        // The tables start after the header and the label data. Each table() call places its
        // records at the current end of tables, so the calls' order is the file order.
        std::uint32_t at = l.headerLength + static_cast<std::uint32_t>(l.labelData.size());
        struct Table {
            std::uint32_t offset, length;
            std::uint16_t size;
        };
        const auto table = [&](std::uint16_t size, std::size_t count, auto&& put) {
            const Table t{at + static_cast<std::uint32_t>(tables.Size()), static_cast<std::uint32_t>(size * count), size};
            for (std::size_t i = 0; i < count; ++i)
                put(i);
            return t;
        };
        const Table countries = table(3, l.countries.size(), [&](std::size_t i) { tables.U24(l.countries[i]); });
        const Table regions = table(5, l.regions.size(), [&](std::size_t i) {
            tables.U16(l.regions[i].country).U24(l.regions[i].label);
        });
        const Table cities = table(5, l.cities.size(), [&](std::size_t i) {
            const CityRecord& c = l.cities[i];
            // A city is given either by point (point index, subdivision, place with bit 15 set) or
            // by label (place with bit 15 clear).
            if (c.byPoint)
                tables.U8(c.point).U16(c.subdivision).U16(c.place | 0x8000);
            else
                tables.U24(c.label).U16(c.place & 0x7FFF);
        });
        const Table poi = table(1, l.poiData.size(), [&](std::size_t i) { tables.U8(l.poiData[i]); });
        const Table postal = table(3, l.postalCodes.size(), [&](std::size_t i) { tables.U24(l.postalCodes[i]); });
        const Table ninth = table(6, l.ninth.size(), [&](std::size_t i) { tables.U24(l.ninth[i].label).U24(l.ninth[i].first); });
        const Table eleventh = table(1, l.eleventhCount, [&](std::size_t) { tables.U8(0); });
        const Table none{0, 0, 0};
        // A table descriptor holds offset, length, record size and a zero word; none fills the
        // unused slots.
        const auto put = [](Bytes& out, const Table& t) { out.U32(t.offset).U32(t.length).U16(t.size).U32(0); };

        Bytes h;
        CommonHeader(h, l.headerLength, "KORVEL LBL", l.version);
        h.U32(l.headerLength).U32(static_cast<std::uint32_t>(l.labelData.size())).U8(l.shift).U8(l.encoding);
        put(h, countries);
        put(h, regions);
        put(h, cities);
        put(h, none);
        // The point-of-interest descriptor has a shift byte where the others have a record size.
        h.U32(poi.offset).U32(poi.length).U8(l.poiShift).U32(0);
        put(h, none);
        put(h, postal);
        put(h, ninth);
        put(h, none);
        put(h, eleventh);
        h.U16(l.codePage).U16(l.sortId).U16(l.sortSubId);
        Bytes lbl;
        lbl.Raw(Cut(h, l.headerLength)).Raw(l.labelData).Raw(tables.Data());
        files[spec.name + ".LBL"] = lbl.Data();
    }
    if (spec.net) {
        const NetSpec& n = *spec.net;
        // Road records, each preceded by the bytes read backwards from its start.
        Bytes roads;
        const std::uint32_t align = 1u << n.roadShift;
        for (const RoadRecord& road : n.roads) {
            // The class bytes are reversed, then the attribute and the road class are pushed.
            // Reading backwards from the record's start therefore meets the road class, then the
            // attribute, then the class bytes in their given order.
            std::vector<std::uint8_t> before(road.classBytes.rbegin(), road.classBytes.rend());
            // Only the spec's flag bits 1 and 3-6 are kept. Bit 7 marks an attribute, bit 2 a
            // missing road class, and bit 0 two-byte level counters.
            std::uint8_t flags = road.flags & 0x7A;
            if (road.attribute)
                before.push_back(*road.attribute), flags |= 0x80;
            if (road.roadClass)
                before.push_back(*road.roadClass);
            else
                flags |= 0x04;
            if (road.wideCounters)
                flags |= 0x01;
            // The record start is rounded up to a multiple of 2^roadShift. The padding goes before
            // the backward bytes so that they end right at the start; roadOffsets get that start
            // in those units.
            std::size_t start = roads.Size() + before.size();
            start = (start + align - 1) / align * align;
            roads.PadTo(start - before.size()).Raw(before);
            layout.roadOffsets.push_back(static_cast<std::uint32_t>(start >> n.roadShift));
            for (std::size_t i = 0; i < road.labels.size(); ++i) {
                const RoadLabel& label = road.labels[i];
                const bool last = road.endBit && i + 1 == road.labels.size();
                // Each label is 22 bits, with bit 22 set when a 24-bit value follows, and bit 23
                // on the last label when the road asks for an end bit.
                roads.U24((label.label & 0x3FFFFF) | (label.value ? 0x400000 : 0) | (last ? 0x800000 : 0));
                if (label.value)
                    roads.U24(*label.value);
            }
            roads.U8(flags).U24(road.length);
            for (std::size_t level = 0; level < road.levels.size(); ++level) {
                const auto count = static_cast<std::uint32_t>(road.levels[level].size());
                const bool last = level + 1 == road.levels.size();
                // Each level's polyline count carries its top bit on the last level.
                if (road.wideCounters)
                    roads.U16(count | (last ? 0x8000 : 0));
                else
                    roads.U8(count | (last ? 0x80 : 0));
            }
            for (const auto& level : road.levels)
                for (const RoadPolyline& ref : level)
                    roads.U8(ref.polyline).U16(ref.subdivision);
        }
        Bytes data;
        for (const std::uint32_t ref : n.roadData)
            data.U16(0).U24(ref);
        const std::uint32_t roadsAt = n.headerLength;
        const std::uint32_t dataAt = roadsAt + static_cast<std::uint32_t>(roads.Size());
        // With no roads and no road data, the header takes the spec's section offsets and lengths
        // as they stand.
        const bool laidOut = !n.roads.empty() || !n.roadData.empty();
        Bytes h;
        CommonHeader(h, n.headerLength, "KORVEL NET", n.version);
        if (laidOut) {
            h.U32(roadsAt).U32(static_cast<std::uint32_t>(roads.Size())).U8(n.roadShift);
            h.U32(dataAt).U32(static_cast<std::uint32_t>(data.Size())).U8(n.dataShift);
        } else {
            h.U32(n.roadOffset).U32(n.roadLength).U8(n.roadShift);
            h.U32(n.dataOffset).U32(n.dataLength).U8(n.dataShift);
        }
        h.U32(n.sortedOffset).U32(n.sortedLength).U16(n.sortedRecordSize).Zeros(4).U8(n.optionFlag).U8(n.optionValue);
        h.U32(n.value55).U32(n.featureFlags).U32(n.propertyWord);
        std::vector<std::uint8_t> net = Cut(h, n.headerLength);
        if (laidOut) {
            const std::vector<std::uint8_t> r = roads.Data(), d = data.Data();
            net.insert(net.end(), r.begin(), r.end());
            net.insert(net.end(), d.begin(), d.end());
        }
        // Zero-filled up to fileSize when that is larger.
        net.resize(std::max(net.size(), n.fileSize), 0);
        files[spec.name + ".NET"] = net;
    }
    if (spec.nod) {
        const NodSpec& n = *spec.nod;
        Bytes h;
        CommonHeader(h, n.headerLength, "KORVEL NOD", n.version);
        // Offset and length pairs for four sections, with the same constants between them in every
        // build.
        h.U32(n.sections[0][0]).U32(n.sections[0][1]).U32(n.flags).U8(0x11).U8(0x22).U16(0x3344);
        h.U32(n.sections[1][0]).U32(n.sections[1][1]).Zeros(4);
        h.U32(n.sections[2][0]).U32(n.sections[2][1]).U16(n.thirdRecordSize).U8(n.value59).Zeros(3);
        h.U32(n.sections[3][0]).U32(n.sections[3][1]);
        std::vector<std::uint8_t> nod = Cut(h, n.headerLength);
        nod.resize(std::max(nod.size(), n.fileSize), 0);
        files[spec.name + ".NOD"] = nod;
    }
    if (spec.dem) {
        const DemSpec& d = *spec.dem;
        // The zoom records start right after the 37-byte header, at the offset the header gives,
        // each padded to recordSize.
        constexpr std::uint32_t kHeader = 37;
        Bytes dem;
        CommonHeader(dem, kHeader, "KORVEL DEM", d.version);
        dem.U32(d.flags).U16(static_cast<std::uint32_t>(d.levels.size())).U32(0).U16(d.recordSize).U32(kHeader);
        for (const DemZoomLevel& z : d.levels) {
            const std::size_t start = dem.Size();
            dem.U8(z.used).U8(z.level).U32(z.tileSamplesAcross).U32(z.tileSamplesDown);
            dem.U32(z.lastRowLessOne).U32(z.lastColumnLessOne).U16(z.kept17);
            dem.U32(z.tilesAcrossLessOne).U32(z.tilesDownLessOne).U16(z.kept27).U16(z.kept29);
            dem.U32(z.tableOffset).U32(z.dataOffset);
            dem.U32(static_cast<std::uint32_t>(z.west)).U32(static_cast<std::uint32_t>(z.north));
            dem.U32(static_cast<std::uint32_t>(z.latStep)).U32(static_cast<std::uint32_t>(z.lonStep)).U16(0).U16(0);
            dem.PadTo(start + d.recordSize);
        }
        files[spec.name + ".DEM"] = dem.Data();
    }
    if (layoutOut != nullptr)
        *layoutOut = layout;
    return files;
}

namespace {

// A weight set in the widths the flags give: the primary in 1 or 2 bytes, then the secondary
// and tertiary as two nibbles of one byte or as two bytes.
void PutWeights(Bytes& out, const SortWeights& w, std::uint32_t flags)
{
    if ((flags & 0x100) != 0)
        out.U16(w.primary);
    else
        out.U8(w.primary);
    if ((flags & 0x200) != 0)
        out.U8(w.secondary).U8(w.tertiary);
    else
        out.U8((w.secondary & 0x0F) | (w.tertiary & 0x0F) << 4);
}

// The description's three tables, laid out after its 52 bytes; offsets relative to it.
struct SortTables {
    std::vector<std::uint8_t> characters, expansions, contractions;
    // recordSize is the byte size of one character record, and weightSetSize that of one weight
    // set.
    std::uint32_t recordSize = 0, weightSetSize = 0;
};

// Builds a collation's character table (one record for each byte from 1 to 255), its expansion
// table and its contraction table. With no characters and no contractions, all three stay empty
// and both sizes stay zero.
SortTables BuildSortTables(const SortDescription& description, const SortCollation& d)
{
    const std::uint32_t flags = description.flags;
    SortTables t;
    if (d.characters.empty() && d.contractions.empty())
        return t;
    t.weightSetSize = ((flags & 0x100) != 0 ? 2 : 1) + ((flags & 0x200) != 0 ? 2 : 1);

    // The contraction table, each first character's entries together, and where each group starts.
    std::map<std::uint8_t, std::uint32_t> pointers;
    Bytes contractions;
    std::vector<bool> done(d.contractions.size(), false);
    for (std::size_t i = 0; i < d.contractions.size(); ++i) {
        if (done[i])
            continue;
        // Each first character's group is written once, at its first appearance, and takes every
        // later contraction with the same first character. Groups are thus contiguous whatever the
        // input order.
        const auto first = static_cast<std::uint8_t>(d.contractions[i].sequence.at(0));
        pointers[first] = static_cast<std::uint32_t>(contractions.Size());
        for (std::size_t j = i; j < d.contractions.size(); ++j) {
            const SortContraction& c = d.contractions[j];
            if (static_cast<std::uint8_t>(c.sequence.at(0)) != first)
                continue;
            done[j] = true;
            if (c.sequence.size() < 2 || c.sequence.size() > 9 || c.weights.empty() || c.weights.size() > 8)
                throw std::invalid_argument("contraction out of range");
            // An entry begins with the weight count less one in bits 0-2 and the sequence length
            // less two from bit 3, followed by the sequence and its weight sets.
            contractions.U8((c.weights.size() - 1) | (c.sequence.size() - 2) << 3).Text(c.sequence);
            for (const SortWeights& w : c.weights)
                PutWeights(contractions, w, flags);
        }
    }
    t.contractions = contractions.Data();
    const std::uint32_t length = d.contractionLength.value_or(static_cast<std::uint32_t>(t.contractions.size()));
    // The pointer is as many bytes as it takes to hold the contraction table's length: a 300-byte
    // table gives 2.
    const std::uint32_t pointerBytes = length < 0x100 ? 1 : length < 0x10000 ? 2 : length < 0x1000000 ? 3 : 4;
    // Character records carry a pointer field only when some character has contractions or an
    // override pointer, and all records then share its width.
    t.recordSize = 1 + (pointers.empty() && d.pointerOverride.empty() ? 0 : pointerBytes) + t.weightSetSize;

    Bytes characters, expansions;
    for (unsigned byte = 1; byte < 256; ++byte) {
        const std::size_t start = characters.Size();
        const auto b = static_cast<std::uint8_t>(byte);
        const auto found = d.characters.find(b);
        // A byte that the collation does not list takes SortCharacter's defaults, checked like the
        // rest.
        SortCharacter c = found != d.characters.end() ? found->second : SortCharacter{};
        if (c.weights.empty() || c.weights.size() > 8)
            throw std::invalid_argument("a character has 1 to 8 weight sets");
        const bool hasPointer = pointers.count(b) != 0 || d.pointerOverride.count(b) != 0;
        // The record head has bit 2 for a pointer, bit 3 for the second flag, and the weight count
        // less one from bit 4.
        characters.U8((hasPointer ? 0x04 : 0) | (c.second ? 0x08 : 0) | (c.weights.size() - 1) << 4);
        if (hasPointer) {
            // An override pointer replaces the start of the computed contraction group.
            const std::uint32_t pointer = d.pointerOverride.count(b) != 0 ? d.pointerOverride.at(b) : pointers.at(b);
            for (std::uint32_t i = 0; i < pointerBytes; ++i)
                characters.U8(pointer >> (8 * i));
        }
        SortWeights own = c.weights[0];
        if (c.weights.size() > 1) {
            // The expansion table's entry number, from 1, in place of the primary weight.
            own.primary = static_cast<std::uint16_t>(expansions.Size() / t.weightSetSize + 1);
            for (const SortWeights& w : c.weights)
                PutWeights(expansions, w, flags);
        }
        // An explicit expansion index wins over the computed one.
        if (const auto index = d.expansionIndexOverride.find(b); index != d.expansionIndexOverride.end())
            own.primary = index->second;
        PutWeights(characters, own, flags);
        characters.PadTo(start + t.recordSize);
    }
    t.characters = characters.Data();
    t.expansions = expansions.Data();
    return t;
}

} // namespace

// Writes the header, one 16-byte descriptor for each description, then each description's 52-byte
// block followed by its character, expansion and contraction tables. All tables are built first,
// so that each block's base offset is known before any descriptor is written.
std::vector<std::uint8_t> BuildSrt(const SrtSpec& spec)
{
    constexpr std::uint32_t kHeader = 29;
    constexpr std::uint32_t kDescriptor = 16;
    constexpr std::uint32_t kDescription = 52;
    Bytes srt;
    CommonHeader(srt, kHeader, "KORVEL SRT", spec.version);
    const auto count = static_cast<std::uint32_t>(spec.descriptions.size());
    srt.U16(count).U32(kHeader).U16(kDescriptor);
    std::vector<SortTables> tables;
    std::vector<std::uint32_t> bases;
    // With two descriptions, the first block starts at 29 + 2 * 16 = 61.
    std::uint32_t base = kHeader + count * kDescriptor;
    for (std::size_t i = 0; i < spec.descriptions.size(); ++i) {
        const auto collation = spec.collations.find(i);
        tables.push_back(BuildSortTables(spec.descriptions[i],
                                         collation != spec.collations.end() ? collation->second : SortCollation{}));
        const SortTables& t = tables.back();
        bases.push_back(base);
        base += kDescription + static_cast<std::uint32_t>(t.characters.size() + t.expansions.size() + t.contractions.size());
    }
    for (std::uint32_t i = 0; i < count; ++i)
        srt.U32(spec.descriptions[i].valueA).U32(spec.descriptions[i].valueB).U32(bases[i]).U32(0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const SortDescription& d = spec.descriptions[i];
        const auto found = spec.collations.find(i);
        const SortCollation c = found != spec.collations.end() ? found->second : SortCollation{};
        const SortTables& t = tables[i];
        const auto chars = static_cast<std::uint32_t>(t.characters.size());
        const auto expansions = static_cast<std::uint32_t>(t.expansions.size());
        const auto contractions = static_cast<std::uint32_t>(t.contractions.size());
        const std::uint32_t charsAt = kDescription;
        const std::uint32_t expansionsAt = charsAt + chars;
        const std::uint32_t contractionsAt = expansionsAt + expansions;
        const std::size_t start = srt.Size();
        srt.U16(kDescription).U16(d.sortId).U16(d.subId).U16(d.codePage).U32(d.flags);
        // Offsets count from the block's start. A collation may override the computed character,
        // contraction and table offsets and lengths, while the record and weight-set sizes always
        // come from the built tables.
        srt.U32(c.charOffset.value_or(charsAt)).U32(c.charLength.value_or(chars)).U32(t.recordSize).U32(0);
        srt.U32(c.expansionOffset.value_or(expansionsAt)).U32(expansions).U32(t.weightSetSize).U32(0);
        srt.U32(c.contractionOffset.value_or(contractionsAt)).U32(c.contractionLength.value_or(contractions));
        srt.PadTo(start + kDescription);
        srt.Raw(t.characters).Raw(t.expansions).Raw(t.contractions);
    }
    return srt.Data();
}

// Sizes a partition for the files, formats it in memory and writes them, then returns the medium's
// bytes. The disk is closed in its own scope before the bytes are taken.
std::vector<std::uint8_t> BuildImage(const Files& files)
{
    std::vector<std::uint32_t> sizes;
    for (const auto& [name, bytes] : files)
        sizes.push_back(static_cast<std::uint32_t>(bytes.size()));
    const dsk::PartitionParams_t params(sizes);
    dsk::test::MemoryMedia_t media;
    {
        // Room for the disk geometry: twice the partition's sectors in bytes, plus 1 MiB.
        const std::uint64_t room = params.Sectors() * dsk::kSectorSize * 2 + (std::uint64_t{1} << 20);
        dsk::Disk_t disk(media, 32, dsk::ComputeGeometry(room), false);
        dsk::PrivPartition_t& partition =
            disk.CreatePartition("Tiles", dsk::SectorCount_t(params.totalBlocks, params.blockExponent));
        partition.FormatForFiles(sizes);
        test::WriteImageFiles(partition, files);
        disk.Close();
    }
    return media.bytes;
}

void WriteImage(const std::string& path, const Files& files)
{
    const std::vector<std::uint8_t> image = BuildImage(files);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // Any failure in opening or writing shows up at the flush and throws.
    if (!out.flush())
        throw std::runtime_error("cannot write the image " + path);
}

// One 24-bit level and one subdivision holding three points (one with a subtype, one unlabelled),
// two indexed points, two polylines and a square polygon. Every coordinate is a multiple of 0x100,
// so it lies on the 24-bit grid that LevelDelta checks.
TileSpec SmallTile(const std::string& name)
{
    TileSpec spec;
    spec.name = name;
    spec.levels = {Level{0, 24, false, std::nullopt}};
    Subdivision sub;
    sub.level = 0;
    sub.centre = {0x00010000, 0x00020000};
    sub.halfWidth = 0x0200;
    sub.halfHeight = 0x0180;
    sub.indexedPoints = {PointObject{0x0A, 0x101, {}, {0x00010100, 0x00020300}},
                         PointObject{0x0B, 0x400102, {}, {0x0000FF00, 0x0001FD00}}};
    sub.points = {PointObject{0x2C, 0x111, std::uint8_t{0x05}, {0x00010500, 0x00020000}},
                  PointObject{0x2D, 0, {}, {0x00010000, 0x0001F000}},
                  PointObject{0x2E, 0x400123, {}, {0x00011000, 0x00021000}}};
    LineObject road;
    road.type = 0x46; // bit 6: the direction flag
    road.label = 0x000222;
    road.points = {{0x00010000, 0x00020000}, {0x00010300, 0x00020500}, {0x0000FE00, 0x00020A00}, {0x0000FD00, 0x00021200}};
    LineObject path;
    path.type = 0x0A;
    path.label = 0x800333; // a road record
    path.points = {{0x00010800, 0x0001F800}, {0x00010700, 0x0001F900}};
    sub.polylines = {road, path};
    LineObject lake;
    lake.type = 0x3C;
    lake.label = 0x000444;
    lake.points = {{0x00010000, 0x00020000}, {0x00010400, 0x00020000}, {0x00010400, 0x00020400}, {0x00010000, 0x00020400}};
    sub.polygons = {lake};
    spec.subdivisions = {sub};
    return spec;
}

// Two levels: a level-1 subdivision above two level-0 ones, with extended points, polylines and
// polygons in the second, plus NET, NOD and DEM sub-files.
TileSpec RichTile(const std::string& name)
{
    TileSpec spec = SmallTile(name);
    spec.levels = {Level{1, 22, false, std::nullopt}, Level{0, 24, false, std::nullopt}};
    spec.rgn.points.fixedMask = 0b01;
    // Extended points take optional fields 0 and 1 behind a presence mask (bit 29). Field 0 has
    // size code 1 (two bytes) and field 1 code 3 (a variable-length number).
    spec.rgn.points.optionalFlags = (1u << 29) | 0b11;
    spec.rgn.points.sizeCodes[0] = 0b11'01;
    // Each extended record holds all three section offsets and a one-byte value.
    spec.tre.extFlags = 7 | 0x400;
    Subdivision top;
    top.level = 1;
    top.centre = {0x00010000, 0x00020000};
    top.halfWidth = 0x40;
    top.halfHeight = 0x40;
    // Names subdivision 2, counting from 1: the next one in the list.
    top.nextLevelFirst = 2;
    top.points = {PointObject{0x04, 0x10, {}, {0x00010400, 0x00020000}}};
    Subdivision second = spec.subdivisions[0];
    second.lastOfParent = true;
    second.polygons.clear();
    LineObject marked;
    marked.type = 0x07;
    marked.label = 0xC00010;
    // Label bits 22 and 23 give this polyline its one-bit extras, the latitudes' low bits, here 1,
    // 0 and 1. The low bytes themselves are masked out of the deltas and the stored first point.
    marked.points = {{0x00010001, 0x00020000}, {0x00010100, 0x00020100}, {0x00010201, 0x00020300}};
    second.polylines.push_back(marked);
    ExtObject sign;
    sign.type = 0x03;
    sign.subtype = 1;
    sign.label = 0x20;
    sign.points = {{0x00010200, 0x00020100}};
    sign.extra = ExtraRecord(0xA5, {0x34, 0x12});
    const std::uint32_t codes[2] = {0b11'01, 0};
    // With presence 0b11, both fields are written: 0x1234 in two bytes and 0x55 as a one-byte
    // variable-length number.
    sign.optional = OptionalExtras(spec.rgn.points.optionalFlags, codes, 0b11, {0x1234, 0x55});
    sign.fixed = {0x77};
    ExtObject trail;
    trail.type = 0x05;
    trail.subtype = 2;
    trail.points = {{0x00010000, 0x00020000}, {0x00010500, 0x00020100}, {0x00010400, 0x0001FD00}};
    // Two-bit extras with a presence bit for each point; the second point's extra is absent, so
    // only its presence bit is written.
    trail.stream.extraBits = 2;
    trail.stream.presenceBit = true;
    trail.stream.extras = {1, 2, 3};
    trail.stream.present = {true, false, true};
    ExtObject field = trail;
    field.type = 0x01;
    // The polygon copy keeps the points but takes default stream options.
    field.stream = {};
    second.extPoints = {sign, sign};
    second.extPolylines = {trail};
    second.extPolygons = {field};
    Subdivision third = spec.subdivisions[0];
    third.centre = {0x00012000, 0x00021000};
    // The copy's points and lines move by the same amounts as its centre, so their offsets from it
    // stay those of the second subdivision.
    for (auto* points : {&third.points, &third.indexedPoints})
        for (PointObject& p : *points)
            p.at = {p.at.lat + 0x2000, p.at.lon + 0x1000};
    for (auto* lines : {&third.polylines, &third.polygons})
        for (LineObject& l : *lines)
            for (Point& p : l.points)
                p = {p.lat + 0x2000, p.lon + 0x1000};
    spec.subdivisions = {top, second, third};
    spec.net = NetSpec{};
    // NET and NOD have no roads or sections, so each is a header zero-filled to these file sizes.
    spec.net->fileSize = 80;
    spec.nod = NodSpec{};
    spec.nod->fileSize = 240;
    DemZoomLevel zoom;
    zoom.level = 0;
    DemZoomLevel upper = zoom;
    upper.level = 1;
    spec.dem = DemSpec{1, 0, 60, {zoom, upper}};
    return spec;
}

} // namespace tiletest
