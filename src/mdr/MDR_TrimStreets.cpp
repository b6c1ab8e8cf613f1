// The street sections: streets by name (7) and by city, region and country (20, 21, 22), all
// with the record of section 7. Section 7 also decides the partial-name field that the others
// share, and the street sections 7, 21 and 22 collect the short-prefix entries of their groups.

#include "mdb/MDB_Mdr.h"
#include "mdr/MDR_TrimWork.h"

#include <algorithm>
#include <functional>

namespace mdr {

namespace {

// Text flags of the three name forms.
constexpr std::uint32_t kFullName = 6;
constexpr std::uint32_t kKForm = 0x40004;
constexpr std::uint32_t kJForm = 0x20004;
// Names kept for the street sections at most (some 10 MiB, and their weights as compared);
// more only while the streets of one block hold them.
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
    std::uint32_t names = 0; // in the name table
    // Copy mode: the split partial-name field of the source.
    bool partialFlag = false;
    std::uint32_t low = 0, high = 0;
    std::uint64_t field = 0;
    std::size_t exact = 0;
    std::uint32_t forms = 0; // the J and K forms of its exact name in the block
};

// One of a street's name forms: its key and its text number.
struct Form_t {
    MDB_sort_key_type StreetNames_t::*key;
    std::uint32_t StreetNames_t::*text;
};
constexpr Form_t kFull{&StreetNames_t::full, &StreetNames_t::fullText};
constexpr Form_t kJ{&StreetNames_t::j, &StreetNames_t::jText};
constexpr Form_t kK{&StreetNames_t::k, &StreetNames_t::kText};

// The J and K forms of the streets of one exact name in a block.
struct Forms_t {
    std::vector<std::uint32_t> j, k;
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
    // The number of a street's names in the name table.
    std::uint32_t NamesOf(const MDB_mdr_street_type& street);
    StreetNames_t& Names(std::uint32_t number) { return m_w.m_streetNames[number]; }
    bool SameName(std::uint32_t a, std::uint32_t b, std::uint8_t level)
    {
        // One text compares equal to itself on every level, failures included.
        if (a == b)
            return true;
        const StreetNameTable_t& table = m_w.m_streetNames;
        if (level == 0 && table.Walked())
            return MDB_sort_compare_walked(table.Walk(a), table.Walk(b), 0xFFFFFFFF) == 0;
        return MDB_sort_compare_keys(m_w.Sort(), Names(a).full, Names(b).full, level) == 0;
    }
    // Whether a name's form sorts before another's in the full collation.
    bool Less(std::uint32_t a, std::uint32_t b, const Form_t& form)
    {
        StreetNames_t& x = Names(a);
        StreetNames_t& y = Names(b);
        // Equal texts compare equal without their weights.
        return x.*form.text != y.*form.text &&
               MDB_sort_compare_keys(m_w.Sort(), x.*form.key, y.*form.key, 255) == 0xFF;
    }
    // Sorts names by one of their forms in the full collation, each text once.
    void Distinct(std::vector<std::uint32_t>& names, const Form_t& form);
    // The place of a name's form among such sorted names.
    std::uint32_t Rank(const std::vector<std::uint32_t>& names, std::uint32_t name, const Form_t& form);
    void ComputeLayout();
    void WriteBlock(std::vector<Street_t>& block, bool copyMode);
    void WriteStreet(const Street_t& street);

