/*
 * Helpers shared by the database tests: the builders turn a name or a number into keys, waypoints,
 * routes and tracks, Dump and ActionNames turn a database and a journal into text and name lists
 * that tests compare with literals, and LogListener_t is attached to a database's broadcaster to
 * record notices in the order they arrive. A test typically fills a database with the builders,
 * attaches a journal and a listener, runs one change and compares all three views.
 */
#pragma once
// Small builders, a canonical text of a whole database (so that a test compares a
// database with a snapshot and a failure shows the difference), a listener that logs
// every notice, and a namer of recorded actions.

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "gdb/GDB_Actions.h"
#include "gdb/GDB_Database.h"
#include "jnl/JNL_Journal.h"

namespace gdbtest {

// Type 0 is the default; the cascade tests show waypoints of any other type being erased together
// with the last route that uses them.
inline gdb::WaypointId_t Key(const char* name, gdb::WaypointId_t::Type_t type = 0)
{
    gdb::WaypointId_t key;
    key.SetName(name);
    key.SetType(type);
    return key;
}

inline gdb::Waypoint_t Point(std::int32_t latitude, const char* comment = "")
{
    gdb::Waypoint_t waypoint;
    // Longitude is twice the latitude, so one number gives a distinct position; Dump shows only
    // the latitude.
    waypoint.SetPosition(geo::Position_t(latitude, latitude * 2));
    waypoint.SetComment(comment);
    return waypoint;
}

inline gdb::Route_t RouteOf(std::initializer_list<gdb::WaypointId_t> keys)
{
    gdb::Route_t route;
    // Each leg gets a default path; the route holds waypoint keys only, so an insert fails unless
    // every key is already in the database.
    for (const gdb::WaypointId_t& key : keys)
        route.AppendWaypoint(key, gdb::Path_t());
    return route;
}

// Automatic flag 0: the database keeps the name as given.
inline gdb::RouteId_t Named(const char* name) { return gdb::RouteId_t(gdb::Name_t(name), 0); }
// Empty name with the automatic flag set; the database names such a route from its end waypoints,
// as in "HOME to WORK".
inline gdb::RouteId_t Automatic() { return gdb::RouteId_t(gdb::Name_t(""), 1); }

inline gdb::Track_t TrackOf(int points)
{
    gdb::Track_t track;
    // Points lie at i*1000 in both coordinates, with the other three fields empty; Dump reports
    // only the point count from the track's summary.
    for (int i = 0; i < points; ++i)
        track.Append(gdb::Trackpoint_t(geo::Position_t(i * 1000, i * 1000), {}, {}, {}));
    return track;
}

// Writes one line per waypoint, route, track, map and active-route entry, each table in its own
// iteration order, then one volume line; an empty database gives only "V '' auto 1". Unset times
// print as none, so a time stamped by an update shows up in a comparison.
inline std::string Dump(const gdb::Database_t& db)
{
    std::ostringstream out;
    for (const auto& [key, waypoint] : db.GetWaypoints()) {
        out << "W " << key.GetName().GetText() << " type " << key.GetType() << " lat "
            << waypoint.GetPosition().GetLatitude() << " '" << waypoint.GetComment() << "' symbol "
            << waypoint.GetSymbol() << " time ";
        if (waypoint.GetTime().IsSet())
            out << waypoint.GetTime().Get().Seconds();
        else
            out << "none";
        out << "\n";
    }
    for (const auto& [key, route] : db.GetRoutes()) {
        // The automatic flag is cast to int so it prints as 0 or 1 rather than as a character.
        out << "R " << key.GetName().GetText() << " auto " << int(key.GetAutomaticName()) << " '"
            << route.GetComment() << "':";
        for (const gdb::RouteWaypoint_t& point : route.GetPoints())
            out << " " << point.GetWaypoint().GetName().GetText() << "/" << point.GetWaypoint().GetType();
        out << "\n";
    }
    for (const auto& [key, track] : db.GetTracks())
        out << "T " << key.GetText() << " points " << track.GetSummary().count << "\n";
    for (const gdb::Map_t& map : db.GetMaps())
        out << "M " << map.GetProductKey() << "/" << map.GetMapNumber() << " " << map.GetName() << "\n";
    for (const gdb::Rt0Entry_t& entry : db.GetRt0List())
        out << "0 " << entry.GetRoute().GetName().GetText() << " " << int(entry.GetExtraByte()) << "\n";
    out << "V '" << db.GetVolume().GetName() << "' auto " << db.GetVolume().GetAutomaticName() << "\n";
    return out.str();
}

inline std::string ActionName(const jnl::Action_t& action)
{
    // The concrete action classes are tried before the transaction markers, and anything else
    // becomes "?", so an unexpected action fails a comparison instead of vanishing from it.
    if (dynamic_cast<const gdb::WptInsert_t*>(&action)) return "WptInsert";
    if (dynamic_cast<const gdb::WptErase_t*>(&action)) return "WptErase";
    if (dynamic_cast<const gdb::WptUpdate_t*>(&action)) return "WptUpdate";
    if (dynamic_cast<const gdb::WptChangeKey_t*>(&action)) return "WptChangeKey";
    if (dynamic_cast<const gdb::RteInsert_t*>(&action)) return "RteInsert";
    if (dynamic_cast<const gdb::RteErase_t*>(&action)) return "RteErase";
    if (dynamic_cast<const gdb::RteChangeKey_t*>(&action)) return "RteChangeKey";
    if (dynamic_cast<const gdb::TrkInsert_t*>(&action)) return "TrkInsert";
    if (dynamic_cast<const gdb::TrkErase_t*>(&action)) return "TrkErase";
    if (dynamic_cast<const gdb::MapInsert_t*>(&action)) return "MapInsert";
    if (dynamic_cast<const gdb::MapErase_t*>(&action)) return "MapErase";
    if (dynamic_cast<const gdb::Rt0Insert_t*>(&action)) return "Rt0Insert";
    if (dynamic_cast<const gdb::Rt0Erase_t*>(&action)) return "Rt0Erase";
    if (dynamic_cast<const gdb::VolUpdate_t*>(&action)) return "VolUpdate";
    // Transaction markers print as Start and End; the tests expect one Start ahead of each
    // change's actions, cascaded ones included.
    if (action.IsTransactionStart()) return "Start";
    if (action.IsTransactionEnd()) return "End";
    return "?";
}

inline std::vector<std::string> ActionNames(const jnl::Journal_t& journal)
{
    std::vector<std::string> names;
    // Index order is the order of recording, which tests compare as it stands.
    for (std::size_t i = 0; i < journal.Size(); ++i)
        names.push_back(ActionName(journal.At(i)));
    return names;
}

// Logs every notice as one line; transaction starts only when asked, since every
// change sends one.
class LogListener_t : public gdb::DatabaseListener_t {
public:
    // With withBegins false, TransactionBegins notices are dropped, since every change sends one
    // and they would crowd the log.
    explicit LogListener_t(bool withBegins = false) : m_withBegins(withBegins) {}
    // One line per notice: the notice name, then the key name exactly as passed to the notice,
    // which may differ in letter case from the stored key; key changes read old -> new.
    std::vector<std::string> log;

