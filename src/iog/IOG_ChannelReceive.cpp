// Receiving waypoints, proximity waypoints, routes and tracks from a receiver into a database.
#include "iog/IOG_Channel.h"

#include "gdb/GDB_Utilities.h"
#include "geo/GEO_Course.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_MBString.h"
#include "glo/GLO_StringResource.h"
#include "ioa/IOA_Exception.h"
#include "iog/IOG_Exception.h"
#include "iog/IOG_Utilities.h"

#include <algorithm>
#include <cstdio>

namespace iog {

namespace {

// The string id of the base name given to tracks received under A300, which carry no header of
// their own; FinishA300Track appends a three-digit counter, so the second track stored becomes
// that text followed by " 002".
constexpr std::uint32_t UnnamedTrackText = 7576;

// Valid names order as the tables order them; names that are not valid text (which the table
// ordering refuses) come after them, byte by byte.
bool HeldNameLess(const gdb::Name_t& first, const gdb::Name_t& second)
{
    // A strict ordering over all names. Two valid names follow gdb::NameLess, a valid name
    // precedes an invalid one, and two invalid names compare as raw bytes. This lets the held
    // routes be sorted even when some names would be refused by gdb::NameLess.
    const bool firstValid = glo::IsValidMB(first.GetText());
    const bool secondValid = glo::IsValidMB(second.GetText());
    if (firstValid && secondValid)
        return gdb::NameLess(first, second);
    if (firstValid != secondValid)
        return firstValid;
    return first.GetText() < second.GetText();
}

bool HeldNameEqual(const gdb::Name_t& first, const gdb::Name_t& second)
{
    // Equality under HeldNameLess: neither name orders before the other. For valid names it
    // therefore matches gdb::NameLess rather than byte equality.
    return !HeldNameLess(first, second) && !HeldNameLess(second, first);
}

// Both routes visit the same waypoints in the same order (names without regard to case).
bool SameWaypoints(const gdb::Route_t& first, const gdb::Route_t& second)
{
    const auto& a = first.GetPoints();
    const auto& b = second.GetPoints();
    // The sizes are compared first because the three-iterator std::equal reads as many elements
    // from b as a holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return gdb::KeyEqual(x.GetWaypoint(), y.GetWaypoint());
           });
}

// The great circle from the route's last waypoint to the received one becomes the leg's points.
void SetLegPoints(const gdb::Database_t& database, const gdb::Route_t& route, const gdb::Waypoint_t& next,
                  gdb::Path_t& leg, const char* sourceFile, int line)
{
    const auto& waypoints = database.GetWaypoints();
    // Requires a non-empty route, since back() is taken. Callers call this only once a first point
    // has been appended.
    const auto last = waypoints.Find(route.GetPoints().back().GetWaypoint());
    glo::Verify(last != waypoints.end(), sourceFile, line);
    // Whatever points the leg already held are replaced by the great circle from the previous
    // point to the new one.
    leg.SetPoints(geo::GreatCirclePoints(geo::Segment_t(last->second.GetPosition(), next.GetPosition())));
}

// A route the database refuses as invalid (it starts at a special point) is left out.
void InsertReceivedRoute(gdb::Database_t& database, const gdb::RouteId_t& key, const gdb::Route_t& route)
{
    // Only gdb::InvalidRoute_t is swallowed; any other failure of the insertion passes on to the
    // transfer.
    try {
        database.InsertRoute(key, route);
    } catch (const gdb::InvalidRoute_t&) {
    }
}

// A received track point as the database holds it; false when it has no position (no fix, or a
// latitude beyond the poles), and its new-track flag still counts.
bool ConvertTrackPoint(const TrackPoint_t& record, gdb::Trackpoint_t& point, bool& newTrack)
{
    // newTrack is written through the reference, so callers read it whether or not a position came
    // out. A point with no fix can still start a new track.
    try {
        record.ToDatabase(point, newTrack);
        return true;
    } catch (const TrackPositionUnknown_t&) {
    } catch (const glo::OutOfRange_t&) {
    }
    // No position: the caller leaves the point out but still honours its new-track flag.
    return false;
}

} // namespace

