/*
 * Reads a tile's RGN sub-file: its header, the section layout of the current subdivision, and its
 * points, polylines and polygons in standard and extended form. MDB_read_rgn_header must run
 * first. MDB_load_sections then splits a subdivision's data into five standard and three extended
 * section cursors. The public readers make the reference's subdivision current, walk a section
 * from its cursor to the wanted record number and decode that record into an MDB_object_type, with
 * positions taken from the subdivision's centre and bit count. Section cursors only move forward,
 * so reading records in ascending order costs one pass per section.
 */
#include "mdb/MDB_Rgn.h"

#include "mdb/MDB_Cursor.h"
#include "mdb/MDB_File.h"
#include "mdb/MDB_Header.h"
#include "mdb/MDB_Map.h"
#include "mdb/MDB_Tre.h"
#include "mpl/MPL_DeltaDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The RGN header fields this reader knows end before this.
constexpr std::int16_t kRgnHeaderBytes = 125;
// The object data section (21 to 28) is always there.
constexpr std::int16_t kAlwaysBytes = 29;
// An extra record longer than this is skipped, not decoded.
constexpr std::uint32_t kMaxExtraRecord = 255;
// The RGN sub-file is read through pieces of this size kept in memory, at most this many.
constexpr std::uint32_t kRgnPageBytes = 32 * 1024;
constexpr std::uint32_t kRgnPages = 8;

enum class Kind_t { Point, Polyline, Polygon };

// An extended section entry is seven u32 values (28 bytes): offset and length, then the
// description of its records' optional and fixed fields that ReadExtRecord uses.
void ReadExtSection(const std::uint8_t* at, MDB_rgn_ext_section_type& section)
{
    section.offset = bin::GetU32(at);
    section.length = bin::GetU32(at + 4);
    section.kept = bin::GetU32(at + 8);
    section.fixed_mask = bin::GetU32(at + 12);
    section.optional_flags = bin::GetU32(at + 16);
    section.size_codes[0] = bin::GetU32(at + 20);
    section.size_codes[1] = bin::GetU32(at + 24);
}

// A delta in level units as a coordinate offset.
std::uint32_t Shifted(std::int16_t delta, unsigned bits)
{
    // The delta is sign-extended and then shifted up so that the level's bits become the top bits
    // of 32: with 24 bits, -3 becomes -3 << 8 = -768. The % 32 turns 32 bits into a shift of 0
    // rather than an undefined shift by 32.
    return static_cast<std::uint32_t>(std::int32_t{delta}) << ((32u - bits) % 32u);
}

// The sum is computed in unsigned arithmetic, so a coordinate beyond the range wraps instead of
// overflowing a signed int.
std::int32_t Add(std::int32_t a, std::uint32_t b) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + b); }

void SetFirstPoint(MDB_object_type& object, const MDB_subdivision_type& sub, std::int16_t lonDelta, std::int16_t latDelta)
{
    object.lat = Add(sub.centre_lat, Shifted(latDelta, sub.bits));
    object.lon = Add(sub.centre_lon, Shifted(lonDelta, sub.bits));
}

void BoxAroundFirstPoint(MDB_object_type& object)
{
    object.north = object.south = object.lat;
    object.east = object.west = object.lon;
}

// Makes the reference's subdivision current and its section table loaded.
int MakeCurrent(MDB_map_info_type* state, const MDB_object_ref_type& ref, bool extended)
{
    const MDB_subdivision_type& sub = state->cursor.subdivision;
    // A current number of 0 always forces a read. If the subdivision is unchanged, only its
    // extended part is read, and only once, when an extended reference first needs it.
    if (ref.subdivision != sub.number || sub.number == 0) {
        if (const int r = MDB_read_subdivision(state, ref.subdivision, extended); r != MDB_OK)
            return r;
    } else if (extended && !sub.ext_read) {
        if (const int r = MDB_read_subdivision_extended(state, sub.number); r != MDB_OK)
            return r;
    }
    // A newly read subdivision has stale section cursors until MDB_load_sections runs. If that
    // fails it leaves loaded_subdivision at 0, so the next call tries again.
    if (state->cursor.loaded_subdivision != sub.number)
        return MDB_load_sections(state);
    return MDB_OK;
}

