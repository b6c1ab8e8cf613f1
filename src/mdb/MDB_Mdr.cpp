/*
 * Reads an index file (".MDR") of an image. MDB_open_mdr copies the header's table of sections
 * (offset, length, record size, flags, count) into the record and derives the byte widths of map
 * numbers, string offsets and section 10 references; an optional sort file is opened with it. Each
 * section reader builds a RecordReader at a 1-based record number and pulls fields whose widths
 * come from the section's flags and from other sections' counts. Texts come either from section
 * 15's strings, plain or decoded with the table of section 16 (which MDB_load_mdr_section16 copies
 * into the buffer state->section16 points at), or from a tile's labels, with the tile opened and
 * closed around each lookup. Regions and countries are found by binary search in sections 13 and
 * 14 when strings exist, and through the tile otherwise.
 */
#include "mdb/MDB_Mdr.h"

#include "bin/BIN_LittleEndian.h"

#include "mdb/MDB_Cursor.h"
#include "mdb/MDB_File.h"
#include "mdb/MDB_Header.h"
#include "mdb/MDB_Label.h"
#include "mdb/MDB_Sort.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// The section table begins at byte 29. For sections 1 to 29 in their forms it takes 26×14 + 2×12 +
// 9 = 397 bytes, so it ends exactly at byte 426.
constexpr std::uint32_t kMdrHeaderBytes = 426;
// This is the offset of section 1's entry; each following entry comes right after the one before,
// with the size of its form.
constexpr std::uint32_t kSectionTable = 29;
// The index readers buffer a record 8 bytes at a time.
constexpr std::uint32_t kRecordWindow = 8;
// A compressed string is decoded from at most this many bytes.
constexpr std::uint32_t kCompressedInput = 151;

// These are the layouts of a header entry. Form A (14 bytes) holds offset, length, a 16-bit record
// size and 32-bit flags. Form B (12 bytes) holds offset, length and 32-bit flags. Form C (9 bytes)
// holds offset, length and one flag byte. Forms B and C carry no record size, so their count stays
// 0.
enum class Form { A, B, C };

// The entry form of each section, by section number.
constexpr Form kForms[MDB_MDR_SECTIONS + 1] = {
    Form::A, Form::A, Form::A, Form::A, Form::A, Form::A, Form::A, Form::A, Form::A, Form::A,
    Form::B, Form::A, Form::A, Form::A, Form::A, Form::C, Form::A, Form::B, Form::A, Form::A,
    Form::A, Form::A, Form::A, Form::A, Form::A, Form::A, Form::A, Form::A, Form::A, Form::A,
};

std::uint32_t FormSize(Form form) { return form == Form::A ? 14 : form == Form::B ? 12 : 9; }

// The byte count of a value, 1 for 0; a count from the file can need no more than 4.
std::uint32_t Width(std::uint32_t value)
{
    std::uint32_t width = 1;
    MDB_byte_width(value, &width);
    return width;
}

// A record being read field by field: from bytes in memory as far as they reach (a piece of the
// index kept in memory, or bytes a caller read), then through a cursor on the index file from
// where they end. Either way the fields are the file's bytes in order, so the result is the same.
class RecordReader {
public:
    // The record is the 1-based number-th of the section, at offset + record_size × (number − 1);
    // offset 1000, size 7 and number 3 give 1014. A number of 0, one past the count, or an offset
    // past INT32_MAX leaves the reader without state and closed, so every field fails and Result
    // reports failure.
    RecordReader(MDB_mdr_info_type* state, int sectionNumber, std::uint32_t number)
    {
        const MDB_mdr_section_type& section = state->section[sectionNumber];
        if (number == 0 || number > section.count)
            return;
        const std::uint64_t at = section.offset + std::uint64_t{section.record_size} * (number - 1);
        if (at > INT32_MAX)
            return;
        m_state = state;
        m_at = static_cast<std::uint32_t>(at);
        // Result fails while the index file is closed, even when memory held the bytes.
        m_open = MDB_file_is_open(&state->mdr_file);
        // A cached index lends the record's bytes where one piece holds them all.
        m_bytes = MDB_file_view(&state->mdr_file, m_at, section.record_size);
        // Without a view m_size stays 0, and each field, the first one included, goes through the
        // cursor.
        if (m_bytes != nullptr)
            m_size = section.record_size;
    }
    // Over the caller's bytes alone: a field past them fails.
    RecordReader(const std::uint8_t* bytes, std::uint32_t size) : m_bytes(bytes), m_size(size), m_open(true) {}
    // The reader owns an optional cursor that the destructor closes, so a copy would close it
    // twice.
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
    ~RecordReader()
    {
        if (m_cursor)
            MDB_cursor_close(&*m_cursor);
    }

    bool IsOpen() const { return m_open; }

