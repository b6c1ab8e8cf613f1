// Every receiver data type decoded from arbitrary frame bytes: waypoints and proximity points
// (D100 to D110, D109B, D150 to D155, D400, D403), route headers and links, track points and
// headers, and the Pocket PC track records. Checks: a frame either decodes or is refused as a
// bad frame (or a locked waypoint); what decodes converts into the database (a latitude beyond
// the poles is the one failure), converts back, and encodes to bytes that decode and encode to
// the same bytes again.

#include "FuzzCheck.h"
#include "FuzzLanguage.h"
#include "glo/GLO_Exception.h"
#include "ioa/IOA_Protocols.h"
#include "iog/IOG_Exception.h"
#include "iog/IOG_PpcTrack.h"
#include "iog/IOG_TypeFactory.h"
#include "iol/IOL_Exception.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t MaxInput = 1024;
using Bytes = std::vector<std::uint8_t>;

// Decodes; false when the frame is refused. Encoding and decoding again settles: each reading
// trims a name's trailing blanks and then its trailing underscores once, so "A _ _" loses one
// layer per round, and a text cut on writing may end in blanks that the next reading trims.
template <class Record>
bool Decodes(Record& record, const Bytes& bytes)
{
    try {
        record.Decode(iol::Frame_t(record.GetId(), bytes));
    } catch (const iol::BadFrame_t&) {
        return false;
    } catch (const iog::WaypointLocked_t&) {
        return false;
    }
    iol::Frame_t previous = record.Encode();
    const std::size_t rounds = previous.GetSize() + 1;
    for (std::size_t round = 0; round < rounds; ++round) {
        record.Decode(previous);
        const iol::Frame_t next = record.Encode();
        if (next == previous)
            return true;
        FUZZ_CHECK(next.GetSize() <= previous.GetSize());
        previous = next;
    }
    FUZZ_CHECK(!"encoding does not settle");
    return true;
}

void Waypoint(std::uint16_t type, bool a904, const Bytes& bytes)
{
    ioa::Protocols_t capabilities;
    if (a904)
        capabilities.Append({'A', 904});
    const auto record = iog::CreateWaypointType({'A', 100}, {'D', type}, capabilities);
    if (!Decodes(*record, bytes))
        return;
    gdb::WaypointId_t key;
    gdb::Waypoint_t waypoint;
    try {
        record->ToDatabase(key, waypoint);
    } catch (const glo::OutOfRange_t&) {
        return;
    } catch (const iog::WaypointLocked_t&) {
        return;
    }
    gdb::Path_t link;
    record->LinkInfo(link);
    (void)record->IsTransferable();
    const auto back = iog::CreateWaypointType({'A', 100}, {'D', type}, capabilities);
    back->FromDatabase(key, waypoint);
    // A D106 map point goes out with class 255, which receivers never send back.
    FUZZ_CHECK(Decodes(*back, back->Encode().GetData()) || (type == 106 && key.GetType() >= 8));
}

void RouteHeader(std::uint16_t type, const Bytes& bytes)
{
    const auto record = iog::CreateRouteHeaderType({'D', type});
    if (!Decodes(*record, bytes))
        return;
    gdb::RouteId_t key;
    bool active = false;
    record->ToDatabase(key, active);
    const auto back = iog::CreateRouteHeaderType({'D', type});
    back->FromDatabase(key, active ? 0 : 1);
}

void RouteLink(const Bytes& bytes)
{
    const auto record = iog::CreateRouteLinkType({'D', 210});
    if (!Decodes(*record, bytes))
        return;
    gdb::Path_t leg;
    record->ToDatabase(leg);
    const auto back = iog::CreateRouteLinkType({'D', 210});
    back->FromDatabase(leg);
}

void TrackPoint(std::uint16_t type, const Bytes& bytes)
{
    const auto record = iog::CreateTrackPointType({'D', type});
    if (!Decodes(*record, bytes))
        return;
    gdb::Trackpoint_t point;
    bool newTrack = false;
    try {
        record->ToDatabase(point, newTrack);
    } catch (const glo::OutOfRange_t&) {
        FUZZ_CHECK(type != 303);
        return;
    } catch (const iog::TrackPositionUnknown_t&) {
        FUZZ_CHECK(type == 303);
        return;
    }
    const auto back = iog::CreateTrackPointType({'D', type});
    back->FromDatabase(point, newTrack);
    FUZZ_CHECK(Decodes(*back, back->Encode().GetData()));
}

void TrackHeader(std::uint16_t type, const Bytes& bytes)
{
    const auto record = iog::CreateTrackHeaderType({'D', type});
    if (!Decodes(*record, bytes))
        return;
    gdb::TrackId_t key;
    gdb::Track_t track;
    record->ToDatabase(key, track);
    const auto back = iog::CreateTrackHeaderType({'D', type});
    back->FromDatabase(key, track);
}

void Handheld(const Bytes& bytes)
{
    if (bytes.empty())
        return;
    iog::TrackDescription_t description;
    std::memcpy(&description, bytes.data(), std::min(bytes.size(), sizeof description));
    gdb::TrackId_t key;
    gdb::Track_t track;
    try {
        iog::ReadD310TrackHeader(description, key, track);
    } catch (const iol::BadFrame_t&) {
    }
    iog::TrackPointRecord_t point;
    std::memcpy(point.bytes, bytes.data(), std::min(bytes.size(), sizeof point.bytes));
    gdb::Trackpoint_t trackpoint;
    bool newTrack = false;
    try {
        iog::ReadD301TrackPoint(point, trackpoint, newTrack);
    } catch (const glo::OutOfRange_t&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallLanguageModuleLoader();
    if (size > MaxInput)
        return 0;
    const Bytes bytes(data, data + size);
    for (std::uint16_t type : {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 150, 151, 152, 154, 155, 400, 403})
        Waypoint(type, false, bytes);
    Waypoint(109, true, bytes);
    for (std::uint16_t type : {200, 201, 202})
        RouteHeader(type, bytes);
    RouteLink(bytes);
    for (std::uint16_t type : {300, 301, 302, 303})
        TrackPoint(type, bytes);
    for (std::uint16_t type : {310, 311, 312})
        TrackHeader(type, bytes);
    Handheld(bytes);
    return 0;
}