// Brings the section's cursor to the wanted object or before it.
void Rewind(MDB_section_cursor_type& section, std::uint32_t wanted)
{
    // When the wanted record lies before the cursor, the section restarts at record 1. Reading
    // numbers in descending order therefore rescans from the start each time.
    if (section.number > wanted) {
        section.number = 1;
        section.position = section.start;
    }
}

// Walks a section of standard records to the wanted one (numbers from 1) and leaves the cursor
// after it. The record's first bytes (up to peek, at least least) land in bytes and its
// position in at; recordSize gives its whole size from them (0: they do not make a record).
template <typename RecordSize>
int WalkTo(MDB_map_info_type* state, MDB_section_cursor_type& section, std::uint32_t wanted, std::uint32_t peek,
           std::uint32_t least, std::uint8_t* bytes, std::uint32_t& at, RecordSize&& recordSize)
{
    Rewind(section, wanted);
    const std::uint32_t end = section.start + section.length;
    for (;;) {
        if (section.position >= end)
            return MDB_ABSENT;
        const std::uint32_t available = end - section.position;
        const std::uint32_t n = std::min(peek, available);
        // A tail shorter than the smallest record cannot hold one. With peek 9 and least 8, 5
        // bytes left at the end make the section malformed.
        if (n < least)
            return MDB_MALFORMED;
        if (MDB_file_read(&state->rgn_file, static_cast<std::int32_t>(section.position), bytes,
                          static_cast<std::uint16_t>(n)) != MDB_OK)
            return MDB_FAILED;
        const std::uint64_t size = recordSize(bytes, n);
        // A record that runs past the section's end is rejected, which keeps every later position
        // inside the section.
        if (size == 0 || size > available)
            return MDB_MALFORMED;
        at = section.position;
        // The cursor moves past every record read, the wanted one included, so a following call
        // for wanted + 1 reads only one more record.
        const std::uint32_t number = section.number++;
        section.position += static_cast<std::uint32_t>(size);
        if (number == wanted)
            return MDB_OK;
    }
}

// Decodes a coordinate stream into the object's points and bounds.
int DecodeStream(MDB_map_info_type* state, std::uint32_t position, std::uint32_t length, std::uint8_t flags,
                 MDB_object_type& object)
{
    if (position > INT32_MAX || MDB_file_seek(&state->rgn_file, static_cast<std::int32_t>(position), 0) < 0)
        return MDB_FAILED;
    MPL_delta_stream_type stream{};
    stream.shift = state->cursor.subdivision.bits;
    stream.flags = flags;
    stream.length = length;
    stream.start_lat = object.lat;
    stream.start_lon = object.lon;
    stream.tile = state;
    // The stream starts from the first point already set in the object. A result of 0 means the
    // stream could not be decoded, and the bounds then come from the decoded points.
    if (MPL_UnpackDeltas(stream, object.points, 1) == 0)
        return MDB_MALFORMED;
    object.north = stream.north;
    object.east = stream.east;
    object.south = stream.south;
    object.west = stream.west;
    return MDB_OK;
}

// One extended object as the walk finds it.
struct ExtRecord_t {
    std::uint8_t type;
    std::uint8_t flags;
    std::int16_t lonDelta;
    std::int16_t latDelta;
    std::uint32_t streamPosition;
    std::uint32_t streamLength;
    std::uint32_t label;
    std::uint32_t extraPosition;
    std::uint32_t extraLength; // 0: no extra record
};