    TrimWork_t& m_w;
    unsigned m_kind;
    const std::vector<std::uint32_t>* m_kept = nullptr;
    unsigned m_n = 0; // partial-name field bytes
    unsigned m_k = 0; // its J bits
    bool m_extraByte = false;
    // WriteBlock's lists, kept for the next block: the exact names, the forms of each, and
    // each text number's forms (None: none yet).
    std::vector<std::uint32_t> m_exact;
    std::vector<Forms_t> m_forms;
    std::size_t m_formsUsed = 0;
    std::vector<std::uint32_t> m_formsOfText;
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

std::uint64_t Spread(std::uint64_t key) { return key * 0x9E3779B97F4A7C15u; }

// The first empty slot of an open-addressing table (a power of two) from the hash's place on.
template <typename Slot>
std::size_t EmptySlot(const std::vector<Slot>& slots, std::uint64_t hash)
{
    const std::size_t mask = slots.size() - 1;
    std::size_t at = Spread(hash) >> 32 & mask;
    while (slots[at].number != StreetNameTable_t::None)
        at = (at + 1) & mask;
    return at;
}

} // namespace

std::uint32_t StreetNameTable_t::Find(std::uint64_t key)
{
    if (key == m_lastKey)
        return m_last;
    if (m_slots.empty())
        return None;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = Spread(key) >> 32 & mask;; at = (at + 1) & mask) {
        const Slot_t& slot = m_slots[at];
        if (slot.number == None)
            return None;
        if (slot.key == key) {
            m_lastKey = key;
            m_last = slot.number;
            return slot.number;
        }
    }
}

void StreetNameTable_t::Index(std::uint64_t key, std::uint32_t number)
{
    if (2 * (m_indexed + 1) > m_slots.size()) {
        std::vector<Slot_t> old(std::max<std::size_t>(1024, 2 * m_slots.size()));
        old.swap(m_slots);
        m_indexed = 0;
        for (const Slot_t& slot : old)
            if (slot.number != None)
                Index(slot.key, slot.number);
    }
    m_slots[EmptySlot(m_slots, key)] = {key, number};
    ++m_indexed;
}

void StreetNameTable_t::Reserve(std::size_t names)
{
    names = std::min(names, kNameCache) + 1;
    m_names.reserve(names);
    m_walks.reserve(names);
}

std::uint32_t StreetNameTable_t::TextNumber(const StreetNames_t& adding, MDB_sort_key_type StreetNames_t::*form)
{
    const auto current = static_cast<std::uint32_t>(m_names.size());
    const std::string& text = (adding.*form).text;
    if (2 * (std::size_t{m_textCount} + 1) > m_textSlots.size()) {
        std::vector<TextSlot_t> old(std::max<std::size_t>(1024, 2 * m_textSlots.size()));
        old.swap(m_textSlots);
        for (const TextSlot_t& slot : old)
            if (slot.number != None)
                m_textSlots[EmptySlot(m_textSlots, slot.hash)] = slot;
    }
    const std::uint64_t hash = std::hash<std::string>{}(text);
    const std::size_t mask = m_textSlots.size() - 1;
    std::size_t at = Spread(hash) >> 32 & mask;
    for (;; at = (at + 1) & mask) {
        const TextSlot_t& slot = m_textSlots[at];
        if (slot.number == None)
            break;
        if (slot.hash == hash) {
            const StreetNames_t& owner = slot.names == current ? adding : m_names[slot.names];
            if ((owner.*slot.form).text == text)
                return slot.number;
        }
    }
    m_textSlots[at] = {hash, m_textCount, current, form};
    return m_textCount++;
}

std::uint32_t StreetNameTable_t::Add(StreetNames_t&& names, bool indexed, MDB_sort_ref_type sort)
{
    const auto number = static_cast<std::uint32_t>(m_names.size());
    if (m_walked) {
        const std::size_t at = m_weights.size();
        bool failed = false;
        m_walked = MDB_sort_walk(sort, names.full.text.c_str(), 0, m_weights, failed);
        m_walks.emplace_back(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>((m_weights.size() - at) << 1 | (failed ? 1 : 0)));
    }
    names.fullText = TextNumber(names, &StreetNames_t::full);
    names.kText = TextNumber(names, &StreetNames_t::k);
    names.jText = TextNumber(names, &StreetNames_t::j);
    if (indexed) {
        Index(names.key, number);
        m_lastKey = names.key;
        m_last = number;
    }
    m_names.push_back(std::move(names));
    return number;
}

std::uint32_t StreetNameTable_t::Settle(std::uint32_t number, MDB_sort_ref_type sort)
{
    if (m_names.size() < kNameCache)
        return number;
    StreetNames_t kept = std::move(m_names[number]);
    const bool indexed = std::any_of(m_slots.begin(), m_slots.end(), [&](const Slot_t& slot) {
        return slot.number == number;
    });
    m_names.clear();
    m_weights.clear();
    m_walks.clear();
    std::fill(m_slots.begin(), m_slots.end(), Slot_t{});
    m_indexed = 0;
    std::fill(m_textSlots.begin(), m_textSlots.end(), TextSlot_t{});
    m_textCount = 0;
    m_lastKey = UINT64_MAX;
    m_last = None;
    return Add(std::move(kept), indexed, sort);
}

