/*
 * Turns each database record into text through one Show overload per type, each built from the
 * Shows of its parts, so a field-for-field mismatch between two records appears as a text
 * difference. Unset optional values print as "-", doubles with 17 significant digits and byte
 * vectors as bare hex. ShowAll walks the waypoint, route, track, map and active-route tables of a
 * database in that order, one tagged entry per line, and ends with the single volume.
 */
#pragma once
// Texts that show every field of the database records, so that a test compares a record read
// from a file with the one expected, field for field (operator== leaves some fields out), and a
// failure shows the difference.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "gdb/GDB_Database.h"

namespace gdbtest {

// Seventeen significant digits are enough for two different doubles never to print alike, so a
// value off in its last bit still fails a comparison; 0.1, for one, prints as 0.10000000000000001.
inline std::string Show(const glo::Optional_t<double>& value)
{
    if (!value.IsSet())
        return "-";
    // 40 characters hold the longest %.17g output with its sign, exponent and terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value.Get());
    return text;
}

inline std::string Show(const glo::Optional_t<glo::Time_t>& value)
{
    // Times show as their count of seconds, so two different instants always give different text.
    return value.IsSet() ? std::to_string(value.Get().Seconds()) : std::string("-");
}

inline std::string Show(const std::vector<std::uint8_t>& bytes)
{
    // Two lowercase hex digits per byte with no separator: {0x01, 0xAB} shows as "01ab", and an
    // empty vector shows as nothing.
    std::string text;
    for (std::uint8_t byte : bytes) {
        // Two digits and the terminator fit in four characters.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

inline std::string Show(const geo::Position_t& p)
{
    // The altitude goes through the optional Show, so a position without one ends in ",-)".
    return "(" + std::to_string(p.GetLatitude()) + "," + std::to_string(p.GetLongitude()) + "," +
           Show(p.GetAltitude()) + ")";
}

inline std::string Show(const geo::Box_t& box)
{
    // An empty box prints as a word rather than corners; otherwise the north-east and south-west
    // corners follow each other with no separator.
    return box.IsEmpty() ? std::string("[empty]") : "[" + Show(box.GetNorthEast()) + Show(box.GetSouthWest()) + "]";
}

inline std::string Show(const gdb::WaypointId_t& key)
{
    std::ostringstream out;
    out << "'" << key.GetName().GetText() << "' type " << key.GetType() << " cc '" << key.GetCountryCode() << "' w1 "
        << key.GetSubclassWord1() << " w2 " << key.GetSubclassWord2() << " bytes " << Show(key.GetSubclassBytes())
        << " code " << key.GetSubclassCode() << " alt " << key.GetAlternateSubclassWord2();
    return out.str();
}

inline std::string Show(const gdb::Waypoint_t& w)
{
    std::ostringstream out;
    // The subclass byte is cast to int so it prints as a number, 127 for 0x7F, not as a character.
    out << Show(w.GetPosition()) << " '" << w.GetComment() << "' prox " << Show(w.GetProximityDistance())
        << " display " << w.GetDisplayMode() << " colour " << w.GetColor() << " symbol " << w.GetSymbol()
        << " temp " << Show(w.GetTemperature()) << " time " << Show(w.GetTime()) << " '" << w.GetCity() << "' '"
        << w.GetState() << "' '" << w.GetFacility() << "' byte " << int(w.GetSubclassByte()) << " depth "
        << Show(w.GetDepth()) << " '" << w.GetAddress() << "' '" << w.GetCrossRoad() << "' ete "
        << w.GetEstimatedTimeEnRoute() << " '" << w.GetExtraText1() << "' '" << w.GetExtraText2() << "' cat "
        << w.GetCategories();
    return out.str();
}

inline std::string Show(const gdb::Path_t& leg)
{
    std::ostringstream out;
    out << "{'" << leg.GetIdent() << "' type " << leg.GetType() << " l1 " << leg.GetLinkWord1() << " bytes "
        << Show(leg.GetSubclassBytes()) << " l2 " << leg.GetLinkWord2() << " code " << leg.GetLinkCode() << " dir "
        << leg.GetDirection() << " points";
    for (const geo::Position_t& p : leg.GetPoints())
        out << " " << Show(p);
    out << " box " << Show(leg.GetBox()) << "}";
    return out.str();
}

inline std::string Show(const gdb::RouteId_t& key)
{
    return "'" + key.GetName().GetText() + "' auto " + std::to_string(key.GetAutomaticName());
}

inline std::string Show(const gdb::Route_t& route)
{
    std::ostringstream out;
    out << "bounds " << Show(route.GetBounds()) << " '" << route.GetComment() << "'";
    for (const gdb::RouteWaypoint_t& point : route.GetPoints())
        out << "\n  " << Show(point.GetWaypoint()) << " " << Show(point.GetLeg());
    return out.str();
}

inline std::string Show(const gdb::Trackpoint_t& p)
{
    return Show(p.GetPosition()) + " t " + Show(p.GetTime()) + " d " + Show(p.GetDepth()) + " T " +
           Show(p.GetTemperature());
}

inline std::string Show(const gdb::Track_t& track)
{
    std::ostringstream out;
    out << "display " << track.GetDisplay() << " colour " << track.GetColor() << " '" << track.GetExtraText()
        << "' count " << track.GetSummary().count << " blocks";
    for (const gdb::Track_t::Block_t& block : track.GetBlocks())
        out << " " << block.points.size();
    // Each block after the first begins with a repeat of the last point of the block before, so
    // its index 0 is skipped and every point is listed once: blocks of 100 and 2 points list 101
    // lines.
    bool first = true;
    for (const gdb::Track_t::Block_t& block : track.GetBlocks()) {
        for (std::size_t i = first ? 0 : 1; i < block.points.size(); ++i)
            out << "\n  " << Show(block.points[i]);
        first = false;
    }
    return out.str();
}

inline std::string Show(const gdb::Map_t& map)
{
    std::ostringstream out;
    out << map.GetProductKey() << "/" << map.GetMapNumber() << " '" << map.GetName() << "' '" << map.GetDescription()
        << "' '" << map.GetThirdName() << "' ids";
    for (std::uint32_t id : map.GetMapIds())
        out << " " << id;
    return out.str();
}

inline std::string Show(const gdb::Volume_t& volume)
{
    return "'" + volume.GetName() + "' auto " + std::to_string(volume.GetAutomaticName());
}

inline std::string Show(const gdb::Rt0Entry_t& entry)
{
    return Show(entry.GetRoute()) + " extra " + std::to_string(entry.GetExtraByte());
}

// Every table, in table order.
inline std::string ShowAll(const gdb::Database_t& db)
{
    std::ostringstream out;
    // Each line starts with a letter for its table (W, R, T, L, 0, V), so a difference in the text
    // names the table it is in.
    for (const auto& [key, waypoint] : db.GetWaypoints())
        out << "W " << Show(key) << "\n  " << Show(waypoint) << "\n";
    for (const auto& [key, route] : db.GetRoutes())
        out << "R " << Show(key) << " " << Show(route) << "\n";
    for (const auto& [key, track] : db.GetTracks())
        out << "T '" << key.GetText() << "' " << Show(track) << "\n";
    for (const gdb::Map_t& map : db.GetMaps())
        out << "L " << Show(map) << "\n";
    for (const gdb::Rt0Entry_t& entry : db.GetRt0List())
        out << "0 " << Show(entry) << "\n";
    // The volume is one record, not a table, so it appears exactly once.
    out << "V " << Show(db.GetVolume()) << "\n";
    return out.str();
}

} // namespace gdbtest