int Skip(MDB_cursor_type& cursor, std::uint64_t n, std::uint32_t end)
{
    const std::uint64_t to = std::uint64_t{MDB_cursor_tell(&cursor)} + n;
    if (to > end)
        return MDB_MALFORMED;
    MDB_cursor_seek(&cursor, static_cast<std::uint32_t>(to));
    return MDB_OK;
}

// Reads the record at the cursor; the cursor ends after it, within the section's end.
int ReadExtRecord(MDB_cursor_type& cursor, Kind_t kind, const MDB_rgn_ext_section_type& section, std::uint32_t end,
                  ExtRecord_t& record)
{
    std::uint8_t head[6];
    if (MDB_cursor_read(&cursor, head, 6) != MDB_OK)
        return MDB_FAILED;
    record = {};
    record.type = head[0];
    record.flags = head[1];
    record.lonDelta = bin::GetS16(head + 2);
    record.latDelta = bin::GetS16(head + 4);
    // Points have no coordinate stream. Lines and polygons give the stream's length as a variable
    // number; the stream is skipped here and decoded later from streamPosition.
    if (kind != Kind_t::Point) {
        if (MDB_cursor_read_varnum(&cursor, &record.streamLength) != MDB_OK)
            return MDB_FAILED;
        // The stream holds at least its header byte.
        if (record.streamLength == 0)
            return MDB_MALFORMED;
        record.streamPosition = MDB_cursor_tell(&cursor);
        if (const int r = Skip(cursor, record.streamLength, end); r != MDB_OK)
            return r;
    }
    if (record.flags & 0x20) {
        if (MDB_cursor_read_number(&cursor, 3, &record.label) != MDB_OK)
            return MDB_FAILED;
    }
    // The extra record's size comes from its lead byte. At 0xE0 or above, a variable number
    // follows giving the byte count after it. From 0x80 to 0xDF, bits 5 and 6 give 1 to 3 further
    // bytes: 0xA5 gives ((0xA5 - 0x80) >> 5) + 1 = 2. Below 0x80 the lead byte is the whole
    // record.
    if (record.flags & 0x80) {
        record.extraPosition = MDB_cursor_tell(&cursor);
        std::uint8_t lead = 0;
        if (MDB_cursor_read(&cursor, &lead, 1) != MDB_OK)
            return MDB_FAILED;
        std::uint64_t after = 0;
        if (lead >= 0xE0) {
            std::uint32_t n = 0;
            if (MDB_cursor_read_varnum(&cursor, &n) != MDB_OK)
                return MDB_FAILED;
            after = n;
        } else if (lead >= 0x80) {
            after = ((lead - 0x80u) >> 5) + 1; // 1, 2 or 3 bytes
        }
        if (const int r = Skip(cursor, after, end); r != MDB_OK)
            return r;
        record.extraLength = MDB_cursor_tell(&cursor) - record.extraPosition;
    }
    // Bits 0 to 28 of the section's optional flags select which optional fields exist, and field
    // numbers count only the selected bits. If bit 29 is set, a variable-number mask says which of
    // those fields this record holds; otherwise it holds all of them.
    if (record.flags & 0x40) {
        const std::uint32_t selected = section.optional_flags & 0x1FFFFFFF;
        std::uint32_t presence = 0xFFFFFFFF;
        if (section.optional_flags & (1u << 29)) {
            if (MDB_cursor_read_varnum(&cursor, &presence) != MDB_OK)
                return MDB_FAILED;
        }
        unsigned field = 0;
        for (unsigned bit = 0; bit < 29; ++bit) {
            if ((selected & (1u << bit)) == 0)
                continue;
            // Each field has a 2-bit size code, sixteen per word: codes 0 to 2 mean 1 to 3 bytes
            // and code 3 a variable number. Example: selected bits 0 and 5 are fields 0 and 1, and
            // a size_codes[0] of 0b1001 gives them 2 and 3 bytes.
            const unsigned code = (section.size_codes[field / 16] >> (2 * (field % 16))) & 3;
            if (presence & (1u << field)) {
                if (code == 3) {
                    std::uint32_t ignored = 0;
                    if (MDB_cursor_read_varnum(&cursor, &ignored) != MDB_OK)
                        return MDB_FAILED;
                } else if (const int r = Skip(cursor, code + 1, end); r != MDB_OK) {
                    return r;
                }
            }
            ++field;
        }
    }
    // Every record ends with fixed fields whose sizes are the 2-bit values of fixed_mask: 0x6
    // gives 2 + 1 = 3 bytes.
    std::uint32_t fixed = 0;
    for (unsigned field = 0; field < 16; ++field)
        fixed += (section.fixed_mask >> (2 * field)) & 3;
    if (const int r = Skip(cursor, fixed, end); r != MDB_OK)
        return r;
    // The variable-number reads are not bounded by end, so the final position is checked here as
    // well.
    return MDB_cursor_tell(&cursor) <= end ? MDB_OK : MDB_MALFORMED;
}

