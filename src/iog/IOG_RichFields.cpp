/*
 * Moves the fields that D108, D109 and D110 share between the database and the wire. FromDatabase
 * and ToDatabase map them to and from the key and the waypoint. Normalise trims the texts and
 * clears fields by waypoint class. ReadBody and WriteBody, and ReadTexts and WriteTexts, keep one
 * field order. Helpers reduce an unsendable map point to a plain waypoint and convert the time en
 * route.
 */
#include "iog/IOG_RichFields.h"

#include "glo/GLO_Time.h"

#include <cmath>

namespace iog {

namespace {

// The widths receivers keep of the free texts.
constexpr std::size_t IdentifierBytes = 50;
constexpr std::size_t CommentBytes = 50;
constexpr std::size_t FacilityBytes = 30;
constexpr std::size_t CityBytes = 24;
constexpr std::size_t AddressBytes = 50;
constexpr std::size_t CrossRoadBytes = 50;
constexpr std::size_t StateWidth = 2;
constexpr std::size_t CountryCodeWidth = 2;

} // namespace

void RichFields_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint, bool alternateWord2)
{
    type.FromDatabase(key.GetType());
    symbol.FromDatabase(waypoint.GetSymbol());
    subclassCode = key.GetSubclassCode();
    subclassByte = waypoint.GetSubclassByte();
    subclassWord1 = key.GetSubclassWord1();
    // The alternate word is sent only when the flag is on and the word is set: with an alternate
    // word of 7 and word 2 of 9, the record carries 7. If the alternate word is 0xFFFFFFFF, the
    // record carries 9.
    subclassWord2 = alternateWord2 && key.GetAlternateSubclassWord2() != 0xFFFFFFFF ? key.GetAlternateSubclassWord2()
                                                                                    : key.GetSubclassWord2();
    subclassBytes = ToSubclassBytes(key.GetSubclassBytes());
    // Altitude is not restored in ToDatabase; the caller's position reset supplies it from the
    // wire value.
    altitude = ToWireFloat(waypoint.GetPosition().GetAltitude());
    depth = ToWireFloat(waypoint.GetDepth());
    distance = ToWireFloat(waypoint.GetProximityDistance());
    state = waypoint.GetState();
    countryCode = key.GetCountryCode();
    identifier = key.GetName().GetText();
    comment = waypoint.GetComment();
    facility = waypoint.GetFacility();
    city = waypoint.GetCity();
    address = waypoint.GetAddress();
    crossRoad = waypoint.GetCrossRoad();
}

void RichFields_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint, bool alternateWord2) const
{
    key.SetType(type.ToDatabase());
    waypoint.SetSymbol(symbol.ToDatabase());
    key.SetSubclassCode(subclassCode);
    waypoint.SetSubclassByte(subclassByte);
    key.SetSubclassWord1(subclassWord1);
    key.SetSubclassBytes(FromSubclassBytes(subclassBytes));
    // With the flag on, the wire word returns to the alternate slot and word 2 is marked unset
    // with 0xFFFFFFFF.
    if (alternateWord2) {
        key.SetAlternateSubclassWord2(subclassWord2);
        key.SetSubclassWord2(0xFFFFFFFF);
    } else {
        key.SetSubclassWord2(subclassWord2);
    }
    waypoint.SetDepth(FromWireFloat(depth));
    waypoint.SetProximityDistance(FromWireFloat(distance));
    waypoint.SetState(state);
    key.SetCountryCode(countryCode);
    key.SetName(gdb::Name_t(identifier));
    waypoint.SetComment(comment);
    waypoint.SetFacility(facility);
    waypoint.SetCity(city);
    waypoint.SetAddress(address);
    waypoint.SetCrossRoad(crossRoad);
}

