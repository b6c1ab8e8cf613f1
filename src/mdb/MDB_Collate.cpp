#include "mdb/MDB_Collate.h"

#include "mdb/MDB_File.h"
#include "mdb/MDB_Header.h"

#include <cstring>

namespace {

// An element has at most eight weight sets.
constexpr int kMaxSets = 8;
constexpr int kMaxPending = 12;
// Longer records or weight sets than any sort file needs are taken as damaged.
constexpr std::uint32_t kMaxRecordSize = MDB_sort_records_type::kRecordBytes;
constexpr std::uint32_t kMaxWeightSetSize = 16;

struct Record_t {
    std::uint8_t flags = 0;
    bool hasPointer = false;
    std::uint32_t pointer = 0;
    std::uint8_t set[kMaxWeightSetSize] = {};
};

// What a contraction match found: nothing, a match, or a table entry that cannot be read.
enum class Match_t { None, Found, Failed };

struct Element_t {
    std::uint16_t weights[kMaxPending] = {};
    int count = 0;
    std::size_t step = 1;
};

class Collator_t {
public:
    Collator_t(MDB_file_type* file, const MDB_sort_type& sort, MDB_sort_records_type* records = nullptr)
        : m_file(file), m_sort(sort), m_records(records)
    {
    }

    unsigned Levels() const { return (m_sort.flags & 7) + 1; }
    bool Reverse(unsigned level) const { return level + 3 < 32 && ((m_sort.flags >> (level + 3)) & 1) != 0; }
    bool MultiByte() const
    {
        const std::uint16_t cp = m_sort.code_page;
        return (m_sort.flags & 0x1C00) != 0 && (cp == 932 || cp == 936 || cp == 949 || cp == 950);
    }
    bool Special() const { return m_sort.contraction_length != 0 || m_sort.expansion_length != 0; }

    // A double-byte character starts at p: a lead byte with a trail byte before the text's end.
    bool DoubleAt(const std::uint8_t* text, std::size_t length, std::size_t p) const
    {
        return MultiByte() && text[p] > 0x80 && text[p] != 0xFF && p + 1 < length;
    }

    bool ReadRecord(std::uint8_t byte, Record_t& record)
    {
        const std::uint32_t size = m_sort.char_record_size;
        const std::uint32_t setSize = m_sort.weight_set_size;
        if (byte == 0 || size == 0 || size > kMaxRecordSize || setSize == 0 || setSize > kMaxWeightSetSize)
            return false;
        const std::uint64_t at = std::uint64_t{m_sort.char_offset} + std::uint64_t{byte - 1u} * size;
        std::uint8_t own[kMaxRecordSize];
        // A kept record is the file's; one that failed to read is tried again, as without keeping.
        std::uint8_t* bytes = m_records != nullptr ? m_records->bytes[byte] : own;
        if (m_records == nullptr || !m_records->read[byte]) {
            if (!InTable(m_sort.char_offset, m_sort.char_length, at, size) || !Read(at, bytes, size))
                return false;
            if (m_records != nullptr)
                m_records->read[byte] = true;
        }
        record.flags = bytes[0];
        record.hasPointer = (bytes[0] & 0x04) != 0;
        std::uint32_t used = 1;
        if (record.hasPointer) {
            const std::uint32_t n = PointerBytes();
            if (used + n > size)
                return false;
            record.pointer = 0;
            for (std::uint32_t i = 0; i < n; ++i)
                record.pointer |= std::uint32_t{bytes[used + i]} << (8 * i);
            used += n;
        }
        if (used + setSize > size)
            return false;
        std::memcpy(record.set, bytes + used, setSize);
        return true;
    }

    std::uint16_t Weight(const std::uint8_t* set, unsigned level) const
    {
        const bool widePrimary = (m_sort.flags & 0x100) != 0;
        const bool wideOthers = (m_sort.flags & 0x200) != 0;
        const std::uint8_t* rest = set + (widePrimary ? 2 : 1);
        switch (level) {
        case 0:
            return widePrimary ? bin::GetU16(set) : set[0];
        case 1:
            return wideOthers ? rest[0] : rest[0] & 0x0F;
        case 2:
            return wideOthers ? rest[1] : rest[0] >> 4;
        default:
            return 0;
        }
    }