// A route on its way in, with the routes received before it that are not yet in the database.
struct Channel_t::HeldRoute_t {
    // The route's key as read from its header, before any renaming.
    gdb::RouteId_t key;
    // Held as 0 or 1 so that the sort in ReceiveA200Routes places a stored copy (0) before the
    // active route (1) when both have the same name.
    std::uint8_t active = 0; // 1: it came as route 0, the active route
    gdb::Route_t route;
    // The reception order, starting at 0. After sorting, the active route is found again by this
    // value, since its name may repeat.
    std::size_t arrival = 0;
};

struct Channel_t::RouteReception_t {
    HeldRoute_t current;
    // Routes whose names are not valid text. StoreReceivedRoute holds them back, and
    // StoreDeferredRoutes gives them names once every valid route is in.
    std::vector<HeldRoute_t> collection; // A200: every route, inserted at the end
    std::vector<HeldRoute_t> pending;    // names that are not valid text

    // A stored waypoint took a free name: the held routes, and the names received for it, follow.
    void Follow(const StoredRename_t& rename, RenameMap_t& renames)
    {
        // Every point equal to the old key is redirected to the new key, in the current route and
        // in every held route. This keeps routes not yet inserted pointing at the stored waypoint.
        auto follow = [&](gdb::Route_t& route) {
            for (auto& point : route.GetPoints())
                if (gdb::KeyEqual(point.GetWaypoint(), rename.oldKey))
                    point.SetWaypoint(rename.newKey);
        };
        follow(current.route);
        for (auto& held : collection)
            follow(held.route);
        for (auto& held : pending)
            follow(held.route);
        // Rename-map values that equal the old name now give the new one, so a later point
        // arriving with the same received bytes resolves through ApplyRename to the waypoint as it
        // is now stored.
        for (auto& entry : renames)
            if (!gdb::NameLess(entry.second, rename.oldKey.GetName()) &&
                !gdb::NameLess(rename.oldKey.GetName(), entry.second))
                entry.second = rename.newKey.GetName();
    }
};

// The state of one A300/A301/A302 reception. It holds the header's key and the points gathered
// under it. pending collects tracks whose names are not valid text; they are inserted after all
// others.
struct Channel_t::TrackReception_t {
    gdb::TrackId_t key;
    gdb::Track_t track;
    // Set once a piece has been stored under the current header, so later pieces are inserted as
    // continuations; a new header resets it.
    bool laterPiece = false; // the points restarted under the same header
    std::vector<std::pair<gdb::TrackId_t, gdb::Track_t>> pending;
};

// The order matters: the count packet answers the command. The phase total is set from the count,
// so each record received should take one Increment.
std::uint16_t Channel_t::RequestRecords(std::uint16_t command, ioa::Phase_t phase, Progress_t& progress)
{
    SendCommand(command);
    const std::uint16_t count = ReceiveRecordCount();
    progress.SetPhase(phase, count);
    return count;
}

// ---- waypoints ---------------------------------------------------------------------------

void Channel_t::ReceiveWaypoints(gdb::Database_t& database, Progress_t& progress)
{
    // Waypoints with names that are not valid text are gathered across all three steps and stored
    // only afterwards. A made-up name therefore cannot take the name of a valid waypoint that
    // arrives later, because valid waypoints are inserted only when their name is still free.
    PendingWaypoints_t pending;
    RunTransfer([&] {
        // The map is rebuilt for each waypoint reception; route receptions read it through
        // ApplyRename.
        m_renames.clear();
        ReceiveA400Proximity(database, progress, pending);
        Pause();
        ReceiveA100Waypoints(database, progress, pending);
        Pause();
        ReceiveCategories(progress);
    });
    for (auto& [key, waypoint] : pending) {
        // The bytes as received are kept before MakeValidWaypointName rewrites the key, since the
        // rename map is keyed by them.
        const std::string received = key.GetName().GetText();
        gdb::MakeValidWaypointName(database, key);
        m_renames[received] = key.GetName();
        database.InsertWaypoint(key, waypoint);
    }
}

