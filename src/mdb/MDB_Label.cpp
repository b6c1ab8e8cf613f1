/*
 * Turns label offsets into text. MDB_get_object_label finds an object's label offset and type
 * through the polygon, polyline, road, point and place readers. MDB_decode_label seeks that offset
 * in the label sub-file and feeds its blocks into a Decoder_t. MDB_finish_label then rewrites the
 * separator codes in the decoded text according to the flags. Three encodings are decoded: six-bit
 * codes with one-character shift prefixes, seven-bit characters whose high bit ends the label, and
 * eight-bit bytes with escapes and, for four listed code pages, two-byte characters. The
 * place-table readers fetch fixed-size records by number from tables in the same sub-file; number
 * 0 stands for label 0.
 */
#include "mdb/MDB_Label.h"

#include "mdb/MDB_Collate.h"
#include "mdb/MDB_File.h"
#include "mdb/MDB_Header.h"
#include "mdb/MDB_Rgn.h"
#include "mdb/MDB_Road.h"
#include "mpl/MPL_LabelUtils.h"

#include <cstring>

namespace {

// ---- Character tables of the six-bit encoding ----

constexpr char kBlank = ' ';

char SixBitChar(int block, std::uint8_t code)
{
    switch (block) {
    case 0:
        if (code == 0x00)
            return kBlank;
        if (code <= 0x1A)
            return static_cast<char>('A' + code - 1);
        if (code >= 0x1D && code <= 0x1F)
            return static_cast<char>(code);
        if (code >= 0x20 && code <= 0x29)
            return static_cast<char>('0' + code - 0x20);
        if (code >= 0x2A && code <= 0x2F)
            return static_cast<char>(code - 0x2A + 1);
        return kBlank;
    // Block 1 holds lower case, so code 3 is 'c'. Codes 0x2B and 0x2C become the bytes 0x1B and
    // 0x1C.
    case 1:
        if (code == 0x00)
            return '`';
        if (code <= 0x1A)
            return static_cast<char>('a' + code - 1);
        if (code >= 0x1B && code <= 0x1E)
            return "{|}~"[code - 0x1B];
        if (code == 0x2B || code == 0x2C)
            return static_cast<char>(code - 0x2B + 0x1B);
        return kBlank;
    // Block 2 holds punctuation: code 1 is '!' and 0x1A is ':'.
    default:
        if (code == 0x00)
            return '@';
        if (code <= 0x0F)
            return static_cast<char>(0x20 + code);
        if (code >= 0x1A && code <= 0x1F)
            return static_cast<char>(':' + code - 0x1A);
        if (code == 0x20)
            return static_cast<char>(0xB0);
        if (code >= 0x2B && code <= 0x2F)
            return "[\\]^_"[code - 0x2B];
        return kBlank;
    }
}

bool IsDoubleByteCodePage(std::uint16_t cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

// Writes a label's characters into the caller's text; one byte always stays for the zero.
struct Output_t {
    char* text;
    std::uint32_t capacity;
    std::uint32_t length = 0;

    // One byte is always kept back for the zero, so with capacity 5 only four characters fit.
    bool Full() const { return length + 1 >= capacity; }
    // false once the text is full: the label ends there.
    bool Put(char c)
    {
        if (Full())
            return false;
        text[length++] = c;
        return true;
    }
};

// The decoder of one label, fed block by block; it keeps its state across blocks.
struct Decoder_t {
    // 6 and 7 select their own decoders; any other value is decoded byte by byte in EightBit.
    std::uint8_t encoding;
    bool doubleByte;
    Output_t& out;
    bool ended = false;
    int result = MDB_OK;
    // Six-bit: bits not yet taken and the shift of the next character.
    std::uint32_t bits = 0;
    int bitCount = 0;
    // The block of the next code. A 0x1B or 0x1C prefix sets it for one character only.
    int block = 0;
    // Eight-bit: escapes seen, bytes still to set aside, a trail byte to copy.
    int escapes = 0;
    int skip = 0;
    bool trail = false;

    void End(int code = MDB_OK)
    {
        ended = true;
        result = code;
    }

    void SixBit(std::uint8_t code)
    {
        // Codes 0x30 and up, whose top two bits are both set, end the label.
        if (code >= 0x30)
            return End();
        // Shift prefixes are only read in block 0, so in blocks 1 and 2 the codes 0x1B and 0x1C
        // map to characters.
        if (block == 0 && (code == 0x1B || code == 0x1C)) {
            block = code == 0x1B ? 1 : 2;
            return;
        }
        const char c = SixBitChar(block, code);
        block = 0;
        if (!out.Put(c))
            End();
    }

    void Feed(const std::uint8_t* bytes, std::uint32_t n)
    {
        for (std::uint32_t i = 0; i < n && !ended; ++i) {
            const std::uint8_t b = bytes[i];
            switch (encoding) {
            case 6:
                // Fewer than 6 bits remain after each byte, so 16 bits hold them plus the new
                // byte. For example, the bytes 0x04 0x20 0xFF hold the codes 1, 2, 3 and 0x3F and
                // decode to "ABC".
                bits = (bits << 8 | b) & 0xFFFF;
                bitCount += 8;
                while (bitCount >= 6 && !ended) {
                    bitCount -= 6;
                    SixBit(static_cast<std::uint8_t>((bits >> bitCount) & 0x3F));
                }
                // Two leading bits of the next code already tell an end code.
                if (!ended && bitCount >= 2 && ((bits >> (bitCount - 2)) & 3) == 3)
                    End();
                break;
            case 7: {
                // Seven-bit: a zero ends the label without output. A set high bit marks the last
                // character, which is still written. Codes 7..26 and 127 become blanks.
                const auto c = static_cast<std::uint8_t>(b & 0x7F);
                if (c == 0)
                    return End();
                if (!out.Put((c >= 7 && c <= 26) || c == 127 ? kBlank : static_cast<char>(c)) || (b & 0x80) != 0)
                    End();
                break;
            }
            default:
                EightBit(b);
                break;
            }
        }
    }

    void EightBit(std::uint8_t b)
    {
        // The two bytes after an escape 0x07 are dropped.
        if (skip > 0) {
            --skip;
            return;
        }
        if (trail) {
            trail = false;
            if (b == 0 || !out.Put(static_cast<char>(b)))
                End();
            return;
        }
        if (b == 0)
            return End();
        // A third escape in one label makes it malformed, which MDB_decode_label turns into an
        // empty text.
        if (b == 0x07) {
            if (++escapes == 3)
                return End(MDB_MALFORMED);
            skip = 2;
            return;
        }
        // With a double-byte code page, a lead byte above 0x80 (0xFF excepted) takes the next byte
        // unchanged as its trail. This works even when the trail lies in the next block, because
        // trail survives between Feed calls. The pair needs room for itself and the zero: with
        // capacity 10, length 8 gives 10 >= 10, so it is refused.
        if (doubleByte && b > 0x80 && b != 0xFF) {
            // A character of two bytes goes in whole or not at all.
            if (out.length + 2 >= out.capacity)
                return End();
            out.Put(static_cast<char>(b));
            trail = true;
            return;
        }
        // Single bytes 8..26 and 127 become blanks. Byte 7 is the escape and is handled above.
        if (!out.Put((b >= 8 && b <= 26) || b == 127 ? kBlank : static_cast<char>(b)))
            End();
    }
};

// ---- Text options ----

bool IsShield(char c) { return c >= 1 && c <= 6; }

// Removes n bytes at p (p inside the text).
void Erase(char* p, std::size_t n)
{
    // Moves the tail together with its zero.
    std::memmove(p, p + n, std::strlen(p + n) + 1);
}

// Replaces the text's first byte by the prefix, cut to capacity - 1. Returns the prefix's length
// in the result.
std::size_t PutPrefix(char* text, std::uint32_t capacity, const char* prefix)
{
    // For example, with capacity 10, text "\x01ABCDEF" and prefix "I-", the six letters move to
    // index 2, the result is "I-ABCDEF", and 2 is returned. A text too long for the capacity loses
    // its end, not the prefix.
    const std::size_t max = capacity - 1;
    const std::size_t prefixLength = std::min(std::strlen(prefix), max);
    const std::size_t rest = std::min(std::strlen(text + 1), max - prefixLength);
    std::memmove(text + prefixLength, text + 1, rest);
    std::memcpy(text, prefix, prefixLength);
    text[prefixLength + rest] = '\0';
    return prefixLength;
}

// True when the text already holds a short-form start mark (0x1E or 0x1B), in which case no second
// mark is added.
bool HasShortStart(const char* text) { return std::strchr(text, 0x1E) != nullptr || std::strchr(text, 0x1B) != nullptr; }

// ---- Reading ----

bool ReadAt(MDB_file_type* file, std::uint64_t at, void* destination, std::uint16_t size)
{
    // The end must fit in INT32_MAX because MDB_file_read takes a signed offset and reads at the
    // current position when it is negative.
    return at + size <= INT32_MAX && MDB_file_read(file, static_cast<std::int32_t>(at), destination, size) == MDB_OK;
}

// Record n (from 1) of a place table: 0 gives label 0, past the count 3.
int TableRecord(MDB_map_info_type* state, const MDB_lbl_table_type& table, std::uint32_t number, std::uint8_t* bytes,
                std::uint16_t size)
{
    // Every caller here handles number 0 before calling. For example, offset 100, record size 3
    // and number 4 read at 109.
    if (number > table.count)
        return MDB_ABSENT;
    const std::uint64_t at = table.offset + std::uint64_t{table.record_size} * (number - 1);
    return ReadAt(&state->lbl_file, at, bytes, size) ? MDB_OK : MDB_FAILED;
}

// The label offset is the low 22 of the 24 bits.
std::int32_t Label22(const std::uint8_t* p) { return static_cast<std::int32_t>(bin::GetU24(p) & 0x3FFFFF); }

// The label offset of an object of the given kind, its type and sub-type, and a road's label class.
struct Found_t {
    std::int32_t label = -1;
    std::uint16_t type = 0;
    std::uint8_t subtype = 0;
    std::uint8_t labelClass = 0;
};

// A road is drawn by polylines; its type is that of its first polyline at the current level.
// A road without one there keeps type 0.
void RoadType(MDB_map_info_type* state, std::int32_t roadOffset, Found_t& found)
{
    MDB_road_type road{};
    road.offset = roadOffset;
    MDB_object_type line{};
    if (MDB_read_road(state, &road, false, 0) == MDB_OK && road.references_at != 0 &&
        MDB_read_polyline(state, road.first_polyline, 0, &line) == MDB_OK) {
        found.type = line.type;
        found.subtype = line.subtype;
    }
}

// Each kind reads its object through the reader for that kind and fills only the fields it knows.
// That reader's code is returned, so a failure can leave found partly set.
int FindLabel(MDB_map_info_type* state, const MDB_label_source_type& source, int kind, Found_t& found)
{
    MDB_object_type object{};
    switch (kind) {
    case MDB_LABEL_POLYGON:
        if (const int r = MDB_read_polygon(state, source.ref, 0, &object); r != MDB_OK)
            return r;
        found = {object.label, object.type, object.subtype, 0};
        return MDB_OK;
    // The label is taken even when the read fails, because MDB_read_ninth_record sets it to -1
    // before reading.
    case MDB_LABEL_NINTH: {
        MDB_ninth_type record{static_cast<std::uint32_t>(source.number), 0, 0, 0};
        const int r = MDB_read_ninth_record(state, &record);
        found.label = record.label;
        return r;
    }
    case MDB_LABEL_POLYLINE:
        if (const int r = MDB_read_polyline(state, source.ref, 0, &object); r != MDB_OK)
            return r;
        found.type = object.type;
        found.subtype = object.subtype;
        // A polyline that belongs to a road takes its label from the road's label choice, which
        // also supplies the label class used for the direction letter.
        if (object.road_offset == -1) {
            found.label = object.label;
            return MDB_OK;
        }
        {
            std::int32_t road = object.road_offset;
            return MDB_choose_road_label(state, &road, &found.label, &found.labelClass, false, false);
        }
    case MDB_LABEL_ROAD:
        if (const int r = MDB_find_road_label(state, source.number, MDB_ROAD_NO_VALUE, source.index, &found.label,
                                              &found.labelClass);
            r != MDB_OK)
            return r;
        RoadType(state, source.number, found);
        return MDB_OK;
    case MDB_LABEL_POINT:
        if (const int r = MDB_read_point(state, source.ref, &object); r != MDB_OK)
            return r;
        found = {object.label, object.type, object.subtype, 0};
        // A point without its own label falls back to the label of its POI record.
        if (object.label <= 0 && object.poi_offset != -1)
            return MDB_read_poi_label(state, object.poi_offset, &found.label);
        return MDB_OK;
    case MDB_LABEL_OFFSET:
        found.label = source.number;
        return MDB_OK;
    case MDB_LABEL_POSTAL:
        return MDB_read_postal_code(state, static_cast<std::uint32_t>(source.number), &found.label);
    // Road data is first mapped to its road, then labelled like MDB_LABEL_ROAD with index 0.
    case MDB_LABEL_ROAD_DATA: {
        std::int32_t road = -1;
        if (const int r = MDB_road_of_data(state, source.number, &road); r != MDB_OK)
            return r;
        if (const int r = MDB_find_road_label(state, road, MDB_ROAD_NO_VALUE, 0, &found.label, &found.labelClass);
            r != MDB_OK)
            return r;
        RoadType(state, road, found);
        return MDB_OK;
    }
    default:
        // A label of -1 makes MDB_get_object_label skip decoding, leaving an empty text or a type
        // name.
        found.label = -1;
        return MDB_OK;
    }
}

// The labels of this tile whose text the maker's data cut wrong: the part after the "C" that
// has a colon four places on is not the name.
constexpr std::uint32_t kPatchedMap = 0x00200181;
constexpr std::int32_t kPatchedLabels[] = {1420, 4636, 4706, 4827, 5320};

void PatchLabel(const MDB_map_info_type* state, std::int32_t label, char* text)
{
    if (state->map_number != kPatchedMap)
        return;
    bool listed = false;
    for (const std::int32_t patched : kPatchedLabels)
        listed = listed || patched == label;
    // For example, "AB C123:X" has its 'C' at index 3 and ':' four places on, so the blank before
    // the 'C' becomes the zero and "AB" remains. A 'C' at the start, or one with fewer than four
    // characters after it, leaves the text unchanged.
    char* c = listed ? std::strchr(text, 'C') : nullptr;
    if (c == nullptr || c == text)
        return;
    for (int i = 1; i <= 4; ++i)
        if (c[i] == '\0')
            return;
    if (c[4] == ':')
        c[-1] = '\0';
}

} // namespace

int MDB_finish_label(char* text, std::uint32_t capacity, std::uint32_t flags)
{
    if (text == nullptr || capacity == 0)
        return MDB_OK;
    // 1. The first or second form.
    if ((flags & MDB_TEXT_RAW) == 0) {
        // 0x1D splits a first form from a second. For example, "A\x1DB" gives "A" by default and
        // "B" with MDB_TEXT_SECOND or MDB_TEXT_SECOND_ONLY. Without a separator,
        // MDB_TEXT_SECOND_ONLY empties the text.
        if (char* separator = std::strchr(text, 0x1D); separator != nullptr) {
            if ((flags & (MDB_TEXT_SECOND | MDB_TEXT_SECOND_ONLY)) != 0)
                Erase(text, static_cast<std::size_t>(separator + 1 - text));
            else
                *separator = '\0';
        } else if ((flags & MDB_TEXT_SECOND_ONLY) != 0) {
            text[0] = '\0';
        }
    }
    // 2. A shield code's text in front.
    if ((flags & MDB_TEXT_PREFIX) != 0 && IsShield(text[0])) {
        // With MDB_TEXT_SHORT the shield code becomes a single blank; otherwise
        // MPL_special_label_text supplies the prefix. A null prefix leaves the code in place.
        const char* prefix = (flags & MDB_TEXT_SHORT) != 0
                                 ? " "
                                 : MPL_special_label_text(static_cast<std::int8_t>(text[0]),
                                                          (flags & MDB_TEXT_PREFIX_NO_BLANK) == 0);
        if (prefix != nullptr) {
            const std::size_t length = PutPrefix(text, capacity, prefix);
            // Without MDB_TEXT_MARK_SHORT, a short text that has no start mark gets its prefix's
            // last byte turned into 0x1E, so step 4 cuts the prefix off.
            if ((flags & MDB_TEXT_MARK_SHORT) == 0) {
                if ((flags & MDB_TEXT_SHORT) != 0 && !HasShortStart(text) && length > 0)
                    text[length - 1] = 0x1E;
            } else if (!HasShortStart(text) && text[0] != '\0') {
                const std::size_t total = std::strlen(text);
                if (total + 2 <= capacity) {
                    std::memmove(text + length + 1, text + length, total - length + 1);
                    text[length] = 0x1B;
                } else if (length >= total) {
                    // No room and nothing after the prefix: its last place becomes the mark.
                    text[total - 1] = 0x1B;
                } else {
                    std::memmove(text + length + 1, text + length, total - length - 1);
                    text[length] = 0x1B;
                    text[total] = '\0';
                }
            }
        }
    }
    // 3. The text as it is now.
    if ((flags & (0x100 | 0x1000)) != 0)
        return MDB_OK;
    // 4. The short form.
    if ((flags & MDB_TEXT_SHORT) != 0) {
        // 0x1B or 0x1E opens a short form, and 0x1C or 0x1F closes one. If a closing code comes
        // first, the text is cut there. Otherwise the short form moves to the front, behind a
        // shield code if there is one. For example, "Main\x1EStreet\x1FX" gives "Street".
        char* separator = std::strpbrk(text, "\x1B\x1C\x1E\x1F");
        if (separator == nullptr)
            return MDB_OK;
        if (*separator == 0x1C || *separator == 0x1F) {
            *separator = '\0';
            return MDB_OK;
        }
        char* out = text;
        if (IsShield(text[0]))
            ++out;
        const char* from = separator + 1;
        const std::size_t n = std::strcspn(from, "\x1C\x1F");
        std::memmove(out, from, n);
        out[n] = '\0';
        return MDB_OK;
    }
    // 5. What follows the short form.
    if ((flags & MDB_TEXT_AFTER_END) != 0) {
        // Keeps what follows the closing code. "A\x1FB" gives " B", with the 0x1F kept as a blank,
        // and "A\x1CB" gives "B". Without a closing code the text is emptied.
        char* separator = std::strpbrk(text, "\x1C\x1F");
        if (separator == nullptr) {
            text[0] = '\0';
        } else if (*separator == 0x1F) {
            *separator = ' ';
            Erase(text, static_cast<std::size_t>(separator - text));
        } else {
            Erase(text, static_cast<std::size_t>(separator + 1 - text));
        }
        return MDB_OK;
    }
    // 6. Short-form starts as blanks, ends kept.
    if ((flags & (MDB_TEXT_BLANK_1E | 0x2000)) != 0) {
        // Only 0x1E becomes a blank; 0x1B, 0x1C and 0x1F stay in the text.
        for (char* p = text; *p != '\0'; ++p)
            if (*p == 0x1E)
                *p = ' ';
        return MDB_OK;
    }
    // 7. Plain text.
    if ((flags & (MDB_TEXT_RAW | MDB_TEXT_MARK_SHORT)) == 0) {
        // Drops 0x1B and 0x1C and turns 0x1E and 0x1F into blanks, so "Main\x1EStreet" becomes
        // "Main Street". Raw and marked texts keep their codes.
        char* out = text;
        for (const char* p = text; *p != '\0'; ++p) {
            if (*p == 0x1B || *p == 0x1C)
                continue;
            *out++ = *p == 0x1E || *p == 0x1F ? ' ' : *p;
        }
        *out = '\0';
    }
    return MDB_OK;
}

int MDB_decode_label(MDB_map_info_type* state, std::int32_t label, char* text, std::uint32_t capacity,
                     std::uint32_t flags)
{
    if (text == nullptr || capacity == 0)
        return label == -1 ? MDB_ABSENT : MDB_OK;
    text[0] = '\0';
    if (label == -1)
        return MDB_ABSENT;
    // Label 0 stands for an empty text, but the options still run on it.
    if (label == 0)
        return MDB_finish_label(text, capacity, flags);
    const MDB_lbl_type& lbl = state->lbl;
    // The label counts units of 2^shift bytes into the label data: with shift 2, label 5 is at
    // byte 20. Negative labels other than -1, and labels at or past data_length, are absent.
    const std::uint64_t position = static_cast<std::uint64_t>(static_cast<std::uint32_t>(label)) << (lbl.shift & 31);
    if (label < 0 || position >= lbl.data_length)
        return MDB_ABSENT;
    const std::uint8_t encoding = lbl.encoding;
    // Other encodings give an empty text, finished as for label 0.
    if (encoding != 6 && encoding != 7 && encoding != 9 && encoding != 10)
        return MDB_finish_label(text, capacity, flags);

    Output_t out{text, capacity};
    // Only encoding 10 has two-byte characters, and only with one of the double-byte code pages.
    Decoder_t decoder{encoding, encoding == 10 && IsDoubleByteCodePage(lbl.code_page), out};
    const std::uint64_t at = lbl.data_offset + position;
    int result = MDB_OK;
    if (at > INT32_MAX || MDB_file_seek(&state->lbl_file, static_cast<std::int32_t>(at), 0) < 0) {
        result = MDB_FAILED;
    } else {
        // MDB_file_read_block returns the bytes to the end of the current block without moving the
        // position, so the position is advanced by n after each block. A label that reaches the
        // end of the sub-file without ending fails.
        while (!decoder.ended) {
            const std::uint8_t* bytes = nullptr;
            const std::uint32_t n = MDB_file_read_block(&state->lbl_file, &bytes);
            if (n == 0) {
                result = MDB_FAILED;
                break;
            }
            decoder.Feed(bytes, n);
            if (!decoder.ended && MDB_file_seek(&state->lbl_file, static_cast<std::int32_t>(n), 1) < 0) {
                result = MDB_FAILED;
                break;
            }
        }
        // Once the decoder has ended, its result wins, so MDB_MALFORMED reaches the caller.
        if (decoder.ended)
            result = decoder.result;
    }
    // A label that does not decode leaves no partial text behind.
    text[result == MDB_OK ? out.length : 0] = '\0';
    if (result != MDB_OK)
        return result;
    return MDB_finish_label(text, capacity, flags);
}

int MDB_get_object_label(MDB_map_info_type* state, const MDB_label_source_type* source, int kind, char* text,
                         std::uint32_t capacity, std::uint32_t flags)
{
    if (state == nullptr || source == nullptr || text == nullptr || capacity == 0)
        return MDB_FAILED;
    text[0] = '\0';
    // Short texts are decoded at a length where prefixes and names fit, then cut.
    char scratch[31];
    // For capacities up to 30, the label is built in a 31-byte scratch buffer, so prefixes and
    // type names are complete before the cut to capacity. Larger capacities work in place.
    char* work = capacity <= 30 ? scratch : text;
    const std::uint32_t room = capacity <= 30 ? sizeof scratch : capacity;
    work[0] = '\0';

    Found_t found;
    if (const int r = FindLabel(state, *source, kind, found); r != MDB_OK)
        return r;
    // Point types 98 and 99, and polyline or road types 32..37, set the bits that stop
    // MDB_finish_label after step 2. Point type 101 sets the bit of step 6, and types 100 and 102
    // set 0x200.
    if (kind == MDB_LABEL_POINT) {
        const std::uint16_t t = found.type;
        flags |= t == 98 ? 0x1000 : t == 99 ? 0x100 : t == 100 || t == 102 ? 0x200 : t == 101 ? 0x2000 : 0;
    } else if (kind == MDB_LABEL_POLYLINE || kind == MDB_LABEL_ROAD) {
        if (found.type >= 32 && found.type <= 34)
            flags |= 0x100;
        else if (found.type >= 35 && found.type <= 37)
            flags |= 0x1000;
    }
    if (found.label != -1)
        if (const int r = MDB_decode_label(state, found.label, work, room, flags); r != MDB_OK)
            return r;

    const bool lineTypeName =
        kind == MDB_LABEL_POLYLINE && (found.type == 8 || found.type == 9) && (flags & MDB_TEXT_LINE_TYPE_NAME) != 0;
    // An empty text falls back to the name of the object's type when MDB_TEXT_TYPE_NAME is set, or
    // MDB_TEXT_LINE_TYPE_NAME for polyline types 8 and 9. strncpy plus the zero written after it
    // keep the name within room.
    if (work[0] == '\0' && ((flags & MDB_TEXT_TYPE_NAME) != 0 || lineTypeName)) {
        const char* name = "";
        if (kind == MDB_LABEL_POLYGON)
            name = MPL_polygon_type_name(found.type, found.subtype);
        else if (kind == MDB_LABEL_POLYLINE || kind == MDB_LABEL_ROAD || kind == MDB_LABEL_ROAD_DATA)
            name = MPL_polyline_type_name(found.type, found.subtype);
        else if (kind == MDB_LABEL_POINT)
            name = MPL_point_type_name(found.type, found.subtype, nullptr);
        std::strncpy(work, name, room - 1);
        work[room - 1] = '\0';
    }
    // Point types 32..39 get the prefix of special code 32 unless the short form was asked for.
    // The prefix is skipped if it does not fit, and trailing blanks are trimmed either way.
    if (kind == MDB_LABEL_POINT && found.type >= 32 && found.type <= 39 && (flags & MDB_TEXT_SHORT) == 0) {
        const char* prefix = MPL_special_label_text(32, true);
        const std::size_t p = std::strlen(prefix);
        const std::size_t n = std::strlen(work);
        if (p + n < room) {
            std::memmove(work + p, work, n + 1);
            std::memcpy(work, prefix, p);
        }
        for (std::size_t end = std::strlen(work); end > 0 && work[end - 1] == ' '; --end)
            work[end - 1] = '\0';
    }
    PatchLabel(state, found.label, work);
    if ((flags & MDB_TEXT_TITLE_CASE) != 0)
        MPL_label_title_case(state, work);
    // A polyline whose label class is 1..8 gets a blank and the table letter for that class. Three
    // bytes must fit: the blank, the letter and the zero.
    if ((flags & MDB_TEXT_DIRECTION) != 0 && kind == MDB_LABEL_POLYLINE && found.labelClass >= 1 &&
        found.labelClass <= 8) {
        const std::size_t n = std::strlen(work);
        if (n + 3 <= room) {
            work[n] = ' ';
            work[n + 1] = "NSEWNSEO"[found.labelClass - 1];
            work[n + 2] = '\0';
        }
    }
    // The scratch text is cut to capacity here; in place, the last byte is forced to zero.
    if (work != text) {
        std::strncpy(text, work, capacity - 1);
        text[capacity - 1] = '\0';
    } else {
        text[capacity - 1] = '\0';
    }
    // Folding maps each byte through the sort table, and only when that sub-file is open.
    if ((flags & MDB_TEXT_FOLD) != 0 && MDB_file_is_open(&state->sort_file))
        for (char* p = text; *p != '\0'; ++p)
            *p = static_cast<char>(MDB_sort_fold({&state->sort_file, &state->sort}, static_cast<std::uint8_t>(*p)));
    return MDB_OK;
}

// ---- Place tables ----

namespace {

// A table whose records start with a label offset: number 0 gives label 0.
int LabelRecord(MDB_map_info_type* state, const MDB_lbl_table_type& table, std::uint32_t number, std::int32_t* label)
{
    *label = number == 0 ? 0 : -1;
    if (number == 0)
        return MDB_OK;
    std::uint8_t bytes[3];
    const int r = TableRecord(state, table, number, bytes, 3);
    if (r == MDB_OK)
        *label = Label22(bytes);
    return r;
}

} // namespace

int MDB_read_country(MDB_map_info_type* state, std::uint32_t number, std::int32_t* label)
{
    return LabelRecord(state, state->lbl.country, number, label);
}

int MDB_read_region(MDB_map_info_type* state, std::uint32_t number, std::int32_t* label, std::uint32_t* country)
{
    *label = number == 0 ? 0 : -1;
    *country = 0;
    if (number == 0)
        return MDB_OK;
    std::uint8_t bytes[5];
    const int r = TableRecord(state, state->lbl.region, number, bytes, 5);
    // A region record holds the country number in the low 14 bits of its first u16 and the label
    // at byte 2.
    if (r == MDB_OK) {
        *country = bin::GetU16(bytes) & 0x3FFF;
        *label = Label22(bytes + 2);
    }
    return r;
}

int MDB_resolve_place(MDB_map_info_type* state, std::uint16_t place, std::int32_t* region_label,
                      std::int32_t* country_label)
{
    *region_label = 0;
    *country_label = 0;
    // The low 14 bits number a region or, with bit 0x4000, a country. For example, 0x4005 reads
    // country 5 and leaves the region label 0, while 0x0005 reads region 5 and then that region's
    // country.
    const std::uint32_t number = place & 0x3FFF;
    if (number == 0)
        return MDB_OK;
    if ((place & 0x4000) != 0)
        return MDB_read_country(state, number, country_label);
    std::uint32_t country = 0;
    if (const int r = MDB_read_region(state, number, region_label, &country); r != MDB_OK)
        return r;
    return MDB_read_country(state, country, country_label);
}

int MDB_read_city(MDB_map_info_type* state, MDB_city_type* city)
{
    // The record is cleared but its number is kept. The label stays -1 when the number is out of
    // range.
    const std::uint32_t number = city->number;
    *city = {};
    city->number = number;
    city->label = -1;
    if (number == 0 || number > state->lbl.city.count)
        return MDB_ABSENT;
    std::uint8_t bytes[5];
    if (const int r = TableRecord(state, state->lbl.city, number, bytes, 5); r != MDB_OK)
        return r;
    // Bytes 3..4 hold the place. With bit 0x8000 set, the first three bytes name a point (byte 0
    // and the u16 at byte 1) whose label becomes the city's; otherwise they hold the label. The
    // place is resolved with that bit cleared.
    city->place = bin::GetU16(bytes + 3);
    city->by_point = (city->place & 0x8000) != 0;
    if (city->by_point)
        city->point = {bytes[0], bin::GetU16(bytes + 1)};
    else
        city->label = Label22(bytes);
    if (const int r = MDB_resolve_place(state, city->place & 0x7FFF, &city->region_label, &city->country_label);
        r != MDB_OK)
        return r;
    if (!city->by_point)
        return MDB_OK;
    MDB_object_type point{};
    if (const int r = MDB_read_point(state, city->point, &point); r != MDB_OK)
        return r;
    city->label = point.label;
    if (point.label <= 0 && point.poi_offset != -1)
        return MDB_read_poi_label(state, point.poi_offset, &city->label);
    return MDB_OK;
}

int MDB_read_poi_label(MDB_map_info_type* state, std::int32_t offset, std::int32_t* label)
{
    *label = -1;
    if (offset < 0)
        return MDB_ABSENT;
    // POI offsets count units of 2^poi_shift bytes from poi_offset. Positions at or past
    // poi_length are absent.
    const std::uint64_t position = std::uint64_t{static_cast<std::uint32_t>(offset)} << (state->lbl.poi_shift & 31);
    if (position >= state->lbl.poi_length)
        return MDB_ABSENT;
    std::uint8_t bytes[3];
    if (!ReadAt(&state->lbl_file, state->lbl.poi_offset + position, bytes, 3))
        return MDB_FAILED;
    *label = Label22(bytes);
    return MDB_OK;
}

int MDB_read_postal_code(MDB_map_info_type* state, std::uint32_t number, std::int32_t* label)
{
    return LabelRecord(state, state->lbl.postal, number, label);
}

int MDB_read_ninth_record(MDB_map_info_type* state, MDB_ninth_type* record)
{
    const std::uint32_t number = record->number;
    *record = {number, number == 0 ? 0 : -1, 0, 0};
    if (number == 0)
        return MDB_OK;
    std::uint8_t bytes[6];
    if (const int r = TableRecord(state, state->lbl.ninth, number, bytes, 6); r != MDB_OK)
        return r;
    // The label comes first, then the first index at byte 3. end is the next record's first index,
    // or the eleventh table's count for the last record. For example, records 3 and 4 with first
    // indexes 10 and 15 give record 3 first 10 and end 15.
    record->label = Label22(bytes);
    record->first = bin::GetU16(bytes + 3);
    record->end = state->lbl.eleventh.count;
    if (number < state->lbl.ninth.count) {
        std::uint8_t next[6];
        if (const int r = TableRecord(state, state->lbl.ninth, number + 1, next, 6); r != MDB_OK)
            return r;
        record->end = bin::GetU16(next + 3);
    }
    return MDB_OK;
}

bool MDB_is_road_name(std::uint32_t mode, std::uint32_t index, const char* text)
{
    mode &= 0xF;
    // Only the low four bits of mode count. Mode 6 never takes names, and modes 1..4 take only
    // indexes below mode - 1, so mode 3 accepts indexes 0 and 1.
    if (mode == 6 || (mode >= 1 && mode <= 4 && index >= mode - 1))
        return false;
    // Empty texts and texts that start with shield codes 2..6 are not names. Code 1 followed only
    // by ASCII letters and digits is a name.
    if (text == nullptr || text[0] == '\0' || (text[0] >= 2 && text[0] <= 6))
        return false;
    if (text[0] == 1) {
        for (const char* p = text + 1; *p != '\0'; ++p)
            if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9')))
                return false;
        return true;
    }
    // Any other nonzero mode accepts the text. Mode 0 also rejects the listed prefixes, compared
    // case-sensitively.
    if (mode != 0)
        return true;
    static const char* const kNotNames[] = {"BIA-", "BLM-", "CO HWY ", "CO RD ", "CR-", "FOREST RTE ",
                                            "INDIAN RTE ", "NF-", "SH ", "SR-", "TH "};
    for (const char* prefix : kNotNames)
        if (std::strncmp(text, prefix, std::strlen(prefix)) == 0)
            return false;
    return true;
}
