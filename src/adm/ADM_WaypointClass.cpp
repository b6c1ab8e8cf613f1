/*
 * Maps the class byte of the handheld files to the database waypoint type through one two-way
 * table, built once on first use. The constructor rejects a byte without a row. FromType and
 * ToType verify their lookup instead, because both sides of every row are fixed in the table.
 */
#include "adm/ADM_WaypointClass.h"

namespace adm {

const WaypointClass_t::Table_t& WaypointClass_t::Table()
{
    // Each pair is byte then type, so byte 1 gives type 8 and type 1 gives byte 6. FindFirst
    // searches by byte and FindSecond by type.
    static const Table_t::Pair_t rows[] = {
        {0, 0}, {1, 8}, {2, 9}, {3, 10}, {4, 11}, {5, 12}, {6, 1},
        {7, 2}, {8, 3}, {9, 4}, {10, 5}, {11, 6}, {12, 7},
    };
    static const Table_t table(rows);
    return table;
}

WaypointClass_t::WaypointClass_t(std::uint8_t value) : m_value(value)
{
    if (!IsKnown(value))
        throw glo::OutOfRange_t(GLO_UNIT("ADM_WaypointClass", 45));
}

bool WaypointClass_t::IsKnown(std::uint8_t value)
{
    return Table().FindFirst(value) != Table().end();
}

WaypointClass_t WaypointClass_t::FromType(gdb::WaypointId_t::Type_t type)
{
    const auto row = Table().FindSecond(type);
    glo::Verify(row != Table().end(), GLO_UNIT("ADM_WaypointClass", 70));
    return WaypointClass_t(row->first);
}

gdb::WaypointId_t::Type_t WaypointClass_t::ToType() const
{
    const auto row = Table().FindFirst(m_value);
    glo::Verify(row != Table().end(), GLO_UNIT("ADM_WaypointClass", 57));
    return row->second;
}

} // namespace adm
