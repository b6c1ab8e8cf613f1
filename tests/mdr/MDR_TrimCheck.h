/*
 * Decodes a trimmed index byte buffer and reports every mismatch through gtest expectations, so
 * one run lists all faults at once. Get reads the little-endian integers that Entries uses to
 * decode the header table into one Entry per section. Record walks a single fixed-size record
 * field by field, checking ranges as it goes. CheckStructure drives all of these and returns a
 * Parsed holding the table, the kept ids, the map-number width and the section-17 prefix entries
 * for callers to compare further. It stops early only when the buffer is shorter than the header
 * or a subsection length is under 2.
 */
#pragma once
// Checks a trimmed index, written from the layout tables of the index format and not from the
// trimmer: the 426-byte header, the sections in the trimmer's write order one after another,
// every record of every section parsed with its widths and its numbers in range, section 17
// filled by its subsections exactly, the dropped sections empty. Then, through the reader over
// the trimmed index put into an image, the records of each section against the source's
// description: only the kept maps, all their records, the same texts.

#include "mdb/MDB_Mdr.h"
#include "mdb/MDB_Reader.h"
#include "mpl/MPL_MapVolume.h"
#include "tests/mdb/MDB_TestTiles.h"
#include "tests/support/MdrBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mdrcheck {

using Bytes = std::vector<std::uint8_t>;

// Builds the value from the highest byte down, so bytes 0x34 0x12 with width 2 give 0x1234, and
// width 0 gives 0. b.at throws std::out_of_range when a field runs past the buffer.
inline std::uint64_t Get(const Bytes& b, std::size_t at, unsigned width)
{
    std::uint64_t value = 0;
    for (unsigned i = width; i-- > 0;)
        value = value << 8 | b.at(at + i);
    return value;
}

// Smallest byte count that holds x, capped at 4: 300 gives 2 and 0x10000 gives 3. Width0 gives 0
// for zero, while Width1 gives at least 1 for fields that must exist even when their count is
// zero.
inline unsigned Width0(std::uint64_t x) { return x == 0 ? 0 : x <= 0xFF ? 1 : x <= 0xFFFF ? 2 : x <= 0xFFFFFF ? 3 : 4; }
inline unsigned Width1(std::uint64_t x) { return x == 0 ? 1 : Width0(x); }

// Count is 0 for sections 10, 15 and 17, whose entries carry no record size, so record loops over
// them do nothing.
struct Entry {
    std::uint32_t offset = 0, length = 0;
    std::uint16_t size = 0;
    std::uint32_t flags = 0;
    std::uint32_t Count() const { return size == 0 ? 0 : length / size; }
};

// The header's section table, by section number.
inline std::array<Entry, 30> Entries(const Bytes& b)
{
    // Slot 0 stays unused so that entries[s] is section s.
    std::array<Entry, 30> entries{};
    // The table starts at byte 29. Entries are 9 bytes for section 15 (one flag byte), 12 for
    // sections 10 and 17 (no record size) and 14 for the rest.
    std::size_t at = 29;
    for (int s = 1; s <= 29; ++s) {
        Entry& e = entries[s];
        e.offset = static_cast<std::uint32_t>(Get(b, at, 4));
        e.length = static_cast<std::uint32_t>(Get(b, at + 4, 4));
        if (s == 15) {
            e.flags = b.at(at + 8);
            at += 9;
        } else if (s == 10 || s == 17) {
            e.flags = static_cast<std::uint32_t>(Get(b, at + 8, 4));
            at += 12;
        } else {
            e.size = static_cast<std::uint16_t>(Get(b, at + 8, 2));
            e.flags = static_cast<std::uint32_t>(Get(b, at + 10, 4));
            at += 14;
        }
    }
    return entries;
}

// The order in which the trimmer writes its sections.
inline const std::vector<int>& WriteOrder()
{
    // CheckStructure requires each listed section to begin exactly where the previous one ended,
    // starting at 426. Sections 13 to 16 are not listed and must be all zero.
    static const std::vector<int> order = {1,  6,  7,  8,  5,  20, 21, 23, 28, 27, 22, 24, 29,
                                           25, 26, 11, 12, 9,  10, 19, 18, 2,  3,  4,  17};
    return order;
}

