// Sending a database's waypoints, proximity waypoints, routes and tracks to a receiver.
#include "iog/IOG_Channel.h"

#include "gdb/GDB_Utilities.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "iog/IOG_Exception.h"
#include "iog/IOG_Utilities.h"

namespace iog {

namespace {

// Route numbers are one byte on the wire.
constexpr unsigned HighestRouteNumber = 255;

// Counts the waypoints whose key type is 0, the only ones SendA100Waypoints sends. The announced
// count therefore matches the records sent.
std::uint32_t CountUserWaypoints(const gdb::Database_t& database)
{
    std::uint32_t count = 0;
    for (const auto& entry : database.GetWaypoints())
        if (entry.first.GetType() == 0)
            ++count;
    return count;
}

} // namespace

void Channel_t::SendWaypoints(const gdb::Database_t& database, Progress_t& progress)
{
    // The same order as ReceiveWaypoints: proximity waypoints, then waypoints, then category
    // names.
    RunTransfer([&] {
        SendA400Proximity(database, progress);
        Pause();
        SendA100Waypoints(database, progress);
        Pause();
        SendCategories(progress);
    });
}

void Channel_t::SendA100Waypoints(const gdb::Database_t& database, Progress_t& progress)
{
    const Entry_t entry = FindProtocol('A', 100);
    const std::uint32_t count = CountUserWaypoints(database);
    // With no such waypoints, or no A100, nothing at all is sent, not even a count of 0.
    if (count == 0 || !Lists(entry))
        return;
    std::unique_ptr<Waypoint_t> record;
    CreateA100Types(entry, record);
    // If SendRecordCount throws for more than 65535 records, the phase is already set but nothing
    // has gone out.
    progress.SetPhase(ioa::PhaseWaypoints, count);
    SendRecordCount(count, WaypointLimitText);
    for (const auto& [key, waypoint] : database.GetWaypoints()) {
        // The same filter as CountUserWaypoints, so the number of records sent equals the count.
        if (key.GetType() != 0)
            continue;
        progress.Increment();
        record->FromDatabase(key, waypoint);
        m_link->Send(*record, m_link->GetDefaultTimeout());
    }
    m_link->Send(ioa::XferCmpltPacket_t(CmdWaypoints), m_link->GetDefaultTimeout());
}

void Channel_t::SendA400Proximity(const gdb::Database_t& database, Progress_t& progress)
{
    const Entry_t entry = FindProtocol('A', 400);
    if (!Lists(entry))
        return;
    std::unique_ptr<Waypoint_t> record;
    CreateA400Types(entry, record);
    // Only type-0 waypoints with a proximity distance set are sent. They are gathered first
    // because the count must go out before the records.
    std::vector<const gdb::WaypointId_t*> keys;
    for (const auto& [key, waypoint] : database.GetWaypoints())
        if (key.GetType() == 0 && waypoint.GetProximityDistance().IsSet())
            keys.push_back(&key);
    if (keys.empty())
        return;
    progress.SetPhase(ioa::PhaseProximity, static_cast<std::uint32_t>(keys.size()));
    SendRecordCount(static_cast<std::uint32_t>(keys.size()), ProximityLimitText);
    for (const gdb::WaypointId_t* key : keys) {
        progress.Increment();
        record->FromDatabase(*key, database.GetWaypoints().Find(*key)->second);
        m_link->Send(*record, m_link->GetDefaultTimeout());
    }
    m_link->Send(ioa::XferCmpltPacket_t(CmdProximity), m_link->GetDefaultTimeout());
}

// ---- routes ------------------------------------------------------------------------------

void Channel_t::SendRoutes(const gdb::Database_t& database, Progress_t& progress)
{
    RunTransfer([&] {
        // A200 is used when both are listed; with neither, nothing is sent.
        if (const Entry_t a200 = FindProtocol('A', 200); Lists(a200))
            SendA200Routes(a200, database, progress);
        else if (const Entry_t a201 = FindProtocol('A', 201); Lists(a201))
            SendA201Routes(a201, database, progress);
    });
}

void Channel_t::SendRouteWaypoint(const gdb::Database_t& database, const gdb::Route_t& route,
                                  gdb::Route_t::Points_t::const_iterator point, Waypoint_t& waypoint)
{
    // The waypoint data comes from the database through the route point. It is sent with
    // RouteTimeout, since the receiver may pause while placing it.
    const gdb::Waypoint_t stored = gdb::LookupRouteWaypoint(route, point, database);
    gdb::WaypointId_t key = point->GetWaypoint();
    // A receiver without A904 cannot look a map feature up by its subclass: it gets the point as
    // a plain position.
    if (gdb::IsSpecialRoutePoint(key) && !SupportsA904(m_protocols))
        key.SetSubclassBytes(gdb::DefaultSubclass());
    waypoint.FromDatabase(key, stored);
    m_link->Send(waypoint, RouteTimeout);
}

void Channel_t::SendA200Routes(Entry_t entry, const gdb::Database_t& database, Progress_t& progress)
{
    const auto& routes = database.GetRoutes();
    // No routes: no count and no transfer-complete are sent.
    if (routes.empty())
        return;
    std::unique_ptr<RouteHeader_t> header;
    std::unique_ptr<Waypoint_t> record;
    CreateA200Types(entry, header, record);
    // Passed to both CountSentWaypoints and NextSentWaypoint, so the announced total matches the
    // points actually sent.
    const bool skip = !SupportsA904(m_protocols);

    // Which routes go out under which number: the active route as route 0 (and again among the
    // numbered ones when it is also stored), then the others from 1. A route whose number does
    // not fit the header's byte is left out, and so is not announced either.
    struct Planned_t {
        const gdb::RouteId_t* key;
        const gdb::Route_t* route;
        unsigned number;
    };
    std::vector<Planned_t> plan;
    // The first Rt0 entry names the active route, which goes out first as route 0.
    const gdb::Rt0Entry_t* active = database.GetRt0List().empty() ? nullptr : &database.GetRt0List().front();
    if (active != nullptr) {
        const auto found = routes.Find(active->GetRoute());
        glo::Verify(found != routes.end(), GLO_UNIT("IOG_Channel", 1289));
        plan.push_back({&found->first, &found->second, 0});
    }
    unsigned number = 1;
    for (const auto& [key, route] : routes) {
        const bool isActive = active != nullptr && gdb::KeyEqual(key, active->GetRoute());
        // Three routes A, B and C with B active: if B's extra byte is 0 the plan is B0, A1, C2; if
        // it is 1 the plan is B0, A1, B2, C3.
        if (isActive && active->GetExtraByte() != 1)
            continue;
        if (number <= HighestRouteNumber)
            plan.push_back({&key, &route, number});
        // The number advances even past 255, so every later route is left out as well.
        ++number;
    }
    std::uint32_t total = 0;
    for (const Planned_t& planned : plan)
        total += 1 + static_cast<std::uint32_t>(planned.route->CountSentWaypoints(database, skip));

    progress.SetPhase(ioa::PhaseRoutes, total);
    SendRecordCount(total, RouteLimitText);
    for (const Planned_t& planned : plan)
        SendA200Route(database, *planned.key, *planned.route, planned.number, *header, *record, progress);
    m_link->Send(ioa::XferCmpltPacket_t(CmdRoutes), RouteTimeout);
}

void Channel_t::SendA200Route(const gdb::Database_t& database, const gdb::RouteId_t& key, const gdb::Route_t& route,
                              unsigned number, RouteHeader_t& header, Waypoint_t& waypoint, Progress_t& progress)
{
    const bool skip = !SupportsA904(m_protocols);
    header.FromDatabase(key, number);
    m_link->Send(header, m_link->GetDefaultTimeout());
    for (auto point = route.GetPoints().begin(); point != route.GetPoints().end();
         route.NextSentWaypoint(database, point, skip)) {
        SendRouteWaypoint(database, route, point, waypoint);
        progress.Increment();
    }
    // This increment stands for the route's header, which the total counts.
    progress.Increment();
}

void Channel_t::SendA201Routes(Entry_t entry, const gdb::Database_t& database, Progress_t& progress)
{
    const auto& routes = database.GetRoutes();
    if (routes.empty())
        return;
    std::unique_ptr<RouteHeader_t> header;
    std::unique_ptr<Waypoint_t> record;
    std::unique_ptr<RteLink_t> linkRecord;
    CreateA201Types(entry, header, record, linkRecord);
    const bool skip = !SupportsA904(m_protocols);

    // Every route is numbered from 0 in table order; one beyond the header's byte would end the
    // transfer half-way, so such a database is refused before anything goes out.
    if (routes.size() > HighestRouteNumber + 1) {
        const glo::StringResource_t text(RouteLimitText, GLO_HERE);
        throw SendLimitExceeded_t(GLO_HERE, text.GetText());
    }
    std::uint32_t total = 0;
    for (const auto& [key, route] : routes) {
        const auto sent = static_cast<std::uint32_t>(route.CountSentWaypoints(database, skip));
        // A header, n waypoints and n-1 links: three waypoints give 1 + 5 = 6 records, and an
        // empty route gives 1.
        total += 1 + (sent > 0 ? 2 * sent - 1 : 0);
    }
    progress.SetPhase(ioa::PhaseRoutes, total);
    SendRecordCount(total, RouteLimitText);

    unsigned number = 0;
    for (const auto& [key, route] : routes) {
        header->FromDatabase(key, number);
        m_link->Send(*header, m_link->GetDefaultTimeout());
        // The points are gathered first so that the last one is known; no link follows it.
        std::vector<gdb::Route_t::Points_t::const_iterator> sent;
        for (auto point = route.GetPoints().begin(); point != route.GetPoints().end();
             route.NextSentWaypoint(database, point, skip))
            sent.push_back(point);
        for (std::size_t i = 0; i < sent.size(); ++i) {
            SendRouteWaypoint(database, route, sent[i], *record);
            progress.Increment();
            // A link joins two points sent: none follows the last one.
            if (i + 1 == sent.size())
                continue;
            // The leg leaving a special point that goes out as a plain position is sent as an
            // empty path.
            const bool plain = skip && gdb::IsSpecialRoutePoint(sent[i]->GetWaypoint());
            linkRecord->FromDatabase(plain ? gdb::Path_t() : sent[i]->GetLeg());
            m_link->Send(*linkRecord, RouteTimeout);
            progress.Increment();
        }
        // This increment stands for the header.
        progress.Increment();
        ++number;
    }
    m_link->Send(ioa::XferCmpltPacket_t(CmdRoutes), RouteTimeout);
}

// ---- tracks ------------------------------------------------------------------------------

void Channel_t::SendTracks(const gdb::Database_t& database, Progress_t& progress)
{
    // A302 is never used for sending.
    RunTransfer([&] {
        if (const Entry_t a300 = FindProtocol('A', 300); Lists(a300))
            SendA300Tracks(a300, database, progress);
        else if (const Entry_t a301 = FindProtocol('A', 301); Lists(a301))
            SendA301Tracks(a301, database, progress);
    });
}

void Channel_t::SendTrackPoints(const gdb::Track_t& track, TrackPoint_t& point, Progress_t& progress)
{
    bool first = true;
    // Only the first point of each track is flagged as starting a track. Under A300 this flag is
    // all that separates one track from the next.
    gdb::ForEachAppendedPoint(track, [&](const gdb::Trackpoint_t& appended) {
        point.FromDatabase(appended, first);
        first = false;
        m_link->Send(point, m_link->GetDefaultTimeout());
        progress.Increment();
    });
}

void Channel_t::SendA300Tracks(Entry_t entry, const gdb::Database_t& database, Progress_t& progress)
{
    std::unique_ptr<TrackPoint_t> point;
    CreateA300Types(entry, point);
    std::uint32_t total = 0;
    for (const auto& [key, track] : database.GetTracks())
        total += track.GetSummary().count;
    if (total == 0)
        return;
    progress.SetPhase(ioa::PhaseTracks, total);
    SendRecordCount(total, TrackLimitText);
    for (const auto& [key, track] : database.GetTracks())
        SendTrackPoints(track, *point, progress);
    m_link->Send(ioa::XferCmpltPacket_t(CmdTracks), m_link->GetDefaultTimeout());
}

void Channel_t::SendA301Tracks(Entry_t entry, const gdb::Database_t& database, Progress_t& progress)
{
    std::unique_ptr<TrackHeader_t> header;
    std::unique_ptr<TrackPoint_t> point;
    CreateA301Types(entry, header, point);
    std::uint32_t total = 0;
    for (const auto& [key, track] : database.GetTracks())
        total += 1 + track.GetSummary().count;
    if (total == 0)
        return;
    progress.SetPhase(ioa::PhaseTracks, total);
    SendRecordCount(total, TrackLimitText);
    for (const auto& [key, track] : database.GetTracks()) {
        header->FromDatabase(key, track);
        m_link->Send(*header, m_link->GetDefaultTimeout());
        progress.Increment();
        SendTrackPoints(track, *point, progress);
    }
    m_link->Send(ioa::XferCmpltPacket_t(CmdTracks), m_link->GetDefaultTimeout());
}

} // namespace iog
