/*
 * Converts the D154 waypoint class between its one-byte wire value and the database's waypoint
 * type through the shared lookup table. Classes 8 and 9 have no row and are handled apart:
 * constructing accepts them, 9 cannot go to the database, and 8 maps to type 0.
 */
#include "iog/IOG_Type154.h"

#include "iog/IOG_Exception.h"
#include "iog/IOG_LookupTable.h"

namespace iog {

Type154_t::Type154_t(std::uint32_t wire) : m_value(static_cast<Type_t>(wire))
{
    glo::Verify(detail::HasWireRow(Table(), wire) || wire == UserSymbolClass || wire == LockedClass, "IOG_Type154",
                57);
}

void Type154_t::FromDatabase(gdb::WaypointId_t::Type_t type)
{
    // Types 5 to 7 become class 4 without a lookup; for example, type 6 goes out as 4. Any other
    // type takes its row's wire value, or 4 when it has none.
    const bool aviationOnly = type >= 5 && type <= 7;
    m_value = static_cast<Type_t>(aviationOnly ? 4 : detail::WireValue(Table(), type).value_or(4));
}

gdb::WaypointId_t::Type_t Type154_t::ToDatabase() const
{
    // The locked class raises before any lookup is tried.
    if (m_value == LockedClass)
        throw WaypointLocked_t("IOG_Type154", 69);
    if (m_value == UserSymbolClass)
        return 0;
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Type154_t::Read(bin::istream& in)
{
    std::uint8_t wire = 0;
    bin::Read(in, wire);
    // On a short read the stream has failed and m_value keeps its previous value.
    if (!bin::IsGood(in))
        return;
    // A byte of 10 or more goes to detail::Refuse. Bytes 8 and 9 are taken even though no row
    // holds them.
    if (wire > LockedClass)
        detail::Refuse(in);
    else
        m_value = static_cast<Type_t>(wire);
}

void Type154_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint8_t>(m_value));
}

} // namespace iog
