// The street sections: streets by name (7) and by city, region and country (20, 21, 22), all
// with the record of section 7. Section 7 also decides the partial-name field that the others
// share, and the street sections 7, 21 and 22 collect the short-prefix entries of their groups.

#include "mdb/MDB_Mdr.h"
#include "mdr/MDR_TrimWork.h"

#include <algorithm>
#include <functional>

namespace mdr {

namespace {

constexpr const char* kStreets = "mdr_trim_addr";

// Text flags of the three name forms.
constexpr std::uint32_t kFullName = 6;
constexpr std::uint32_t kKForm = 0x40004;
constexpr std::uint32_t kJForm = 0x20004;
// Names kept for the street sections at most (some 10 MiB, and their weights as compared).
constexpr std::size_t kNameCache = 1 << 16;

unsigned BitLength(std::uint64_t value)
{
    unsigned bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// One street on its way out.
struct Street_t {
    std::uint32_t map = 0; // new
    std::uint32_t label = 0;
    std::uint8_t byte = 0;
    std::shared_ptr<StreetNames_t> names;
    // Copy mode: the split partial-name field of the source.
    bool partialFlag = false;
    std::uint32_t low = 0, high = 0;
    std::uint64_t field = 0;
    std::size_t exact = 0;
};

class StreetWriter_t {
public:
    StreetWriter_t(TrimWork_t& w, unsigned kind) : m_w(w), m_kind(kind) {}

    void Run();

private:
    int Section() const { return m_kind == 2 ? 7 : static_cast<int>(m_kind) + 15; }
    bool Compact() const
    {
        const std::uint32_t flags = m_w.m_in.Flags(Section());
        return m_kind == 5 ? (flags & 0x800) != 0 : m_kind != 2 && (flags & 0x1000) != 0;
    }
    // The record of a kept number (a compact one: the section-7 record it names).
    MDB_mdr_street_type ReadStreet(std::uint32_t number, bool asAssert);
    // Record number of a street section; 0 or the reader's failure.
    int ReadRecord(int section, std::uint32_t number, MDB_mdr_street_type& street);
    std::shared_ptr<StreetNames_t> NamesOf(const MDB_mdr_street_type& street);
    int Compare(const std::string& a, const std::string& b, std::uint8_t level)
    {
        const std::uint8_t result =
            MDB_sort_compare(m_w.Sort(), a.c_str(), b.c_str(), 0xFFFFFFFF, level);
        return result == 0xFF ? -1 : result;
    }
    // Full names compared as Compare compares their texts.
    bool SameName(StreetNames_t& a, StreetNames_t& b, std::uint8_t level)
    {
        return MDB_sort_compare_keys(m_w.Sort(), a.full, b.full, level) == 0;
    }
    void ComputeLayout();
    void WriteBlock(std::vector<Street_t>& block, bool copyMode);
    void WriteStreet(const Street_t& street);

    TrimWork_t& m_w;
    unsigned m_kind;
    const std::vector<std::uint32_t>* m_kept = nullptr;
    unsigned m_n = 0; // partial-name field bytes
    unsigned m_k = 0; // its J bits
    bool m_extraByte = false;
    // The names NamesOf gave last, and their key (none yet: no key reaches 2^64 - 1).
    std::uint64_t m_lastKey = UINT64_MAX;
    std::shared_ptr<StreetNames_t> m_last;
};

int StreetWriter_t::ReadRecord(int section, std::uint32_t number, MDB_mdr_street_type& street)
{
    // The kept records come in file order: straight from the bytes read ahead.
    const MDB_mdr_section_type& s = m_w.m_src.section[section];
    if (number != 0 && number <= s.count) {
        const std::uint64_t at = s.offset + std::uint64_t{s.record_size} * (number - 1);
        std::uint32_t available = 0;
        if (at <= INT32_MAX)
            if (const std::uint8_t* bytes = m_w.m_window.At(m_w.m_src.mdr_file, at, s.record_size, available))
                if (MDB_decode_mdr_street_record(&m_w.m_src, section, bytes, available, &street) == MDB_OK)
                    return MDB_OK;
    }
    // Otherwise the section's reader, which also gives the failure of a record that cannot be read.
    switch (section) {
    case 7:
        return MDB_read_mdr_section7_record(&m_w.m_src, &street, number);
    case 20:
        return MDB_read_mdr_section20_record(&m_w.m_src, &street, number);
    case 21:
        return MDB_read_mdr_section21_record(&m_w.m_src, &street, number);
    default:
        return MDB_read_mdr_section22_record(&m_w.m_src, &street, number);
    }
}

MDB_mdr_street_type StreetWriter_t::ReadStreet(std::uint32_t number, bool asAssert)
{
    MDB_mdr_street_type street{};
    int result = ReadRecord(Section(), number, street);
    if (result == 0 && street.compact) {
        // The named section-7 records jump about: through the pieces.
        const std::uint32_t named = street.record_number;
        street = MDB_mdr_street_type{};
        result = MDB_read_mdr_section7_record(&m_w.m_src, &street, named);
    }
    if (result != 0) {
        if (asAssert)
            throw Assert_t(kStreets, 120);
        throw Exception_t(kStreets, 121, "street " + std::to_string(number) + " of section " +
                                             std::to_string(Section()) + " cannot be read");
    }
    return street;
}

std::shared_ptr<StreetNames_t> StreetWriter_t::NamesOf(const MDB_mdr_street_type& street)
{
    // A street's names are its string's (every street section here has string offsets), cut at
    // its byte.
    const std::uint64_t key = std::uint64_t{street.string_offset} << 8 | street.byte;
    const bool cached = street.string_offset != MDB_MDR_NONE;
    // Streets of one name mostly follow each other: the last names answer without a lookup.
    if (cached && key == m_lastKey)
        return m_last;
    if (cached)
        if (const auto found = m_w.m_streetNames.find(key); found != m_w.m_streetNames.end()) {
            m_lastKey = key;
            m_last = found->second;
            return m_last;
        }
    const MDB_mdr_text_source_type source = MDB_mdr_text_source(street);
    auto names = std::make_shared<StreetNames_t>();
    for (auto [flags, text] : {std::pair{kFullName, &names->full.text}, {kKForm, &names->k}, {kJForm, &names->j}}) {
        char buffer[152] = {};
        if (MDB_get_record_text(&m_w.m_src, &source, MDB_MDR_TEXT_STREET_CUT, buffer, 151, flags) != 0)
            throw Assert_t(kStreets, 140);
        *text = buffer;
    }
    if (cached) {
        if (m_w.m_streetNames.size() >= kNameCache)
            m_w.m_streetNames.clear();
        m_w.m_streetNames.emplace(key, names);
    }
    m_lastKey = cached ? key : UINT64_MAX;
    m_last = std::move(names);
    return m_last;
}

void StreetWriter_t::ComputeLayout()
{
    // Per exact full name of a run of names equal at the first level: its J and K forms.
    std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> forms;
    std::size_t mostJ = 0, mostK = 0;
    std::shared_ptr<StreetNames_t> previous;
    const auto reduce = [&] {
        for (const auto& [name, sets] : forms) {
            mostJ = std::max(mostJ, sets.first.size());
            mostK = std::max(mostK, sets.second.size());
        }
        forms.clear();
    };
    for (std::uint32_t number : *m_kept) {
        const std::shared_ptr<StreetNames_t> names = NamesOf(ReadStreet(number, false));
        if (previous && !SameName(*names, *previous, 0))
            reduce();
        previous = names;
        auto& sets = forms[names->full.text];
        sets.first.insert(names->j);
        sets.second.insert(names->k);
        m_w.Progress();
    }
    reduce();
    m_k = BitLength(mostJ);
    const unsigned m = BitLength(mostK);
    if (m_k + m + 1 > 32)
        throw Assert_t(kStreets, 180);
    m_n = (m_k + m + 1 + 7) / 8;
    if (m_n < 1 || m_n > 4)
        throw Assert_t(kStreets, 183);
}

void StreetWriter_t::WriteStreet(const Street_t& street)
{
    m_w.WriteNumber(street.map, m_w.m_w1New);
    m_w.WriteNumber(street.label, 3);
    if (m_extraByte)
        m_w.WriteNumber(street.byte, 1);
    m_w.WriteNumber(street.field, m_n);
}

void StreetWriter_t::WriteBlock(std::vector<Street_t>& block, bool copyMode)
{
    if (block.empty())
        return;
    if (copyMode) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            Street_t& street = block[i];
            if (m_k == 0 && street.low != 0)
                throw Assert_t(kStreets, 200);
            const bool firstOfBlock = i == 0;
            // A source may split its field anywhere up to bit 32: the parts are joined in 64 bits.
            street.field = std::uint64_t{street.high} << (m_k + 1) | std::uint64_t{street.low} << 1 |
                           (firstOfBlock || street.partialFlag ? 1 : 0);
            if (firstOfBlock)
                street.label |= 0x800000;
            WriteStreet(street);
        }
        block.clear();
        return;
    }
    if (block.size() == 1) {
        // A street alone under its name: the first of its exact name, its forms ranked 0.
        block[0].field = 1;
        WriteStreet(block[0]);
        block.clear();
        return;
    }
    // Rank the exact names of the block, and each name's J and K forms, in the full collation.
    const auto less = [this](const std::string& a, const std::string& b) { return Compare(a, b, 255) < 0; };
    std::vector<std::string> exact;
    std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> forms;
    for (const Street_t& street : block) {
        exact.push_back(street.names->full.text);
        auto& sets = forms[street.names->full.text];
        sets.first.push_back(street.names->j);
        sets.second.push_back(street.names->k);
    }
    const auto distinct = [&](std::vector<std::string>& texts) {
        std::stable_sort(texts.begin(), texts.end(), less);
        texts.erase(std::unique(texts.begin(), texts.end(),
                                [&](const std::string& a, const std::string& b) { return !less(a, b) && !less(b, a); }),
                    texts.end());
    };
    const auto rank = [&](const std::vector<std::string>& texts, const std::string& text) {
        return static_cast<std::uint32_t>(std::lower_bound(texts.begin(), texts.end(), text, less) - texts.begin());
    };
    distinct(exact);
    for (auto& [name, sets] : forms) {
        distinct(sets.first);
        distinct(sets.second);
    }
    for (Street_t& street : block) {
        const auto& sets = forms[street.names->full.text];
        const std::uint32_t j = rank(sets.first, street.names->j);
        const std::uint32_t k = rank(sets.second, street.names->k);
        if (m_k == 0 && j != 0)
            throw Assert_t(kStreets, 240);
        street.exact = rank(exact, street.names->full.text);
        street.field = (k << m_k | j) << 1;
    }
    std::stable_sort(block.begin(), block.end(),
                     [](const Street_t& a, const Street_t& b) { return a.exact < b.exact; });
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (i == 0 || block[i].exact != block[i - 1].exact)
            block[i].field |= 1;
        WriteStreet(block[i]);
    }
    block.clear();
}

