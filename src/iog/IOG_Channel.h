#pragma once
// The data channel: the application session through which waypoints, proximity waypoints,
// waypoint category names, routes and tracks move between a receiver and a GPS database, in the
// data types that the receiver's capability list announces, and through which the receiver's
// stored data file is fetched.
//
// Every transfer of one kind has the same shape. Receiving: command (packet 10), record count
// (27), a progress phase with that total, the records, transfer-complete (12) naming the
// command. Sending: the phase, the count, the records, transfer-complete. A cancel (the link's
// abort event) sends command 0 and passes glo::Terminate_t on.

#include "gdb/GDB_Database.h"
#include "ioa/IOA_Channel.h"
#include "ioa/IOA_Phase.h"
#include "iog/IOG_D120WptCat.h"
#include "iog/IOG_RouteHeader.h"
#include "iog/IOG_RteLink.h"
#include "iog/IOG_TrackHeader.h"
#include "iog/IOG_TrackPoint.h"
#include "iog/IOG_Waypoint.h"
#include "thr/THR_Progress.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace iog {

class Channel_t : public ioa::Channel_t {
public:
    using Progress_t = thr::PhasedProgress_t<ioa::Phase_t>;
    using Entry_t = ioa::Protocols_t::Entries_t::const_iterator;
    // A waypoint name as received (byte for byte) -> the name it was stored under.
    using RenameMap_t = std::map<std::string, gdb::Name_t>;

    // Command codes of the record transfers.
    static constexpr std::uint16_t CmdProximity = 3;
    static constexpr std::uint16_t CmdRoutes = 4;
    static constexpr std::uint16_t CmdTracks = 6;
    static constexpr std::uint16_t CmdWaypoints = 7;
    static constexpr std::uint16_t CmdCategories = 121;
    // String ids of the send limits, one per kind.
    static constexpr std::uint32_t WaypointLimitText = 7593;
    static constexpr std::uint32_t ProximityLimitText = 7594;
    static constexpr std::uint32_t RouteLimitText = 7595;
    static constexpr std::uint32_t TrackLimitText = 7596;
    // Route waypoints, links and the route transfer-complete wait this long for their
    // acknowledgement: a receiver may pause to place a route point.
    static constexpr int RouteTimeout = 15000;

    // The start-up exchange of ioa::Channel_t; the rename map starts empty.
    explicit Channel_t(iol::Link_t& link) : ioa::Channel_t(link) {}

    // The first capability entry (tag, number), or the end of the list.
    Entry_t FindProtocol(char tag, std::uint16_t number) const;
    bool Lists(Entry_t entry) const { return entry != m_protocols.GetEntries().end(); }

    // Type setup: the entry must be that protocol; the objects come from the data-type entries
    // after it and replace what the caller held. A list that ends too early raises
    // ioa::Exception_t; an unknown data type ioa::DataTypeNotFound_t.
    void CreateA100Types(Entry_t entry, std::unique_ptr<Waypoint_t>& waypoint) const;
    void CreateA101Types(Entry_t entry, std::unique_ptr<D120WptCat_t>& category) const;
    void CreateA200Types(Entry_t entry, std::unique_ptr<RouteHeader_t>& header,
                         std::unique_ptr<Waypoint_t>& waypoint) const;
    void CreateA201Types(Entry_t entry, std::unique_ptr<RouteHeader_t>& header, std::unique_ptr<Waypoint_t>& waypoint,
                         std::unique_ptr<RteLink_t>& link) const;
    void CreateA300Types(Entry_t entry, std::unique_ptr<TrackPoint_t>& point) const;
    // A301 or A302.
    void CreateA301Types(Entry_t entry, std::unique_ptr<TrackHeader_t>& header,
                         std::unique_ptr<TrackPoint_t>& point) const;
    void CreateA400Types(Entry_t entry, std::unique_ptr<Waypoint_t>& waypoint) const;

    // Packet 27 with the count; above 65535 iog::SendLimitExceeded_t with the text of the string
    // id, and nothing is sent.
    void SendRecordCount(std::uint32_t count, std::uint32_t stringId);
    // A waypoint name that the rename map holds becomes the name it was stored under.
    void ApplyRename(gdb::WaypointId_t& key) const;
    const RenameMap_t& GetRenameMap() const noexcept { return m_renames; }

    // Receiving (the database is normally empty): proximity waypoints, waypoints and category
    // names; then routes; then tracks. Each requires the command protocol A010. Records inserted
    // before a failure stay.
    void ReceiveWaypoints(gdb::Database_t& database, Progress_t& progress);
    void ReceiveRoutes(gdb::Database_t& database, Progress_t& progress);
    void ReceiveTracks(gdb::Database_t& database, Progress_t& progress);

