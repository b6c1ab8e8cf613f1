/*
 * Builds two constant lookup tables from text rows and applies them to the protocol list a
 * receiver announced. Each row is parsed into a product id, a minimum software version and a
 * Protocols_t list, with the table's suffix appended, and stored in a map keyed by product and
 * then by version. Lookup picks the row in force for a given version. FixUpProtocols only appends
 * what is missing, while FallbackProtocols replaces the whole list. Each table is built once, on
 * its first use.
 */
#include "ioa/IOA_ProtocolTable.h"

#include "glo/GLO_Exception.h"

#include <limits>
#include <sstream>

namespace ioa {

namespace {

// product, from version, entries
const char* const kFixUpRows[] = {
    " 22   0 A903",
    " 36   0 A903",
    " 39   0 A903",
    " 45   0 A903",
    " 48   0 A903",
    " 53   0 A903",
    " 67 202 A900",
    " 67 205",
    " 71   0 A903",
    " 78 200 A900",
    " 78 206",
    "112   0 A903",
    "118 202 A900",
    "118 204",
    "119 200 A900",
    "119 203",
    "128   0 A903",
    "129 200 A900",
    "129 202",
};

// Some products have several rows by minimum version: product 77 has rows from 0, 301, 350 and
// 361, so version 355 gets the 350 row. Every row here is completed by kFallbackSuffix.
const char* const kFallbackRows[] = {
    "  7   0 L001 A010 A100 D100 A200 D200 D100 A500 D500",
    " 13   0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    " 14   0 L001 A010 A100 D100 A200 D200 D100 A400 D400 A500 D500",
    " 15   0 L001 A010 A100 D151 A200 D200 D151 A400 D151 A500 D500",
    " 18   0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    " 20   0 L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D550",
    " 22   0 L001 A010 A100 D152 A200 D200 D152 A300 D300 A400 D152 A500 D500 A903",
    " 23   0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    " 24   0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    " 25   0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    " 29   0 L001 A010 A100 D101 A200 D201 D101 A300 D300 A400 D101 A500 D500",
    " 29 400 L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D500",
    " 31   0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    " 33   0 L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D550",
    " 34   0 L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D550",
    " 35   0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    " 36   0 L001 A010 A100 D152 A200 D200 D152 A300 D300 A400 D152 A500 D500 A903",
    " 36 300 L001 A010 A100 D152 A200 D200 D152 A300 D300 A500 D500 A903",
    " 39   0 L001 A010 A100 D151 A200 D201 D151 A300 D300 A500 D500 A903",
    " 41   0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    " 42   0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    " 44   0 L001 A010 A100 D101 A200 D201 D101 A300 D300 A400 D101 A500 D500",
    " 45   0 L001 A010 A100 D152 A200 D201 D152 A300 D300 A500 D500 A903",
    " 47   0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    " 48   0 L001 A010 A100 D154 A200 D201 D154 A300 D300 A500 D501 A903",
    " 49   0 L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D501",
    " 50   0 L001 A010 A100 D152 A200 D201 D152 A300 D300 A500 D501",
    " 52   0 L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D550",
    " 53   0 L001 A010 A100 D152 A200 D201 D152 A300 D300 A500 D501 A903",
    " 55   0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    " 56   0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    " 59   0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    " 61   0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    " 62   0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    " 64   0 L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D551",
    " 71   0 L001 A010 A100 D155 A200 D201 D155 A300 D300 A500 D501 A903",
    " 72   0 L001 A010 A100 D104 A200 D201 D104 A300 D300 A500 D501",
    " 73   0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A500 D501",
    " 74   0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    " 76   0 L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D501",
    " 77   0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A400 D400 A500 D501",
    " 77 301 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    " 77 350 L001 A010 A100 D103 A200 D201 D103 A300 D300 A500 D501",
    " 77 361 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    " 87   0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    " 88   0 L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D501",
    " 95   0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    " 96   0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    " 97   0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A500 D501",
    " 98   0 L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D551",
    "100   0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    "103   0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A500 D501",
    "105   0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    "106   0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    "112   0 L001 A010 A100 D152 A200 D201 D152 A300 D300 A500 D501 A903",
};

// Appended after each fallback row's own entries.
const char kFallbackSuffix[] = "P000 A000 A600 D600 A700 D700";

} // namespace

void ParseProtocolList(std::istream& text, Protocols_t& list)
{
    for (;;) {
        char tag = 0;
        // operator>> skips blanks before the letter; at the end of the text the read fails and the
        // list is complete, so an empty text appends nothing.
        if (!(text >> tag))
            return;
        unsigned long number = 0;
        // Our own constant rows: a malformed one is the program's mistake.
        GLO_VERIFY(text >> number && number <= std::numeric_limits<std::uint16_t>::max());
        // "D100" gives tag 'D' and number 100; leading zeros as in "L001" give 1.
        list.Append({tag, static_cast<std::uint16_t>(number)});
    }
}

ProtocolTable_t::ProtocolTable_t(std::span<const char* const> rows, const char* suffix)
{
    Protocols_t tail;
    // The suffix is parsed once and its entries are copied onto every row.
    std::istringstream suffixText(suffix);
    ParseProtocolList(suffixText, tail);
    for (const char* row : rows) {
        std::istringstream text(row);
        unsigned long product = 0;
        long version = 0;
        GLO_VERIFY(text >> product >> version);
        Protocols_t list;
        ParseProtocolList(text, list);
        for (const auto& e : tail.GetEntries())
            list.Append(e);
        // The inner map is ordered by signed version, which Lookup's upper_bound relies on.
        m_rows[static_cast<std::uint16_t>(product)].emplace(static_cast<std::int16_t>(version), std::move(list));
    }
}

const Protocols_t* ProtocolTable_t::Lookup(std::uint16_t productId, std::int16_t softwareVersion) const
{
    const auto product = m_rows.find(productId);
    if (product == m_rows.end())
        return nullptr;
    // upper_bound gives the first row above the version, and the one before it is the row in
    // force. Product 29 has rows from 0 and 400: version 350 lands on the 0 row, 400 and above on
    // the 400 row, and a version below 0 finds begin and gets null.
    auto row = product->second.upper_bound(softwareVersion);
    if (row == product->second.begin())
        return nullptr;
    // The pointer refers into the table's own map and stays valid as long as the table does.
    return &std::prev(row)->second;
}

std::size_t ProtocolTable_t::RowCount() const
{
    // Counts the rows of all products together; the fix-up table gives 19.
    std::size_t n = 0;
    for (const auto& [product, rows] : m_rows)
        n += rows.size();
    return n;
}

const ProtocolTable_t& GetFixUpTable()
{
    // A function-local static is initialised once, on the first call. An empty suffix adds
    // nothing. A row with no entries, such as product 67 from version 205, still matches, so later
    // versions get no fix-up entries.
    static const ProtocolTable_t table(kFixUpRows, "");
    return table;
}

const ProtocolTable_t& GetFallbackTable()
{
    static const ProtocolTable_t table(kFallbackRows, kFallbackSuffix);
    return table;
}

void FixUpProtocols(const ProductData_t& product, Protocols_t& list)
{
    // Entries already announced are skipped, so the receiver's order is kept and new entries go at
    // the end; product 67 version 203 matches the 202 row and gains A900 if it is absent.
    if (const Protocols_t* row = GetFixUpTable().Lookup(product.GetProductId(), product.GetSoftwareVersion()))
        for (const auto& e : row->GetEntries())
            if (!list.IsListed(e.tag, e.number))
                list.Append(e);
    // Runs whether or not a row matched, so even a product missing from the table ends up listing
    // A001.
    if (!list.IsListed('A', 1))
        list.Append({'A', 1});
}

void FallbackProtocols(const ProductData_t& product, Protocols_t& list)
{
    // Copy-assigns the whole row, so nothing the receiver announced survives.
    if (const Protocols_t* row = GetFallbackTable().Lookup(product.GetProductId(), product.GetSoftwareVersion()))
        list = *row;
}

} // namespace ioa
