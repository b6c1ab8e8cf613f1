#pragma once
// The records that cross the connection to the handheld library, little-endian and packed as
// the handheld lays them out, and the bounded reading and writing of their text fields.

#include "iog/IOG_PpcTrack.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace ppd {

static_assert(std::endian::native == std::endian::little);

// "GetUnitInfo", 44 bytes.
struct UnitInfo_t {
    std::uint8_t unused[4] = {};
    char description[32] = {};
    std::uint32_t softwareVersion = 0; // the low 16 bits count
    std::uint32_t productId = 0;       // the low 16 bits count
};

// One storage location of "GetStorageLocations" at interface version 100, 76 bytes.
struct LocationRecord100_t {
    std::uint8_t first = 0;        // kept, never interpreted
    std::uint8_t availability = 0; // 1: listed
    std::uint8_t unused[2] = {};
    std::uint32_t freeBytes = 0;
    std::uint32_t reclaimableBytes = 0; // room a map image may take beyond the free bytes
    char16_t name[32] = {};
};

// The same at version 110, 556 bytes.
struct LocationRecord110_t {
    std::uint8_t availability = 0;
    std::uint8_t unused[3] = {};
    std::uint32_t freeBytes = 0;
    std::uint32_t reclaimableBytes = 0;
    char name[32] = {}; // system code page
    char16_t path[256] = {};
};

// The input of "GetLocationTVA" and "OpenLocationForWrite", version 100, 72 bytes.
struct LocationRequest100_t {
    std::uint8_t availability = 0;
    std::uint8_t padding[3] = {};
    std::uint32_t value = 0; // 0, or the size of the file to be written
    char16_t name[32] = {};
};

// The same at version 110, 516 bytes.
struct LocationRequest110_t {
    std::uint32_t value = 0;
    char16_t path[256] = {};
};

// The input of "GetTrackPoints", 12 bytes.
struct TrackPointRequest_t {
    std::uint32_t track = 0; // the index of "GetTrackDescription"
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// The 16 waypoint category names, 17 bytes each, not terminated when full.
struct CategoryTable_t {
    char names[16][17] = {};
};

using TrackDescription_t = iog::TrackDescription_t;
using TrackPoint_t = iog::TrackPointRecord_t;

static_assert(sizeof(UnitInfo_t) == 44 && sizeof(LocationRecord100_t) == 76 && sizeof(LocationRecord110_t) == 556 &&
              sizeof(LocationRequest100_t) == 72 && sizeof(LocationRequest110_t) == 516 &&
              sizeof(TrackPointRequest_t) == 12 && sizeof(CategoryTable_t) == 272 && sizeof(TrackPoint_t) == 24);
static_assert(std::is_trivially_copyable_v<LocationRecord110_t> && std::is_trivially_copyable_v<CategoryTable_t>);

// A record's bytes as a call's input block.
template <class Record>
std::vector<std::uint8_t> RecordBytes(const Record& record)
{
    static_assert(std::is_trivially_copyable_v<Record>);
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// The text of a field up to its first zero, never past the field's end.
std::string NarrowField(const char* field, std::size_t size);
std::wstring WideField(const char16_t* field, std::size_t size);
// Writes the text into the field, cut so that a zero still fits, the rest zero.
void SetWideField(char16_t* field, std::size_t size, const std::wstring& text);

} // namespace ppd