void Channel_t::ReceiveA400Proximity(gdb::Database_t& database, Progress_t& progress, PendingWaypoints_t& pending)
{
    // No A400 in the capability list: no proximity command is sent, and the count packet is not
    // awaited.
    const Entry_t entry = FindProtocol('A', 400);
    if (!Lists(entry))
        return;
    std::unique_ptr<Waypoint_t> record;
    CreateA400Types(entry, record);
    ReceiveWaypointRecords(*record, CmdProximity, ioa::PhaseProximity, database, progress, pending);
}

void Channel_t::ReceiveA100Waypoints(gdb::Database_t& database, Progress_t& progress, PendingWaypoints_t& pending)
{
    const Entry_t entry = FindProtocol('A', 100);
    if (!Lists(entry))
        return;
    std::unique_ptr<Waypoint_t> record;
    CreateA100Types(entry, record);
    ReceiveWaypointRecords(*record, CmdWaypoints, ioa::PhaseWaypoints, database, progress, pending);
}

void Channel_t::ReceiveWaypointRecords(Waypoint_t& record, std::uint16_t command, ioa::Phase_t phase,
                                       gdb::Database_t& database, Progress_t& progress, PendingWaypoints_t& pending)
{
    const std::uint16_t count = RequestRecords(command, phase, progress);
    for (std::uint16_t i = 0; i < count; ++i) {
        // The same record object is refilled by each packet, and ToDatabase reads it right away.
        m_link->Receive(record, m_link->GetDefaultTimeout());
        gdb::WaypointId_t key;
        gdb::Waypoint_t waypoint;
        bool placed = true;
        try {
            record.ToDatabase(key, waypoint);
        } catch (const glo::OutOfRange_t&) {
            placed = false; // a latitude beyond the poles: the receiver has no position for it
        }
        // Only the first waypoint with a given name is kept. Proximity records are received before
        // A100 waypoints, so a waypoint in both lists keeps its proximity record.
        if (placed && !IsValidName(key))
            pending.emplace_back(key, waypoint);
        else if (placed && !database.HasWaypoint(key.GetName()))
            database.InsertWaypoint(key, waypoint);
        // Records that are left out still advance the progress, so the phase reaches the count
        // announced.
        progress.Increment();
    }
    ReceiveXferCmplt(command);
}

// ---- routes ------------------------------------------------------------------------------

void Channel_t::ReceiveRoutes(gdb::Database_t& database, Progress_t& progress)
{
    // A200 is used when both are listed. With neither listed, nothing is requested and the
    // transfer ends without error.
    RunTransfer([&] {
        if (const Entry_t a200 = FindProtocol('A', 200); Lists(a200))
            ReceiveA200Routes(a200, database, progress);
        else if (const Entry_t a201 = FindProtocol('A', 201); Lists(a201))
            ReceiveA201Routes(a201, database, progress);
    });
}

bool Channel_t::MergeReceivedRouteWaypoint(const Waypoint_t& record, gdb::Database_t& database,
                                           RouteReception_t& held, gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint)
{
    try {
        record.ToDatabase(key, waypoint);
    } catch (const glo::OutOfRange_t&) {
        return false; // no position: the point is left out of its route
    }
    const std::string received = key.GetName().GetText();
    // Route points that arrive under a name changed during waypoint reception are turned into the
    // stored name.
    ApplyRename(key);
    // A name that is not valid text is cut to its valid leading part. If nothing is left (for
    // example when the first byte is already invalid), a free waypoint name is taken.
    const bool cut = !IsValidName(key);
    if (cut) {
        key.SetName(gdb::Name_t(glo::ValidMBPrefix(key.GetName().GetText())));
        if (key.GetName().GetText().empty())
            database.MakeFreeWaypointName(key);
    }
    // The merge may store the waypoint under another name. When it does, the held routes and the
    // rename map are updated, so points already appended keep referring to it.
    const StoredRename_t rename = MergeRouteWaypoint(database, key, waypoint, record.IsTransferable());
    if (rename.renamed)
        held.Follow(rename, m_renames);
    if (cut)
        m_renames[received] = key.GetName();
    return true;
}