    // A contraction that starts at p, for a character whose record has a contraction pointer.
    // first: where the character's contraction list starts; length: the matched sequence's.
    Match_t MatchContraction(const std::uint8_t* text, std::size_t length, std::size_t p, const Record_t& record,
                             std::uint64_t& first, std::size_t& matched)
    {
        if (p + 1 >= length)
            return Match_t::None;
        Record_t next;
        if (!ReadRecord(text[p + 1], next))
            return Match_t::Failed;
        if ((next.flags & 0x08) == 0)
            return Match_t::None;
        const std::uint64_t end = std::uint64_t{m_sort.contraction_offset} + m_sort.contraction_length;
        first = std::uint64_t{m_sort.contraction_offset} + record.pointer;
        if (first >= end)
            return Match_t::Failed;
        std::uint64_t at = first;
        while (at < end) {
            std::uint8_t entry[1 + 9];
            if (!Read(at, entry, 1))
                return Match_t::Failed;
            const std::size_t sequence = ((entry[0] >> 3) & 7) + 2u;
            const std::uint64_t size = 1 + sequence + (std::uint64_t{entry[0] & 7u} + 1) * m_sort.weight_set_size;
            if (sequence > 9 || !InTable(m_sort.contraction_offset, m_sort.contraction_length, at, size) ||
                !Read(at + 1, entry + 1, static_cast<std::uint32_t>(sequence)))
                return Match_t::Failed;
            if (entry[1] != text[p])
                break;
            // Only the text's own bytes are compared: a sequence longer than what is left fails.
            if (sequence <= length - p && std::memcmp(entry + 1, text + p, sequence) == 0) {
                matched = sequence;
                return Match_t::Found;
            }
            at += size;
        }
        return Match_t::None;
    }

    // How far the character at p reaches.
    std::size_t Step(const std::uint8_t* text, std::size_t length, std::size_t p)
    {
        if (DoubleAt(text, length, p))
            return 2;
        Record_t record;
        std::uint64_t first = 0;
        std::size_t matched = 0;
        if (Special() && ReadRecord(text[p], record) && record.hasPointer &&
            MatchContraction(text, length, p, record, first, matched) == Match_t::Found)
            return matched;
        return 1;
    }

    // The start of the last character that begins before position.
    std::size_t Previous(const std::uint8_t* text, std::size_t length, std::size_t position)
    {
        if (!Special() && !MultiByte())
            return position - 1;
        std::size_t p = 0;
        std::size_t last = 0;
        while (p < position) {
            last = p;
            p += Step(text, length, p);
        }
        return last;
    }

    // The weights of the character at p on one level; false when a table entry cannot be read.
    bool ElementAt(const std::uint8_t* text, std::size_t length, std::size_t p, unsigned level, Element_t& element)
    {
        element = {};
        if (DoubleAt(text, length, p)) {
            element.weights[0] = static_cast<std::uint16_t>(text[p] << 8 | text[p + 1]);
            element.count = 1;
            element.step = 2;
            return true;
        }
        Record_t record;
        if (!ReadRecord(text[p], record))
            return false;
        const std::uint32_t setSize = m_sort.weight_set_size;
        // A set shorter than the flags' weights need gives 0 for the weights past it.
        std::uint8_t sets[kMaxSets * kMaxWeightSetSize] = {};
        int count = 1;
        std::memcpy(sets, record.set, setSize);
        std::uint64_t first = 0;
        std::size_t matched = 0;
        const Match_t match =
            Special() && record.hasPointer ? MatchContraction(text, length, p, record, first, matched) : Match_t::None;
        if (match == Match_t::Failed)
            return false;
        if (match == Match_t::Found) {
            // The weight sets of the first entry of the character's list; the step of the match.
            std::uint8_t head[1 + 9];
            if (!Read(first, head, 1))
                return false;
            const std::uint32_t sequence = ((head[0] >> 3) & 7) + 2u;
            count = (head[0] & 7) + 1;
            if (!InTable(m_sort.contraction_offset, m_sort.contraction_length, first, 1 + sequence + count * setSize) ||
                !Read(first + 1 + sequence, sets, count * setSize))
                return false;
            element.step = matched;
        } else {
            count = ((record.flags >> 4) & 7) + 1;
            if (count > 1) {
                // An expansion: its own primary weight numbers its first set in the expansion table.
                const std::uint32_t index = Weight(record.set, 0);
                const std::uint64_t at = std::uint64_t{m_sort.expansion_offset} + (std::uint64_t{index} - 1) * setSize;
                if (index == 0 || !InTable(m_sort.expansion_offset, m_sort.expansion_length, at, count * setSize) ||
                    !Read(at, sets, count * setSize))
                    return false;
            }
            element.step = 1;
        }
        for (int i = 0; i < count; ++i)
            element.weights[i] = Weight(sets + i * setSize, level);
        element.count = count;
        return true;
    }

private:
    std::uint32_t PointerBytes() const
    {
        const std::uint32_t length = m_sort.contraction_length;
        return length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : length <= 0xFFFFFF ? 3 : 4;
    }