    // A little-endian field of 0 to 4 bytes (0: the value 0); a wider one fails.
    bool Field(std::uint32_t width, std::uint32_t* value)
    {
        *value = 0;
        // A failed field makes every later one fail. Callers can therefore read all their fields
        // and check Result once.
        if (!m_good || width > 4) {
            m_good = false;
            return false;
        }
        // A width of 0 takes no bytes. Optional fields such as the prefix get this width when
        // their flag bits are 0.
        if (width == 0)
            return true;
        // The bytes are zero-padded to 4 and read little-endian; 3 bytes 01 02 03 give 0x030201.
        if (m_used + width <= m_size) {
            std::uint8_t bytes[4] = {};
            std::memcpy(bytes, m_bytes + m_used, width);
            *value = bin::GetU32(bytes);
            m_used += width;
            return true;
        }
        // A field that does not fit in memory is read whole through the cursor.
        if (!OpenCursor() || MDB_cursor_read_number(&*m_cursor, width, value) != MDB_OK)
            m_good = false;
        return m_good;
    }
    // A 2-byte field fits in 16 bits, so the cast loses nothing.
    bool Field16(std::uint16_t* value)
    {
        std::uint32_t v = 0;
        Field(2, &v);
        *value = static_cast<std::uint16_t>(v);
        return m_good;
    }
    // A field of up to 8 bytes.
    bool Wide(std::uint32_t width, std::uint64_t* value)
    {
        // The low 4 bytes come first and the rest after them. Width 5 reads 4 bytes and then 1;
        // width 2 reads 2 bytes and then nothing.
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        Field(std::min(width, 4u), &low);
        Field(width > 4 ? width - 4 : 0, &high);
        *value = std::uint64_t{high} << 32 | low;
        return m_good;
    }
    // It is MDB_OK only when the file was open and every field so far succeeded.
    int Result() const { return m_open && m_good ? MDB_OK : MDB_FAILED; }

private:
    // The cursor from the first byte the memory does not hold; the bytes already taken stay
    // taken (a field never straddles the two: one that does not fit is read whole by the cursor).
    bool OpenCursor()
    {
        // A reader over caller bytes has no state. It cannot reach the file, so a field past its
        // bytes fails.
        if (m_state == nullptr)
            return false;
        if (!m_cursor) {
            // Made only here: a cursor holds a file handle with its block buffer, too much to
            // build for every record that memory holds.
            m_cursor.emplace();
            // The cursor starts at m_at + m_used, so bytes already taken from memory are not read
            // again.
            if (MDB_cursor_open(&*m_cursor, &m_state->mdr_file, m_at + m_used, m_buffer, kRecordWindow) != MDB_OK) {
                m_cursor.reset();
                return false;
            }
            // With m_size at 0 the memory branch in Field can never be taken again, and fields
            // keep the file's order.
            m_size = 0; // from here on every field comes through the cursor, in order
        }
        return true;
    }

    MDB_mdr_info_type* m_state = nullptr;
    // The record's offset in the index file.
    std::uint32_t m_at = 0;
    const std::uint8_t* m_bytes = nullptr;
    std::uint32_t m_size = 0;
    // The bytes already taken from m_bytes, counted from the start of the record.
    std::uint32_t m_used = 0;
    std::optional<MDB_cursor_type> m_cursor;
    // This is the cursor's block buffer; it lives as long as the reader.
    std::uint8_t m_buffer[kRecordWindow] = {};
    bool m_open = false;
    bool m_good = true;
};

// The partial-name field: bit 0 a flag, then the low k bits, then the rest.
void SplitPartialName(std::uint32_t value, std::uint32_t k, MDB_mdr_street_type* record)
{
    // For example, value 91 (binary 1011011) with k = 2 gives flag 1 and rest 45 (binary 101101),
    // so low is 1 and high is 11. The shift is done in 64 bits so that k up to 31 is defined.
    record->partial_flag = (value & 1) != 0;
    const std::uint64_t rest = value >> 1;
    record->partial_low = static_cast<std::uint32_t>(rest & ((std::uint64_t{1} << k) - 1));
    record->partial_high = static_cast<std::uint32_t>(rest >> k);
}

// Sections 7 and 20 to 22 differ in where their flag bits lie.
struct StreetLayout {
    // A flag bit that, when set, makes a string offset follow the label.
    std::uint32_t stringBit;
    // A flag bit that, when set, makes a one-byte field follow.
    std::uint32_t byteBit;
    // The shift of the 3-bit byte width of the partial-name field.
    unsigned partialShift;
    // The shift of the 5-bit k used by SplitPartialName.
    unsigned kShift;
    std::uint32_t compactBit; // 0: no compact form
    // When set, this flag bit takes the lowest bit of a compact value as first_mark; the second
    // mark bit takes the next one.
    std::uint32_t firstMarkBit;
    std::uint32_t secondMarkBit;
};

// A full record is read in this order: map number (map_width bytes), a 3-byte label, then an
// optional string offset, an optional byte and an optional partial-name field. A compact record is
// one number of record_size bytes with the mark bits taken from its bottom. The record is cleared
// first, so absent fields read 0 and the string offset reads MDB_MDR_NONE.
int DecodeStreet(const MDB_mdr_info_type* state, int sectionNumber, const StreetLayout& layout,
                 MDB_mdr_street_type* record, RecordReader& r)
{
    *record = {};
    record->string_offset = MDB_MDR_NONE;
    if (!r.IsOpen())
        return MDB_FAILED;
    const MDB_mdr_section_type& section = state->section[sectionNumber];
    const std::uint32_t flags = section.flags;
    if (layout.compactBit != 0 && (flags & layout.compactBit) != 0) {
        record->compact = true;
        std::uint32_t value = 0;
        // Field fails for any record_size over 4, so such a compact record fails.
        r.Field(section.record_size, &value);
        if ((flags & layout.firstMarkBit) != 0) {
            // For example, with both marks set, value 11 (binary 1011) gives first_mark 1, then
            // second_mark 1, then record_number 2.
            record->first_mark = (value & 1) != 0;
            value >>= 1;
        }
        if ((flags & layout.secondMarkBit) != 0) {
            record->second_mark = (value & 1) != 0;
            value >>= 1;
        }
        record->record_number = value;
        return r.Result();
    }
    r.Field(state->map_width, &record->map_number);
    r.Field(3, &record->label);
    if ((flags & layout.stringBit) != 0)
        r.Field(state->string_width, &record->string_offset);
    if ((flags & layout.byteBit) != 0) {
        std::uint32_t byte = 0;
        r.Field(1, &byte);
        record->byte = static_cast<std::uint8_t>(byte);
    }
    // With section 7's shift of 6, flags 0x80 give (0x80 >> 6) & 7 = 2, so the field is 2 bytes.
    // Widths 5 to 7 fail in Field.
    const std::uint32_t n = (flags >> layout.partialShift) & 7;
    if (n != 0) {
        std::uint32_t value = 0;
        r.Field(n, &value);
        SplitPartialName(value, (flags >> layout.kShift) & 0x1F, record);
    }
    return r.Result();
}

// Section 7 has a string bit 0x1 and a byte bit 0x20, the partial width at bit 6 and k at bit 9.
// It has no compact form, so its mark bits are never used.
constexpr StreetLayout kSection7 = {0x1, 0x20, 6, 9, 0, 0, 0};
// Sections 20 and 21 differ only in their compact and mark bits. Section 22 uses section 21's
// layout.
constexpr StreetLayout kSection20 = {0x1, 0x4, 3, 6, 0x800, 0x8000, 0x10000};
constexpr StreetLayout kSection21 = {0x1, 0x4, 3, 6, 0x1000, 0x10000, 0x20000};

