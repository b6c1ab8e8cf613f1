/*
 * Waypoint keys and waypoint data. A key holds a name plus type, country and subclass fields and
 * has two orderings; a waypoint stores position and display details, with its comment kept free of
 * trailing blanks. FullLess orders by name first and by every other key field after. FileLess adds
 * a rule for names that are not valid multibyte text. Waypoint equality compares positions and
 * optional values field by field, treating two unset optionals as equal.
 */
#include "gdb/GDB_Waypoint.h"

#include <algorithm>

#include "glo/GLO_MBString.h"

namespace gdb {

namespace {

std::string TrimTrailingBlanks(const std::string& text)
{
    // Only the blank ' ' is trimmed: "ab  " becomes "ab", and an all-blank text becomes empty.
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

bool SameOptional(const glo::Optional_t<double>& a, const glo::Optional_t<double>& b)
{
    if (a.IsSet() != b.IsSet())
        return false;
    // Two unset values are equal; a set value and an unset one never are.
    return !a.IsSet() || a.Get() == b.Get();
}

bool SamePosition(const geo::Position_t& a, const geo::Position_t& b)
{
    // Coordinates compare exactly, with no tolerance, and the altitude goes through SameOptional.
    return a.GetLatitude() == b.GetLatitude() && a.GetLongitude() == b.GetLongitude()
        && SameOptional(a.GetAltitude(), b.GetAltitude());
}

} // namespace

std::vector<std::uint8_t> DefaultSubclass()
{
    // Eight bytes of 0xFF. Both WaypointId_t and Path_t start with this, and IsSpecialRoutePoint
    // does not treat it as special.
    return std::vector<std::uint8_t>(8, 0xFF);
}

WaypointId_t::WaypointId_t() : m_subclassBytes(DefaultSubclass())
{
}

WaypointId_t::WaypointId_t(const Name_t& name, Type_t type, const std::string& countryCode,
                           std::uint32_t subclassWord1, std::uint32_t subclassWord2,
                           const std::vector<std::uint8_t>& subclassBytes, std::uint16_t subclassCode,
                           std::uint32_t alternateSubclassWord2)
    : m_name(name),
      m_type(type),
      m_countryCode(countryCode),
      m_subclassWord1(subclassWord1),
      m_subclassWord2(subclassWord2),
      m_subclassBytes(subclassBytes),
      m_subclassCode(subclassCode),
      m_alternateSubclassWord2(alternateSubclassWord2)
{
}

namespace {

// FullLess after the names: every other field in turn.
bool OtherFieldsLess(const WaypointId_t& a, const WaypointId_t& b)
{
    if (a.GetType() != b.GetType())
        return a.GetType() < b.GetType();
    if (a.GetCountryCode() != b.GetCountryCode())
        return a.GetCountryCode() < b.GetCountryCode(); // byte-wise, with case
    if (a.GetSubclassWord1() != b.GetSubclassWord1())
        return a.GetSubclassWord1() < b.GetSubclassWord1();
    if (a.GetSubclassWord2() != b.GetSubclassWord2())
        return a.GetSubclassWord2() < b.GetSubclassWord2();
    if (a.GetSubclassBytes() != b.GetSubclassBytes())
        return a.GetSubclassBytes() < b.GetSubclassBytes(); // lexicographic on unsigned bytes
    if (a.GetSubclassCode() != b.GetSubclassCode())
        return a.GetSubclassCode() < b.GetSubclassCode();
    return a.GetAlternateSubclassWord2() < b.GetAlternateSubclassWord2();
}

} // namespace

bool WaypointId_t::FullLess::operator()(const WaypointId_t& a, const WaypointId_t& b) const
{
    // NameLess is tested in both directions, so names it ranks as equivalent fall through to the
    // other fields instead of deciding the order.
    if (NameLess(a.m_name, b.m_name))
        return true;
    if (NameLess(b.m_name, a.m_name))
        return false;
    return OtherFieldsLess(a, b);
}

bool WaypointId_t::FileLess::operator()(const WaypointId_t& a, const WaypointId_t& b) const
{
    const std::string& first = a.m_name.GetText();
    const std::string& second = b.m_name.GetText();
    const bool firstValid = glo::IsValidMB(first);
    const bool secondValid = glo::IsValidMB(second);
    if (firstValid && secondValid)
        return FullLess()(a, b);
    // When exactly one name is valid, the valid one sorts first, so every valid name comes before
    // every invalid one.
    if (firstValid != secondValid)
        return firstValid;
    // When both names are invalid, a raw byte comparison of the names takes the place of NameLess,
    // followed by the other fields as in FullLess.
    if (first != second)
        return first < second;
    return OtherFieldsLess(a, b);
}

// The comment is trimmed here as in SetComment, so every stored comment lacks trailing blanks;
// fields not listed keep their defaults.
Waypoint_t::Waypoint_t(const geo::Position_t& position, const std::string& comment,
                       const glo::Optional_t<double>& proximityDistance, DisplayMode_t displayMode, Color_t color,
                       Symbol_t symbol, const std::string& city, const std::string& state,
                       const std::string& facility, std::uint8_t subclassByte, const glo::Optional_t<double>& depth,
                       const std::string& address, const std::string& crossRoad, double estimatedTimeEnRoute,
                       const std::string& extraText2)
    : m_position(position),
      m_comment(TrimTrailingBlanks(comment)),
      m_proximityDistance(proximityDistance),
      m_displayMode(displayMode),
      m_color(color),
      m_symbol(symbol),
      m_city(city),
      m_state(state),
      m_facility(facility),
      m_subclassByte(subclassByte),
      m_depth(depth),
      m_address(address),
      m_crossRoad(crossRoad),
      m_estimatedTimeEnRoute(estimatedTimeEnRoute),
      m_extraText2(extraText2)
{
}

void Waypoint_t::SetComment(const std::string& comment)
{
    m_comment = TrimTrailingBlanks(comment);
}

bool Waypoint_t::operator==(const Waypoint_t& o) const
{
    // Optional fields compare through SameOptional, so two waypoints that both lack a depth are
    // equal in that field.
    return SamePosition(m_position, o.m_position) && m_comment == o.m_comment
        && SameOptional(m_proximityDistance, o.m_proximityDistance) && m_displayMode == o.m_displayMode
        && m_color == o.m_color && m_symbol == o.m_symbol && m_city == o.m_city && m_state == o.m_state
        && m_facility == o.m_facility && m_subclassByte == o.m_subclassByte && SameOptional(m_depth, o.m_depth)
        && m_address == o.m_address && m_crossRoad == o.m_crossRoad && m_extraText2 == o.m_extraText2
        && m_categories == o.m_categories && SameOptional(m_temperature, o.m_temperature);
}

} // namespace gdb