int ReadExtended(MDB_map_info_type* state, Kind_t kind, const MDB_object_ref_type& ref, std::uint16_t wanted,
                 MDB_object_type* object, MDB_extra_type* extra)
{
    const int sectionIndex =
        kind == Kind_t::Point ? MDB_SEC_EXT_POINTS : kind == Kind_t::Polyline ? MDB_SEC_EXT_POLYLINES : MDB_SEC_EXT_POLYGONS;
    const int extIndex = sectionIndex - MDB_SEC_EXT_POLYGONS;
    MDB_section_cursor_type& section = state->cursor.section[sectionIndex];
    // Only the low 12 bits of a reference are the record number within its section.
    const std::uint32_t number = ref.number & 0x0FFF;
    if (section.length == 0 || number == 0)
        return MDB_ABSENT;
    Rewind(section, number);
    const std::uint32_t end = section.start + section.length;
    std::uint8_t buffer[MDB_CURSOR_MAX_CAPACITY];
    MDB_cursor_type cursor;
    // The cursor starts at the section cursor's position rather than the section's start, so
    // records already passed are not read again.
    if (MDB_cursor_open(&cursor, &state->rgn_file, section.position, buffer, sizeof buffer) != MDB_OK)
        return MDB_FAILED;
    ExtRecord_t record{};
    int result = MDB_OK;
    for (;;) {
        if (section.position >= end) {
            result = MDB_ABSENT;
            break;
        }
        MDB_cursor_seek(&cursor, section.position);
        result = ReadExtRecord(cursor, kind, state->rgn.ext[extIndex], end, record);
        if (result != MDB_OK)
            break;
        const std::uint32_t at = section.number++;
        section.position = MDB_cursor_tell(&cursor);
        if (at == number)
            break;
    }
    std::uint8_t extraBytes[kMaxExtraRecord];
    std::uint32_t extraSize = 0;
    // An extra record longer than kMaxExtraRecord bytes is not decoded. The caller then gets
    // extra->kind 1 and nothing else.
    if (result == MDB_OK && extra != nullptr && record.extraLength > 0 && record.extraLength <= kMaxExtraRecord) {
        MDB_cursor_seek(&cursor, record.extraPosition);
        result = MDB_cursor_read(&cursor, extraBytes, record.extraLength);
        extraSize = record.extraLength;
    }
    MDB_cursor_close(&cursor);
    if (result != MDB_OK)
        return result;

    // The type is the type byte plus 0x100 for points, 0x40 for polylines or 0x80 for polygons: a
    // polyline type byte of 5 gives 0x45. The low 5 flag bits are the subtype.
    const std::uint16_t typeBase = kind == Kind_t::Point ? 0x100 : kind == Kind_t::Polyline ? 0x40 : 0x80;
    const auto type = static_cast<std::uint16_t>(typeBase + record.type);
    const auto subtype = static_cast<std::uint8_t>(record.flags & 0x1F);
    if (extra != nullptr) {
        *extra = {};
        extra->kind = 1;
        if (extraSize > 0) {
            const int objectClass = kind == Kind_t::Point ? 18 : kind == Kind_t::Polyline ? 12 : 2;
            MDB_decode_extra(MDB_extra_decoder(objectClass, type, subtype), extraBytes, extraSize, extra);
        }
    }
    if (object == nullptr)
        return MDB_OK;
    object->points.clear();
    object->type = type;
    object->subtype = subtype;
    object->direction = false;
    object->ref = ref;
    // A label that refers elsewhere (bits 22, 23) is no label here.
    object->label = (record.flags & 0x20) == 0 || (record.label & 0xC00000) != 0 ? 0
                                                                                : static_cast<std::int32_t>(record.label);
    object->poi_offset = -1;
    object->road_offset = -1;
    object->lat = object->lon = 0;
    object->north = object->east = object->south = object->west = 0;
    // The low 15 bits of wanted ask for 0 points (no position at all), 1 point (the first) or the
    // whole stream. A point always gets its position.
    const std::uint16_t points = wanted & 0x7FFF;
    if (kind == Kind_t::Point || points >= 1) {
        SetFirstPoint(*object, state->cursor.subdivision, record.lonDelta, record.latDelta);
        BoxAroundFirstPoint(*object);
    }
    if (kind == Kind_t::Point)
        return MDB_OK;
    if (points == 1)
        object->points.push_back({object->lat, object->lon});
    else if (points > 1)
        return DecodeStream(state, record.streamPosition, record.streamLength, MPL_DELTA_SELF_EXTRA, *object);
    return MDB_OK;
}