const StreetLayout* LayoutOf(int sectionNumber)
{
    switch (sectionNumber) {
    case 7:
        return &kSection7;
    case 20:
        return &kSection20;
    case 21:
    case 22:
        return &kSection21;
    default:
        return nullptr;
    }
}

// ReadStreet is only called for sections 7 and 20 to 22, so LayoutOf never returns null here.
int ReadStreet(MDB_mdr_info_type* state, int sectionNumber, MDB_mdr_street_type* record, std::uint32_t number)
{
    RecordReader r(state, sectionNumber, number);
    return DecodeStreet(state, sectionNumber, *LayoutOf(sectionNumber), record, r);
}

// A section 15 of nonzero length means records can carry string offsets.
bool HasStrings(const MDB_mdr_info_type* state) { return state->section[15].length != 0; }

// The label of a map's label offset (its low 22 bits) through the map's tile.
int MapLabel(MDB_mdr_info_type* state, std::uint32_t mapNumber, int labelKind, std::uint32_t number, char* text,
             std::uint32_t capacity, std::uint32_t flags)
{
    // The tile is closed after the lookup whether or not the label was found. Offset 0xC00005
    // keeps its low 22 bits, giving 5.
    if (const int r = MPL_open_mdr_map(state, mapNumber); r != MDB_OK)
        return r;
    MDB_label_source_type source{};
    source.number = static_cast<std::int32_t>(number & (labelKind == MDB_LABEL_OFFSET ? 0x3FFFFF : 0x7FFFFFFF));
    const int result = MDB_get_object_label(state->map, &source, labelKind, text, capacity, flags);
    MPL_close_mdr_map(state);
    return result;
}

// Kind 8's cut of a street name by the street's byte n.
int CutStreetName(char* text, std::uint32_t capacity, std::uint32_t n, std::uint32_t flags)
{
    // With MDB_TEXT_SHORT and n > 0 the first n characters are dropped, so "Rue Main" with n = 4
    // gives "Main". With MDB_TEXT_MARK_SHORT, n characters are kept past the first 0x1E or 0x1B
    // mark, or from the start when there is no mark.
    const std::size_t length = std::strlen(text);
    if ((flags & MDB_TEXT_SHORT) != 0 && n > 0) {
        if (n > capacity)
            return MDB_FAILED;
        // A byte beyond the text drops all of it, never what lies past its end.
        const std::size_t drop = std::min<std::size_t>(n, length);
        // The count length − drop + 1 also moves the terminator.
        std::memmove(text, text + drop, length - drop + 1);
        return MDB_OK;
    }
    if ((flags & MDB_TEXT_MARK_SHORT) != 0) {
        if (n > capacity)
            return MDB_FAILED;
        std::size_t cut = 0;
        std::size_t end = length;
        char* mark = std::strpbrk(text, "\x1E\x1B");
        if (mark != nullptr) {
            cut = static_cast<std::size_t>(mark - text);
            // A 0x1E mark stays as a space. For example, "Old\x1EMain St" with n = 4 has cut 4, so
            // text[8] is ended and "Old Main" is left.
            if (*mark == 0x1E) {
                *mark = ' ';
                ++cut;
            } else {
                // Here length − cut moves the bytes after the mark and the terminator over the
                // mark, which takes one character out.
                std::memmove(mark, mark + 1, length - cut);
                --end;
            }
        }
        // This keeps text[cut + n] inside the buffer.
        if (cut + n >= capacity)
            return MDB_FAILED;
        if (cut + n < end)
            text[cut + n] = '\0';
    }
    return MDB_OK;
}

// mapNumber and number are the key, and regions picks section 13 over section 14. stringOffset and
// country hold the last record that was compared, and failed is set when a read fails.
struct SearchContext {
    MDB_mdr_info_type* state;
    std::uint32_t mapNumber;
    std::uint32_t number;
    bool regions;
    bool failed;
    std::uint32_t stringOffset;
    std::uint16_t country;
};

// Sections 13 and 14 are sorted by map number, then by the region or country number.
int CompareRecord(void* context, std::uint32_t entry)
{
    // It returns 1 when the key sorts before the record, 2 when after, 0 when equal, and 3 with
    // failed set when the record cannot be read.
    auto* c = static_cast<SearchContext*>(context);
    std::uint32_t map = 0;
    std::uint32_t number = 0;
    if (c->regions) {
        MDB_mdr_region_type record{};
        if (MDB_read_mdr_section13_record(c->state, &record, entry) != MDB_OK) {
            c->failed = true;
            return 3;
        }
        map = record.map_number;
        number = record.region;
        c->stringOffset = record.string_offset;
        c->country = record.country;
    } else {
        MDB_mdr_country_type record{};
        if (MDB_read_mdr_section14_record(c->state, &record, entry) != MDB_OK) {
            c->failed = true;
            return 3;
        }
        map = record.map_number;
        number = record.country;
        c->stringOffset = record.string_offset;
    }
    if (c->mapNumber != map)
        return c->mapNumber < map ? 1 : 2;
    if (c->number != number)
        return c->number < number ? 1 : 2;
    return 0;
}

// The matching record of section 13 or 14: 3 when none, 1 when a read fails.
int SearchPlace(SearchContext& context, int sectionNumber)
{
    // The search covers records 1 through count of the section.
    std::uint32_t found = 0;
    const std::uint32_t count = context.state->section[sectionNumber].count;
    const std::uint32_t equal = MDB_binary_search(CompareRecord, &context, 1, count, &found);
    if (context.failed)
        return MDB_FAILED;
    if (equal == 0)
        return MDB_ABSENT;
    // The search leaves the context at the last record it compared; read the first match.
    return CompareRecord(&context, found) == 0 ? MDB_OK : MDB_FAILED;
}

} // namespace

// ---- The record ----

void MDB_clear_mdr_info(MDB_mdr_info_type* state)
{
    // Files, the image and their handles are left as they are.
    state->mdr_name[0] = '\0';
    state->sort_name[0] = '\0';
    state->header_length = 0;
    state->sort_id = 0;
    state->sort_sub_id = 0;
    std::fill(std::begin(state->section), std::end(state->section), MDB_mdr_section_type{});
    state->map_width = 0;
    state->string_width = 0;
    state->section10_width = 0;
    state->sort = {};
    state->section16 = nullptr;
    state->map = nullptr;
    state->family_id = 0;
}