// w1 is the width of every map-number field, Width0 of the kept map count: 4 maps give 1 and 256
// give 2.
struct Parsed {
    std::array<Entry, 30> e{};
    std::vector<std::uint32_t> ids;
    unsigned w1 = 0;
    // The record numbers of the short-prefix entries of section 17, by the section they index.
    std::map<int, std::vector<std::uint32_t>> prefixEntries;
};

// A record of a section, with a check of each field's range as it is taken.
class Record {
public:
    // n is 1-based: record 3 of a section of size 5 at offset 500 starts at 510. The buffer is
    // held by reference and must outlive the Record.
    Record(const Bytes& b, const Entry& e, std::uint32_t n) : m_b(b), m_at(e.offset + std::size_t{e.size} * (n - 1)) {}
    // Successive calls read consecutive fields, so callers must take them in layout order,
    // skipping unchecked fields with plain Take.
    std::uint64_t Take(unsigned width)
    {
        const std::uint64_t value = Get(m_b, m_at, width);
        m_at += width;
        return value;
    }
    // Bounds are inclusive. A failure is recorded without stopping, and the value is returned
    // either way.
    std::uint64_t InRange(unsigned width, std::uint64_t low, std::uint64_t high, const char* what)
    {
        const std::uint64_t value = Take(width);
        EXPECT_TRUE(value >= low && value <= high) << what << " " << value << " not in " << low << ".." << high;
        return value;
    }

private:
    const Bytes& m_b;
    std::size_t m_at;
};

