#pragma once
// The searches every wire value class makes in its table (glo::TwoWayLookupTable_t: wire value
// first, database value second).

#include "glo/GLO_Exception.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>
#include <istream>
#include <optional>

namespace iog::detail {

template <class Table>
bool HasWireRow(const Table& table, std::uint32_t wire)
{
    using Wire = typename Table::Pair_t::first_type;
    return table.FindFirst(static_cast<Wire>(wire)) != table.end();
}

// The database value of the wire value's row; a missing row fails the verify at the given site.
template <class Table>
auto DatabaseValue(const Table& table, std::uint32_t wire, const char* sourceFile, int line)
{
    using Wire = typename Table::Pair_t::first_type;
    const auto row = table.FindFirst(static_cast<Wire>(wire));
    glo::Verify(row != table.end(), sourceFile, line);
    return row->second;
}

// The wire value of the database value's row, or nothing.
template <class Table, class Db>
std::optional<std::uint32_t> WireValue(const Table& table, Db value)
{
    using DbValue = typename Table::Pair_t::second_type;
    const auto row = table.FindSecond(static_cast<DbValue>(value));
    if (row == table.end())
        return std::nullopt;
    return static_cast<std::uint32_t>(row->first);
}

// Sets the stream's failure state: a field value the record refuses. The held value stays.
inline void Refuse(std::istream& in)
{
    in.setstate(std::ios_base::failbit);
}

} // namespace iog::detail