MDB_mdr_info_type::MDB_mdr_info_type() { MDB_clear_mdr_info(this); }

// The copy starts from a cleared record, so the assignment closes default handles before taking
// the other record's values.
MDB_mdr_info_type::MDB_mdr_info_type(const MDB_mdr_info_type& other) : MDB_mdr_info_type() { *this = other; }

// The record closes its own sort and index files, then takes the other record's handles, image,
// section table and pointers (section16 and map) as they stand.
MDB_mdr_info_type& MDB_mdr_info_type::operator=(const MDB_mdr_info_type& other)
{
    if (this == &other)
        return *this;
    MDB_file_close(&sort_file);
    MDB_file_close(&mdr_file);
    std::memcpy(mdr_name, other.mdr_name, sizeof mdr_name);
    std::memcpy(sort_name, other.sort_name, sizeof sort_name);
    image = other.image;
    mdr_file = other.mdr_file;
    header_length = other.header_length;
    sort_id = other.sort_id;
    sort_sub_id = other.sort_sub_id;
    std::copy(std::begin(other.section), std::end(other.section), std::begin(section));
    map_width = other.map_width;
    string_width = other.string_width;
    section10_width = other.section10_width;
    sort_file = other.sort_file;
    sort = other.sort;
    section16 = other.section16;
    map = other.map;
    family_id = other.family_id;
    return *this;
}

MDB_mdr_info_type::~MDB_mdr_info_type()
{
    sort_file.file.Release();
    mdr_file.file.Release();
}

// This finds the smallest byte count, at least 1, that holds the value; 0x1234 gives 2. A value
// needing 5 or more bytes, such as 0x100000000, sets 4 and fails.
int MDB_byte_width(std::uint64_t value, std::uint32_t* width)
{
    std::uint32_t n = 1;
    while (n < 8 && (value >> (8 * n)) != 0)
        ++n;
    if (n > 4) {
        *width = 4;
        return MDB_FAILED;
    }
    *width = n;
    return MDB_OK;
}

// ---- Opening ----

int MDB_close_mdr(MDB_mdr_info_type* state)
{
    // The tile is closed first, then the index, and the sort file's close gives the result.
    if (state == nullptr)
        return MDB_FAILED;
    MPL_close_mdr_map(state);
    MDB_file_close(&state->mdr_file);
    return MDB_file_close(&state->sort_file);
}

int MDB_open_mdr(MDB_mdr_info_type* state, const char* mdr_name, const char* sort_name,
                 const mpl::MapVolume_t& image)
{
    if (state == nullptr)
        return MDB_FAILED;
    // Any open tile and index are closed before the clear, which would otherwise drop their state.
    MPL_close_mdr_map(state);
    if (MDB_file_is_open(&state->mdr_file))
        MDB_close_mdr(state);
    MDB_clear_mdr_info(state);
    MDB_copy_stem(state->mdr_name, mdr_name);
    if (sort_name != nullptr)
        MDB_copy_stem(state->sort_name, sort_name);
    // This test skips assigning the image onto itself when the caller passes the record's own
    // image.
    if (&state->image != &image)
        state->image = image;

    // After a failure both files are closed, but values already read from the header stay in the
    // record.
    const auto fail = [state](int code) {
        MDB_file_close(&state->mdr_file);
        MDB_file_close(&state->sort_file);
        return code;
    };

    if (MDB_file_open_stem(state->image, &state->mdr_file, state->mdr_name, ".MDR") != MDB_OK)
        return fail(MDB_FAILED);
    std::uint8_t h[kMdrHeaderBytes];
    // The header is read into h and the 16-bit value at byte 12 must be 1; otherwise the open
    // fails.
    if (MDB_read_header_bytes(&state->mdr_file, h, kMdrHeaderBytes, 14, "KORVEL MDR", &state->header_length) != MDB_OK ||
        bin::GetU16(h + 12) != 1)
        return fail(MDB_FAILED);

    const std::int32_t length = state->header_length;
    // The sort ids are read from bytes 23 to 26 only when the header is longer than 28 bytes.
    if (length > 28) {
        state->sort_id = bin::GetU16(h + 23);
        state->sort_sub_id = bin::GetU16(h + 25);
    }
    std::uint32_t at = kSectionTable;
    for (int n = 1; n <= MDB_MDR_SECTIONS; ++n) {
        const Form form = kForms[n];
        const std::uint32_t size = FormSize(form);
        // An entry is read only when the header covers its last byte. Section 1 spans bytes 29 to
        // 42, so it needs a length over 42. Sections past the header's end keep their cleared
        // values.
        if (length > static_cast<std::int32_t>(at + size - 1)) {
            MDB_mdr_section_type& s = state->section[n];
            s.offset = bin::GetU32(h + at);
            s.length = bin::GetU32(h + at + 4);
            if (form == Form::A) {
                s.record_size = bin::GetU16(h + at + 8);
                s.flags = bin::GetU32(h + at + 10);
            } else if (form == Form::B) {
                s.flags = bin::GetU32(h + at + 8);
            } else {
                s.flags = h[at + 8];
            }
            // A length of 700 with record size 7 gives a count of 100.
            s.count = s.record_size != 0 ? s.length / s.record_size : 0;
        }
        at += size;
    }

    // Map numbers are stored in the width of section 1's count, so 300 maps give 2 bytes. A width
    // over 4 fails the open.
    std::uint32_t width = 1;
    if (MDB_byte_width(state->section[1].count, &width) != MDB_OK)
        return fail(MDB_FAILED);
    state->map_width = static_cast<std::uint8_t>(width);
    // Twice section 11's count plus one byte: for example, 200 points give 400, which is 2 bytes,
    // so the width is 3.
    if (MDB_byte_width(std::uint64_t{2} * state->section[11].count, &width) != MDB_OK)
        return fail(MDB_FAILED);
    state->section10_width = static_cast<std::uint8_t>(width + 1);
    // String offsets take 4 bytes once section 15 exceeds 0xFFFFFF bytes, and 3 bytes otherwise.
    state->string_width = state->section[15].length > 0xFFFFFF ? 4 : 3;

    // Bits 0x38 are the 3-bit partial-name width of sections 20 to 22 (shift 3). When any of those
    // sections has such a field, section 7's 0x4000 bit is cleared.
    if ((state->section[7].flags & 0x4000) != 0 &&
        ((state->section[20].flags | state->section[21].flags | state->section[22].flags) & 0x38) != 0)
        state->section[7].flags &= ~std::uint32_t{0x4000};

    // A sort file is tried only when one is named. Its failure clears the sort and fails the whole
    // open. The top bit of the sort sub-id is masked off.
    if (sort_name != nullptr) {
        int r = MDB_file_open_stem(state->image, &state->sort_file, state->sort_name, ".SRT");
        if (r == MDB_OK)
            r = MDB_open_sort(&state->sort_file, state->sort_id, state->sort_sub_id & 0x7FFF, &state->sort);
        if (r != MDB_OK) {
            state->sort = {};
            return fail(r);
        }
    }
    return MDB_OK;
}