    static bool InTable(std::uint32_t offset, std::uint32_t length, std::uint64_t at, std::uint64_t size)
    {
        return at >= offset && at + size <= std::uint64_t{offset} + length;
    }

    bool Read(std::uint64_t at, void* destination, std::uint32_t size)
    {
        if (at + size > INT32_MAX || size > 0xFFFF)
            return false;
        // A cached sort file lends its bytes without a read per weight.
        if (const std::uint8_t* bytes = MDB_file_view(m_file, static_cast<std::uint32_t>(at), size)) {
            std::memcpy(destination, bytes, size);
            return true;
        }
        return MDB_file_read(m_file, static_cast<std::int32_t>(at), destination, static_cast<std::uint16_t>(size)) ==
               MDB_OK;
    }

    MDB_file_type* m_file;
    const MDB_sort_type& m_sort;
    MDB_sort_records_type* m_records;
};

// One text walked on one level.
struct Walk_t {
    const std::uint8_t* text;
    std::size_t length;
    std::size_t position = 0;
    std::uint16_t pending[kMaxPending] = {};
    int count = 0;
    int next = 0;
    bool ended = false;

    Walk_t(const char* t) : text(reinterpret_cast<const std::uint8_t*>(t)), length(std::strlen(t)) {}

    // The next element with a non-zero first weight; false when a table entry cannot be read.
    bool Fetch(Collator_t& collator, unsigned level, bool reverse)
    {
        for (;;) {
            if (reverse ? position == 0 : position >= length) {
                ended = true;
                pending[0] = 0;
                count = 1;
                next = 0;
                return true;
            }
            const std::size_t at = reverse ? collator.Previous(text, length, position) : position;
            Element_t element;
            if (!collator.ElementAt(text, length, at, level, element))
                return false;
            position = reverse ? at : position + element.step;
            if (element.count == 0 || element.weights[0] == 0)
                continue;
            std::memcpy(pending, element.weights, sizeof pending);
            count = element.count;
            next = 0;
            return true;
        }
    }

    std::uint16_t Weight() const { return pending[next]; }
    void Advance()
    {
        if (++next >= count)
            next = count = 0;
    }
};

// Two walks compared weight by weight, n at most; fetch(walk) brings a walk's next element and
// is false when a table entry cannot be read, which ends the level with the result so far.
template <typename Walk, typename Fetch>
std::uint8_t CompareWalks(Walk& first, Walk& second, std::uint32_t n, Fetch fetch)
{
    std::uint8_t result = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (first.ended && first.count == 0)
            return second.ended && second.count == 0 ? result : 0xFF;
        if (second.ended && second.count == 0)
            result = 1;
        if (first.count == 0 && !fetch(first))
            return result;
        if (second.count == 0 && !fetch(second))
            return result;
        const std::uint16_t wa = first.Weight();
        const std::uint16_t wb = second.Weight();
        if (wa < wb)
            return 0xFF;
        if (wa > wb)
            return 1;
        first.Advance();
        second.Advance();
    }
    return result;
}

// Walked backwards from n characters in, or from the end when the text is shorter.
void StartFromTheEnd(Collator_t& collator, Walk_t& walk, std::uint32_t n)
{
    for (std::uint32_t i = 0; i < n && walk.position < walk.length; ++i)
        walk.position += collator.Step(walk.text, walk.length, walk.position);
}