namespace {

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
            throw Assert_t(GLO_HERE);
        throw Exception_t(GLO_HERE, "street " + std::to_string(number) + " of section " +
                                             std::to_string(Section()) + " cannot be read");
    }
    return street;
}

std::uint32_t StreetWriter_t::NamesOf(const MDB_mdr_street_type& street)
{
    // A street's names are its string's (every street section here has string offsets), cut at
    // its byte.
    const std::uint64_t key = std::uint64_t{street.string_offset} << 8 | street.byte;
    const bool indexed = street.string_offset != MDB_MDR_NONE;
    if (indexed)
        if (const std::uint32_t found = m_w.m_streetNames.Find(key); found != StreetNameTable_t::None)
            return found;
    const MDB_mdr_text_source_type source = MDB_mdr_text_source(street);
    StreetNames_t names;
    names.key = key;
    for (auto [flags, text] : {std::pair{kFullName, &names.full.text}, {kKForm, &names.k.text}, {kJForm, &names.j.text}}) {
        char buffer[152] = {};
        if (MDB_get_record_text(&m_w.m_src, &source, MDB_MDR_TEXT_STREET_CUT, buffer, 151, flags) != 0)
            throw Assert_t(GLO_HERE);
        *text = buffer;
    }
    return m_w.m_streetNames.Add(std::move(names), indexed, m_w.Sort());
}

void StreetWriter_t::Distinct(std::vector<std::uint32_t>& names, const Form_t& form)
{
    const auto less = [&](std::uint32_t a, std::uint32_t b) { return Less(a, b, form); };
    // One text throughout: nothing sorts before another, and the first stays.
    const std::uint32_t first = Names(names.front()).*form.text;
    if (std::all_of(names.begin(), names.end(), [&](std::uint32_t n) { return Names(n).*form.text == first; })) {
        names.resize(1);
        return;
    }
    std::stable_sort(names.begin(), names.end(), less);
    names.erase(std::unique(names.begin(), names.end(),
                            [&](std::uint32_t a, std::uint32_t b) { return !less(a, b) && !less(b, a); }),
                names.end());
}

std::uint32_t StreetWriter_t::Rank(const std::vector<std::uint32_t>& names, std::uint32_t name, const Form_t& form)
{
    const auto less = [&](std::uint32_t a, std::uint32_t b) { return Less(a, b, form); };
    return static_cast<std::uint32_t>(std::lower_bound(names.begin(), names.end(), name, less) - names.begin());
}

