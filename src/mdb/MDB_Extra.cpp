// The decoders of extended objects' extra records. Each fills the caller's values in the order
// its layout gives them; a length a decoder does not handle leaves kind 1 (not decoded).

#include "mdb/MDB_Cursor.h"
#include "mdb/MDB_Rgn.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Object class numbers as passed to MDB_extra_decoder.
constexpr int kPolygonClass = 2;
constexpr int kPolylineClass = 12;
constexpr int kPointClass = 18;
constexpr std::int32_t kNotDecoded = 1;
// The kind returned instead of the decoder number when the record held a pair of values.
constexpr std::int32_t kPair = 13;

bool In(std::uint8_t value, std::initializer_list<std::uint8_t> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The bytes after the lead byte, taken in order; running out marks the record not decoded.
class Reader_t {
public:
    Reader_t(const std::uint8_t* data, std::uint32_t size) : m_data(data), m_size(size) {}

    // Reads n bytes little-endian; past the end it fails without moving, and n of zero yields 0.
    bool Number(std::uint32_t n, std::uint32_t& value)
    {
        if (n > 4 || m_at + n > m_size)
            return false;
        value = 0;
        for (std::uint32_t i = 0; i < n; ++i)
            value |= std::uint32_t{m_data[m_at + i]} << (8 * i);
        m_at += n;
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::uint32_t m_size;
    std::uint32_t m_at = 0;
};

class Values_t {
public:
    explicit Values_t(MDB_extra_type* extra) : m_extra(extra) {}
    // Values beyond the capacity of values are dropped without error, and count stops there.
    void Push(std::uint32_t value)
    {
        if (m_extra->count < std::size(m_extra->values))
            m_extra->values[m_extra->count++] = static_cast<std::int32_t>(value);
    }

private:
    MDB_extra_type* m_extra;
};

// n bytes as one value, masked; false when they are not there.
bool Field(Reader_t& in, Values_t& out, std::uint32_t n, std::uint32_t mask = 0xFFFFFFFF)
{
    // n of zero pushes a 0, which keeps later values at fixed slots.
    std::uint32_t v = 0;
    if (!in.Number(n, v))
        return false;
    out.Push(v & mask);
    return true;
}

// Up to three 3-byte references, one for each of the lead byte's bits 1 to 3.
bool References(std::uint8_t lead, Reader_t& in, Values_t& out)
{
    // Example: lead 0x0A has bits 1 and 3 set, so two references of 3 bytes are read.
    for (unsigned bit = 1; bit <= 3; ++bit)
        if ((lead & (1u << bit)) != 0 && !Field(in, out, 3))
            return false;
    return true;
}

std::int32_t SignExtend(std::uint32_t value, unsigned bits)
{
    const std::uint32_t sign = std::uint32_t{1} << (bits - 1);
    // Example: bits 10, value 0x3FF: 0x3FF ^ 0x200 = 0x1FF, minus 0x200 gives -1.
    return static_cast<std::int32_t>((value ^ sign) - sign);
}

// Decoders 2 and 3: a value with its unit, or a pair.
std::int32_t ValueWithUnit(int decoder, std::uint8_t lead, Reader_t& in, std::uint32_t length, Values_t& out)
{
    std::uint32_t v = 0;
    // A lead below 0x80 carries everything: a 6-bit value in bits 0 to 5 and a unit in bit 6.
    if (length == 0) {
        out.Push(lead & 0x3F);
        out.Push((lead >> 6) & 1);
        return decoder;
    }
    if (length == 1) {
        if (!in.Number(1, v))
            return kNotDecoded;
        // An 11-bit value with the lead's bits 0 to 2 on top, then a 2-bit unit from bits 3 and 4.
        out.Push(((lead & 7u) << 8) | v);
        out.Push((lead >> 3) & 3);
        return decoder;
    }
    if (length <= 3) {
        if (!in.Number(length, v))
            return kNotDecoded;
        // Lead bit 2 splits the bytes into two halves of 4 * length bits, each topped by one lead
        // bit. Example: length 2, v 0x1234, lead bits 0 and 1 clear: 0x34 and 0x12.
        if (lead & 4) {
            const unsigned half = 4 * length;
            const std::uint32_t mask = (std::uint32_t{1} << half) - 1;
            out.Push((v & mask) | ((lead & 1u) << half));
            out.Push(((v >> half) & mask) | (((lead >> 1) & 1u) << half));
            return kPair;
        }
        // Otherwise one signed value of 8 * length + 2 bits, the lead's bits 0 and 1 on top.
        // Example: length 2, lead bits 0 and 1 set, v 0xFFFF: 18 bits all set give -1.
        const unsigned bits = 8 * length + 2;
        out.Push(static_cast<std::uint32_t>(SignExtend(v | ((lead & 3u) << (8 * length)), bits)));
        return decoder;
    }
    // Only a lead of 0xE0 and up gives length 4 or more; lead bit 0 chooses two values of 3 bytes
    // or of 2.
    const std::uint32_t size = (lead & 1) ? 3 : 2;
    std::uint32_t w = 0;
    if (!in.Number(size, v) || !in.Number(size, w))
        return kNotDecoded;
    out.Push(v);
    out.Push(w);
    return kPair;
}

std::int32_t Decoder7(std::uint8_t lead, Reader_t& in, Values_t& out)
{
    std::uint32_t w = 0;
    std::uint32_t b = 0;
    std::uint32_t v = 0;
    if (!in.Number(2, w) || !in.Number(1, b))
        return kNotDecoded;
    // A 2-byte flag word w and a byte b select the optional fields that follow, in this fixed
    // order.
    out.Push(w & 0x3F);
    out.Push(b & 3);
    out.Push((b >> 4) & 3);
    // b's bits 6 to 7 and 2 to 3 give the byte counts of two fields, pushing 0 when a count is
    // zero.
    if (!Field(in, out, b >> 6) || !Field(in, out, (b >> 2) & 3))
        return kNotDecoded;
    if ((w & 0xFF) >= 0x40 && !Field(in, out, (w & 0x80) ? 2 : 1))
        return kNotDecoded;
    if (!References(lead, in, out))
        return kNotDecoded;
    if ((w & 0x200) && !Field(in, out, 2, 0xFFF))
        return kNotDecoded;
    if ((w & 0x400) && !Field(in, out, 1, 0x0F))
        return kNotDecoded;
    if ((w & 0x800) == 0) {
        if (!in.Number(1, v))
            return kNotDecoded;
        out.Push(v & 7);
        std::uint32_t five = v >> 3;
        // A count of 31 is extended by the next byte: 31 followed by 200 gives 231.
        if (five == 31) {
            if (!in.Number(1, v))
                return kNotDecoded;
            five += v;
        }
        out.Push(five);
    }
    // Two lists; each entry's bit 15 marks the last one.
    for (const std::uint32_t list : {0x100u, 0x8000u}) {
        if ((w & list) == 0)
            continue;
        for (;;) {
            if (!in.Number(2, v))
                return kNotDecoded;
            out.Push(v & 0xFFF);
            const std::uint32_t code = (v >> 12) & 7;
            out.Push(code);
            if (code != 0 && !Field(in, out, 1))
                return kNotDecoded;
            if (v & 0x8000)
                break;
        }
    }
    return 7;
}

std::int32_t Decoder8(std::uint8_t lead, Reader_t& in, Values_t& out)
{
    // A lead below 0x80 holds one 6-bit value in bits 1 to 6; leads 0x80 to 0xDF are not handled.
    if (lead < 0x80) {
        out.Push((lead >> 1) & 0x3F);
        return 8;
    }
    if (lead < 0xE0)
        return kNotDecoded;
    std::uint32_t w = 0;
    std::uint32_t v = 0;
    if (!in.Number(2, w))
        return kNotDecoded;
    out.Push(w & 0x3F);
    std::uint32_t code = (w >> 10) & 0x0F;
    // The 4-bit code in w's bits 10 to 13 falls back to bits 6 to 8 when it is zero.
    if (code == 0)
        code = (w >> 6) & 7;
    out.Push(code);
    if (!References(lead, in, out))
        return kNotDecoded;
    // A nonzero code adds a 6-bit byte; then comes a field of 2 bytes if w bit 14 is set, else 1.
    if ((code != 0 && !Field(in, out, 1, 0x3F)) || !Field(in, out, (w & 0x4000) ? 2 : 1))
        return kNotDecoded;
    if (w & 0x200) {
        if (!in.Number(1, v))
            return kNotDecoded;
        out.Push(v & 0x7F);
        // Bit 7: a position follows, latitude and longitude of 3 bytes each.
        if ((v & 0x80) && (!Field(in, out, 3) || !Field(in, out, 3)))
            return kNotDecoded;
    }
    return 8;
}

} // namespace

// Picks the extra record decoder for an object's class, type and subtype; tests run in order, so
// the first match wins, and 1 means no decoder.
int MDB_extra_decoder(int object_class, std::uint16_t type, std::uint8_t subtype)
{
    switch (object_class) {
    case kPolygonClass:
        if (type == 0x83 && subtype >= 2 && subtype <= 6)
            return 2;
        if (type == 0x81 && subtype == 5)
            return 3;
        if (type == 0x86 && In(subtype, {1, 10}))
            return 5;
        if (type == 0x81 && subtype == 4)
            return 11;
        if (type == 0x87 && In(subtype, {1, 4}))
            return 12;
        break;
    case kPolylineClass:
        if (type == 0x43 && subtype >= 1 && subtype <= 6)
            return 2;
        if (type == 0x41 && In(subtype, {5, 6, 7}))
            return 3;
        if (type >= 0x44 && type <= 0x46)
            return 4;
        if (type == 0x41 && subtype == 8)
            return 6;
        if (type == 0x41 && subtype == 9)
            return 11;
        break;
    case kPointClass:
        if (type == 0x103)
            return In(subtype, {1, 12, 13}) ? 2 : 3;
        if (type == 0x105)
            return 5;
        if (type == 0x101)
            return 7;
        if (type == 0x102)
            return 8;
        if (type == 0x104)
            return 9;
        if (type == 0x109 && subtype == 3)
            return 10;
        if (type == 0x108 || (type == 0x109 && subtype == 2))
            return 12;
        break;
    default:
        break;
    }
    return 1;
}

void MDB_decode_extra(int decoder, const std::uint8_t* record, std::uint32_t size, MDB_extra_type* extra)
{
    *extra = {};
    extra->kind = kNotDecoded;
    if (record == nullptr || size == 0)
        return;
    const std::uint8_t lead = record[0];
    std::uint32_t length = 0;
    std::uint32_t dataAt = 1;
    // A lead of 0xE0 and up is followed by a variable-length number whose byte count alone is
    // used; the data is the rest of the record.
    if (lead >= 0xE0) {
        if (size < 2)
            return;
        const std::uint32_t varnumLength = MDB_varnum_length(record[1]);
        if (1 + varnumLength > size)
            return;
        dataAt = 1 + varnumLength;
        length = size - dataAt;
    } else if (lead >= 0x80) {
        // Leads 0x80 to 0xDF carry 1 to 3 data bytes in bits 5 and 6. Example: 0xA5 gives (0x25 >>
        // 5) + 1 = 2.
        length = ((lead - 0x80u) >> 5) + 1;
    }
    // The data must fit the record; a lead below 0x80 has no data bytes and length 0.
    if (dataAt + length > size)
        return;
    Reader_t in(record + dataAt, length);
    Values_t out(extra);
    std::uint32_t v = 0;
    std::int32_t kind = kNotDecoded;
    switch (decoder) {
    case 2:
    case 3:
        kind = ValueWithUnit(decoder, lead, in, length, out);
        break;
    case 4:
        if (length == 0) {
            // A 4-bit value from the lead's low nibble, then a 3-bit value from bits 4 to 6.
            out.Push(lead & 0x0F);
            out.Push((lead >> 4) & 7);
            kind = 4;
        } else if (length == 1 && in.Number(1, v)) {
            out.Push(lead & 0x0F);
            out.Push(v & 7);
            out.Push((v >> 3) & 3);
            kind = 4;
        }
        break;
    case 5:
        if (length == 0) {
            out.Push(lead & 0x0F);
            kind = 5;
        }
        break;
    case 6:
        // A 10-bit value with the lead's bits 2 and 3 on top, then the lead's low 2 bits; an
        // optional flag byte adds a 15-bit value with a 1-bit flag, then a 16-bit value.
        if (length >= 1 && in.Number(1, v)) {
            out.Push(((lead >> 2) & 3u) << 8 | v);
            out.Push(lead & 3);
            kind = 6;
            std::uint32_t flags = 0;
            if (length >= 2 && in.Number(1, flags)) {
                if (flags & 1) {
                    if (!in.Number(2, v)) {
                        kind = kNotDecoded;
                        break;
                    }
                    out.Push(v & 0x7FFF);
                    out.Push(v >> 15);
                }
                if ((flags & 2) && kind == 6) {
                    if (!in.Number(2, v)) {
                        kind = kNotDecoded;
                        break;
                    }
                    out.Push(v);
                }
            }
        }
        break;
    case 7:
        kind = Decoder7(lead, in, out);
        break;
    case 8:
        kind = Decoder8(lead, in, out);
        break;
    case 9:
        // The lead's low 3 bits are always pushed; length 0 stops there as kind 9.
        out.Push(lead & 7);
        kind = 9;
        if (length >= 1 && length <= 3) {
            const std::uint32_t code = (lead >> 3) & 7;
            out.Push(code);
            std::uint32_t bytes = length;
            if (code == 7) {
                // An extra byte comes first and the value is one byte shorter.
                if (!in.Number(1, v)) {
                    kind = kNotDecoded;
                    break;
                }
                out.Push(v);
                --bytes;
            }
            if (!in.Number(bytes, v)) {
                kind = kNotDecoded;
                break;
            }
            out.Push(v);
        } else if (length > 3) {
            kind = kNotDecoded;
        }
        break;
    case 10:
    case 11:
    case 12: {
        // Decoder 10 takes up to 2 data bytes, 11 takes 1 and 12 takes 3.
        const std::uint32_t most = decoder == 10 ? 2 : decoder == 11 ? 1 : 3;
        if (length == 0) {
            out.Push(lead & 0x7F);
            kind = decoder;
        } else if (length <= most && in.Number(length, v)) {
            // The data bytes go above the lead's low 5 bits. Example: decoder 11, lead 0x85, byte
            // 0x12: 5 | (0x12 << 5) = 0x245.
            out.Push((lead & 0x1Fu) | (v << 5));
            kind = decoder;
        }
        break;
    }
    default:
        break;
    }
    // Values pushed before a failure are discarded, so a record not decoded carries no values.
    if (kind == kNotDecoded) {
        *extra = {};
        extra->kind = kNotDecoded;
        return;
    }
    extra->kind = kind;
}
