// The bodies of the database records and the keys and values inside them. A body's layout
// depends on the data version of its file (which fields it holds) and on the format version
// (how absent optional values are stored, GDB_Records.h). Writers follow data version 108.
//
// Texts are zero-terminated; integers little-endian. "dv" is the data version.

#include "gdb/GDB_Records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Key.h"
#include "gdb/GDB_Map.h"
#include "gdb/GDB_Route.h"
#include "gdb/GDB_Track.h"
#include "gdb/GDB_Waypoint.h"
#include "geo/GEO_Stream.h"
#include "glo/GLO_Exception.h"

namespace gdb {

namespace {

// The data versions at which fields were added.
constexpr std::uint16_t WideCodesVersion = 101;       // subclass and link codes u16 (u8 before)
constexpr std::uint16_t ShiftedWord2Version = 102;    // subclass word 2 of map features moved
constexpr std::uint16_t ExtraText1Version = 102;      // estimated time en route, extra text 1
constexpr std::uint16_t AlternateWordVersion = 103;   // alternate subclass word 2
constexpr std::uint16_t ExtendedVersion = 106;        // extra text 2, categories, temperature,
                                                      // time, route comment, track extra text
constexpr std::uint16_t LegSubclassVersion = 108;     // subclass bytes of a leg

constexpr std::size_t SubclassSize = 8;
constexpr std::uint32_t MaxTime = 0xFFFFFFFFu;

void MarkBad(bin::istream& in)
{
    in.setstate(std::ios_base::badbit);
}

void ReadText(doc::FileHeaderIo_t& io, std::string& text)
{
    bin::ReadCString(io.In(), text);
}

void WriteText(doc::FileHeaderIo_t& io, const std::string& text)
{
    bin::WriteCString(io.Out(), text);
}

template <class T>
void ReadField(doc::FileHeaderIo_t& io, T& value)
{
    bin::Read(io.In(), value);
}

template <class T>
void WriteField(doc::FileHeaderIo_t& io, T value)
{
    bin::Write(io.Out(), value);
}

// A u8 code up to data version 100, a u16 code from 101 on.
void ReadCode(doc::FileHeaderIo_t& io, std::uint16_t& code)
{
    if (io.GetDataVersion() < WideCodesVersion) {
        std::uint8_t narrow = 0;
        ReadField(io, narrow);
        code = narrow;
    } else {
        ReadField(io, code);
    }
}

void ReadSubclass(doc::FileHeaderIo_t& io, std::vector<std::uint8_t>& bytes)
{
    std::array<std::uint8_t, SubclassSize> read{};
    bin::Read(io.In(), read.data(), read.size());
    if (bin::IsGood(io.In()))
        bytes.assign(read.begin(), read.end());
}

// Always eight bytes, so that the body keeps its layout: a shorter value is filled with 0xFF
// (the bytes of a waypoint that is no map feature), a longer one is cut.
void WriteSubclass(doc::FileHeaderIo_t& io, const std::vector<std::uint8_t>& bytes)
{
    std::array<std::uint8_t, SubclassSize> written;
    written.fill(0xFF);
    std::copy_n(bytes.begin(), std::min(bytes.size(), written.size()), written.begin());
    bin::Write(io.Out(), written.data(), written.size());
}

template <class T, class Valid>
void ReadEnumeration(doc::FileHeaderIo_t& io, T& value, Valid isValid)
{
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    std::uint32_t read = 0;
    bin::Read(in, read);
    if (!bin::IsGood(in))
        return;
    if (!isValid(read))
        MarkBad(in);
    else
        value = read;
}

void CheckTime(const glo::Optional_t<glo::Time_t>& time)
{
    if (time.IsSet() && time.Get().Seconds() > MaxTime)
        throw glo::OutOfRange_t(GLO_HERE);
}

// Whole seconds, rounded; a value that is no u32 raises glo::OutOfRange_t.
std::uint32_t WholeSeconds(double seconds)
{
    const double rounded = glo::RoundHalfAway(seconds);
    if (!(rounded >= 0.0 && rounded <= static_cast<double>(MaxTime)))
        throw glo::OutOfRange_t(GLO_HERE);
    return static_cast<std::uint32_t>(rounded);
}

} // namespace

// ---- Values ----------------------------------------------------------------------------------

void ReadOptionalTime(doc::FileHeaderIo_t& io, glo::Optional_t<glo::Time_t>& time)
{
    // Every u32 is a time: the conversion cannot fail.
    doc::ReadOptional<std::uint32_t>(io, time, [](std::uint32_t seconds) { return glo::Time_t::FromSeconds(seconds); });
}

void WriteOptionalTime(doc::FileHeaderIo_t& io, const glo::Optional_t<glo::Time_t>& time)
{
    CheckTime(time);
    doc::WriteOptional(io, time.IsSet(), time.IsSet() ? static_cast<std::uint32_t>(time.Get().Seconds()) : 0u);
}

bool IsValidDisplayMode(DisplayMode_t mode) { return mode <= 2; }
bool IsValidColor(Color_t color) { return color <= 17; }
bool IsValidSymbol(Symbol_t symbol) { return symbol <= 220 || (symbol >= 500 && symbol <= 563); }

void ReadDisplayMode(doc::FileHeaderIo_t& io, DisplayMode_t& mode) { ReadEnumeration(io, mode, IsValidDisplayMode); }
void ReadColor(doc::FileHeaderIo_t& io, Color_t& color) { ReadEnumeration(io, color, IsValidColor); }
void ReadSymbol(doc::FileHeaderIo_t& io, Symbol_t& symbol) { ReadEnumeration(io, symbol, IsValidSymbol); }

// ---- Names and keys --------------------------------------------------------------------------

void Name_t::Write(doc::FileHeaderIo_t& io) const
{
    WriteText(io, m_text);
}

void Name_t::Read(doc::FileHeaderIo_t& io)
{
    if (!bin::IsGood(io.In()))
        return;
    std::string text;
    ReadText(io, text);
    if (bin::IsGood(io.In()))
        m_text = Name_t(text).m_text;
}

// Waypoint key:
//   name text | s32 type (0..12) | country code text | u32 subclass word 1 | u32 subclass word 2 |
//   8 subclass bytes | subclass code (u8 dv <= 100, u16 dv >= 101) | u32 alternate word 2 (dv >= 103)
// In data version 102 alone, a map feature whose first subclass byte is 0x21 or 0x1F stored its
// alternate word where word 2 stands.
void WaypointId_t::Write(doc::FileHeaderIo_t& io) const
{
    m_name.Write(io);
    WriteField(io, m_type);
    WriteText(io, m_countryCode);
    WriteField(io, m_subclassWord1);
    WriteField(io, m_subclassWord2);
    WriteSubclass(io, m_subclassBytes);
    WriteField(io, m_subclassCode);
    WriteField(io, m_alternateSubclassWord2);
}

void WaypointId_t::Read(doc::FileHeaderIo_t& io)
{
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    const std::uint16_t version = io.GetDataVersion();
    WaypointId_t key;
    key.m_name.Read(io);
    ReadField(io, key.m_type);
    if (bin::IsGood(in) && (key.m_type < 0 || key.m_type > MaxType))
        MarkBad(in);
    ReadText(io, key.m_countryCode);
    ReadField(io, key.m_subclassWord1);
    ReadField(io, key.m_subclassWord2);
    ReadSubclass(io, key.m_subclassBytes);
    ReadCode(io, key.m_subclassCode);
    if (version >= AlternateWordVersion) {
        ReadField(io, key.m_alternateSubclassWord2);
    } else if (version == ShiftedWord2Version && bin::IsGood(in)) {
        const std::uint8_t first = key.m_subclassBytes.front();
        if (first == 0x21 || first == 0x1F)
            key.m_alternateSubclassWord2 = std::exchange(key.m_subclassWord2, 0xFFFFFFFF);
    }
    if (bin::IsGood(in))
        *this = std::move(key);
}

// Route key: name text | u8 automatic-name flag.
void RouteId_t::Write(doc::FileHeaderIo_t& io) const
{
    m_name.Write(io);
    WriteField(io, m_automaticName);
}

void RouteId_t::Read(doc::FileHeaderIo_t& io)
{
    if (!bin::IsGood(io.In()))
        return;
    RouteId_t key;
    key.m_name.Read(io);
    ReadField(io, key.m_automaticName);
    if (bin::IsGood(io.In()))
        *this = std::move(key);
}

// ---- 'W' waypoint ----------------------------------------------------------------------------
//   waypoint key | position | comment text | proximity distance (optional double) |
//   u32 display mode | u32 colour | u32 symbol | city, state, facility texts | u8 subclass byte |
//   depth (optional double) | address, cross road texts |
//   dv >= 102: u32 estimated time en route (whole seconds) | extra text 1 |
//   dv >= 106: extra text 2 | u16 categories (bit i: category i + 1) | temperature (optional
//              double) | time (optional time)

void Waypoint_t::Write(doc::FileHeaderIo_t& io) const
{
    // Checked first, so that a refused waypoint leaves nothing of itself in the body.
    const std::uint32_t estimatedTimeEnRoute = WholeSeconds(m_estimatedTimeEnRoute);
    CheckTime(m_time);

    geo::WritePosition(io, m_position);
    WriteText(io, m_comment);
    WriteOptionalDouble(io, m_proximityDistance);
    WriteField(io, m_displayMode);
    WriteField(io, m_color);
    WriteField(io, m_symbol);
    WriteText(io, m_city);
    WriteText(io, m_state);
    WriteText(io, m_facility);
    WriteField(io, m_subclassByte);
    WriteOptionalDouble(io, m_depth);
    WriteText(io, m_address);
    WriteText(io, m_crossRoad);
    WriteField(io, estimatedTimeEnRoute);
    WriteText(io, m_extraText1);
    WriteText(io, m_extraText2);
    WriteField(io, static_cast<std::uint16_t>(m_categories));
    WriteOptionalDouble(io, m_temperature);
    WriteOptionalTime(io, m_time);
}

void Waypoint_t::Read(doc::FileHeaderIo_t& io)
{
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    const std::uint16_t version = io.GetDataVersion();
    Waypoint_t waypoint;
    geo::ReadPosition(io, waypoint.m_position);
    std::string comment;
    ReadText(io, comment);
    waypoint.SetComment(comment);
    ReadOptionalDouble(io, waypoint.m_proximityDistance);
    ReadDisplayMode(io, waypoint.m_displayMode);
    ReadColor(io, waypoint.m_color);
    ReadSymbol(io, waypoint.m_symbol);
    ReadText(io, waypoint.m_city);
    ReadText(io, waypoint.m_state);
    ReadText(io, waypoint.m_facility);
    ReadField(io, waypoint.m_subclassByte);
    ReadOptionalDouble(io, waypoint.m_depth);
    ReadText(io, waypoint.m_address);
    ReadText(io, waypoint.m_crossRoad);
    if (version >= ExtraText1Version) {
        std::uint32_t seconds = 0;
        ReadField(io, seconds);
        waypoint.m_estimatedTimeEnRoute = seconds;
        ReadText(io, waypoint.m_extraText1);
    }
    if (version >= ExtendedVersion) {
        ReadText(io, waypoint.m_extraText2);
        std::uint16_t categories = 0;
        ReadField(io, categories);
        waypoint.m_categories = categories;
        ReadOptionalDouble(io, waypoint.m_temperature);
        ReadOptionalTime(io, waypoint.m_time);
    }
    if (bin::IsGood(in))
        *this = std::move(waypoint);
}

// ---- Legs and route points -------------------------------------------------------------------
//   ident text | u32 type (0..3) | u32 link word 1 | u32 link word 2 |
//   link code (u8 dv <= 100, u16 dv >= 101) | u32 direction (0..2) | u32 n, n positions | box |
//   dv >= 108: 8 subclass bytes

void Path_t::Write(doc::FileHeaderIo_t& io) const
{
    WriteText(io, m_ident);
    WriteField(io, m_type);
    WriteField(io, m_linkWord1);
    WriteField(io, m_linkWord2);
    WriteField(io, m_linkCode);
    WriteField(io, m_direction);
    WriteField(io, static_cast<std::uint32_t>(m_points.size()));
    for (const geo::Position_t& position : m_points)
        geo::WritePosition(io, position);
    geo::WriteBox(io, m_bounds);
    WriteSubclass(io, m_subclassBytes);
}

void Path_t::Read(doc::FileHeaderIo_t& io)
{
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    Path_t leg;
    ReadText(io, leg.m_ident);
    ReadEnumeration(io, leg.m_type, [](std::uint32_t type) { return type <= MaxType; });
    ReadField(io, leg.m_linkWord1);
    ReadField(io, leg.m_linkWord2);
    ReadCode(io, leg.m_linkCode);
    ReadEnumeration(io, leg.m_direction, [](std::uint32_t direction) { return direction <= MaxDirection; });
    std::uint32_t count = 0;
    ReadField(io, count);
    // The count sizes nothing: the points grow only as far as the body holds them.
    for (std::uint32_t i = 0; i < count && bin::IsGood(in); ++i) {
        geo::Position_t position;
        geo::ReadPosition(io, position);
        if (bin::IsGood(in))
            leg.m_points.push_back(position);
    }
    geo::ReadBox(io, leg.m_bounds);
    if (io.GetDataVersion() >= LegSubclassVersion)
        ReadSubclass(io, leg.m_subclassBytes);
    if (bin::IsGood(in))
        *this = std::move(leg);
}

void RouteWaypoint_t::Write(doc::FileHeaderIo_t& io) const
{
    m_waypoint.Write(io);
    m_leg.Write(io);
}

void RouteWaypoint_t::Read(doc::FileHeaderIo_t& io)
{
    if (!bin::IsGood(io.In()))
        return;
    WaypointId_t waypoint;
    Path_t leg;
    waypoint.Read(io);
    leg.Read(io);
    if (!bin::IsGood(io.In()))
        return;
    m_waypoint = std::move(waypoint);
    m_leg = std::move(leg);
}

// ---- 'R' route -------------------------------------------------------------------------------
//   route key | box (as stored) | u32 n | n x (waypoint key, leg) | dv >= 106: comment text

void Route_t::Write(doc::FileHeaderIo_t& io) const
{
    geo::WriteBox(io, m_bounds);
    WriteField(io, static_cast<std::uint32_t>(m_points.size()));
    for (const RouteWaypoint_t& point : m_points)
        point.Write(io);
    WriteText(io, m_comment);
}

void Route_t::Read(doc::FileHeaderIo_t& io)
{
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    Route_t route;
    geo::ReadBox(io, route.m_bounds);
    std::uint32_t count = 0;
    ReadField(io, count);
    for (std::uint32_t i = 0; i < count && bin::IsGood(in); ++i) {
        RouteWaypoint_t point{WaypointId_t(), Path_t()};
        point.Read(io);
        if (bin::IsGood(in))
            route.m_points.push_back(std::move(point));
    }
    if (io.GetDataVersion() >= ExtendedVersion)
        ReadText(io, route.m_comment);
    if (!bin::IsGood(in))
        return;
    m_points = std::move(route.m_points);
    m_bounds = route.m_bounds;
    m_comment = std::move(route.m_comment);
}

// ---- 'T' track -------------------------------------------------------------------------------
//   track key (name text) | u8 display (non-zero: shown) | u32 colour | u32 n | n track points |
//   dv >= 106: extra text
// Track point: position | time (optional time) | depth (optional double) |
//   dv >= 106: temperature (optional double)

void Trackpoint_t::Write(doc::FileHeaderIo_t& io) const
{
    CheckTime(m_time);
    geo::WritePosition(io, m_position);
    WriteOptionalTime(io, m_time);
    WriteOptionalDouble(io, m_depth);
    WriteOptionalDouble(io, m_temperature);
}

void Trackpoint_t::Read(doc::FileHeaderIo_t& io)
{
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    Trackpoint_t point;
    geo::ReadPosition(io, point.m_position);
    ReadOptionalTime(io, point.m_time);
    ReadOptionalDouble(io, point.m_depth);
    if (io.GetDataVersion() >= ExtendedVersion)
        ReadOptionalDouble(io, point.m_temperature);
    if (bin::IsGood(in))
        *this = std::move(point);
}

void Track_t::Write(doc::FileHeaderIo_t& io) const
{
    std::uint32_t count = 0;
    ForEachAppendedPoint(*this, [&](const Trackpoint_t& point) {
        CheckTime(point.GetTime());
        ++count;
    });
    WriteField(io, static_cast<std::uint8_t>(m_display ? 1 : 0));
    WriteField(io, m_color);
    WriteField(io, count);
    ForEachAppendedPoint(*this, [&](const Trackpoint_t& point) { point.Write(io); });
    WriteText(io, m_extraText);
}

void Track_t::Read(doc::FileHeaderIo_t& io)
{
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    Track_t track;
    std::uint8_t display = 0;
    ReadField(io, display);
    track.m_display = display != 0;
    ReadColor(io, track.m_color);
    std::uint32_t count = 0;
    ReadField(io, count);
    for (std::uint32_t i = 0; i < count && bin::IsGood(in); ++i) {
        Trackpoint_t point;
        point.Read(io);
        if (bin::IsGood(in))
            track.Append(point);
    }
    if (io.GetDataVersion() >= ExtendedVersion)
        ReadText(io, track.m_extraText);
    if (bin::IsGood(in))
        *this = std::move(track);
}

// ---- 'L' map segment, 'V' volume, '0' Rt0 entry ----------------------------------------------
//   'L': u32 product key | u32 map number | description, name, third name texts |
//        u32 map ids ended by a u32 0 (the list and its end may be missing altogether)
//   'V': name text | u8 automatic-name flag
//   '0': route key (name text, u8 flag) | u8 extra byte

void Map_t::Write(doc::FileHeaderIo_t& io) const
{
    WriteField(io, m_productKey);
    WriteField(io, m_mapNumber);
    WriteText(io, m_description);
    WriteText(io, m_name);
    WriteText(io, m_thirdName);
    for (const std::uint32_t id : m_mapIds)
        WriteField(io, id);
    WriteField(io, std::uint32_t{0});
}

void Map_t::Read(doc::FileHeaderIo_t& io)
{
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    std::uint32_t productKey = 0;
    std::uint32_t mapNumber = 0;
    std::string description;
    std::string name;
    std::string thirdName;
    ReadField(io, productKey);
    ReadField(io, mapNumber);
    ReadText(io, description);
    ReadText(io, name);
    ReadText(io, thirdName);
    std::vector<std::uint32_t> ids;
    if (bin::IsGood(in) && bin::Peek(in) >= 0) {
        for (;;) {
            std::uint32_t id = 0;
            ReadField(io, id);
            if (!bin::IsGood(in) || id == 0)
                break;
            ids.push_back(id);
        }
    }
    if (!bin::IsGood(in))
        return;
    *this = Map_t(mapNumber, name, productKey, description, thirdName);
    m_mapIds = std::move(ids);
}

void Volume_t::Write(doc::FileHeaderIo_t& io) const
{
    WriteText(io, m_name);
    WriteField(io, static_cast<std::uint8_t>(m_automaticName ? 1 : 0));
}

void Volume_t::Read(doc::FileHeaderIo_t& io)
{
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    std::string name;
    std::uint8_t automaticName = 1;
    ReadText(io, name);
    ReadField(io, automaticName);
    if (!bin::IsGood(in))
        return;
    m_name = std::move(name);
    m_automaticName = automaticName != 0;
}

void Rt0Entry_t::Write(doc::FileHeaderIo_t& io) const
{
    m_route.Write(io);
    WriteField(io, m_extraByte);
}

void Rt0Entry_t::Read(doc::FileHeaderIo_t& io)
{
    if (!bin::IsGood(io.In()))
        return;
    Rt0Entry_t entry;
    entry.m_route.Read(io);
    ReadField(io, entry.m_extraByte);
    if (bin::IsGood(io.In()))
        *this = std::move(entry);
}

} // namespace gdb
