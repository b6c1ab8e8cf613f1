#pragma once
// The Pocket PC navigation application's raw track records and their conversions: a track
// travels to and from the handheld as a 60-byte description followed by 24-byte point records
// that hold the receiver's D310 header and D301 point fields.

#include "gdb/GDB_Track.h"

#include <bit>
#include <cstdint>
#include <type_traits>

namespace iog {

// The handheld lays these out little-endian; so does every host this program builds for.
static_assert(std::endian::native == std::endian::little);

// 60 bytes.
struct TrackDescription_t {
    std::uint8_t display = 0;
    std::uint8_t color = 0; // a D310 colour: 0 to 15, 255
    std::uint8_t reserved[2] = {};
    std::uint32_t pointCount = 0;
    char name[52] = {}; // ends in a zero byte
};
static_assert(sizeof(TrackDescription_t) == 60 && std::is_standard_layout_v<TrackDescription_t>);

// 24 bytes: a D301 point (21 bytes) and three bytes of padding.
struct TrackPointRecord_t {
    std::uint8_t bytes[24] = {};
};
static_assert(sizeof(TrackPointRecord_t) == 24);

// Display, colour and name of the track as D310 sends them, and the track's point count. A name
// is cut to 50 bytes (never inside a double-byte character), so that it and its zero byte lie
// within the 51 bytes that a description passes on. The reserved bytes stay as the caller left them.
void WriteD310TrackHeader(const gdb::TrackId_t& key, const gdb::Track_t& track, TrackDescription_t& record);
// A key and a fresh track from the description's display, colour and the first 51 bytes of its
// name. A name without its zero byte there, or a colour D310 refuses, raises iol::BadFrame_t.
void ReadD310TrackHeader(const TrackDescription_t& record, gdb::TrackId_t& key, gdb::Track_t& track);

// The point as a D301 in the record's first 21 bytes; the padding stays as the caller left it.
void WriteD301TrackPoint(const gdb::Trackpoint_t& point, bool newTrack, TrackPointRecord_t& record);
// The point and its new-track flag from the record's D301 bytes; a latitude beyond the poles
// raises glo::OutOfRange_t.
void ReadD301TrackPoint(const TrackPointRecord_t& record, gdb::Trackpoint_t& point, bool& newTrack);

} // namespace iog