std::uint8_t CompareLevel(Collator_t& collator, const char* a, const char* b, std::uint32_t n, unsigned level)
{
    const bool reverse = collator.Reverse(level);
    Walk_t first(a);
    Walk_t second(b);
    if (reverse) {
        StartFromTheEnd(collator, first, n);
        StartFromTheEnd(collator, second, n);
    }
    return CompareWalks(first, second, n, [&](Walk_t& walk) { return walk.Fetch(collator, level, reverse); });
}

// A key's level walked again: the weights as the text's walk fetched them, then the end or the
// failure that stopped that walk. Where one element's weights end and the next one's begin
// changes nothing in a compare, so each weight is taken as an element of its own.
struct KeyWalk_t {
    const std::uint16_t* weights;
    std::size_t size;
    bool failed;
    std::size_t position = 0;
    int count = 0;
    bool ended = false;

    bool Fetch()
    {
        if (position < size) {
            ++position;
            count = 1;
            return true;
        }
        if (failed)
            return false;
        ended = true;
        count = 1;
        return true;
    }
    std::uint16_t Weight() const { return ended ? 0 : weights[position - 1]; }
    void Advance() { count = 0; }
};

// Appends a text's weights on a level, walked whole; true when a table entry after them could
// not be read.
bool WalkInto(Collator_t& collator, const char* text, unsigned level, std::vector<std::uint16_t>& weights)
{
    const bool reverse = collator.Reverse(level);
    Walk_t walk(text);
    if (reverse)
        StartFromTheEnd(collator, walk, 0xFFFFFFFF);
    for (;;) {
        if (!walk.Fetch(collator, level, reverse))
            return true;
        if (walk.ended)
            return false;
        weights.insert(weights.end(), walk.pending, walk.pending + walk.count);
    }
}

std::uint8_t CompareKept(KeyWalk_t first, KeyWalk_t second, std::uint32_t length)
{
    return CompareWalks(first, second, length, [](KeyWalk_t& walk) { return walk.Fetch(); });
}

std::uint8_t CompareBytes(const char* a, const char* b, std::uint32_t length)
{
    const int r = std::strncmp(a, b, length);
    return r < 0 ? 0xFF : r > 0 ? 1 : 0;
}

bool IsOpen(const MDB_sort_ref_type& sort) { return sort.sort != nullptr && MDB_file_is_open(sort.file); }

} // namespace

std::uint8_t MDB_sort_compare(MDB_sort_ref_type sort, const char* a, const char* b, std::uint32_t length,
                              std::uint8_t highest_level)
{
    a = a != nullptr ? a : "";
    b = b != nullptr ? b : "";
    // The same text walks the same weights on every level: equal, without reading a table.
    if (!IsOpen(sort) || std::strcmp(a, b) == 0)
        return CompareBytes(a, b, length);
    Collator_t collator(sort.file, *sort.sort, sort.records);
    const unsigned levels = collator.Levels();
    for (unsigned level = 0; level <= highest_level && level < levels; ++level)
        if (const std::uint8_t r = CompareLevel(collator, a, b, length, level); r != 0)
            return r;
    return highest_level >= levels ? CompareBytes(a, b, length) : 0;
}

std::uint8_t MDB_sort_compare_keys(MDB_sort_ref_type sort, MDB_sort_key_type& a, MDB_sort_key_type& b,
                                   std::uint8_t highest_level)
{
    return MDB_sort_compare_keys(sort, a, b, 0xFFFFFFFF, highest_level);
}