    // Sending: user waypoints with their proximity distances and the category names; routes with
    // the active route; tracks. Each requires A010.
    void SendWaypoints(const gdb::Database_t& database, Progress_t& progress);
    void SendRoutes(const gdb::Database_t& database, Progress_t& progress);
    void SendTracks(const gdb::Database_t& database, Progress_t& progress);

    // The 16 waypoint category names of the preferences, under A101 only.
    void ReceiveCategories(Progress_t& progress);
    void SendCategories(Progress_t& progress);

    // Fetches the receiver's "TROVISTA.TVA" into the local path and loads its records. A
    // receiver without the file leaves the database untouched; a damaged file keeps what was
    // read and loses the maps.
    void ReceiveDatabaseFile(gdb::Database_t& database, const std::filesystem::path& localPath, Progress_t& progress);

private:
    // Received waypoints whose names are not valid text, in arrival order.
    using PendingWaypoints_t = std::vector<std::pair<gdb::WaypointId_t, gdb::Waypoint_t>>;
    // The working state of one route or track reception (IOG_ChannelReceive.cpp).
    struct HeldRoute_t;
    struct RouteReception_t;
    struct TrackReception_t;

    // Runs the steps of one public transfer: it requires A010; a cancel sends command 0 and stays
    // the failure.
    void RunTransfer(const std::function<void()>& steps);
    // The start of every reception: the command, the receiver's record count, and a progress
    // phase with that count as its total. Returns the count.
    std::uint16_t RequestRecords(std::uint16_t command, ioa::Phase_t phase, Progress_t& progress);

    void ReceiveA400Proximity(gdb::Database_t& database, Progress_t& progress, PendingWaypoints_t& pending);
    void ReceiveA100Waypoints(gdb::Database_t& database, Progress_t& progress, PendingWaypoints_t& pending);
    void ReceiveWaypointRecords(Waypoint_t& record, std::uint16_t command, ioa::Phase_t phase,
                                gdb::Database_t& database, Progress_t& progress, PendingWaypoints_t& pending);
    void ReceiveA200Routes(Entry_t entry, gdb::Database_t& database, Progress_t& progress);
    void ReceiveA201Routes(Entry_t entry, gdb::Database_t& database, Progress_t& progress);
    void ReceiveA300Tracks(Entry_t entry, gdb::Database_t& database, Progress_t& progress);
    void ReceiveA301Tracks(Entry_t entry, gdb::Database_t& database, Progress_t& progress);
    // Converts and merges a route waypoint; false when it is left out (no position).
    bool MergeReceivedRouteWaypoint(const Waypoint_t& record, gdb::Database_t& database, RouteReception_t& held,
                                    gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint);
    void StoreReceivedRoute(gdb::Database_t& database, RouteReception_t& held, gdb::RouteId_t key,
                            const gdb::Route_t& route);
    void StoreDeferredRoutes(gdb::Database_t& database, RouteReception_t& held);
    void FinishA300Track(gdb::Database_t& database, TrackReception_t& held, unsigned& counter);
    void StoreReceivedTrack(Entry_t entry, gdb::Database_t& database, TrackReception_t& held,
                            const gdb::TrackId_t& key, gdb::Track_t&& track, bool laterPiece);

    void SendA400Proximity(const gdb::Database_t& database, Progress_t& progress);
    void SendA100Waypoints(const gdb::Database_t& database, Progress_t& progress);
    void SendA200Routes(Entry_t entry, const gdb::Database_t& database, Progress_t& progress);
    void SendA200Route(const gdb::Database_t& database, const gdb::RouteId_t& key, const gdb::Route_t& route,
                       unsigned number, RouteHeader_t& header, Waypoint_t& waypoint, Progress_t& progress);
    void SendA201Routes(Entry_t entry, const gdb::Database_t& database, Progress_t& progress);
    void SendRouteWaypoint(const gdb::Database_t& database, const gdb::Route_t& route,
                           gdb::Route_t::Points_t::const_iterator point, Waypoint_t& waypoint);
    void SendA300Tracks(Entry_t entry, const gdb::Database_t& database, Progress_t& progress);
    void SendA301Tracks(Entry_t entry, const gdb::Database_t& database, Progress_t& progress);
    void SendTrackPoints(const gdb::Track_t& track, TrackPoint_t& point, Progress_t& progress);

    RenameMap_t m_renames;
};

} // namespace iog
