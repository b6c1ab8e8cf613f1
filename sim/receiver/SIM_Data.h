#pragma once
// The receiver's waypoints, proximity points, category names, routes and tracks, and its side of
// their transfers. Asked with command 7, 3, 121, 4 or 6 it sends a record count (27), the records
// in the data types its capability list announces, and a transfer-complete (12) naming the
// command. It keeps every frame the host sends it (counts, records, completions) and reads them
// back with its own decoders (Upload). Command 0 drops what it still had to send. Plugged into a
// Receiver_t as a frame handler beside the application layer, so that it serves on a
// pseudo-terminal and on USB alike.

#include "sim/receiver/SIM_DataRecords.h"
#include "sim/receiver/SIM_Scenario.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct Route_t {
    RouteHeader_t header;
    std::vector<Waypoint_t> points;
    // Under A201 link i goes out after point i (a default link where none is given).
    std::vector<Link_t> links;
    bool operator==(const Route_t&) const = default;
};

struct Track_t {
    TrackHeader_t header; // A301, A302
    std::vector<TrackPoint_t> points;
    bool operator==(const Track_t&) const = default;
};

struct DataFaults_t {
    bool foreignFrames = false;                   // an unrelated frame (id 77) after every record
    std::optional<std::uint16_t> wrongCompletion; // the completion names this command instead
    unsigned missingRecords = 0;                  // the count announces this many records more than follow
    std::optional<std::uint16_t> shortRecord;     // the first record of this packet id goes out one byte short
    std::optional<std::uint16_t> refusedValue;    // the first record of this packet id carries a value its layout refuses
    bool linkAfterHeader = false;                 // A201: a link right after every route header
    std::optional<std::size_t> silentAfter;       // of each answer only this many frames go out
    std::optional<std::uint16_t> silentIn;        // ... of the answer to this command alone
};

struct DataSetup_t {
    // The capability list ("A010 A100 D110 A200 D201 D110 ..."), as the application layer
    // announces it: it chooses the data types.
    std::string protocols;
    std::vector<Waypoint_t> waypoints;
    std::vector<Waypoint_t> proximity;
    std::vector<std::string> categories;
    std::vector<Route_t> routes;
    std::vector<Track_t> tracks;
    DataFaults_t faults;
};

// What the host sent, as the receiver read it.
struct DataUpload_t {
    std::vector<std::uint16_t> counts;
    std::vector<std::uint16_t> completions;
    std::vector<Waypoint_t> waypoints;
    std::vector<Waypoint_t> proximity;
    std::vector<std::string> categories;
    std::vector<Route_t> routes;
    std::vector<Track_t> tracks; // under A300 a new track starts at each new-track flag
    std::vector<Frame_t> undecodable;
};

// The data types announced for each protocol; 0 where the protocol is not listed.
struct DataTypes_t {
    std::uint16_t waypoint = 0;      // A100
    std::uint16_t proximity = 0;     // A400
    std::uint16_t category = 0;      // A101
    std::uint16_t routeProtocol = 0; // 200 or 201
    std::uint16_t routeHeader = 0, routeWaypoint = 0, routeLink = 0;
    std::uint16_t trackProtocol = 0; // 300, 301 or 302
    std::uint16_t trackHeader = 0, trackPoint = 0;
};

class Data_t {
public:
    // Packet ids and the commands the receiver answers.
    static constexpr std::uint16_t CommandId = 10, CompletionId = 12, CountId = 27;
    static constexpr std::uint16_t ProximityId = 19, HeaderId = 29, RouteWaypointId = 30, TrackPointId = 34;
    static constexpr std::uint16_t WaypointId = 35, LinkId = 98, TrackHeaderId = 99, CategoryId = 152;
    static constexpr std::uint16_t ForeignId = 77;
    static constexpr std::uint16_t CmdAbort = 0, CmdProximity = 3, CmdRoutes = 4, CmdTracks = 6, CmdWaypoints = 7,
                                   CmdCategories = 121;

    explicit Data_t(DataSetup_t setup);
    Data_t(const Data_t&) = delete;
    Data_t& operator=(const Data_t&) = delete;

    // The handler to put into Scenario_t::handlers ahead of the application's. Command 0 and the
    // commands it does not answer are left to the application layer, which notes them.
    FrameHandler_t Handler();

    static DataTypes_t TypesOf(const std::string& protocols);
    const DataTypes_t& Types() const noexcept { return m_types; }

    // The frames of the answer to a command, in the order they go out, faults included.
    std::vector<Frame_t> Answer(std::uint16_t command) const;

    // Every frame the data side took from the host, in order; the commands it saw, 0 included.
    std::vector<Frame_t> Taken() const;
    std::vector<std::uint16_t> Commands() const;
    bool WaitCommand(std::uint16_t command, int timeoutMs) const;
    // The host's frames reach the handler after its write returned (on USB): tests wait for the
    // transfer-completes they expect before they look at the upload.
    bool WaitCompletions(std::size_t count, int timeoutMs) const;
    DataUpload_t Upload() const;

private:
    bool OnFrame(Receiver_t& receiver, const Frame_t& frame);

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    DataSetup_t m_setup;
    DataTypes_t m_types;
    std::vector<Frame_t> m_taken;
    std::vector<std::uint16_t> m_commands;
};

} // namespace sim