int ReadLine(MDB_map_info_type* state, Kind_t kind, const MDB_object_ref_type& ref, std::uint16_t wanted,
             MDB_object_type* object, MDB_extra_type* extra)
{
    state->cursor.type_filter = 0;
    const bool extended = (ref.number & MDB_REF_EXTENDED) != 0;
    if (const int r = MakeCurrent(state, ref, extended); r != MDB_OK)
        return r;
    if (extended)
        return ReadExtended(state, kind, ref, wanted, object, extra);
    if (object == nullptr)
        return MDB_FAILED;
    MDB_section_cursor_type& section = state->cursor.section[kind == Kind_t::Polyline ? MDB_SEC_POLYLINES : MDB_SEC_POLYGONS];
    const std::uint32_t number = ref.number & 0x0FFF;
    if (section.length == 0 || number == 0)
        return MDB_ABSENT;
    std::uint8_t h[10] = {};
    std::uint32_t at = 0;
    std::uint32_t headerSize = 9;
    // A standard header is 9 bytes, or 10 when bit 7 of the type byte makes the stream length two
    // bytes; the stream holds that length plus 1. Example: type byte 0x05 with byte 8 of 0x0A
    // gives 9 + 11 = 20 bytes. headerSize keeps the value of the last record sized, which is the
    // wanted record when the walk succeeds.
    const int walked = WalkTo(state, section, number, 10, 9, h, at, [&](const std::uint8_t* b, std::uint32_t n) {
        headerSize = (b[0] & 0x80) ? 10 : 9;
        if (headerSize > n)
            return std::uint64_t{0};
        return std::uint64_t{headerSize} + (headerSize == 10 ? bin::GetU16(b + 8) : b[8]) + 1;
    });
    if (walked != MDB_OK)
        return walked;
    const std::uint32_t streamPosition = at + headerSize;
    const std::uint32_t streamLength = (headerSize == 10 ? bin::GetU16(h + 8) : h[8]) + 1u;
    // In the label field, bit 23 marks a road offset on polylines, bits 22 and 23 together mark an
    // extra bit per point in the stream, and the low 22 bits are the offset.
    const std::uint32_t label = bin::GetU24(h + 1);
    object->points.clear();
    object->type = h[0] & 0x7F;
    object->subtype = 0;
    object->direction = false;
    object->ref = ref;
    object->poi_offset = -1;
    object->lat = object->lon = 0;
    object->north = object->east = object->south = object->west = 0;
    const std::uint16_t points = wanted & 0x7FFF;
    if (points >= 1) {
        SetFirstPoint(*object, state->cursor.subdivision, bin::GetS16(h + 4), bin::GetS16(h + 6));
        BoxAroundFirstPoint(*object);
    }
    if (points == 1) {
        object->points.push_back({object->lat, object->lon});
    } else if (points > 1) {
        std::uint8_t flags = 0;
        // Example: a polyline label of 0xC00010 decodes its stream with an extra bit per point,
        // and a wanted value with bit 15 set adds MPL_DELTA_EXTRA_TO_LAT to that.
        if (kind == Kind_t::Polyline && (label & 0xC00000) == 0xC00000)
            flags = (wanted & 0x8000) ? MPL_DELTA_EXTRA_BIT | MPL_DELTA_EXTRA_TO_LAT : MPL_DELTA_EXTRA_BIT;
        if (const int r = DecodeStream(state, streamPosition, streamLength, flags, *object); r != MDB_OK)
            return r;
    }
    if (kind == Kind_t::Polyline) {
        if (label & 0x800000) {
            object->road_offset = static_cast<std::int32_t>(label & 0x3FFFFF);
            object->label = -1;
        } else {
            object->road_offset = -1;
            object->label = static_cast<std::int32_t>(label & 0x3FFFFF);
        }
        // On polylines, bit 6 of the type is the direction flag, which leaves a 6-bit type.
        object->direction = (object->type & 0x40) != 0;
        object->type &= 0x3F;
    } else {
        object->road_offset = -1;
        object->label = static_cast<std::int32_t>(label & 0x3FFFFF);
    }
    if (extra != nullptr) {
        *extra = {};
        extra->kind = 1;
    }
    return MDB_OK;
}

} // namespace