void Channel_t::ReceiveA200Routes(Entry_t entry, gdb::Database_t& database, Progress_t& progress)
{
    std::unique_ptr<RouteHeader_t> header;
    std::unique_ptr<Waypoint_t> record;
    CreateA200Types(entry, header, record);
    // The count covers every packet, headers and waypoints alike.
    const std::uint16_t count = RequestRecords(CmdRoutes, ioa::PhaseRoutes, progress);

    RouteReception_t held;
    bool activeCame = false;
    std::size_t activeArrival = 0;
    std::size_t arrivals = 0;
    // Each header starts a fresh current route. Its arrival number is taken from a running
    // counter, and the arrival of the active route is remembered.
    auto startRoute = [&] {
        bool active = false;
        header->ToDatabase(held.current.key, active);
        held.current.active = active ? 1 : 0;
        held.current.route = gdb::Route_t();
        held.current.arrival = arrivals++;
        if (active) {
            activeCame = true;
            activeArrival = held.current.arrival;
        }
    };

    // The first packet of a non-empty transfer must be a route header.
    if (count > 0) {
        m_link->Receive(*header, m_link->GetDefaultTimeout());
        startRoute();
        const std::vector<iol::Packet_t*> accepted{header.get(), record.get()};
        // counted includes the first header, and progress rises before each check. With a count of
        // 3, the header and two further packets are received, and the loop leaves on the third
        // Increment.
        for (std::uint32_t counted = 0;;) {
            progress.Increment();
            if (++counted >= count)
                break;
            std::size_t which = 0;
            try {
                which = m_link->ReceiveAny(accepted, m_link->GetDefaultTimeout());
            } catch (const WaypointLocked_t&) {
                // A locked point still counts as one of the records announced.
                continue; // a point the receiver may not give away: left out of its route
            }
            // Index 0 is the header: the finished route is held and the next one begins.
            if (which == 0) {
                held.collection.push_back(std::move(held.current));
                startRoute();
                continue;
            }
            glo::Verify(which == 1, GLO_UNIT("IOG_Channel", 645));
            gdb::WaypointId_t key;
            gdb::Waypoint_t waypoint;
            gdb::Path_t leg;
            try {
                if (!MergeReceivedRouteWaypoint(*record, database, held, key, waypoint))
                    continue;
                try {
                    // If the link data is refused, the message gains the route and waypoint
                    // descriptions before the exception passes on.
                    record->LinkInfo(leg);
                } catch (glo::Exception_t& e) {
                    e.AppendMessage("\n" + held.current.key.Describe() + "\n" + key.Describe());
                    throw;
                }
            } catch (const WaypointLocked_t&) {
                continue;
            }
            // Only the first point of a route keeps the leg from LinkInfo; every later point's leg
            // is recomputed from the previous point.
            if (!held.current.route.GetPoints().empty())
                SetLegPoints(database, held.current.route, waypoint, leg, GLO_UNIT("IOG_Channel", 620));
            held.current.route.AppendWaypoint(key, leg);
        }
        held.collection.push_back(std::move(held.current));
    }
    ReceiveXferCmplt(CmdRoutes);

    // Sorting puts names in table order with invalid names last. For equal names, stored copies
    // come before the active route; stable_sort keeps arrival order among the rest.
    std::stable_sort(held.collection.begin(), held.collection.end(), [](const HeldRoute_t& a, const HeldRoute_t& b) {
        if (HeldNameLess(a.key.GetName(), b.key.GetName()))
            return true;
        if (HeldNameLess(b.key.GetName(), a.key.GetName()))
            return false;
        return a.active < b.active;
    });

    if (activeCame) {
        auto active = std::find_if(held.collection.begin(), held.collection.end(),
                                   [&](const HeldRoute_t& h) { return h.arrival == activeArrival; });
        glo::Verify(active != held.collection.end() && active->active == 1, GLO_UNIT("IOG_Channel", 668));
        bool alsoStored = false;
        // A non-active route with the same name and the same waypoints is taken as the stored copy
        // of the active route. Only one copy is kept, and the Rt0 entry marks it as also stored.
        for (auto it = held.collection.begin(); it != held.collection.end(); ++it) {
            if (it->active == 0 && HeldNameEqual(it->key.GetName(), active->key.GetName()) &&
                SameWaypoints(it->route, active->route)) {
                const bool before = it < active;
                held.collection.erase(it);
                // An erased element before the active one moves it down one place.
                if (before)
                    --active;
                alsoStored = true;
                break;
            }
        }
        // An active route with no points is not stored, and no Rt0 entry is made.
        if (!active->route.GetPoints().empty()) {
            gdb::RouteId_t key = active->key;
            if (!IsValidName(key))
                gdb::MakeValidRouteName(database, key);
            const gdb::Route_t route = std::move(active->route);
            // Removed from the collection so the loop below does not insert it a second time.
            held.collection.erase(active);
            try {
                const auto inserted = database.InsertRoute(key, route);
                glo::Verify(inserted != database.GetRoutes().end(), GLO_UNIT("IOG_Channel", 701));
                // An extra byte of 1 tells SendA200Routes to send this route again among the
                // numbered ones.
                database.InsertRt0(gdb::Rt0Entry_t(inserted->first, alsoStored ? 1 : 0));
            } catch (const gdb::InvalidRoute_t&) {
                // Left out, and with it the active route.
            }
        }
    }

    // Storing in sorted order: routes with valid names are inserted now, and the others go to
    // held.pending.
    for (const HeldRoute_t& entryHeld : held.collection)
        StoreReceivedRoute(database, held, entryHeld.key, entryHeld.route);
    StoreDeferredRoutes(database, held);
}