std::uint8_t MDB_sort_compare_keys(MDB_sort_ref_type sort, MDB_sort_key_type& a, MDB_sort_key_type& b,
                                   std::uint32_t length, std::uint8_t highest_level)
{
    constexpr std::uint32_t kWhole = 0xFFFFFFFF;
    if (!IsOpen(sort) || std::strcmp(a.text.c_str(), b.text.c_str()) == 0)
        return CompareBytes(a.text.c_str(), b.text.c_str(), length);
    Collator_t collator(sort.file, *sort.sort, sort.records);
    const unsigned levels = collator.Levels();
    // A level of a key is the walk MDB_sort_compare makes of its text, kept whole.
    const auto walked = [&](MDB_sort_key_type& key, unsigned level) -> KeyWalk_t {
        const auto headAt = [&](std::size_t at) {
            return std::size_t{key.walked[at]} | std::size_t{key.walked[at + 1]} << 16;
        };
        std::size_t at = 0;
        for (unsigned kept = 0;; ++kept) {
            if (at == key.walked.size()) {
                key.walked.resize(at + 2);
                std::size_t head = WalkInto(collator, key.text.c_str(), kept, key.walked) ? 1 : 0;
                head |= (key.walked.size() - at - 2) << 1;
                key.walked[at] = static_cast<std::uint16_t>(head);
                key.walked[at + 1] = static_cast<std::uint16_t>(head >> 16);
            }
            if (kept == level)
                break;
            at += 2 + (headAt(at) >> 1);
        }
        const std::size_t head = headAt(at);
        return KeyWalk_t{key.walked.data() + at + 2, head >> 1, (head & 1) != 0};
    };
    for (unsigned level = 0; level <= highest_level && level < levels; ++level) {
        // A forward walk is the same whatever its length; a backward one starts at the length.
        if (length != kWhole && collator.Reverse(level)) {
            if (const std::uint8_t r = CompareLevel(collator, a.text.c_str(), b.text.c_str(), length, level); r != 0)
                return r;
            continue;
        }
        const KeyWalk_t first = walked(a, level);
        if (const std::uint8_t r = CompareKept(first, walked(b, level), length); r != 0)
            return r;
    }
    return highest_level >= levels ? CompareBytes(a.text.c_str(), b.text.c_str(), length) : 0;
}

bool MDB_sort_walk(MDB_sort_ref_type sort, const char* text, unsigned level, std::vector<std::uint16_t>& weights,
                   bool& failed)
{
    if (!IsOpen(sort))
        return false;
    Collator_t collator(sort.file, *sort.sort, sort.records);
    if (level >= collator.Levels() || collator.Reverse(level))
        return false;
    failed = WalkInto(collator, text != nullptr ? text : "", level, weights);
    return true;
}

std::uint8_t MDB_sort_compare_walked(const MDB_sort_walked_type& a, const MDB_sort_walked_type& b,
                                     std::uint32_t length)
{
    return CompareKept(KeyWalk_t{a.weights, a.size, a.failed}, KeyWalk_t{b.weights, b.size, b.failed}, length);
}

std::uint8_t MDB_sort_fold(MDB_sort_ref_type sort, std::uint8_t byte)
{
    if (sort.sort != nullptr && sort.sort->code_page == 1252 && byte >= 32 && byte <= 90)
        return byte;
    if (byte == 0 || !IsOpen(sort))
        return byte;
    Collator_t collator(sort.file, *sort.sort, sort.records);
    Record_t record;
    if (!collator.ReadRecord(byte, record))
        return byte;
    const std::uint16_t primary = collator.Weight(record.set, 0);
    for (unsigned candidate = 1; candidate < byte; ++candidate) {
        Record_t other;
        if (candidate != 30 && candidate != 31 && collator.ReadRecord(static_cast<std::uint8_t>(candidate), other) &&
            collator.Weight(other.set, 0) == primary)
            return static_cast<std::uint8_t>(candidate);
    }
    return byte;
}

const char* MDB_sort_previous(MDB_sort_ref_type sort, const char* position, const char* text_start)
{
    // position - 1 without forming a pointer before the text, which the language forbids.
    const auto before = [position] {
        return reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(position) - 1);
    };
    if (position == nullptr || text_start == nullptr || position <= text_start || !IsOpen(sort))
        return before();
    Collator_t collator(sort.file, *sort.sort, sort.records);
    if (!collator.Special() && !collator.MultiByte())
        return before();
    const auto* text = reinterpret_cast<const std::uint8_t*>(text_start);
    const std::size_t length = std::strlen(text_start);
    const auto offset = static_cast<std::size_t>(position - text_start);
    return text_start + collator.Previous(text, length, offset < length ? offset : length);
}
