// Zip codes (section 6), points of interest (11), their group and subtype indexes (9, 10) and
// the points by type code (19, 18), with the used-type set that decides what the type tables keep.

#include "mdb/MDB_Mdr.h"
#include "mdr/MDR_TrimWork.h"

#include <algorithm>

namespace mdr {

namespace {

// The type-table entry of a point's group byte and subtype byte.
std::tuple<unsigned, std::uint8_t, std::uint8_t> TypeOf(std::uint8_t group, std::uint8_t subtype)
{
    // Group 3 with subtype 5 gives {2, 0x2B, 5} and group 12 gives {2, 0x65, subtype}; groups 1
    // and 9 use the subtype as the code, groups 64 to 66 have kind 4, and any other group raises
    // Assert_t.
    switch (group) {
    case 1:
    case 9:
        return {2, subtype, 0};
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        return {2, static_cast<std::uint8_t>(0x2A + group - 2), subtype};
    case 10:
        return {2, 0x59, subtype};
    case 11:
    case 12:
    case 13:
        return {2, static_cast<std::uint8_t>(0x64 + group - 11), subtype};
    case 14:
        return {2, 0x12, subtype};
    case 64:
    case 65:
    case 66:
        return {4, subtype, 0};
    default:
        throw Assert_t(GLO_HERE);
    }
}

std::uint16_t TypeCode(const std::tuple<unsigned, std::uint8_t, std::uint8_t>& type)
{
    const auto& [kind, code, subtype] = type;
    // {2, 0x2B, 5} packs to (512 + 43) * 32 + 5 = 17765; sorting by this value orders by kind,
    // then code, then subtype.
    return static_cast<std::uint16_t>((kind * 256 + code) * 32 + subtype);
}

// The number field's run flag: the top bit of a field of width bytes.
std::uint64_t RunFlag(unsigned width) { return std::uint64_t{1} << (8 * width - 1); }

} // namespace

void TrimWork_t::WriteZipCodes()
{
    const std::vector<std::uint32_t> kept = KeptList(ListZips);
    // The low two bits give the zip code's width minus one.
    const unsigned digits = (m_in.Flags(6) & 3) + 1;
    m_out.SetRecordSize(6, static_cast<std::uint16_t>(m_w1New + digits));
    // Checked only when records are kept; the bytes after the zip code are not written.
    if (!kept.empty() && m_in.RecordSize(6) < m_w1 + digits)
        throw Exception_t(GLO_HERE, "zip code records shorter than their fields");
    std::vector<std::uint8_t> record;
    for (std::uint32_t number : kept) {
        ReadRecord(6, number, record, &m_window);
        WriteMap(static_cast<std::uint32_t>(bin::GetLE(record.data(), m_w1)));
        Write(record.data() + m_w1, digits);
        Progress();
    }
}

void TrimWork_t::WritePoints()
{
    // WritePointGroups and WriteTypeCodes number points by their position in this list.
    m_kept11 = KeptList(ListPoints);
    const std::uint32_t flags = m_in.Flags(11);
    const bool cityReference = (flags & 0x1) != 0;
    // Bits 2 and 3 give a reference of 2 to 5 bytes.
    const unsigned referenceBytes = ((flags >> 2) & 3) + 2;
    const std::uint64_t cityFlag = RunFlag(referenceBytes);
    // The name's string offset takes the last m_w2 bytes; it counts toward the size check only
    // when flag 0x2 is set.
    const unsigned stringBytes = (flags & 0x2) != 0 ? m_w2 : 0;
    // The output keeps the map, the six bytes after it and the reference; the trailing string is
    // not written.
    m_out.SetRecordSize(11, static_cast<std::uint16_t>(m_w1New + 6 + (cityReference ? referenceBytes : 0)));
    if (!m_kept11.empty() &&
        m_in.RecordSize(11) < m_w1 + 6 + (cityReference ? referenceBytes : 0) + stringBytes)
        throw Exception_t(GLO_HERE, "point records shorter than their fields");

    PrefixCollector_t prefixes(Sort(), 4);
    std::vector<std::uint8_t> record;
    std::array<char, 152> name{};
    std::uint32_t number = 0;
    m_kept11Strings.clear();
    m_kept11Strings.reserve(m_kept11.size());
    for (std::uint32_t source : m_kept11) {
        ReadRecord(11, source, record, &m_window);
        // The offset is kept for WritePointGroups, whose run flags compare names.
        m_kept11Strings.push_back(bin::GetLE(record.data() + record.size() - m_w2, m_w2));
        ++number;
        WriteMap(static_cast<std::uint32_t>(bin::GetLE(record.data(), m_w1)));
        Write(record.data() + m_w1, 6);
        if (cityReference) {
            std::uint64_t reference = bin::GetLE(record.data() + m_w1 + 6, referenceBytes);
            // A reference to a city record follows the city to its new number.
            if ((flags & 0x10) != 0 && (reference & cityFlag) != 0 && (reference & (cityFlag - 1)) != 0) {
                const auto city = m_cityNumbers.find(static_cast<std::uint32_t>(reference & (cityFlag - 1)));
                if (city == m_cityNumbers.end())
                    throw Assert_t(GLO_HERE);
                reference = cityFlag | city->second;
            }
            WriteNumber(reference, referenceBytes);
        }
        if (!m_wideSort) {
            const auto offset = static_cast<std::uint32_t>(bin::GetLE(record.data() + record.size() - m_w2, m_w2));
            if (!StringText(offset, name))
                throw Exception_t(GLO_HERE, "the name of point " + std::to_string(source) + " cannot be read");
            // Prefixes are collected under the point's new number.
            prefixes.Add(name.data(), number);
        }
        Progress();
    }
    if (prefixes.Size() != 0) {
        const unsigned subsection =
            AddSubsection(static_cast<std::uint32_t>(m_kept11.size()), 4, 4, std::move(prefixes.Entries()));
        m_out.SetFlags(11, m_out.Flags(11) | subsection << 5);
    }
}

void TrimWork_t::WritePointGroups()
{
    // Registers sections 9 and 10 with no records.
    const auto empty = [this] {
        for (int section : {9, 10})
            EnterSection(section, m_output.Position());
    };
    CheckSection(9);
    if (m_in.Count(9) == 0) {
        empty();
        return;
    }
    const std::uint32_t points = m_in.Count(11);
    const unsigned sourceWidth = 1 + Bytes1(2 * std::uint64_t{points});
    const std::vector<std::uint32_t> subtypes = KeptList(ListPointSubtypes);
    // Each kept point needs exactly one kept subtype entry.
    if (subtypes.size() != m_kept11.size())
        throw Exception_t(GLO_HERE, "the maps list other numbers of points and subtypes");
    if (subtypes.empty()) {
        empty();
        return;
    }
    const std::uint64_t k = m_kept11.size();
    const unsigned width = 1 + Bytes1(2 * k);
    // The run flag's bit within the number field of width - 1 bytes; width 3 gives bit 15.
    // WriteTypeCodes masks it out when sorting.
    m_pointFlagBit = 8 * width - 9;
    m_out.SetRecordSize(9, static_cast<std::uint16_t>(1 + Bytes0(k)));
    m_out.SetRecordSize(18, static_cast<std::uint16_t>(Bytes0(k) + 2));
    m_out.SetFlags(18, Bytes0(k) + 3);
    m_out.SetRecordSize(19, static_cast<std::uint16_t>(Bytes0(2 * k)));
    m_out.SetFlags(19, Bytes0(2 * k) - 1);

    // Groups: each keeps the entries of the list below the next group's start.
    std::vector<std::size_t> groupEnds;
    std::vector<std::uint8_t> groupBytes;
    const std::uint16_t groupSize = m_in.RecordSize(9);
    // A group record is one group byte followed by a start of 1 to 4 bytes.
    if (groupSize < 2 || groupSize > 5)
        throw Exception_t(GLO_HERE, "point group records of " + std::to_string(groupSize) + " bytes");
    {
        const std::uint64_t start = m_output.Position();
        std::vector<std::uint8_t> record, next;
        std::size_t at = 0;
        // The group's one-based start in the new section 10.
        std::uint32_t newStart = 1;
        const std::uint32_t groups = m_in.Count(9);
        ReadRecord(9, 1, record, &m_window);
        for (std::uint32_t i = 1; i <= groups; ++i) {
            std::uint64_t end = std::uint64_t{points} + 1;
            if (i < groups) {
                ReadRecord(9, i + 1, next, &m_window);
                // The next group's start in source numbering; the current group owns the entries
                // below it.
                end = bin::GetLE(next.data() + 1, groupSize - 1u);
            }
            std::size_t z = 0;
            // The cursor only moves forward; with subtypes {2, 3, 7} and group starts 1 and 5, the
            // first group takes 2 entries (newStart 1) and the second takes 1 (newStart 3).
            while (at < subtypes.size() && subtypes[at] < end) {
                ++at;
                ++z;
            }
            // Groups left empty are dropped; groupEnds holds the index in subtypes at which each
            // kept group ends.
            if (z > 0) {
                WriteNumber(record[0], 1);
                WriteNumber(newStart, Bytes0(k));
                newStart += static_cast<std::uint32_t>(z);
                groupEnds.push_back(at);
                groupBytes.push_back(record[0]);
            }
            // Swapping makes the next group's record current without reading it again.
            record.swap(next);
        }
        EnterSection(9, start);
    }

    // Subtypes: the points renumbered, a run flag where the subtype, the group or the name changes.
    const std::uint64_t start = m_output.Position();
    const std::uint64_t sourceFlag = RunFlag(sourceWidth - 1);
    const std::uint64_t flag = RunFlag(width - 1);
    const std::uint32_t sourceRecords = static_cast<std::uint32_t>(m_in.Length(10) / sourceWidth);
    std::vector<std::uint8_t> entry(sourceWidth);
    std::size_t group = 0;
    std::uint8_t lastSubtype = 0;
    std::uint64_t lastString = 0;
    for (std::size_t j = 0; j < subtypes.size(); ++j) {
        const std::uint32_t e = subtypes[j];
        if (e > sourceRecords)
            throw Exception_t(GLO_HERE, "subtype record " + std::to_string(e) + " is not in section 10");
        Read(m_in.Offset(10) + std::uint64_t{sourceWidth} * (e - 1), entry.data(), sourceWidth, &m_window);
        const std::uint8_t subtype = entry[0];
        // The source point number with its run flag removed.
        const auto K = static_cast<std::uint32_t>(bin::GetLE(entry.data() + 1, sourceWidth - 1) & ~sourceFlag);
        const auto found = std::lower_bound(m_kept11.begin(), m_kept11.end(), K);
        if (found == m_kept11.end() || *found != K)
            throw Assert_t(GLO_HERE);
        // The new point number is its one-based position in m_kept11.
        std::uint64_t number = static_cast<std::uint64_t>(found - m_kept11.begin()) + 1;
        // The point's name as the point section's pass read it.
        const std::uint64_t string = m_kept11Strings[static_cast<std::size_t>(number - 1)];
        bool run = j == 0 || subtype != lastSubtype || string != lastString;
        // At a group's end the next group begins, which always starts a run; passing the last
        // group raises Assert_t.
        if (j == groupEnds[group]) {
            if (++group >= groupEnds.size())
                throw Assert_t(GLO_HERE);
            run = true;
        }
        if (run)
            number |= flag;
        WriteNumber(subtype, 1);
        WriteNumber(number, width - 1);
        const auto type = TypeOf(groupBytes[group], subtype);
        m_usedTypes.insert(type);
        // The number is stored with its run flag; the sort in WriteTypeCodes ignores that flag.
        m_typePairs.emplace_back(TypeCode(type), static_cast<std::uint32_t>(number));
        lastSubtype = subtype;
        lastString = string;
        Progress();
    }
    EnterSection(10, start);
}

void TrimWork_t::WriteTypeCodes()
{
    const auto empty = [this] {
        for (int section : {19, 18})
            EnterSection(section, m_output.Position());
    };
    // Without points there is nothing to index, not even the closing record.
    if (m_in.RecordSize(19) == 0 || m_typePairs.empty()) {
        empty();
        return;
    }
    const std::uint32_t flag = std::uint32_t{1} << m_pointFlagBit;
    // This orders by type code, then by point number without the run flag; the stable sort keeps
    // equal pairs in the order they were written.
    std::stable_sort(m_typePairs.begin(), m_typePairs.end(), [flag](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return (a.second & ~flag) < (b.second & ~flag);
    });
    const std::uint64_t k = m_kept11.size();
    const unsigned width19 = Bytes0(2 * k);
    std::uint64_t start = m_output.Position();
    for (const auto& pair : m_typePairs)
        WriteNumber(pair.second, width19);
    EnterSection(19, start);

    const unsigned width18 = Bytes0(k);
    // The size must match the one set in WritePointGroups.
    if (2u + width18 != m_out.RecordSize(18))
        throw Assert_t(GLO_HERE);
    start = m_output.Position();
    // One record per distinct type code: the code and the one-based position of its first entry in
    // section 19. Codes A, A and B give (A, 1) and (B, 3), followed by the closing (0xFFFF, 4).
    for (std::size_t i = 0; i < m_typePairs.size(); ++i) {
        if (i != 0 && m_typePairs[i].first == m_typePairs[i - 1].first)
            continue;
        WriteNumber(m_typePairs[i].first, 2);
        WriteNumber(i + 1, width18);
    }
    // The closing record points one past the last entry.
    WriteNumber(0xFFFF, 2);
    WriteNumber(m_typePairs.size() + 1, width18);
    EnterSection(18, start);
}

} // namespace mdr