void Channel_t::ReceiveA201Routes(Entry_t entry, gdb::Database_t& database, Progress_t& progress)
{
    std::unique_ptr<RouteHeader_t> header;
    std::unique_ptr<Waypoint_t> record;
    std::unique_ptr<RteLink_t> linkRecord;
    CreateA201Types(entry, header, record, linkRecord);
    const std::uint16_t count = RequestRecords(CmdRoutes, ioa::PhaseRoutes, progress);

    // What may come next. After a waypoint left out, the link that follows it goes with it.
    enum class State_t { AfterHeader, AfterWaypoint, AfterLink, AfterDropped };
    RouteReception_t held;
    gdb::Path_t link;
    State_t state = State_t::AfterHeader;
    // A new header clears the current route and the pending link. The next waypoint then gets an
    // empty leg.
    auto startRoute = [&] {
        bool active = false; // not used under A201
        header->ToDatabase(held.current.key, active);
        held.current.route = gdb::Route_t();
        link = gdb::Path_t();
        state = State_t::AfterHeader;
    };

    if (count > 0) {
        m_link->Receive(*header, m_link->GetDefaultTimeout());
        startRoute();
        progress.Increment();
        // Starts at 1 because the first header counts as one of the records announced.
        for (std::uint32_t counted = 1; counted < count; ++counted) {
            std::vector<iol::Packet_t*> accepted;
            // After a header, a header (an empty route) or a waypoint may come. After a waypoint,
            // whether kept or left out, a header or a link may come. After a link, only a
            // waypoint.
            switch (state) {
            case State_t::AfterHeader:
                accepted = {header.get(), record.get()};
                break;
            case State_t::AfterWaypoint:
            case State_t::AfterDropped:
                accepted = {header.get(), linkRecord.get()};
                break;
            case State_t::AfterLink:
                accepted = {record.get()};
                break;
            }
            // ReceiveAny gives an index into the list for this state, so it is mapped back to the
            // packet object; the same index means different kinds in different states.
            const iol::Packet_t* got = accepted[m_link->ReceiveAny(accepted, m_link->GetDefaultTimeout())];
            if (got == header.get()) {
                // The route so far is stored as soon as the next header arrives.
                StoreReceivedRoute(database, held, held.current.key, held.current.route);
                startRoute();
            } else if (got == record.get()) {
                gdb::WaypointId_t key;
                gdb::Waypoint_t waypoint;
                if (MergeReceivedRouteWaypoint(*record, database, held, key, waypoint)) {
                    // Only when a link preceded this point is there a previous point to draw the
                    // great circle from.
                    if (state == State_t::AfterLink)
                        SetLegPoints(database, held.current.route, waypoint, link, GLO_UNIT("IOG_Channel", 913));
                    held.current.route.AppendWaypoint(key, link);
                    state = State_t::AfterWaypoint;
                } else {
                    state = State_t::AfterDropped;
                }
            } else {
                glo::Verify(got == linkRecord.get(), GLO_UNIT("IOG_Channel", 933));
                // The link after a left-out point is discarded. If the route is still empty, the
                // next waypoint is treated as its first point.
                if (state == State_t::AfterDropped)
                    state = held.current.route.GetPoints().empty() ? State_t::AfterHeader : State_t::AfterLink;
                else {
                    linkRecord->ToDatabase(link);
                    state = State_t::AfterLink;
                }
            }
            progress.Increment();
        }
        // The last route has no header after it, so it is stored here.
        StoreReceivedRoute(database, held, held.current.key, held.current.route);
    }
    ReceiveXferCmplt(CmdRoutes);
    // Deferred routes are named after the transfer-complete, once every valid route is in the
    // database.
    StoreDeferredRoutes(database, held);
}