void StreetWriter_t::Run()
{
    TrimWork_t& w = m_w;
    w.m_prefixCounts.clear();
    // Buckets for every name the cache keeps: growing them rehashes the names again and again.
    w.m_streetNames.reserve(kNameCache);
    const int section = Section();
    w.CheckSection(section);
    w.CheckSection(7);
    const std::uint32_t flags7 = w.m_in.Flags(7);
    const std::uint32_t flags = w.m_in.Flags(section);
    switch (m_kind) {
    case 2:
        w.m_kept7 = w.KeptList(ListStreets);
        m_kept = &w.m_kept7;
        break;
    case 5:
        if (w.m_kept20.empty())
            w.m_kept20 = w.KeptList(ListStreetsByCity);
        m_kept = &w.m_kept20;
        break;
    case 6:
        w.m_kept21 = w.KeptList(ListStreetsByRegion);
        m_kept = &w.m_kept21;
        break;
    case 7:
        w.m_kept22 = w.KeptList(ListStreetsByCountry);
        m_kept = &w.m_kept22;
        break;
    default:
        throw Exception_t(kStreets, 290, "no street section of kind " + std::to_string(m_kind));
    }
    if (m_kept->empty())
        return;

    m_extraByte = (flags7 & 0x20) != 0;
    const bool compact = Compact();
    const bool copyMode = compact || (m_kind == 2 ? (flags & 0x1C0) != 0 : (flags & 0x38) != 0);
    std::uint32_t outFlags = w.m_out.Flags(section);
    if (m_kind == 2) {
        if (copyMode) {
            m_n = (flags >> 6) & 7;
            m_k = (flags >> 9) & 0x1F;
        } else {
            ComputeLayout();
        }
        const std::int64_t size = std::int64_t{w.m_in.RecordSize(7)} + w.m_w1New - w.m_w1 - w.m_w2 +
                                  (copyMode ? 0 : static_cast<std::int64_t>(m_n));
        if (size < std::int64_t{w.m_w1New} + 3 + (m_extraByte ? 1 : 0) + m_n || size >= 0x10000)
            throw Assert_t(kStreets, 310);
        w.m_out.SetRecordSize(7, static_cast<std::uint16_t>(size));
        outFlags = (outFlags & ~0x3FC0u) | m_n << 6 | m_k << 9 | 0x2;
        w.m_partialBytes = m_n;
        w.m_partialBits = m_k;
    } else {
        if (compact) {
            if ((flags7 & 0x1C0) == 0)
                throw Exception_t(kStreets, 318, "compact streets without partial names in section 7");
            m_n = (flags7 >> 6) & 7;
            m_k = (flags7 >> 9) & 0x1F;
            outFlags = m_kind == 5 ? 0 : flags & 0x800;
        } else if (copyMode) {
            m_n = (flags >> 3) & 7;
            m_k = (flags >> 6) & 0x1F;
        } else {
            m_n = w.m_partialBytes;
            m_k = w.m_partialBits;
        }
        w.m_out.SetRecordSize(section, w.m_out.RecordSize(7));
        outFlags = (outFlags & ~0x7F8u) | m_n << 3 | m_k << 6 | 0x2 | (m_extraByte ? 0x4 : 0);
        if (w.m_groupStarts.empty()) {
            if (m_kind == 5)
                throw Assert_t(kStreets, 332);
            throw Exception_t(kStreets, 333, "street groups without their starts");
        }
    }
    w.m_out.SetFlags(section, outFlags);

    // Thresholds: the record numbers where the next city's, region's or country's streets begin.
    std::size_t nextStart = 1;
    std::uint32_t threshold = 0; // none: record numbers start at 1
    const auto advance = [&](std::uint32_t above) {
        threshold = 0;
        while (nextStart < w.m_groupStarts.size()) {
            const std::uint32_t start = w.m_groupStarts[nextStart++];
            if (start != 0 && start > above) {
                threshold = start;
                return;
            }
        }
    };
    if (m_kind != 2) {
        advance(0);
        if (copyMode && w.m_groupStarts.size() >= 2 && threshold == 0)
            throw Assert_t(kStreets, 352);
    }

    const bool collect = !w.m_wideSort && m_kind != 5;
    PrefixCollector_t prefixes(w.Sort(), 4);
    std::uint32_t groupEntries = 0;
    std::vector<Street_t> block;
    std::optional<MDB_mdr_street_type> previous;
    std::shared_ptr<StreetNames_t> previousNames;
    for (std::size_t i = 0; i < m_kept->size(); ++i) {
        const std::uint32_t r = (*m_kept)[i];
        const bool reached = threshold != 0 && r >= threshold;
        const MDB_mdr_street_type street = ReadStreet(r, false);
        Street_t out;
        out.map = w.NewMap(street.map_number);
        out.label = street.label & 0x3FFFFF;
        out.byte = street.byte;
        out.partialFlag = street.partial_flag;
        out.low = street.partial_low;
        out.high = street.partial_high;
        if (!previous || street.string_offset != previous->string_offset ||
            (m_extraByte && street.byte != previous->byte) || reached)
            out.label |= 0x800000;
        out.names = NamesOf(street);
        if (collect) {
            if (reached) {
                w.m_prefixCounts.push_back(groupEntries);
                groupEntries = 0;
            }
            const std::size_t before = prefixes.Size();
            prefixes.Add(out.names->full.text.c_str(), static_cast<std::uint32_t>(i + 1), i == 0 || reached);
            groupEntries += static_cast<std::uint32_t>(prefixes.Size() - before);
        }
        const bool newName = i != 0 && !SameName(*out.names, *previousNames, copyMode ? 255 : 0);
        if (newName || reached)
            WriteBlock(block, copyMode);
        if (reached)
            advance(r);
        block.push_back(std::move(out));
        previous = street;
        previousNames = block.back().names;
        w.Progress();
    }
    WriteBlock(block, copyMode);

    if (prefixes.Size() != 0) {
        const unsigned number =
            w.AddSubsection(static_cast<std::uint32_t>(m_kept->size()), 4, 4, std::move(prefixes.Entries()));
        if (m_kind == 2)
            w.m_out.SetFlags(7, w.m_out.Flags(7) | number << 2);
        else if (m_kind == 6 || m_kind == 7)
            w.m_out.SetFlags(section, w.m_out.Flags(section) | number << 13);
        else
            throw Assert_t(kStreets, 400);
        w.m_prefixCounts.push_back(groupEntries);
    }
}

} // namespace

void TrimWork_t::WriteStreets(unsigned kind) { StreetWriter_t(*this, kind).Run(); }

} // namespace mdr
