/*
 * Implements the record layout shared by D109 and D110 waypoints. FromDatabase fills the base
 * waypoint, the rich fields, colour and display, the estimated time en route and the subclass's
 * extras, then normalises the fields. ToDatabase runs the same steps in reverse. Read and Write
 * walk the byte layout in one fixed order, calling the virtual extras hooks after the time en
 * route and before the free texts, so each record type only supplies what follows that time.
 */
#include "iog/IOG_PackedRichWaypoint.h"

#include "iog/IOG_DsplColor109.h"
#include "iog/IOG_DsplColor110.h"
#include "iog/IOG_TableValue.h"

namespace iog {

std::uint16_t PackSubclass(std::uint16_t code, std::uint8_t byte) noexcept
{
    // The byte goes above the 11-bit code, and the cast drops any byte bits past bit 15: code
    // 0x123 with byte 3 gives 0x1800 | 0x123 = 0x1923. A code above 0x7FF would spill into the
    // byte's bits, which is why FromDatabase diverts such codes.
    return static_cast<std::uint16_t>((static_cast<unsigned>(byte) << 11) | code);
}

void UnpackSubclass(std::uint16_t packed, std::uint16_t& code, std::uint8_t& byte) noexcept
{
    // Reverses PackSubclass: 0x1923 yields code 0x123 and byte 3.
    code = packed & 0x7FF;
    byte = static_cast<std::uint8_t>(packed >> 11);
}

namespace detail {

template <class ColorAndDisplay>
PackedRichWaypoint_t<ColorAndDisplay>::PackedRichWaypoint_t(const ioa::ProtocolEntry_t& protocol,
                                                            bool alternateWord2, std::uint8_t attributes,
                                                            std::int32_t latitude, std::int32_t longitude,
                                                            const RichFields_t& fields,
                                                            ColorAndDisplay colorAndDisplay,
                                                            std::uint32_t estimatedTimeEnRoute)
    : Waypoint_t(protocol),
      m_alternateWord2(alternateWord2),
      m_attributes(attributes),
      m_fields(fields),
      m_colorAndDisplay(colorAndDisplay),
      m_estimatedTimeEnRoute(estimatedTimeEnRoute)
{
    // Latitude and longitude belong to Waypoint_t, so they are set in the body rather than in the
    // initialiser list.
    m_latitude = latitude;
    m_longitude = longitude;
}

template <class ColorAndDisplay>
void PackedRichWaypoint_t<ColorAndDisplay>::FromDatabase(const gdb::WaypointId_t& key,
                                                         const gdb::Waypoint_t& waypoint)
{
    // The reduced key and waypoint go through this same method, so the record carries a plain user
    // waypoint instead of a truncated subclass code.
    if (key.GetSubclassCode() > MaxSubclassCode) {
        FromDatabase(ReducedKey(key), ReducedWaypoint(waypoint));
        return;
    }
    Waypoint_t::FromDatabase(key, waypoint);
    m_fields.FromDatabase(key, waypoint, m_alternateWord2);
    m_colorAndDisplay.FromDatabase(waypoint.GetColor(), waypoint.GetDisplayMode());
    m_estimatedTimeEnRoute = EstimatedTimeEnRoute(waypoint.GetEstimatedTimeEnRoute());
    // Normalise runs last, after every source has filled the fields, so the texts are cut and the
    // fields this class does not carry are cleared before anything is read or sent.
    FromDatabaseExtras(waypoint);
    m_fields.Normalise();
}

template <class ColorAndDisplay>
void PackedRichWaypoint_t<ColorAndDisplay>::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    // The key and waypoint are reset to the record's position and altitude first, because
    // RichFields_t::ToDatabase expects that reset and would otherwise leave older values in place.
    ResetToPosition(key, waypoint, FromWireFloat(m_fields.altitude));
    m_fields.ToDatabase(key, waypoint, m_alternateWord2);
    waypoint.SetColor(m_colorAndDisplay.ToDatabaseColor());
    waypoint.SetDisplayMode(m_colorAndDisplay.ToDatabaseDisplay());
    ToDatabaseExtras(waypoint);
}

template <class ColorAndDisplay>
void PackedRichWaypoint_t<ColorAndDisplay>::Read(bin::istream& in)
{
    std::uint8_t dataType = 0;
    bin::Read(in, dataType);
    // Only a byte that was actually read is checked, so a stream that is already short is not
    // refused a second time.
    if (bin::IsGood(in) && dataType != DataType)
        Refuse(in);
    m_fields.type.Read(in);
    m_colorAndDisplay.Read(in);
    std::uint8_t attributes = 0;
    bin::Read(in, attributes);
    // Each record type decides which attribute bytes it takes.
    if (bin::IsGood(in) && !AcceptsAttributes(attributes))
        Refuse(in);
    m_fields.symbol.Read(in);
    std::uint16_t subclass = 0;
    bin::Read(in, subclass);
    // On a failed read the subclass fields keep their earlier values.
    if (bin::IsGood(in))
        UnpackSubclass(subclass, m_fields.subclassCode, m_fields.subclassByte);
    m_fields.ReadBody(in, m_latitude, m_longitude);
    bin::Read(in, m_estimatedTimeEnRoute);
    ReadExtras(in);
    m_fields.ReadTexts(in);
}

template <class ColorAndDisplay>
void PackedRichWaypoint_t<ColorAndDisplay>::Write(bin::ostream& out) const
{
    // Write sends the stored attributes unchecked, mirroring the layout that Read walks.
    bin::Write(out, DataType);
    m_fields.type.Write(out);
    m_colorAndDisplay.Write(out);
    bin::Write(out, m_attributes);
    m_fields.symbol.Write(out);
    bin::Write(out, PackSubclass(m_fields.subclassCode, m_fields.subclassByte));
    m_fields.WriteBody(out, m_latitude, m_longitude);
    bin::Write(out, m_estimatedTimeEnRoute);
    WriteExtras(out);
    m_fields.WriteTexts(out);
}

// The template is defined in this file, so both colour types are instantiated here for the two
// records that use them.
template class PackedRichWaypoint_t<DsplColor109_t>;
template class PackedRichWaypoint_t<DsplColor110_t>;

} // namespace detail

} // namespace iog
