/*
 * Simulates the receiver's data-transfer side. The constructor derives the announced data types
 * once from the capability text. OnFrame answers host commands with the frames Answer builds:
 * count, records, completion, with the configured faults applied. It sends them after releasing
 * m_lock. Frames the host uploads are stored undecoded in m_taken, and each change wakes m_changed
 * so that WaitCommand and WaitCompletions can block on it. Upload later decodes a snapshot of
 * m_taken with the same data types that encoded the answers.
 */
#include "sim/receiver/SIM_Data.h"

#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Receiver.h"

#include <chrono>

namespace sim {

namespace {

// Low byte first: 0x1234 gives 34 12.
Bytes_t Word(std::uint16_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

std::uint16_t WordOf(const Frame_t& frame)
{
    // Too short a frame reads as 0xFFFF, which names no command.
    return frame.data.size() >= 2 ? static_cast<std::uint16_t>(frame.data[0] | (frame.data[1] << 8)) : 0xFFFF;
}

// Where a layout has a byte it refuses, and a value it refuses there.
std::optional<std::pair<std::size_t, std::uint8_t>> RefusedByte(std::uint16_t id, const DataTypes_t& types)
{
    // Waypoint-like records take their layout from the announced types, while links and track
    // headers have a fixed spot. For example, a waypoint announced as type 104 gets 2 written at
    // byte 64. A type of 0 or one not listed yields no fault.
    std::uint16_t type = 0;
    switch (id) {
    case Data_t::WaypointId:
        type = types.waypoint;
        break;
    case Data_t::ProximityId:
        type = types.proximity;
        break;
    case Data_t::RouteWaypointId:
        type = types.routeWaypoint;
        break;
    case Data_t::LinkId:
        return std::make_pair(std::size_t{0}, std::uint8_t{4}); // class 4
    case Data_t::TrackHeaderId:
        // Only a D310 header has a byte to spoil; D311 and D312 headers are left as they are.
        if (types.trackHeader == 310)
            return std::make_pair(std::size_t{1}, std::uint8_t{20}); // colour 20
        return std::nullopt;
    default:
        return std::nullopt;
    }
    switch (type) {
    case 103:
    case 107:
    case 403:
        return std::make_pair(std::size_t{58}, std::uint8_t{16}); // symbol 16
    case 104:
        return std::make_pair(std::size_t{64}, std::uint8_t{2}); // display 2
    case 106:
    case 108:
        return std::make_pair(std::size_t{0}, std::uint8_t{200}); // class 200
    case 109:
    case 110:
        return std::make_pair(std::size_t{1}, std::uint8_t{200});
    case 150:
        return std::make_pair(std::size_t{8}, std::uint8_t{7});
    case 151:
    case 152:
    case 154:
    case 155:
        return std::make_pair(std::size_t{123}, std::uint8_t{10});
    default:
        return std::nullopt;
    }
}

} // namespace

// m_types is built from m_setup in the initializer, which works because m_setup is declared before
// m_types in the class.
Data_t::Data_t(DataSetup_t setup) : m_setup(std::move(setup)), m_types(TypesOf(m_setup.protocols)) {}

FrameHandler_t Data_t::Handler()
{
    return [this](Receiver_t& receiver, const Frame_t& frame) { return OnFrame(receiver, frame); };
}

// For each A-protocol, takes the entry k places after it if that entry is a D, and 0 otherwise.
// "A100 D110 A201 D202 D110 D210" gives waypoint 110, route protocol 201, header 202, route
// waypoint 110 and link 210.
DataTypes_t Data_t::TypesOf(const std::string& protocols)
{
    const auto entries = Application_t::ParseEntries(protocols);
    auto after = [&](std::uint16_t protocol, std::size_t k) -> std::uint16_t {
        // Only the first matching A entry is looked at.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].first != 'A' || entries[i].second != protocol)
                continue;
            const std::size_t at = i + k;
            return at < entries.size() && entries[at].first == 'D' ? entries[at].second : 0;
        }
        return 0;
    };
    DataTypes_t t;
    t.waypoint = after(100, 1);
    t.proximity = after(400, 1);
    t.category = after(101, 1);
    // 200 is tried before 201, and once one is chosen the other is skipped, so a list announcing
    // both uses 200. A protocol without a D entry after it is passed over.
    for (std::uint16_t protocol : {200, 201}) {
        if (after(protocol, 1) == 0 || t.routeProtocol != 0)
            continue;
        t.routeProtocol = protocol;
        t.routeHeader = after(protocol, 1);
        t.routeWaypoint = after(protocol, 2);
        t.routeLink = protocol == 201 ? after(protocol, 3) : 0;
    }
    for (std::uint16_t protocol : {300, 301, 302}) {
        if (after(protocol, 1) == 0 || t.trackProtocol != 0)
            continue;
        t.trackProtocol = protocol;
        // A300 has no header: its only D entry is the point type. A301 and A302 list the header,
        // then the point.
        t.trackHeader = protocol == 300 ? 0 : after(protocol, 1);
        t.trackPoint = after(protocol, protocol == 300 ? 1 : 2);
    }
    return t;
}

std::vector<Frame_t> Data_t::Answer(std::uint16_t command) const
{
    const DataFaults_t& faults = m_setup.faults;
    std::vector<Frame_t> records;
    switch (command) {
    case CmdWaypoints:
        for (const auto& w : m_setup.waypoints)
            records.push_back({WaypointId, EncodeWaypoint(m_types.waypoint, w)});
        break;
    case CmdProximity:
        for (const auto& w : m_setup.proximity)
            records.push_back({ProximityId, EncodeWaypoint(m_types.proximity, w)});
        break;
    case CmdCategories:
        for (const auto& name : m_setup.categories)
            records.push_back({CategoryId, EncodeCategory(name)});
        break;
    case CmdRoutes:
        for (const auto& route : m_setup.routes) {
            records.push_back({HeaderId, EncodeRouteHeader(m_types.routeHeader, route.header)});
            for (std::size_t i = 0; i < route.points.size(); ++i) {
                records.push_back({RouteWaypointId, EncodeWaypoint(m_types.routeWaypoint, route.points[i])});
                // Under 201, n points get n-1 links, one between each pair. Where a route lists
                // fewer links, defaults fill the gap.
                if (m_types.routeProtocol == 201 && i + 1 < route.points.size())
                    records.push_back({LinkId, EncodeLink(i < route.links.size() ? route.links[i] : Link_t())});
            }
        }
        break;
    case CmdTracks:
        for (const auto& track : m_setup.tracks) {
            // A300 tracks have no header record, so their points simply run on; Upload splits them
            // again by the new-track flag.
            if (m_types.trackProtocol != 300)
                records.push_back({TrackHeaderId, EncodeTrackHeader(m_types.trackHeader, track.header)});
            for (const auto& point : track.points)
                records.push_back({TrackPointId, EncodeTrackPoint(m_types.trackPoint, point)});
        }
        break;
    default:
        return {};
    }

    std::vector<Frame_t> frames;
    // The count covers only the records, not foreign frames or extra links. For example, 3 records
    // with missingRecords 2 announce 5.
    frames.push_back({CountId, Word(static_cast<std::uint16_t>(records.size() + faults.missingRecords))});
    bool shortDone = false, refusedDone = false;
    for (Frame_t& record : records) {
        // Only the first non-empty record with that id loses its last byte.
        if (faults.shortRecord && *faults.shortRecord == record.id && !shortDone && !record.data.empty()) {
            record.data.pop_back();
            shortDone = true;
        }
        if (faults.refusedValue && *faults.refusedValue == record.id && !refusedDone) {
            const auto refused = RefusedByte(record.id, m_types);
            // If the byte lies beyond the record's end, for instance after it was shortened, the
            // fault moves on to the next record with that id.
            if (refused && refused->first < record.data.size()) {
                record.data[refused->first] = refused->second;
                refusedDone = true;
            }
        }
        const bool header = record.id == HeaderId;
        frames.push_back(std::move(record));
        if (faults.linkAfterHeader && header)
            frames.push_back({LinkId, EncodeLink(Link_t())});
        if (faults.foreignFrames)
            frames.push_back({ForeignId, {1, 2, 3}});
    }
    frames.push_back({CompletionId, Word(faults.wrongCompletion.value_or(command))});
    // Keeps only the first silentAfter frames, so 1 leaves just the count. Nothing changes when
    // the value is not below the frame count, or when silentIn names another command.
    if (faults.silentAfter && *faults.silentAfter < frames.size() && (!faults.silentIn || *faults.silentIn == command))
        frames.resize(*faults.silentAfter);
    return frames;
}

bool Data_t::OnFrame(Receiver_t& receiver, const Frame_t& frame)
{
    std::unique_lock<std::mutex> guard(m_lock);
    switch (frame.id) {
    case CommandId: {
        const std::uint16_t command = WordOf(frame);
        // Every command is recorded, and waiters woken, before any answer, abort and unanswered
        // commands included.
        m_commands.push_back(command);
        m_changed.notify_all();
        if (command == CmdAbort) {
            guard.unlock();
            receiver.DropQueued();
            return false; // the application layer notes it too
        }
        const std::vector<Frame_t> answer = Answer(command);
        // Unanswered commands return false so the next handler gets them; they are not put into
        // m_taken.
        if (answer.empty())
            return false;
        m_taken.push_back(frame);
        // The answer is built under the lock, but Send is called without holding it.
        guard.unlock();
        for (const Frame_t& f : answer)
            receiver.Send(f);
        return true;
    }
    // Host uploads are stored as they come; decoding waits for Upload.
    case CompletionId:
    case CountId:
    case ProximityId:
    case HeaderId:
    case RouteWaypointId:
    case TrackPointId:
    case WaypointId:
    case LinkId:
    case TrackHeaderId:
    case CategoryId:
        m_taken.push_back(frame);
        m_changed.notify_all();
        return true;
    default:
        return false;
    }
}

std::vector<Frame_t> Data_t::Taken() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_taken;
}