int MDB_read_rgn_header(MDB_map_info_type* state)
{
    if (const int r = MDB_open_subfile(&state->rgn_file, state, ".RGN", state->image); r != MDB_OK)
        return r;
    // The object and coordinate readers walk the sub-file 512 bytes at a time; each of those
    // reads would otherwise be a call to the medium with its abort checks.
    if (MDB_file_cache(&state->rgn_file, kRgnPageBytes, kRgnPages) != MDB_OK)
        return MDB_FAILED;
    std::uint8_t h[kRgnHeaderBytes] = {};
    if (MDB_file_read(&state->rgn_file, 0, h, 2) != MDB_OK)
        return MDB_FAILED;
    const std::int16_t length = bin::GetS16(h);
    // The header must reach at least to the end of the object data section entry at byte 29. At
    // most the 125 known bytes are read, and the zeroed buffer makes any shorter header's missing
    // fields 0.
    if (length < kAlwaysBytes)
        return MDB_FAILED;
    const auto n = static_cast<std::uint16_t>(std::min(length, kRgnHeaderBytes));
    if (MDB_file_read(&state->rgn_file, 0, h, n) != MDB_OK)
        return MDB_FAILED;
    if (std::memcmp(h + 2, "KORVEL RGN", 10) != 0 || bin::GetU16(h + 12) != 1)
        return MDB_FAILED;
    MDB_rgn_type& rgn = state->rgn;
    rgn = {};
    rgn.data_offset = bin::GetU32(h + 21);
    rgn.data_length = bin::GetU32(h + 25);
    // The three extended section entries, 28 bytes each from byte 29, are read only when the
    // header is longer than 104 bytes. The further section at byte 113 is read only when the
    // header is longer than 112 bytes.
    if (length > 104) {
        ReadExtSection(h + 29, rgn.ext[MDB_EXT_POLYGONS]);
        ReadExtSection(h + 57, rgn.ext[MDB_EXT_POLYLINES]);
        ReadExtSection(h + 85, rgn.ext[MDB_EXT_POINTS]);
    }
    if (length > 112) {
        rgn.further_offset = bin::GetU32(h + 113);
        rgn.further_length = bin::GetU32(h + 117);
    }
    MDB_reset_objects(state);
    return MDB_OK;
}

