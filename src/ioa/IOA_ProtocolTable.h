#pragma once
// Constant tables keyed by product id and software version that complete what a receiver
// announces: the fix-up table adds protocols some receivers leave out, the fallback table
// supplies the whole list for receivers that announce nothing.

#include "ioa/IOA_ProductData.h"
#include "ioa/IOA_Protocols.h"

#include <cstdint>
#include <istream>
#include <map>
#include <span>

namespace ioa {

// Appends the entries written in the text: one non-blank letter followed by a decimal
// number each, separated by blanks, until the text ends.
void ParseProtocolList(std::istream& text, Protocols_t& list);

class ProtocolTable_t {
public:
    // Each row: product id, minimum software version, then its entries (possibly none); the
    // suffix's entries are appended to every row. A (product, version) pair met twice keeps
    // its first row.
    ProtocolTable_t(std::span<const char* const> rows, const char* suffix);

    // The row of that product whose minimum version is the largest not above the version
    // (compared as signed numbers); null when there is none.
    const Protocols_t* Lookup(std::uint16_t productId, std::int16_t softwareVersion) const;

    std::size_t RowCount() const;

private:
    std::map<std::uint16_t, std::map<std::int16_t, Protocols_t>> m_rows;
};

const ProtocolTable_t& GetFixUpTable();
const ProtocolTable_t& GetFallbackTable();

// Appends the fix-up row's entries that are not yet listed, then A001 when it is not listed.
void FixUpProtocols(const ProductData_t& product, Protocols_t& list);
// Replaces the list by the fallback row with its suffix; no row leaves the list as it is.
void FallbackProtocols(const ProductData_t& product, Protocols_t& list);

} // namespace ioa