void StreetWriter_t::ComputeLayout()
{
    // Per exact full name of a run of names equal at the first level: its J and K forms, as
    // pairs of text numbers.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> jForms, kForms;
    std::size_t mostJ = 0, mostK = 0;
    const auto most = [](std::vector<std::pair<std::uint32_t, std::uint32_t>>& forms, std::size_t& most) {
        std::sort(forms.begin(), forms.end());
        forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
        for (std::size_t i = 0; i < forms.size();) {
            std::size_t end = i + 1;
            while (end < forms.size() && forms[end].first == forms[i].first)
                ++end;
            most = std::max(most, end - i);
            i = end;
        }
        forms.clear();
    };
    std::uint32_t previous = StreetNameTable_t::None;
    for (std::uint32_t number : *m_kept) {
        std::uint32_t names = NamesOf(ReadStreet(number, false));
        if (previous != StreetNameTable_t::None && !SameName(names, previous, 0)) {
            most(jForms, mostJ);
            most(kForms, mostK);
            names = m_w.m_streetNames.Settle(names, m_w.Sort());
        }
        previous = names;
        const StreetNames_t& n = Names(names);
        if (jForms.empty() || jForms.back() != std::pair{n.fullText, n.jText})
            jForms.emplace_back(n.fullText, n.jText);
        if (kForms.empty() || kForms.back() != std::pair{n.fullText, n.kText})
            kForms.emplace_back(n.fullText, n.kText);
        m_w.Progress();
    }
    most(jForms, mostJ);
    most(kForms, mostK);
    m_k = BitLength(mostJ);
    const unsigned m = BitLength(mostK);
    if (m_k + m + 1 > 32)
        throw Assert_t(GLO_HERE);
    m_n = (m_k + m + 1 + 7) / 8;
    if (m_n < 1 || m_n > 4)
        throw Assert_t(GLO_HERE);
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
                throw Assert_t(GLO_HERE);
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
    m_exact.clear();
    m_formsOfText.resize(m_w.m_streetNames.Texts(), StreetNameTable_t::None);
    m_formsUsed = 0;
    for (Street_t& street : block) {
        m_exact.push_back(street.names);
        std::uint32_t& forms = m_formsOfText[Names(street.names).fullText];
        if (forms == StreetNameTable_t::None) {
            if (m_formsUsed == m_forms.size())
                m_forms.emplace_back();
            forms = static_cast<std::uint32_t>(m_formsUsed++);
            m_forms[forms].j.clear();
            m_forms[forms].k.clear();
        }
        street.forms = forms;
        m_forms[forms].j.push_back(street.names);
        m_forms[forms].k.push_back(street.names);
    }
    Distinct(m_exact, kFull);
    for (std::size_t f = 0; f < m_formsUsed; ++f) {
        Distinct(m_forms[f].j, kJ);
        Distinct(m_forms[f].k, kK);
    }
    for (Street_t& street : block) {
        m_formsOfText[Names(street.names).fullText] = StreetNameTable_t::None;
        const Forms_t& forms = m_forms[street.forms];
        const std::uint32_t j = Rank(forms.j, street.names, kJ);
        const std::uint32_t k = Rank(forms.k, street.names, kK);
        if (m_k == 0 && j != 0)
            throw Assert_t(GLO_HERE);
        street.exact = Rank(m_exact, street.names, kFull);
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
        throw Exception_t(GLO_HERE, "no street section of kind " + std::to_string(m_kind));
    }
    if (m_kept->empty())
        return;
    w.m_streetNames.Reserve(m_kept->size());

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
            throw Assert_t(GLO_HERE);
        w.m_out.SetRecordSize(7, static_cast<std::uint16_t>(size));
        outFlags = (outFlags & ~0x3FC0u) | m_n << 6 | m_k << 9 | 0x2;
        w.m_partialBytes = m_n;
        w.m_partialBits = m_k;
    } else {
        if (compact) {
            if ((flags7 & 0x1C0) == 0)
                throw Exception_t(GLO_HERE, "compact streets without partial names in section 7");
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
                throw Assert_t(GLO_HERE);
            throw Exception_t(GLO_HERE, "street groups without their starts");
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
            throw Assert_t(GLO_HERE);
    }

    const bool collect = !w.m_wideSort && m_kind != 5;
    PrefixCollector_t prefixes(w.Sort(), 4);
    std::uint32_t groupEntries = 0;
    std::vector<Street_t> block;
    std::optional<MDB_mdr_street_type> previous;
    std::uint32_t previousNames = StreetNameTable_t::None;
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
            if (w.m_streetNames.Walked())
                prefixes.Add(Names(out.names).full.text, w.m_streetNames.Walk(out.names), static_cast<std::uint32_t>(i + 1),
                             i == 0 || reached);
            else
                prefixes.Add(Names(out.names).full, static_cast<std::uint32_t>(i + 1), i == 0 || reached);
            groupEntries += static_cast<std::uint32_t>(prefixes.Size() - before);
        }
        const bool newName = i != 0 && !SameName(out.names, previousNames, copyMode ? 255 : 0);
        if (newName || reached) {
            WriteBlock(block, copyMode);
            out.names = w.m_streetNames.Settle(out.names, w.Sort());
        }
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
            throw Assert_t(GLO_HERE);
        w.m_prefixCounts.push_back(groupEntries);
    }
}

} // namespace

void TrimWork_t::WriteStreets(unsigned kind) { StreetWriter_t(*this, kind).Run(); }

} // namespace mdr