void MDB_reset_objects(MDB_map_info_type* state)
{
    state->cursor = {};
    state->cursor.level = state->tre.lowest_level;
}

int MDB_load_sections(MDB_map_info_type* state)
{
    MDB_object_cursor_type& cursor = state->cursor;
    cursor.loaded_subdivision = 0;
    const MDB_subdivision_type& sub = cursor.subdivision;
    const MDB_rgn_type& rgn = state->rgn;
    // The subdivision's data must lie inside the object data section, and inside 32 bits.
    const std::uint64_t base = std::uint64_t{rgn.data_offset} + sub.rgn_offset;
    if (std::uint64_t{sub.rgn_offset} + sub.rgn_length > rgn.data_length || base + sub.rgn_length > INT32_MAX)
        return MDB_MALFORMED;
    // The low 5 bits of kinds mark which standard sections the subdivision holds. Its data begins
    // with a table of u16 end offsets, one for each present section except the last, which ends at
    // the end of the data. Absent sections get length 0 at the current position.
    const unsigned kinds = sub.kinds & 0x1F;
    const auto present = static_cast<unsigned>(std::popcount(kinds));
    std::uint8_t table[8] = {};
    const std::uint32_t tableBytes = present > 0 ? 2 * (present - 1) : 0;
    if (tableBytes > sub.rgn_length)
        return MDB_MALFORMED;
    if (kinds != 0 && sub.rgn_length > 0) {
        const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(sub.rgn_length, sizeof table));
        if (MDB_file_read(&state->rgn_file, static_cast<std::int32_t>(base), table, n) != MDB_OK)
            return MDB_FAILED;
    }
    // Example: kinds 0b10011 has 3 sections and a 4-byte table. Section 0 runs from 4 to the
    // table's first value, section 1 to its second value, sections 2 and 3 are empty, and section
    // 4 runs to rgn_length.
    std::uint32_t position = tableBytes;
    unsigned pointer = 0;
    unsigned remaining = present;
    for (int kind = 0; kind < 5; ++kind) {
        MDB_section_cursor_type& section = cursor.section[kind];
        std::uint32_t end = position;
        if (kinds & (1u << kind)) {
            --remaining;
            end = remaining == 0 ? sub.rgn_length : bin::GetU16(table + 2 * pointer++);
            // A section may not start before the one it follows, nor end past the data.
            if (end < position || end > sub.rgn_length)
                return MDB_MALFORMED;
        }
        const auto start = static_cast<std::uint32_t>(base + position);
        section = {end - position, start, 1, start};
        position = end;
    }
    // Extended positions are read only if the tree's extended flags show the tile has extended
    // objects and they have not been read yet.
    if (!sub.ext_read && (state->tre.ext_flags & 7) != 0)
        if (const int r = MDB_read_subdivision_extended(state, sub.number); r != MDB_OK)
            return r;
    for (int ext = 0; ext < MDB_EXT_KINDS; ++ext) {
        MDB_section_cursor_type& section = cursor.section[MDB_SEC_EXT_POLYGONS + ext];
        const std::uint32_t offset = sub.ext_offset[ext];
        const std::uint32_t length = sub.ext_length[ext];
        const std::uint64_t start = std::uint64_t{rgn.ext[ext].offset} + offset;
        // A subdivision's extended section lies at its offset within the tile's extended section
        // of that kind, and it must end inside that section and inside 32 bits. An empty one gets
        // start 0.
        if (length != 0 && (std::uint64_t{offset} + length > rgn.ext[ext].length || start + length > INT32_MAX))
            return MDB_MALFORMED;
        section = {length, length != 0 ? static_cast<std::uint32_t>(start) : 0, 1,
                   length != 0 ? static_cast<std::uint32_t>(start) : 0};
    }
    cursor.loaded_subdivision = sub.number;
    return MDB_OK;
}