std::uint64_t MDB_mdr_section16_size(const MDB_mdr_info_type* state)
{
    // The product is taken in 64 bits, so a large count times a record size cannot wrap.
    return std::uint64_t{state->section[16].record_size} * state->section[16].count;
}

// The caller points section16 at a buffer of MDB_mdr_section16_size bytes. An empty section
// succeeds without one. A missing buffer, or a section that runs past the file's end, fails.
int MDB_load_mdr_section16(MDB_mdr_info_type* state)
{
    if (state == nullptr)
        return MDB_FAILED;
    const std::uint64_t size = MDB_mdr_section16_size(state);
    if (size == 0)
        return MDB_OK;
    const std::uint64_t start = state->section[16].offset;
    if (state->section16 == nullptr || start + size > MDB_file_size(&state->mdr_file))
        return MDB_FAILED;
    // A read takes at most 0xFFFF bytes.
    for (std::uint64_t done = 0; done < size;) {
        // For example, 0x25000 bytes are read as 0xF000, 0xF000 and then 0x7000.
        const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(size - done, 0xF000));
        if (MDB_file_read(&state->mdr_file, static_cast<std::int32_t>(start + done), state->section16 + done, n) !=
            MDB_OK)
            return MDB_FAILED;
        done += n;
    }
    return MDB_OK;
}

// ---- Section records ----

int MDB_read_mdr_map_id(MDB_mdr_info_type* state, std::uint32_t number, std::uint32_t* map_id)
{
    *map_id = 0;
    // Section 1's record begins with a 4-byte map id.
    RecordReader r(state, 1, number);
    if (!r.IsOpen())
        return MDB_FAILED;
    r.Field(4, map_id);
    return r.Result();
}

int MDB_read_mdr_section5_record(MDB_mdr_info_type* state, MDB_mdr_city_type* record, std::uint32_t number)
{
    *record = {};
    record->string_offset = MDB_MDR_NONE;
    RecordReader r(state, 5, number);
    if (!r.IsOpen())
        return MDB_FAILED;
    const std::uint32_t flags = state->section[5].flags;
    r.Field(state->map_width, &record->map_number);
    // The city number takes (flags & 3) + 1 bytes, so flags 1 give 2 bytes.
    r.Field((flags & 3) + 1, &record->city_number);
    r.Field(3, &record->label);
    if ((flags & 0x4) != 0)
        r.Field16(&record->place);
    if ((flags & 0x8) != 0)
        r.Field(state->string_width, &record->string_offset);
    // A section 20 reference is as wide as section 20's count needs.
    if ((flags & 0x100) != 0)
        r.Field(Width(state->section[20].count), &record->section20);
    return r.Result();
}

int MDB_read_mdr_section6_record(MDB_mdr_info_type* state, MDB_mdr_zip_type* record, std::uint32_t number)
{
    *record = {};
    record->string_offset = MDB_MDR_NONE;
    RecordReader r(state, 6, number);
    if (!r.IsOpen())
        return MDB_FAILED;
    const std::uint32_t flags = state->section[6].flags;
    r.Field(state->map_width, &record->map_number);
    // The zip number takes (flags & 3) + 1 bytes, and the string offset follows only with flag
    // 0x4.
    r.Field((flags & 3) + 1, &record->zip_number);
    if ((flags & 0x4) != 0)
        r.Field(state->string_width, &record->string_offset);
    return r.Result();
}

int MDB_read_mdr_section7_record(MDB_mdr_info_type* state, MDB_mdr_street_type* record, std::uint32_t number)
{
    return ReadStreet(state, 7, record, number);
}

int MDB_read_mdr_section20_record(MDB_mdr_info_type* state, MDB_mdr_street_type* record, std::uint32_t number)
{
    return ReadStreet(state, 20, record, number);
}

int MDB_read_mdr_section21_record(MDB_mdr_info_type* state, MDB_mdr_street_type* record, std::uint32_t number)
{
    return ReadStreet(state, 21, record, number);
}

int MDB_read_mdr_section22_record(MDB_mdr_info_type* state, MDB_mdr_street_type* record, std::uint32_t number)
{
    return ReadStreet(state, 22, record, number);
}

// For a section without a street layout the record is cleared, its string offset set to
// MDB_MDR_NONE, and the call fails.
int MDB_decode_mdr_street_record(const MDB_mdr_info_type* state, int section, const std::uint8_t* bytes,
                                 std::uint32_t size, MDB_mdr_street_type* record)
{
    const StreetLayout* layout = LayoutOf(section);
    if (layout == nullptr) {
        *record = {};
        record->string_offset = MDB_MDR_NONE;
        return MDB_FAILED;
    }
    RecordReader r(bytes, size);
    return DecodeStreet(state, section, *layout, record, r);
}