std::vector<std::uint16_t> Data_t::Commands() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_commands;
}

// Returns true at once if the command was seen even before the call, and false on timeout.
bool Data_t::WaitCommand(std::uint16_t command, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        for (std::uint16_t c : m_commands)
            if (c == command)
                return true;
        return false;
    });
}

bool Data_t::WaitCompletions(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Completions are counted over everything taken so far, so count is cumulative across
    // transfers.
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        std::size_t n = 0;
        for (const Frame_t& f : m_taken)
            n += f.id == CompletionId ? 1 : 0;
        return n >= count;
    });
}

// Decodes a copy of the taken frames in order. Route waypoints and links attach to the latest
// route header; without one before them, they go to undecodable. Command frames fall through the
// default case and are ignored.
DataUpload_t Data_t::Upload() const
{
    DataUpload_t upload;
    auto undecodable = [&](const Frame_t& frame) { upload.undecodable.push_back(frame); };
    for (const Frame_t& frame : Taken()) {
        switch (frame.id) {
        case CountId:
            upload.counts.push_back(WordOf(frame));
            break;
        case CompletionId:
            upload.completions.push_back(WordOf(frame));
            break;
        case WaypointId:
        case ProximityId:
            if (auto w = DecodeWaypoint(frame.id == WaypointId ? m_types.waypoint : m_types.proximity, frame.data))
                (frame.id == WaypointId ? upload.waypoints : upload.proximity).push_back(*w);
            else
                undecodable(frame);
            break;
        case CategoryId:
            if (auto name = DecodeCategory(frame.data))
                upload.categories.push_back(*name);
            else
                undecodable(frame);
            break;
        case HeaderId:
            if (auto h = DecodeRouteHeader(m_types.routeHeader, frame.data))
                upload.routes.push_back(Route_t{*h, {}, {}});
            else
                undecodable(frame);
            break;
        case RouteWaypointId: {
            auto w = DecodeWaypoint(m_types.routeWaypoint, frame.data);
            if (w && !upload.routes.empty())
                upload.routes.back().points.push_back(*w);
            else
                undecodable(frame);
            break;
        }
        case LinkId: {
            auto l = DecodeLink(frame.data);
            if (l && !upload.routes.empty())
                upload.routes.back().links.push_back(*l);
            else
                undecodable(frame);
            break;
        }
        case TrackHeaderId:
            if (auto h = DecodeTrackHeader(m_types.trackHeader, frame.data))
                upload.tracks.push_back(Track_t{*h, {}});
            else
                undecodable(frame);
            break;
        case TrackPointId: {
            auto p = DecodeTrackPoint(m_types.trackPoint, frame.data);
            if (!p) {
                undecodable(frame);
                break;
            }
            // A point opens a track when none exists yet, or under A300 when its new-track flag is
            // set. Flags 1, 0, 1 give tracks of 2 and 1 points. Under A301 and A302, a point
            // before any header opens a track without a header.
            if (upload.tracks.empty() || (m_types.trackProtocol == 300 && p->newTrack != 0))
                upload.tracks.push_back(Track_t{});
            upload.tracks.back().points.push_back(*p);
            break;
        }
        default:
            break;
        }
    }
    return upload;
}

} // namespace sim