void Channel_t::StoreReceivedRoute(gdb::Database_t& database, RouteReception_t& held, gdb::RouteId_t key,
                                   const gdb::Route_t& route)
{
    // A route whose points were all left out is not stored.
    if (route.GetPoints().empty())
        return;
    if (!IsValidName(key)) {
        // Kept back; StoreDeferredRoutes names and inserts it after the others.
        held.pending.push_back(HeldRoute_t{key, 0, route, 0});
        return;
    }
    // A taken name is replaced only when the key's automatic name is 0. Other keys go straight to
    // the insertion.
    if (key.GetAutomaticName() == 0 && database.HasRoute(key.GetName()))
        database.MakeFreeRouteName(key);
    InsertReceivedRoute(database, key, route);
}

void Channel_t::StoreDeferredRoutes(gdb::Database_t& database, RouteReception_t& held)
{
    for (HeldRoute_t& route : held.pending) {
        // Names are made valid against the database as it now stands, holding every route inserted
        // earlier.
        gdb::MakeValidRouteName(database, route.key);
        InsertReceivedRoute(database, route.key, route.route);
    }
    held.pending.clear();
}

// ---- tracks ------------------------------------------------------------------------------

void Channel_t::ReceiveTracks(gdb::Database_t& database, Progress_t& progress)
{
    RunTransfer([&] {
        // A302 uses the same reader as A301.
        if (const Entry_t a300 = FindProtocol('A', 300); Lists(a300))
            ReceiveA300Tracks(a300, database, progress);
        else if (const Entry_t a301 = FindProtocol('A', 301); Lists(a301))
            ReceiveA301Tracks(a301, database, progress);
        else if (const Entry_t a302 = FindProtocol('A', 302); Lists(a302))
            ReceiveA301Tracks(a302, database, progress);
    });
}

void Channel_t::ReceiveA300Tracks(Entry_t entry, gdb::Database_t& database, Progress_t& progress)
{
    std::unique_ptr<TrackPoint_t> record;
    CreateA300Types(entry, record);
    const std::uint16_t count = RequestRecords(CmdTracks, ioa::PhaseTracks, progress);
    TrackReception_t held;
    unsigned counter = 0;
    // Under A300 each record is a point; there are no headers.
    for (std::uint16_t i = 0; i < count; ++i) {
        m_link->Receive(*record, m_link->GetDefaultTimeout());
        gdb::Trackpoint_t point;
        bool newTrack = false;
        const bool placed = ConvertTrackPoint(*record, point, newTrack);
        // The flagged point belongs to the next track, so the points gathered so far are stored
        // before it is appended.
        if (newTrack)
            FinishA300Track(database, held, counter);
        if (placed)
            held.track.Append(std::move(point));
        progress.Increment();
    }
    // The points after the last new-track flag make the final track.
    FinishA300Track(database, held, counter);
    ReceiveXferCmplt(CmdTracks);
}