void RichFields_t::Normalise()
{
    // Each text is cut to its receiver width, using the system locale to decide where a cut may
    // fall.
    const glo::Locale_t& locale = glo::SystemLocale();
    identifier = CutText(identifier, IdentifierBytes, locale);
    comment = CutText(comment, CommentBytes, locale);
    facility = CutText(facility, FacilityBytes, locale);
    city = CutText(city, CityBytes, locale);
    address = CutText(address, AddressBytes, locale);
    crossRoad = CutText(crossRoad, CrossRoadBytes, locale);

    const gdb::WaypointId_t::Type_t databaseType = type.ToDatabase();
    // Only classes 8 to 12 keep a subclass; every other class gets the same values the members
    // start with.
    if (databaseType < 8 || databaseType > 12) {
        subclassCode = 0;
        subclassByte = 0;
        subclassWord1 = 0;
        subclassWord2 = 0xFFFFFFFF;
        subclassBytes.fill(0xFF);
    }
    // A comment survives only for class 0.
    if (databaseType != 0)
        comment.clear();
    // Facility and city survive only for classes 1 to 7.
    if (databaseType < 1 || databaseType > 7) {
        facility.clear();
        city.clear();
    }
    // Address survives only for class 11, and cross road only for class 10.
    if (databaseType != 11)
        address.clear();
    if (databaseType != 10)
        crossRoad.clear();
}

void RichFields_t::ReadBody(bin::istream& in, std::int32_t& latitude, std::int32_t& longitude)
{
    // The read order must match WriteBody exactly, because the fields have no tags.
    bin::Read(in, subclassWord1);
    bin::Read(in, subclassWord2);
    ReadSubclassBytes(in, subclassBytes);
    bin::Read(in, latitude);
    bin::Read(in, longitude);
    bin::Read(in, altitude);
    bin::Read(in, depth);
    bin::Read(in, distance);
    ReadFixedText(in, state, StateWidth);
    ReadFixedText(in, countryCode, CountryCodeWidth);
}

void RichFields_t::WriteBody(bin::ostream& out, std::int32_t latitude, std::int32_t longitude) const
{
    bin::Write(out, subclassWord1);
    bin::Write(out, subclassWord2);
    WriteSubclassBytes(out, subclassBytes);
    bin::Write(out, latitude);
    bin::Write(out, longitude);
    bin::Write(out, altitude);
    bin::Write(out, depth);
    bin::Write(out, distance);
    WriteFixedText(out, state, StateWidth);
    WriteFixedText(out, countryCode, CountryCodeWidth);
}

void RichFields_t::ReadTexts(bin::istream& in)
{
    // The texts follow the body in this fixed order, the same order WriteTexts uses.
    ReadFreeText(in, identifier);
    ReadFreeText(in, comment);
    ReadFreeText(in, facility);
    ReadFreeText(in, city);
    ReadFreeText(in, address);
    ReadFreeText(in, crossRoad);
}

void RichFields_t::WriteTexts(bin::ostream& out) const
{
    WriteFreeText(out, identifier);
    WriteFreeText(out, comment);
    WriteFreeText(out, facility);
    WriteFreeText(out, city);
    WriteFreeText(out, address);
    WriteFreeText(out, crossRoad);
}

gdb::WaypointId_t ReducedKey(const gdb::WaypointId_t& key)
{
    // A fresh key carrying only the name, so every other key field keeps its default.
    gdb::WaypointId_t reduced;
    reduced.SetName(key.GetName());
    return reduced;
}

gdb::Waypoint_t ReducedWaypoint(const gdb::Waypoint_t& waypoint)
{
    // Only the listed display values are copied; everything else in the waypoint stays default.
    gdb::Waypoint_t reduced;
    reduced.SetPosition(waypoint.GetPosition());
    reduced.SetComment(waypoint.GetComment());
    reduced.SetProximityDistance(waypoint.GetProximityDistance());
    reduced.SetDisplayMode(waypoint.GetDisplayMode());
    reduced.SetColor(waypoint.GetColor());
    reduced.SetSymbol(waypoint.GetSymbol());
    reduced.SetDepth(waypoint.GetDepth());
    return reduced;
}

std::uint32_t EstimatedTimeEnRoute(double seconds) noexcept
{
    // Rounds half away from zero before clamping: 12.5 gives 13, -0.4 and -3 give 0, and NaN or
    // 1e10 gives 0xFFFFFFFF, the same value that marks no time.
    const double rounded = glo::RoundHalfAway(seconds);
    if (std::isnan(rounded) || rounded >= 4294967295.0)
        return 0xFFFFFFFF;
    if (rounded <= 0.0)
        return 0;
    return static_cast<std::uint32_t>(rounded);
}

} // namespace iog