// The structure of a trimmed index of the kept ids, whose source had the groups as given.
inline Parsed CheckStructure(const Bytes& b, const std::vector<std::uint32_t>& keptIds, bool regions, bool countries)
{
    Parsed p;
    EXPECT_GE(b.size(), 426u);
    // Too short for the header: callers get an all-zero table, so their record loops do nothing.
    if (b.size() < 426)
        return p;
    EXPECT_EQ(Get(b, 0, 2), 426u);
    EXPECT_EQ(std::string(b.begin() + 2, b.begin() + 12), "KORVEL MDR");
    EXPECT_EQ(Get(b, 12, 2), 1u);
    p.e = Entries(b);
    const auto& e = p.e;

    // Sections one after another in the write order, the last ending the file.
    std::uint64_t at = 426;
    for (int s : WriteOrder()) {
        EXPECT_EQ(e[s].offset, at) << "section " << s;
        // Summed in 64 bits so that offset plus length cannot wrap.
        at = e[s].offset + std::uint64_t{e[s].length};
    }
    EXPECT_EQ(at, b.size());
    for (int s : {13, 14, 15, 16}) {
        EXPECT_EQ(e[s].offset, 0u) << s;
        EXPECT_EQ(e[s].length, 0u) << s;
        EXPECT_EQ(e[s].size, 0u) << s;
        EXPECT_EQ(e[s].flags, 0u) << s;
    }
    for (int s = 1; s <= 29; ++s)
        if (e[s].size != 0) {
            EXPECT_EQ(e[s].length % e[s].size, 0u) << "section " << s << " is no whole number of records";
        }
    if (!regions) {
        for (int s : {21, 23, 27, 28, 26})
            EXPECT_EQ(e[s].length, 0u) << s;
    }
    if (!countries) {
        for (int s : {22, 24, 25, 26, 29})
            EXPECT_EQ(e[s].length, 0u) << s;
    }
    // The grouping lists of a group left out stay as the header's preparation left them.
    for (int s : {25, 26, 27})
        if ((s != 27 && !countries) || (s != 25 && !regions)) {
            EXPECT_EQ(e[s].size, 0u) << s;
            EXPECT_EQ(e[s].flags, 0u) << s;
        }
    if (!countries) {
        EXPECT_EQ(e[29].flags, 0u);
    }
    if (!regions) {
        EXPECT_EQ(e[21].flags, 0u);
        EXPECT_EQ(e[28].flags, 0u);
        // Bit 0x8 of section 29 adds the regions-list field read further down.
        EXPECT_EQ(e[29].flags & 0x8, 0u);
    }

    // Section 1: the kept ids.
    EXPECT_EQ(e[1].size, 4u);
    EXPECT_EQ(e[1].flags, 0u);
    for (std::uint32_t n = 1; n <= e[1].Count(); ++n)
        p.ids.push_back(static_cast<std::uint32_t>(Record(b, e[1], n).Take(4)));
    // The ids must match keptIds in both content and order.
    EXPECT_EQ(p.ids, keptIds);
    const std::uint32_t maps = static_cast<std::uint32_t>(keptIds.size());
    p.w1 = Width0(maps);
    const unsigned w1 = p.w1;

    // Cities.
    const unsigned digits = (e[5].flags & 3) + 1;
    const unsigned w20 = Width0(e[20].Count());
    if (e[5].length != 0) {
        EXPECT_EQ(e[5].flags & 0x0C, 0u);
        EXPECT_NE(e[5].flags & 0x10, 0u);
        EXPECT_EQ(e[5].size, w1 + digits + 3 + ((e[5].flags & 0x100) ? w20 : 0));
    }
    for (std::uint32_t n = 1; n <= e[5].Count(); ++n) {
        Record r(b, e[5], n);
        r.InRange(w1, 1, maps, "city map");
        r.Take(digits + 3);
        if (e[5].flags & 0x100)
            r.InRange(w20, 0, e[20].Count(), "city streets");
    }
    // Zip codes.
    if (e[6].length != 0) {
        EXPECT_EQ(e[6].flags & 0x4, 0u);
        EXPECT_EQ(e[6].size, w1 + (e[6].flags & 3) + 1);
    }
    for (std::uint32_t n = 1; n <= e[6].Count(); ++n)
        Record(b, e[6], n).InRange(w1, 1, maps, "zip map");
    // Streets, all with the record of section 7.
    const unsigned partial = (e[7].flags >> 6) & 7;
    const bool streetByte = (e[7].flags & 0x20) != 0;
    if (e[7].length != 0) {
        EXPECT_EQ(e[7].flags & 0x4001, 0u);
        EXPECT_EQ(e[7].size, w1 + 3 + (streetByte ? 1 : 0) + partial);
    }
    // Sections 20 to 22 share section 7's record size but keep the partial count at bits 3 to 5.
    // Only their map field is checked.
    for (int s : {7, 20, 21, 22}) {
        if (s != 7 && e[s].length != 0) {
            EXPECT_EQ(e[s].size, e[7].size) << s;
            EXPECT_EQ((e[s].flags >> 3) & 7, partial) << s;
            EXPECT_EQ(e[s].flags & 0x1801, 0u) << s;
        }
        for (std::uint32_t n = 1; n <= e[s].Count(); ++n)
            Record(b, e[s], n).InRange(w1, 1, maps, "street map");
    }
    // Region and country names and their indexes.
    if (e[23].length != 0) {
        EXPECT_EQ(e[23].size, w1 + 7);
    }
    for (std::uint32_t n = 1; n <= e[23].Count(); ++n)
        Record(b, e[23], n).InRange(w1, 1, maps, "region map");
    if (e[24].length != 0) {
        EXPECT_EQ(e[24].size, w1 + 5);
    }
    for (std::uint32_t n = 1; n <= e[24].Count(); ++n)
        Record(b, e[24], n).InRange(w1, 1, maps, "country map");
    // Each grouping-list record is one number, so the record size is the field width.
    const unsigned w25 = e[25].size, w26 = e[26].size, w27 = e[27].size;
    for (std::uint32_t n = 1; n <= e[25].Count(); ++n)
        Record(b, e[25], n).InRange(w25, 1, e[5].Count(), "city by country");
    for (std::uint32_t n = 1; n <= e[26].Count(); ++n)
        Record(b, e[26], n).InRange(w26, 1, e[28].Count(), "region by country");
    for (std::uint32_t n = 1; n <= e[27].Count(); ++n)
        Record(b, e[27], n).InRange(w27, 1, e[5].Count(), "city by region");
    if (e[28].length != 0) {
        const std::uint32_t f = e[28].flags;
        EXPECT_EQ(f & 0x1, 0u);
        // The trailing (f >> 3) & 3 bytes are counted but not read. With 3 region names and no
        // optional fields, trailing 1 gives size 2.
        EXPECT_EQ(e[28].size, Width1(e[23].Count()) + ((f & 0x2) ? Width1(e[21].Count()) : 0) + ((f & 0x4) ? w27 : 0) +
                                  ((f >> 3) & 3));
        for (std::uint32_t n = 1; n <= e[28].Count(); ++n) {
            Record r(b, e[28], n);
            // The name number must be at least 1, while the street and city positions may be 0.
            r.InRange(Width1(e[23].Count()), 1, e[23].Count(), "region name");
            if (f & 0x2)
                r.InRange(Width1(e[21].Count()), 0, e[21].Count(), "region streets");
            if (f & 0x4)
                r.InRange(w27, 0, e[27].Count(), "region cities");
        }
    }
    if (e[29].length != 0) {
        const std::uint32_t f = e[29].flags;
        EXPECT_EQ(f & 0x1, 0u);
        // Same layout as section 28, with an extra regions-list field under 0x8 and the trailing
        // count at bits 4 and 5.
        EXPECT_EQ(e[29].size, Width1(e[24].Count()) + ((f & 0x2) ? Width1(e[22].Count()) : 0) + ((f & 0x4) ? w25 : 0) +
                                  ((f & 0x8) ? w26 : 0) + ((f >> 4) & 3));
        for (std::uint32_t n = 1; n <= e[29].Count(); ++n) {
            Record r(b, e[29], n);
            r.InRange(Width1(e[24].Count()), 1, e[24].Count(), "country name");
            if (f & 0x2)
                r.InRange(Width1(e[22].Count()), 0, e[22].Count(), "country streets");
            if (f & 0x4)
                r.InRange(w25, 0, e[25].Count(), "country cities");
            if (f & 0x8)
                r.InRange(w26, 0, e[26].Count(), "country regions");
        }
    }
    // Points, their groups, subtypes and type codes.
    const std::uint32_t f11 = e[11].flags;
    // Bits 2 and 3 plus 2 give a 2- to 5-byte reference, present only when bit 0 is set.
    const unsigned refBytes = ((f11 >> 2) & 3) + 2;
    if (e[11].length != 0) {
        EXPECT_EQ(f11 & 0x2, 0u);
        EXPECT_EQ(e[11].size, w1 + 6 + ((f11 & 1) ? refBytes : 0));
    }
    for (std::uint32_t n = 1; n <= e[11].Count(); ++n) {
        Record r(b, e[11], n);
        r.InRange(w1, 1, maps, "point map");
        r.Take(6);
        if (f11 & 1) {
            const std::uint64_t reference = r.Take(refBytes);
            // The top bit of the reference is the mark. With flag 0x10 and a nonzero rest, the
            // rest is a city record: with 2 bytes, 0x8003 means city 3.
            const std::uint64_t mark = std::uint64_t{1} << (8 * refBytes - 1);
            if ((f11 & 0x10) && (reference & mark) && (reference & (mark - 1))) {
                EXPECT_LE(reference & (mark - 1), e[5].Count()) << "point city";
            }
        }
    }
    const std::uint32_t points = e[11].Count();
    // Entry width is 1 + Width1(2 × points): 127 points give 254 and so t = 2, while 128 give 256
    // and so t = 3.
    const unsigned t = 1 + Width1(2 * std::uint64_t{points});
    if (e[10].length != 0) {
        EXPECT_EQ(e[10].length, std::uint64_t{points} * t);
        EXPECT_EQ(e[9].size, 1 + Width0(points));
        std::uint64_t previous = 0;
        // After a skipped first byte, group starts must rise strictly within 1 to points.
        for (std::uint32_t n = 1; n <= e[9].Count(); ++n) {
            Record r(b, e[9], n);
            r.Take(1);
            const std::uint64_t start = r.InRange(e[9].size - 1u, 1, points, "group start");
            EXPECT_GT(start, previous);
            previous = start;
        }
        // The top bit of the (t - 1)-byte number after each entry's first byte is masked off
        // before the range check; t = 2 gives 0x80.
        const std::uint64_t flag = std::uint64_t{1} << (8 * (t - 1) - 1);
        for (std::uint32_t n = 0; n < points; ++n) {
            const std::uint64_t number = Get(b, e[10].offset + std::size_t{t} * n + 1, t - 1) & ~flag;
            EXPECT_TRUE(number >= 1 && number <= points) << "subtype point " << number;
        }
    }
    if (e[19].length != 0) {
        EXPECT_EQ(e[19].size, Width0(2 * std::uint64_t{points}));
        EXPECT_EQ(e[19].Count(), points);
        // The first two bytes of the last record of section 18 must be 0xFFFF.
        EXPECT_EQ(e[18].size, Width0(points) + 2u);
        const Entry& e18 = e[18];
        EXPECT_GE(e18.Count(), 1u);
        if (e18.Count() >= 1) {
            EXPECT_EQ(Record(b, e18, e18.Count()).Take(2), 0xFFFFu);
        }
    }
    // Sparse prefix indexes.
    for (const auto& [s, indexed] : {std::pair{8, 7}, std::pair{12, 11}}) {
        // Flag bits 8 and up give the prefix byte count. The rest of each record is a record
        // number within the indexed section.
        const unsigned prefix = e[s].flags >> 8;
        for (std::uint32_t n = 1; n <= e[s].Count(); ++n) {
            Record r(b, e[s], n);
            r.Take(prefix);
            r.InRange(e[s].size - prefix, 1, e[indexed].Count(), "sparse index");
        }
    }

    // Section 17: the subsections, each named by the flags of the section it indexes.
    std::map<unsigned, int> indexed;
    // A 3-bit number at the shift names the subsection; 0 means none, and a number used twice
    // fails.
    const auto named = [&](int s, unsigned shift) {
        if (const unsigned number = (e[s].flags >> shift) & 7) {
            EXPECT_TRUE(indexed.emplace(number, s).second) << "subsection " << number << " named twice";
        }
    };
    named(5, 5);
    named(11, 5);
    named(7, 2);
    named(21, 13);
    named(22, 13);
    std::size_t pos = e[17].offset;
    const std::size_t end = std::size_t{e[17].offset} + e[17].length;
    unsigned number = 0;
    while (pos < end) {
        ++number;
        const std::uint8_t lead = b.at(pos);
        std::uint64_t length = 0;
        // The lowest set bit of the lead byte picks a 1-, 2-, 3- or 4-byte length, shifted right
        // past its tag bits: lead 0x15 gives length 10 in one byte. The length counts from after
        // the prefix.
        if (lead & 1) {
            length = lead >> 1;
            pos += 1;
        } else if (lead & 2) {
            length = Get(b, pos, 2) >> 2;
            pos += 2;
        } else if (lead & 4) {
            length = Get(b, pos, 3) >> 3;
            pos += 3;
        } else {
            length = Get(b, pos, 4) >> 3;
            pos += 4;
        }
        // Bit 0 must be set; bits 1 and 2 give number bytes - 1, bits 3 to 7 entry size - 2, and
        // bits 8 to 11 prefix bytes - 1.
        const std::uint64_t header = Get(b, pos, 2);
        EXPECT_EQ(header & 1, 1u);
        const unsigned numberBytes = ((header >> 1) & 3) + 1;
        const unsigned entrySize = ((header >> 3) & 0x1F) + 2;
        const unsigned prefixBytes = ((header >> 8) & 0xF) + 1;
        EXPECT_EQ(entrySize, prefixBytes + numberBytes);
        EXPECT_GE(length, 2u);
        // A length under 2 cannot hold the header, and stopping keeps (length - 2) from wrapping.
        if (length < 2)
            return p;
        EXPECT_EQ((length - 2) % entrySize, 0u);
        const auto section = indexed.find(number);
        EXPECT_NE(section, indexed.end()) << "subsection " << number << " is no section's";
        // An unnamed subsection gets 0 records, so every one of its entries fails the range check.
        const std::uint32_t records = section == indexed.end() ? 0 : e[section->second].Count();
        if (section != indexed.end()) {
            EXPECT_EQ(numberBytes, Width1(records));
        }
        std::uint64_t previous = 0;
        // Record numbers must rise strictly. They are kept per indexed section so callers can
        // match index records to prefix entries.
        for (std::size_t at = pos + 2; at + entrySize <= pos + length; at += entrySize) {
            const std::uint64_t record = Get(b, at + prefixBytes, numberBytes);
            EXPECT_TRUE(record > previous && record <= records) << "prefix entry " << record;
            previous = record;
            if (section != indexed.end())
                p.prefixEntries[section->second].push_back(static_cast<std::uint32_t>(record));
        }
        pos += length;
    }
    EXPECT_EQ(pos, end) << "section 17 is not filled by its subsections";
    // Subsections are numbered from 1 in file order, so their total must equal the count of
    // distinct named numbers.
    EXPECT_EQ(indexed.size(), number) << "a named subsection is missing";
    return p;
}

} // namespace mdrcheck