int MDB_read_point(MDB_map_info_type* state, MDB_object_ref_type ref, MDB_object_type* object, MDB_extra_type* extra)
{
    state->cursor.type_filter = 0;
    const bool extended = (ref.number & MDB_REF_EXTENDED) != 0;
    if (const int r = MakeCurrent(state, ref, extended); r != MDB_OK)
        return r;
    if (extended)
        return ReadExtended(state, Kind_t::Point, ref, 1, object, extra);
    // Standard points come in two sections: indexed points, fixed 8-byte records addressed
    // directly, followed by ordinary points of 8 or 9 bytes found by walking. Reference numbers
    // run across both: with 24 bytes of indexed points (3 records), number 5 is the second
    // ordinary point.
    MDB_section_cursor_type& indexed = state->cursor.section[MDB_SEC_INDEXED_POINTS];
    MDB_section_cursor_type& points = state->cursor.section[MDB_SEC_POINTS];
    const std::uint32_t number = ref.number & 0x0FFF;
    if ((indexed.length == 0 && points.length == 0) || number == 0)
        return MDB_ABSENT;
    const std::uint32_t indexedCount = indexed.length / 8;
    std::uint8_t p[9] = {};
    if (number <= indexedCount) {
        const std::uint32_t position = indexed.start + (number - 1) * 8;
        if (MDB_file_read(&state->rgn_file, static_cast<std::int32_t>(position), p, 8) != MDB_OK)
            return MDB_FAILED;
        p[3] &= 0x7F; // indexed points carry no subtype
    } else {
        std::uint32_t at = 0;
        const int walked = WalkTo(state, points, number - indexedCount, 9, 8, p, at,
                                  [](const std::uint8_t* b, std::uint32_t) { return std::uint64_t{(b[3] & 0x80) ? 9u : 8u}; });
        if (walked != MDB_OK)
            return walked;
    }
    if (extra != nullptr) {
        *extra = {};
        extra->kind = 1;
    }
    if (object == nullptr)
        return MDB_OK;
    const std::uint32_t label = bin::GetU24(p + 1);
    object->points.clear();
    object->type = p[0];
    // Label bit 23 marks a ninth byte whose low 6 bits are the subtype. Label bit 22 makes the low
    // 22 bits a poi_offset instead of a label.
    object->subtype = (label & 0x800000) ? p[8] & 0x3F : 0;
    object->direction = false;
    object->ref = ref;
    if (label & 0x400000) {
        object->poi_offset = static_cast<std::int32_t>(label & 0x3FFFFF);
        object->label = -1;
    } else {
        object->poi_offset = -1;
        object->label = static_cast<std::int32_t>(label & 0x3FFFFF);
    }
    object->road_offset = -1;
    SetFirstPoint(*object, state->cursor.subdivision, bin::GetS16(p + 4), bin::GetS16(p + 6));
    BoxAroundFirstPoint(*object);
    return MDB_OK;
}

int MDB_read_polyline(MDB_map_info_type* state, MDB_object_ref_type ref, std::uint16_t wanted, MDB_object_type* object,
                      MDB_extra_type* extra)
{
    return ReadLine(state, Kind_t::Polyline, ref, wanted, object, extra);
}

int MDB_read_polygon(MDB_map_info_type* state, MDB_object_ref_type ref, std::uint16_t wanted, MDB_object_type* object,
                     MDB_extra_type* extra)
{
    return ReadLine(state, Kind_t::Polygon, ref, wanted, object, extra);
}