void Channel_t::FinishA300Track(gdb::Database_t& database, TrackReception_t& held, unsigned& counter)
{
    // An empty track is not stored and does not use up a number.
    if (held.track.GetSummary().count == 0)
        return;
    ++counter;
    const glo::StringResource_t base(UnnamedTrackText, GLO_UNIT("IOG_Channel", 1629));
    char number[16];
    // The counter is written with at least three digits, so 7 becomes "007" and 1234 stays "1234".
    // Sixteen bytes hold any unsigned value written in decimal.
    std::snprintf(number, sizeof number, "%03u", counter);
    database.InsertTrack(gdb::TrackId_t(gdb::Name_t(base.GetText() + " " + number)), std::move(held.track));
    // The moved-from track is reset before the next points are appended.
    held.track = gdb::Track_t();
}

void Channel_t::ReceiveA301Tracks(Entry_t entry, gdb::Database_t& database, Progress_t& progress)
{
    std::unique_ptr<TrackHeader_t> header;
    std::unique_ptr<TrackPoint_t> record;
    CreateA301Types(entry, header, record);
    const std::uint16_t count = RequestRecords(CmdTracks, ioa::PhaseTracks, progress);
    TrackReception_t held;
    // The points so far as one track, and the key kept for the next piece.
    auto endPiece = [&] {
        if (held.track.GetSummary().count == 0)
            return;
        gdb::Track_t piece(held.track);
        held.track.Clear();
        StoreReceivedTrack(entry, database, held, held.key, std::move(piece), held.laterPiece);
        held.laterPiece = true;
    };

    if (count > 0) {
        m_link->Receive(*header, m_link->GetDefaultTimeout());
        // The header sets both the key and the track it starts.
        header->ToDatabase(held.key, held.track);
        progress.Increment();
        const std::vector<iol::Packet_t*> accepted{header.get(), record.get()};
        for (std::uint32_t counted = 1; counted < count; ++counted) {
            const std::size_t which = m_link->ReceiveAny(accepted, m_link->GetDefaultTimeout());
            if (which == 0) {
                // A new header stores what the previous one gathered and then refills held.track
                // from the new header.
                if (held.track.GetSummary().count != 0)
                    StoreReceivedTrack(entry, database, held, held.key, std::move(held.track), held.laterPiece);
                header->ToDatabase(held.key, held.track);
                held.laterPiece = false;
            } else {
                glo::Verify(which == 1, GLO_UNIT("IOG_Channel", 1728));
                gdb::Trackpoint_t point;
                bool newTrack = false;
                const bool placed = ConvertTrackPoint(*record, point, newTrack);
                if (newTrack)
                    endPiece();
                if (placed)
                    held.track.Append(std::move(point));
            }
            progress.Increment();
        }
        // The points after the last header or flag are stored here.
        if (held.track.GetSummary().count != 0)
            StoreReceivedTrack(entry, database, held, held.key, std::move(held.track), held.laterPiece);
    }
    // Tracks with names that are not valid text are inserted once every valid track is in. They go
    // in as first pieces, even when they came as later ones.
    for (auto& [key, track] : held.pending) {
        gdb::MakeValidTrackName(key);
        InsertReceivedTrack(database, *entry, key, std::move(track), false);
    }
    ReceiveXferCmplt(CmdTracks);
}

void Channel_t::StoreReceivedTrack(Entry_t entry, gdb::Database_t& database, TrackReception_t& held,
                                   const gdb::TrackId_t& key, gdb::Track_t&& track, bool laterPiece)
{
    // Invalid names are held in pending so that ReceiveA301Tracks can make them valid after the
    // others are stored.
    if (IsValidName(key))
        InsertReceivedTrack(database, *entry, key, std::move(track), laterPiece);
    else
        held.pending.emplace_back(key, std::move(track));
}

} // namespace iog