int MDB_read_mdr_section11_record(MDB_mdr_info_type* state, MDB_mdr_point_type* record, std::uint32_t number)
{
    *record = {};
    record->string_offset = MDB_MDR_NONE;
    RecordReader r(state, 11, number);
    if (!r.IsOpen())
        return MDB_FAILED;
    const std::uint32_t flags = state->section[11].flags;
    r.Field(state->map_width, &record->map_number);
    std::uint32_t index = 0;
    std::uint32_t subdivision = 0;
    r.Field(1, &index);
    r.Field(2, &subdivision);
    // Subdivision 0x0102 and index 5 give 0x01020005.
    record->point = subdivision << 16 | index;
    r.Field(3, &record->label);
    // The city reference takes ((flags >> 2) & 3) + 2 bytes, 2 to 5, so it is read through Wide.
    if ((flags & 0x1) != 0)
        r.Wide(((flags >> 2) & 3) + 2, &record->city);
    if ((flags & 0x2) != 0)
        r.Field(state->string_width, &record->string_offset);
    return r.Result();
}

int MDB_read_mdr_section13_record(MDB_mdr_info_type* state, MDB_mdr_region_type* record, std::uint32_t number)
{
    *record = {};
    record->string_offset = MDB_MDR_NONE;
    RecordReader r(state, 13, number);
    if (!r.IsOpen())
        return MDB_FAILED;
    r.Field(state->map_width, &record->map_number);
    r.Field16(&record->region);
    r.Field16(&record->country);
    r.Field(state->string_width, &record->string_offset);
    return r.Result();
}

int MDB_read_mdr_section14_record(MDB_mdr_info_type* state, MDB_mdr_country_type* record, std::uint32_t number)
{
    *record = {};
    record->string_offset = MDB_MDR_NONE;
    RecordReader r(state, 14, number);
    if (!r.IsOpen())
        return MDB_FAILED;
    r.Field(state->map_width, &record->map_number);
    r.Field16(&record->country);
    r.Field(state->string_width, &record->string_offset);
    return r.Result();
}

int MDB_read_mdr_section23_record(MDB_mdr_info_type* state, MDB_mdr_region_name_type* record,
                                  std::uint32_t number)
{
    *record = {};
    RecordReader r(state, 23, number);
    if (!r.IsOpen())
        return MDB_FAILED;
    r.Field(state->map_width, &record->map_number);
    r.Field16(&record->place);
    r.Field16(&record->value);
    r.Field(3, &record->label);
    return r.Result();
}

int MDB_read_mdr_section24_record(MDB_mdr_info_type* state, MDB_mdr_country_name_type* record,
                                  std::uint32_t number)
{
    *record = {};
    RecordReader r(state, 24, number);
    if (!r.IsOpen())
        return MDB_FAILED;
    r.Field(state->map_width, &record->map_number);
    r.Field16(&record->country);
    r.Field(3, &record->label);
    return r.Result();
}

int MDB_read_mdr_section28_record(MDB_mdr_info_type* state, MDB_mdr_region_index_type* record,
                                  std::uint32_t number)
{
    *record = {};
    record->string_offset = MDB_MDR_NONE;
    RecordReader r(state, 28, number);
    if (!r.IsOpen())
        return MDB_FAILED;
    const std::uint32_t flags = state->section[28].flags;
    // This is a section 23 record number, sized by that section's count. MDB_TEXT_REGION reads its
    // name through it.
    r.Field(Width(state->section[23].count), &record->first);
    if ((flags & 0x1) != 0)
        r.Field(state->string_width, &record->string_offset);
    if ((flags & 0x2) != 0)
        r.Field(Width(state->section[21].count), &record->section21);
    if ((flags & 0x4) != 0)
        r.Field(state->section[27].record_size, &record->section27);
    // The prefix takes (flags >> 3) & 3 bytes, from 0 to 3; with 0 nothing is read.
    r.Field((flags >> 3) & 3, &record->prefix);
    return r.Result();
}

int MDB_read_mdr_section29_record(MDB_mdr_info_type* state, MDB_mdr_country_index_type* record,
                                  std::uint32_t number)
{
    *record = {};
    record->string_offset = MDB_MDR_NONE;
    RecordReader r(state, 29, number);
    if (!r.IsOpen())
        return MDB_FAILED;
    const std::uint32_t flags = state->section[29].flags;
    // This is a section 24 record number. MDB_TEXT_COUNTRY reads its name through it.
    r.Field(Width(state->section[24].count), &record->first);
    if ((flags & 0x1) != 0)
        r.Field(state->string_width, &record->string_offset);
    if ((flags & 0x2) != 0)
        r.Field(Width(state->section[22].count), &record->section22);
    if ((flags & 0x4) != 0)
        r.Field(state->section[25].record_size, &record->section25);
    if ((flags & 0x8) != 0)
        r.Field(state->section[26].record_size, &record->section26);
    // The prefix takes (flags >> 4) & 3 bytes, from 0 to 3.
    r.Field((flags >> 4) & 3, &record->prefix);
    return r.Result();
}

// ---- Texts ----

