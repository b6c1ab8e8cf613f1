/*
 * Decodes road records from the network sub-file. A record holds up to four labels with optional
 * values and classes, a flags byte, a length, class bytes stored just before the record, and
 * per-level counts of 3-byte polyline references. When asked, it also builds a box from the first
 * points of the road's first and last polylines at the current level, rounded outward to that
 * level's grid. RoadBytes_t serves each read from one fetched window or from the sub-file. Label
 * choosing can walk on to following records, which NextRoad finds by trying candidate positions.
 */
#include "mdb/MDB_Road.h"

#include "mdb/MDB_File.h"
#include "mdb/MDB_Fixed.h"
#include "mdb/MDB_Header.h"
#include "mdb/MDB_Label.h"
#include "mdb/MDB_Rgn.h"

#include <algorithm>
#include <cstring>

namespace {

// The bytes fetched at once for a record; what lies beyond is read from the sub-file.
constexpr std::uint32_t kFetch = 46;

// The road record section, read through the bytes fetched for one record.
class RoadBytes_t {
public:
    // start is the record's byte position relative to the road section, not to the sub-file.
    RoadBytes_t(MDB_map_info_type* state, std::uint32_t start) : m_state(state), m_start(start) {}

    // Fetches up to kFetch bytes from the record's start (fewer at the section's end).
    bool Fetch()
    {
        const MDB_net_type& net = m_state->net;
        // The window is cut at the section end, so a record starting 10 bytes before road_length
        // fetches only 10 bytes.
        m_fetched = std::min<std::uint32_t>(kFetch, net.road_length - m_start);
        return Read(m_start, m_bytes, m_fetched);
    }

    // n bytes at a position inside the section (relative to it): from the fetched bytes when
    // they hold them, else from the sub-file; false outside the section.
    bool Get(std::int64_t at, std::uint8_t* out, std::uint32_t n)
    {
        // The check is done in 64 bits so at + n cannot wrap. Negative positions arise when
        // leading bytes are requested before a record at the section start.
        if (at < 0 || static_cast<std::uint64_t>(at) + n > m_state->net.road_length)
            return false;
        const auto position = static_cast<std::uint32_t>(at);
        // A read that only partly overlaps the window goes to the sub-file for all n bytes.
        if (position >= m_start && position + n <= m_start + m_fetched) {
            std::memcpy(out, m_bytes + (position - m_start), n);
            return true;
        }
        return Read(position, out, n);
    }

private:
    bool Read(std::uint32_t position, std::uint8_t* out, std::uint32_t n)
    {
        // The sub-file offset must fit MDB_file_read's int32 position. A zero-length read succeeds
        // without touching the file.
        const std::uint64_t at = std::uint64_t{m_state->net.road_offset} + position;
        return n == 0 || (at + n <= INT32_MAX && MDB_file_read(&m_state->net_file, static_cast<std::int32_t>(at), out,
                                                               static_cast<std::uint16_t>(n)) == MDB_OK);
    }