    void OnMapInserted(const gdb::Map_t& map) override { Add("MapInserted " + map.GetName()); }
    void OnMapErased(const gdb::Map_t& map) override { Add("MapErased " + map.GetName()); }
    void OnMapsCleared() override { Add("MapsCleared"); }
    void OnRt0ListCleared() override { Add("Rt0ListCleared"); }
    void OnRt0Erased() override { Add("Rt0Erased"); }
    void OnRt0Inserted(const gdb::Rt0Entry_t& entry) override { Add("Rt0Inserted " + Text(entry.GetRoute())); }
    void OnRouteKeyChanged(const gdb::RouteId_t& o, const gdb::RouteId_t& n) override
    {
        Add("RouteKeyChanged " + Text(o) + " -> " + Text(n));
    }
    void OnRoutesCleared() override { Add("RoutesCleared"); }
    void OnRouteErased(const gdb::RouteId_t& key) override { Add("RouteErased " + Text(key)); }
    void OnRouteInserted(const gdb::RouteId_t& key, const gdb::Route_t&) override { Add("RouteInserted " + Text(key)); }
    void OnRouteUpdated(const gdb::RouteId_t& key, const gdb::Route_t&) override { Add("RouteUpdated " + Text(key)); }
    void OnTracksCleared() override { Add("TracksCleared"); }
    void OnTrackErased(const gdb::TrackId_t& key) override { Add("TrackErased " + key.GetText()); }
    void OnTrackInserted(const gdb::TrackId_t& key, const gdb::Track_t&) override { Add("TrackInserted " + key.GetText()); }
    void OnWaypointKeyChanged(const gdb::WaypointId_t& o, const gdb::WaypointId_t& n) override
    {
        Add("WaypointKeyChanged " + Text(o) + " -> " + Text(n));
    }
    void OnWaypointsCleared() override { Add("WaypointsCleared"); }
    void OnWaypointErased(const gdb::WaypointId_t& key) override { Add("WaypointErased " + Text(key)); }
    void OnWaypointInserted(const gdb::WaypointId_t& key, const gdb::Waypoint_t&) override
    {
        Add("WaypointInserted " + Text(key));
    }
    void OnWaypointUpdated(const gdb::WaypointId_t& key, const gdb::Waypoint_t&) override
    {
        Add("WaypointUpdated " + Text(key));
    }
    void OnVolumeReset() override { Add("VolumeReset"); }
    void OnVolumeUpdated(const gdb::Volume_t& volume) override { Add("VolumeUpdated " + volume.GetName()); }
    void OnTransactionBegins() override
    {
        if (m_withBegins)
            Add("TransactionBegins");
    }
    // The bits are printed in decimal, so 11 in an expected log means 0x0B.
    void OnTransactionComplete(std::uint32_t bits) override { Add("TransactionComplete " + std::to_string(bits)); }

protected:
    // Every notice passes through here, so a subclass can override it to intercept or filter
    // lines.
    virtual void Add(const std::string& line) { log.push_back(line); }

private:
    template <class K>
    static std::string Text(const K& key) { return key.GetName().GetText(); }
    bool m_withBegins;
};

} // namespace gdbtest