int MDB_read_mdr_string(MDB_mdr_info_type* state, std::uint32_t offset, char* text, std::uint32_t capacity,
                        std::uint32_t flags)
{
    // Section 15's flags pick the encoding: 0 means plain bytes, 1 means codes decoded with the
    // section 16 table, and any other value fails. An offset of MDB_MDR_NONE gives an empty text
    // and MDB_ABSENT.
    if (state == nullptr || text == nullptr || capacity == 0)
        return MDB_FAILED;
    text[0] = '\0';
    if (offset == MDB_MDR_NONE)
        return MDB_ABSENT;
    const MDB_mdr_section_type& strings = state->section[15];
    if (offset >= strings.length)
        return MDB_FAILED;
    const std::uint64_t at = std::uint64_t{strings.offset} + offset;
    // What a read of the section may take: to its end, at most what one read moves.
    const std::uint32_t available = std::min<std::uint32_t>(strings.length - offset, 0xFFFF);
    std::uint32_t end = 0;
    if (strings.flags == 0) {
        // For example, capacity 64 with 10 bytes left in the section reads 10 bytes and ends the
        // text at byte 9 at the latest.
        const std::uint32_t n = std::min(capacity, available);
        if (at + n > INT32_MAX ||
            MDB_file_read(&state->mdr_file, static_cast<std::int32_t>(at), text, static_cast<std::uint16_t>(n)) !=
                MDB_OK) {
            text[0] = '\0';
            return MDB_FAILED;
        }
        // A string that runs to the section's end loses its last byte to the terminator.
        end = std::min(n, capacity) - 1;
    } else if (strings.flags == 1) {
        const std::uint64_t tableSize = MDB_mdr_section16_size(state);
        if (state->section16 == nullptr || tableSize == 0 || tableSize > UINT32_MAX)
            return MDB_FAILED;
        // The input buffer is zero-filled and one byte longer than the largest read.
        std::uint8_t input[kCompressedInput + 1] = {};
        const std::uint32_t n = std::min({capacity, available, kCompressedInput});
        if (at + n > INT32_MAX ||
            MDB_file_read(&state->mdr_file, static_cast<std::int32_t>(at), input, static_cast<std::uint16_t>(n)) !=
                MDB_OK)
            return MDB_FAILED;
        const std::uint32_t limit = std::min<std::uint32_t>(capacity, INT32_MAX);
        const std::uint32_t written =
            MDB_decode_string(reinterpret_cast<std::uint8_t*>(text), -static_cast<std::int32_t>(limit),
                              state->section16, static_cast<std::uint32_t>(tableSize), input, n);
        // Codes that never end stop with the input: the text ends where the decoder stopped.
        end = std::min(written, capacity - 1);
    } else {
        return MDB_FAILED;
    }
    text[end] = '\0';
    // Control bytes 8 to 26 and 127 become spaces; this is done after the text is ended so no byte
    // past it is touched.
    for (char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<std::uint8_t>(*p);
        if ((c >= 8 && c <= 26) || c == 127)
            *p = ' ';
    }
    // The text is finished by MDB_finish_label with the caller's flags.
    return MDB_finish_label(text, capacity, flags);
}

MDB_mdr_text_source_type MDB_mdr_text_source(const MDB_mdr_city_type& record)
{
    return {0, record.map_number, record.label, record.string_offset, 0};
}

MDB_mdr_text_source_type MDB_mdr_text_source(const MDB_mdr_zip_type& record)
{
    return {record.zip_number, record.map_number, 0, record.string_offset, 0};
}

MDB_mdr_text_source_type MDB_mdr_text_source(const MDB_mdr_street_type& record)
{
    return {0, record.map_number, record.label, record.string_offset, record.byte};
}

// The index records give no map or label. Their text is the string when one exists, otherwise the
// region or country name record they point at.
MDB_mdr_text_source_type MDB_mdr_text_source(const MDB_mdr_region_index_type& record)
{
    return {record.first, 0, 0, record.string_offset, 0};
}

MDB_mdr_text_source_type MDB_mdr_text_source(const MDB_mdr_country_index_type& record)
{
    return {record.first, 0, 0, record.string_offset, 0};
}

int MDB_get_record_text(MDB_mdr_info_type* state, const MDB_mdr_text_source_type* source, int kind, char* text,
                        std::uint32_t capacity, std::uint32_t flags)
{
    if (state == nullptr || source == nullptr || text == nullptr || capacity == 0)
        return MDB_FAILED;
    text[0] = '\0';
    // When the section's flag bit is set the text is the record's string; otherwise it is the tile
    // label at the record's label offset.
    const auto stringOr = [&](std::uint32_t sectionFlags, std::uint32_t bit, std::uint32_t mapNumber,
                              std::uint32_t label, std::uint32_t stringOffset) {
        if ((sectionFlags & bit) != 0)
            return MDB_read_mdr_string(state, stringOffset, text, capacity, flags);
        return MapLabel(state, mapNumber, MDB_LABEL_OFFSET, label, text, capacity, flags);
    };
    switch (kind) {
    case MDB_MDR_TEXT_POINT: {
        MDB_mdr_point_type point{};
        // A point source names a section 11 record, which is read first for its map, label and
        // string offset.
        if (const int r = MDB_read_mdr_section11_record(state, &point, source->number); r != MDB_OK)
            return r;
        return stringOr(state->section[11].flags, 0x2, point.map_number, point.label, point.string_offset);
    }
    case MDB_MDR_TEXT_CITY:
        return stringOr(state->section[5].flags, 0x8, source->map_number, source->label, source->string_offset);
    case MDB_MDR_TEXT_STREET:
        return stringOr(state->section[7].flags, 0x1, source->map_number, source->label, source->string_offset);
    case MDB_MDR_TEXT_ZIP:
        if ((state->section[6].flags & 0x4) != 0)
            return MDB_read_mdr_string(state, source->string_offset, text, capacity, flags);
        // Without strings a zip's text is the tile's postal label, looked up by its number.
        return MapLabel(state, source->map_number, MDB_LABEL_POSTAL, source->number, text, capacity, flags);
    case MDB_MDR_TEXT_STRING_A:
    case MDB_MDR_TEXT_STRING_B:
        // These kinds fail when the index has no strings section.
        if (!HasStrings(state))
            return MDB_FAILED;
        return MDB_read_mdr_string(state, source->string_offset, text, capacity, flags);
    case MDB_MDR_TEXT_STRING:
        return MDB_read_mdr_string(state, source->string_offset, text, capacity, flags);
    case MDB_MDR_TEXT_LABEL:
        return MapLabel(state, source->map_number, MDB_LABEL_OFFSET, source->label, text, capacity, flags);
    case MDB_MDR_TEXT_STREET_CUT: {
        if (const int r =
                stringOr(state->section[7].flags, 0x1, source->map_number, source->label, source->string_offset);
            r != MDB_OK)
            return r;
        // The name is cut only after it has been read whole.
        return CutStreetName(text, capacity, source->byte, flags);
    }
    case MDB_MDR_TEXT_REGION: {
        // With section 28's string flag the text is the string; otherwise it is the tile label of
        // section 23's record.
        if ((state->section[28].flags & 0x1) != 0)
            return MDB_read_mdr_string(state, source->string_offset, text, capacity, flags);
        MDB_mdr_region_name_type name{};
        if (const int r = MDB_read_mdr_section23_record(state, &name, source->number); r != MDB_OK)
            return r;
        return MapLabel(state, name.map_number, MDB_LABEL_OFFSET, name.label, text, capacity, flags);
    }
    case MDB_MDR_TEXT_COUNTRY: {
        if ((state->section[29].flags & 0x1) != 0)
            return MDB_read_mdr_string(state, source->string_offset, text, capacity, flags);
        MDB_mdr_country_name_type name{};
        if (const int r = MDB_read_mdr_section24_record(state, &name, source->number); r != MDB_OK)
            return r;
        return MapLabel(state, name.map_number, MDB_LABEL_OFFSET, name.label, text, capacity, flags);
    }
    default:
        return MDB_FAILED;
    }
}

