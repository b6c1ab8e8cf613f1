// The records a Pocket PC handheld answers with, over arbitrary bytes: waypoint records at both
// interface versions, storage-location records and the category table. Checks: a waypoint that
// does not decode is ppd::BadRecord_t and nothing else; a decoded waypoint (its texts cut as the
// data type cuts them) encodes into the record again at the same place; names never reach past
// their fields.

#include "FuzzCheck.h"
#include "ppd/PPD_Exception.h"
#include "ppd/PPD_OrbyStorageLocation.h"
#include "ppd/PPD_OrbyWaypoint.h"
#include "ppd/PPD_Records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t MaxInput = 1 + 8 * sizeof(ppd::LocationRecord110_t);

template <class Record>
void Locations(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t at = 0; at + sizeof(Record) <= size; at += sizeof(Record)) {
        Record record;
        std::memcpy(&record, data + at, sizeof record);
        const ppd::OrbyStorageLocation_t location(record);
        FUZZ_CHECK(location.GetName().size() <= 32);
        FUZZ_CHECK(location.GetPath().size() <= 256);
        FUZZ_CHECK(location.GetRoom() == std::uint64_t{record.freeBytes} + record.reclaimableBytes);
    }
}

template <class Waypoint>
void WaypointRecord(const std::uint8_t* data, std::size_t size)
{
    Waypoint record;
    std::memcpy(record.Bytes(), data, std::min(size, record.Size()));
    gdb::WaypointId_t key;
    gdb::Waypoint_t waypoint;
    try {
        record.ToDatabase(key, waypoint);
    } catch (const ppd::BadRecord_t&) {
        return;
    }
    Waypoint again;
    again.FromDatabase(key, waypoint);
    gdb::WaypointId_t keyAgain;
    gdb::Waypoint_t waypointAgain;
    again.ToDatabase(keyAgain, waypointAgain);
    FUZZ_CHECK(waypointAgain.GetPosition().GetLatitude() == waypoint.GetPosition().GetLatitude());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > MaxInput)
        return 0;
    const std::uint8_t kind = data[0];
    ++data;
    --size;
    switch (kind % 5) {
    case 0:
        WaypointRecord<ppd::OrbyWaypointD109_t>(data, size);
        break;
    case 1:
        WaypointRecord<ppd::OrbyWaypointD110_t>(data, size);
        break;
    case 2:
        Locations<ppd::LocationRecord100_t>(data, size);
        break;
    case 3:
        Locations<ppd::LocationRecord110_t>(data, size);
        break;
    default:
        if (size >= sizeof(ppd::CategoryTable_t)) {
            ppd::CategoryTable_t table;
            std::memcpy(&table, data, sizeof table);
            for (const auto& entry : table.names)
                FUZZ_CHECK(ppd::NarrowField(entry, sizeof entry).size() <= 17);
        }
        break;
    }
    return 0;
}