    MDB_map_info_type* m_state;
    std::uint32_t m_start;
    // Count of valid bytes in m_bytes; zero until Fetch runs.
    std::uint32_t m_fetched = 0;
    std::uint8_t m_bytes[kFetch] = {};
};

// These values stay in the road when the read stops before the box step or with_box is false.
void EmptyBox(MDB_road_type* road)
{
    road->north = 0x40000000;
    road->south = static_cast<std::int32_t>(0xC0000000);
    road->east = 0x7FFFFFFF;
    road->west = static_cast<std::int32_t>(0x80000000);
}

// Rounding outward to the grid can push a 32-bit edge past the int32 range, so the result is
// clamped.
std::int32_t Saturate(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The first point of a polyline, false when it cannot be read.
bool FirstPoint(MDB_map_info_type* state, MDB_object_ref_type ref, std::int32_t& lat, std::int32_t& lon)
{
    MDB_object_type line{};
    // wanted 1 decodes only the polyline's first point into lat and lon.
    if (MDB_read_polyline(state, ref, 1, &line) != MDB_OK)
        return false;
    lat = line.lat;
    lon = line.lon;
    return true;
}

} // namespace

// Reads the record at road->offset into road. MDB_ABSENT means no record there, and MDB_FAILED
// means a byte could not be read. level_adjust shifts which level's references count as current.
int MDB_read_road(MDB_map_info_type* state, MDB_road_type* road, bool with_box, int level_adjust)
{
    // Only the offset survives the reset. Every other field starts from zero or the defaults set
    // below.
    const std::int32_t offset = road->offset;
    *road = {};
    road->offset = offset;
    EmptyBox(road);
    for (std::uint32_t& value : road->label_values)
        value = MDB_ROAD_NO_VALUE;
    road->road_class = 0xF0;
    const MDB_net_type& net = state->net;
    // The offset counts alignment units; with road_shift 2, offset 0x10 is byte 0x40 of the
    // section.
    const std::uint64_t position = std::uint64_t{static_cast<std::uint32_t>(offset)} << (net.road_shift & 31);
    if (offset < 0 || !net.present || position >= net.road_length)
        return MDB_ABSENT;
    const auto start = static_cast<std::uint32_t>(position);
    RoadBytes_t bytes(state, start);
    if (!bytes.Fetch())
        return MDB_FAILED;

    std::int64_t at = start;
    std::uint8_t b[3];
    // Label entries.
    for (int i = 0; i < 4; ++i) {
        if (!bytes.Get(at, b, 3))
            return MDB_FAILED;
        at += 3;
        // Each entry is a u24: the low 22 bits are the label, bit 22 means a u24 value follows,
        // and bit 23 ends the list.
        const std::uint32_t entry = bin::GetU24(b);
        road->labels[i] = static_cast<std::int32_t>(entry & 0x3FFFFF);
        road->label_count = static_cast<std::uint32_t>(i + 1);
        if ((entry & 0x400000) != 0) {
            if (!bytes.Get(at, b, 3))
                return MDB_FAILED;
            at += 3;
            road->label_values[i] = bin::GetU24(b);
        }
        if ((entry & 0x800000) != 0)
            break;
        // This is true only when a fourth entry lacks the end bit, so the labels carry on in a
        // following record.
        road->labels_continue = i == 3;
    }
    // Flags and length.
    if (!bytes.Get(at, &road->flags, 1) || !bytes.Get(at + 1, b, 3))
        return MDB_FAILED;
    at += 4;
    road->length = bin::GetU24(b);
    const std::uint8_t flags = road->flags;
    // Bit 0x10 counts only when the network's road_option is set, and bit 0x100 comes from the
    // attribute byte.
    road->attribute_flags = flags & (0x02 | 0x08 | 0x20 | 0x40);
    if (net.road_option != 0)
        road->attribute_flags |= flags & 0x10;
    // The bytes before the record.
    std::uint8_t before = 0;
    // With flag 0x04 clear, the class is the byte just before the record. Otherwise road_class
    // keeps 0xF0.
    if ((flags & 0x04) == 0) {
        if (!bytes.Get(std::int64_t{start} - 1, &before, 1))
            return MDB_FAILED;
        road->road_class = before;
        road->leading_bytes = 1;
    }
    // With flag 0x80, an attribute byte sits two bytes before the record. leading_bytes grows to
    // cover every byte read backward.
    if ((flags & 0x80) != 0) {
        if (!bytes.Get(std::int64_t{start} - 2, &road->attribute, 1))
            return MDB_FAILED;
        road->leading_bytes = 2;
        if ((road->attribute & 0x02) != 0)
            road->attribute_flags |= 0x100;
        // Attribute bit 0 means four 4-bit classes fill the two bytes at -4 and -3, with the low
        // nibble of the byte at -4 first.
        if ((road->attribute & 0x01) != 0) {
            std::uint8_t classes[2];
            if (!bytes.Get(std::int64_t{start} - 4, classes, 2))
                return MDB_FAILED;
            road->leading_bytes = 4;
            road->label_classes[0] = classes[0] & 0x0F;
            road->label_classes[1] = classes[0] >> 4;
            road->label_classes[2] = classes[1] & 0x0F;
            road->label_classes[3] = classes[1] >> 4;
        } else if (const unsigned width = ((road->attribute >> 2) & 3) * 2u; width != 0) {
            // label_count classes of `width` bits, the first in the low bits of the byte at -3.
            const std::uint32_t n = (road->label_count * width + 7) / 8;
            // Example: 3 labels of width 4 need 12 bits, so n = 2 bytes (at -3 and -4) and
            // leading_bytes is 4.
            road->leading_bytes = 2 + n;
            std::uint32_t packed = 0;
            for (std::uint32_t i = 0; i < n; ++i) {
                std::uint8_t one = 0;
                if (!bytes.Get(std::int64_t{start} - 3 - i, &one, 1))
                    return MDB_FAILED;
                // The byte at -3 gives the low 8 bits, and each byte further back gives the next
                // 8.
                packed |= std::uint32_t{one} << (8 * i);
            }
            for (std::uint32_t i = 0; i < road->label_count; ++i)
                road->label_classes[i] = static_cast<std::uint8_t>((packed >> (i * width)) & ((1u << width) - 1));
        }
    }
    // Level counters, from the most detailed level up.
    int current = 0xFF;
    // current stays 0xFF when the cursor's level has no network index. No counter then matches,
    // and references_at stays 0.
    if (state->cursor.level < MDB_LEVELS && net.level_index[state->cursor.level] != 0xFF)
        current = net.level_index[state->cursor.level] + level_adjust;
    std::uint32_t total = 0;
    for (int index = 0; index < MDB_LEVELS; ++index) {
        std::uint32_t counter = 0;
        bool last = false;
        // Flag bit 0 selects 15-bit counters in two bytes, with the end bit as the top bit of the
        // second byte. Otherwise counters are 7 bits in one byte.
        if ((flags & 0x01) != 0) {
            if (!bytes.Get(at, b, 2))
                return MDB_FAILED;
            at += 2;
            counter = bin::GetU16(b) & 0x7FFF;
            last = (b[1] & 0x80) != 0;
        } else {
            if (!bytes.Get(at, b, 1))
                return MDB_FAILED;
            at += 1;
            counter = b[0] & 0x7F;
            last = (b[0] & 0x80) != 0;
        }
        if (index < current)
            road->references_before += counter;
        else if (index == current)
            road->references_at = counter;
        // The reference list begins right after the last counter, at 3 bytes per reference for
        // every level.
        total += counter;
        if (last)
            break;
    }
    // record_end is the first byte after the references. NextRoad searches from there.
    road->record_end = static_cast<std::uint32_t>(std::min<std::int64_t>(at + 3 * std::int64_t{total}, UINT32_MAX));
    // A road with no references at this level returns with its polyline references and box left at
    // their defaults.
    if (road->references_at == 0)
        return MDB_OK;
    // The first and last polyline references of the current level.
    const auto reference = [&](std::uint32_t n, MDB_object_ref_type& ref) {
        if (!bytes.Get(at + 3 * std::int64_t{n}, b, 3))
            return false;
        // A reference is one byte followed by a u16, forming the object reference that
        // MDB_read_polyline takes.
        ref = {b[0], bin::GetU16(b + 1)};
        return true;
    };
    // Example: counters 2, 3, 1 with current 1 give references_before 2 and references_at 3, so
    // the references used are numbers 2 and 4.
    if (!reference(road->references_before, road->first_polyline) ||
        !reference(road->references_before + road->references_at - 1, road->last_polyline))
        return MDB_FAILED;
    if (!with_box)
        return MDB_OK;
    std::int32_t lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
    if (!FirstPoint(state, road->first_polyline, lat1, lon1))
        return MDB_FAILED;
    lat2 = lat1;
    lon2 = lon1;
    std::int32_t width = 0;
    // With more than one polyline, the road length is passed to MDB_segment_box as the width
    // between the two first points.
    if (road->references_at > 1) {
        if (!FirstPoint(state, road->last_polyline, lat2, lon2))
            return MDB_FAILED;
        width = static_cast<std::int32_t>(road->length);
    }
    const std::int32_t first[2] = {lat1, lon1};
    const std::int32_t second[2] = {lat2, lon2};
    MDB_box_type box{};
    MDB_segment_box(first, second, width, &box);
    std::int64_t north = box.north;
    std::int64_t south = box.south;
    std::int64_t east = box.east;
    std::int64_t west = box.west;
    // Outward to the level's grid.
    unsigned bits = 24;
    // Without level bits the grid assumes 24 bits. More than 32 bits is capped, which makes the
    // grid a single unit.
    if (state->cursor.level < MDB_LEVELS && state->tre.level_bits[state->cursor.level] != 0)
        bits = std::min<unsigned>(state->tre.level_bits[state->cursor.level], 32);
    // With 24 bits, grid = 1 << 8 = 256.
    const std::int64_t grid = std::int64_t{1} << (32 - bits);
    // down floors toward negative infinity. For example, -300 gives -512 and 300 gives 256.
    const auto down = [grid](std::int64_t v) { return v >= 0 ? v / grid * grid : -((-v + grid - 1) / grid) * grid; };
    // North and east round up through negation, so 300 becomes 512. The box only grows.
    north = -down(-north);
    east = -down(-east);
    south = down(south);
    west = down(west);
    road->north = Saturate(north);
    road->east = Saturate(east);
    road->south = Saturate(south);
    road->west = Saturate(west);
    return MDB_OK;
}

// Reads the road without a box. It picks the label at position index when wanted is
// MDB_ROAD_NO_VALUE, and otherwise the first label whose value equals wanted.
int MDB_find_road_label(MDB_map_info_type* state, std::int32_t road_offset, std::uint32_t wanted, std::uint32_t index,
                        std::int32_t* label, std::uint8_t* label_class)
{
    *label = -1;
    *label_class = 0;
    MDB_road_type road{};
    road.offset = road_offset;
    if (const int r = MDB_read_road(state, &road, false, 0); r != MDB_OK)
        return r;
    for (std::uint32_t i = 0; i < road.label_count; ++i) {
        // Labels without a value hold MDB_ROAD_NO_VALUE, so they never match a real wanted value.
        if (wanted == MDB_ROAD_NO_VALUE ? i == index : road.label_values[i] == wanted) {
            *label = road.labels[i];
            *label_class = road.label_classes[i];
            return MDB_OK;
        }
    }
    return MDB_ABSENT;
}

namespace {

// The road record after one that ends at `end`: a record goes at the first multiple of the
// record alignment that leaves room for its leading bytes, so the next one is at the first
// such position whose record claims exactly the leading bytes that put it there. -1 when none.
std::int32_t NextRoad(MDB_map_info_type* state, std::uint32_t end)
{
    // Candidate starts are multiples of 1 << road_shift bytes within the road section.
    const unsigned shift = state->net.road_shift & 31;
    const std::uint64_t align = std::uint64_t{1} << shift;
    constexpr std::uint32_t kMostLeading = 5; // class, attribute and three bytes of label classes
    for (std::uint32_t leading = 0; leading <= kMostLeading; ++leading) {
        // Example: with alignment 4 and end 103, leading 0 and leading 1 both try 104. A record
        // there claiming 1 leading byte is accepted on the second try, since 104 - 1 >= 103.
        const std::uint64_t start = (std::uint64_t{end} + leading + align - 1) / align * align;
        if (start >= state->net.road_length || (start >> shift) > static_cast<std::uint64_t>(INT32_MAX))
            return -1;
        MDB_road_type next{};
        next.offset = static_cast<std::int32_t>(start >> shift);
        // The record must claim exactly the leading bytes assumed, and those bytes must not
        // overlap the previous record. A failed read just moves on to the next count.
        if (MDB_read_road(state, &next, false, 0) == MDB_OK && next.leading_bytes == leading &&
            start - leading >= end)
            return next.offset;
    }
    return -1;
}

} // namespace

// Picks one label for the road at *road_offset. When follow is set and labels continue, the search
// goes on through following records, and *road_offset becomes the record holding the chosen label.
int MDB_choose_road_label(MDB_map_info_type* state, std::int32_t* road_offset, std::int32_t* label,
                          std::uint8_t* label_class, bool follow, bool shield)
{
    *label = -1;
    *label_class = 0;
    MDB_road_type road{};
    road.offset = *road_offset;
    if (const int r = MDB_read_road(state, &road, false, 0); r != MDB_OK)
        return r;
    bool found = false;
    bool chosenIsName = false;
    for (;;) {
        bool shieldFound = false;
        for (std::uint32_t i = 0; i < road.label_count && !shieldFound; ++i) {
            char text[12];
            if (MDB_decode_label(state, road.labels[i], text, sizeof text, 0x400) != MDB_OK)
                continue;
            // With shield set, a decoded text whose first character code is 1 to 6 counts as a
            // shield.
            const bool isShield = shield && text[0] >= 1 && text[0] <= 6;
            const bool isName = MDB_is_road_name(road.label_classes[i], i, text);
            // A shield always wins, the first decodable label is taken, and a name replaces an
            // earlier non-name. Otherwise the earlier choice stays, across records as well.
            if (isShield || !found || (isName && !chosenIsName)) {
                found = true;
                chosenIsName = isName;
                shieldFound = isShield;
                *road_offset = road.offset;
                *label = road.labels[i];
                *label_class = road.label_classes[i];
            }
        }
        // Nothing later can beat a shield, nor (without the shield preference) a name.
        if (shieldFound || !follow || !road.labels_continue || (chosenIsName && !shield))
            break;
        // found and chosenIsName carry over, so labels in the next record compete with the choice
        // so far.
        const std::int32_t next = NextRoad(state, road.record_end);
        if (next < 0)
            break;
        road = {};
        road.offset = next;
        if (MDB_read_road(state, &road, false, 0) != MDB_OK)
            break;
    }
    // If no label decodes, the outputs stay at -1 and 0, and *road_offset keeps the first record.
    return found ? MDB_OK : MDB_ABSENT;
}

// Reads a 22-bit value from the entry at offset << data_shift in the data section. The value sits
// 2 bytes into the entry.
int MDB_read_road_data_ref(MDB_map_info_type* state, std::int32_t offset, std::uint32_t* value)
{
    *value = 0;
    const MDB_net_type& net = state->net;
    const std::uint64_t position = std::uint64_t{static_cast<std::uint32_t>(offset)} << (net.data_shift & 31);
    if (offset < 0 || !net.present || position >= net.data_length)
        return MDB_ABSENT;
    std::uint8_t b[3];
    const std::uint64_t at = std::uint64_t{net.data_offset} + position + 2;
    if (at + 3 > INT32_MAX || MDB_file_read(&state->net_data_file, static_cast<std::int32_t>(at), b, 3) != MDB_OK)
        return MDB_FAILED;
    *value = bin::GetU24(b) & 0x3FFFFF;
    return MDB_OK;
}

// Turns a data-section entry into the road offset it stores, leaving -1 when the entry cannot be
// read.
int MDB_road_of_data(MDB_map_info_type* state, std::int32_t data_offset, std::int32_t* road_offset)
{
    *road_offset = -1;
    std::uint32_t value = 0;
    if (const int r = MDB_read_road_data_ref(state, data_offset, &value); r != MDB_OK)
        return r;
    *road_offset = static_cast<std::int32_t>(value);
    return MDB_OK;
}