// ---- Places ----

int MDB_find_country(MDB_mdr_info_type* state, std::uint32_t number, std::uint32_t map_number,
                     std::uint32_t* country)
{
    *country = 0;
    // With strings and a section 14, the result is the matching record's string offset. Otherwise
    // the tile resolves the number with bit 14 set, so 5 becomes 0x4005, and the result is its
    // label.
    if (HasStrings(state) && state->section[14].count > 0) {
        SearchContext context{state, map_number, number, false, false, MDB_MDR_NONE, 0};
        if (const int r = SearchPlace(context, 14); r != MDB_OK)
            return r;
        *country = context.stringOffset;
        return MDB_OK;
    }
    if (const int r = MPL_open_mdr_map(state, map_number); r != MDB_OK)
        return r;
    std::int32_t region = 0;
    std::int32_t label = 0;
    const int result =
        MDB_resolve_place(state->map, static_cast<std::uint16_t>((number & 0x3FFF) | 0x4000), &region, &label);
    MPL_close_mdr_map(state);
    if (result == MDB_OK)
        *country = static_cast<std::uint32_t>(label);
    return result;
}

int MDB_find_region(MDB_mdr_info_type* state, std::uint32_t map_number, std::uint32_t number, std::uint32_t* region,
                    std::uint32_t* country)
{
    *region = 0;
    *country = 0;
    // Section 13's search gives the region's string offset. A nonzero country number in that
    // record is then found for the same map.
    if (HasStrings(state) && state->section[13].count > 0) {
        SearchContext context{state, map_number, number, true, false, MDB_MDR_NONE, 0};
        if (const int r = SearchPlace(context, 13); r != MDB_OK)
            return r;
        *region = context.stringOffset;
        if (context.country != 0)
            return MDB_find_country(state, context.country, map_number, country);
        return MDB_OK;
    }
    if (const int r = MPL_open_mdr_map(state, map_number); r != MDB_OK)
        return r;
    std::int32_t regionLabel = 0;
    std::int32_t countryLabel = 0;
    // Without bit 14 the tile resolves the number as a region, giving both labels at once.
    const int result =
        MDB_resolve_place(state->map, static_cast<std::uint16_t>(number & 0x3FFF), &regionLabel, &countryLabel);
    MPL_close_mdr_map(state);
    if (result == MDB_OK) {
        *region = static_cast<std::uint32_t>(regionLabel);
        *country = static_cast<std::uint32_t>(countryLabel);
    }
    return result;
}

namespace {

// A place reference of a city or a point: a country with bit 14, else a region; 0 none.
int ResolveRegionOrCountry(MDB_mdr_info_type* state, std::uint32_t mapNumber, std::uint64_t reference,
                           std::uint32_t* region, std::uint32_t* country)
{
    // Reference 0x4003 names country 3, and 0x0003 names region 3. A reference of 0 leaves both
    // outputs 0 and succeeds.
    if ((reference & 0x4000) != 0)
        return MDB_find_country(state, static_cast<std::uint32_t>(reference & 0x3FFF), mapNumber, country);
    if (reference != 0)
        return MDB_find_region(state, mapNumber, static_cast<std::uint32_t>(reference & 0x3FFF), region, country);
    return MDB_OK;
}

} // namespace

// City, region and country are string offsets or tile labels, depending on the path taken.
int MDB_resolve_place_ref(MDB_mdr_info_type* state, std::uint32_t map_number, std::uint64_t reference,
                          std::uint32_t* city, std::uint32_t* region, std::uint32_t* country, bool city_record)
{
    *city = 0;
    *region = 0;
    *country = 0;
    std::uint64_t c = reference;
    const std::uint32_t pointFlags = state->section[11].flags;
    if (!city_record) {
        // For a point, the top bit of its city field marks a city. With width bits 0 the field is
        // 2 bytes, so the mark is 0x8000, and 0x8007 names city 7. Without the mark the value is a
        // region or country reference.
        const std::uint64_t mark = std::uint64_t{1} << (8 * (((pointFlags >> 2) & 3) + 2) - 1);
        if ((reference & mark) == 0)
            return ResolveRegionOrCountry(state, map_number, reference, region, country);
        c = reference & ~mark;
    }
    std::uint32_t mapNumber = map_number;
    // With point flag 0x10, or for a city record, c is a section 5 record number. That record
    // gives the map, and either the string and place or the city number within the tile.
    if ((pointFlags & 0x10) != 0 || city_record) {
        MDB_mdr_city_type record{};
        if (c > UINT32_MAX)
            return MDB_FAILED;
        if (const int r = MDB_read_mdr_section5_record(state, &record, static_cast<std::uint32_t>(c)); r != MDB_OK)
            return r;
        mapNumber = record.map_number;
        // When section 5 has both the place (0x4) and string (0x8) flags, the city's string and
        // place answer without the tile.
        if ((state->section[5].flags & 0xC) == 0xC) {
            *city = record.string_offset;
            return ResolveRegionOrCountry(state, mapNumber, record.place, region, country);
        }
        c = record.city_number;
    }
    if (const int r = MPL_open_mdr_map(state, mapNumber); r != MDB_OK)
        return r;
    MDB_city_type found{};
    // A number past 32 bits is clamped to UINT32_MAX.
    found.number = static_cast<std::uint32_t>(std::min<std::uint64_t>(c, UINT32_MAX));
    const int result = MDB_read_city(state->map, &found);
    MPL_close_mdr_map(state);
    if (result == MDB_OK) {
        *city = static_cast<std::uint32_t>(found.label);
        *region = static_cast<std::uint32_t>(found.region_label);
        *country = static_cast<std::uint32_t>(found.country_label);
    }
    return result;
}
