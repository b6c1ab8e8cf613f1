/*
 * Converts the handheld's track records by passing them through the receiver's D310 header and
 * D301 point classes. Writing encodes the database values to frame bytes and copies them out.
 * Reading wraps the record bytes in a frame and decodes it, so the handheld data is checked
 * exactly as receiver data would be.
 */
#include "iog/IOG_PpcTrack.h"

#include "glo/GLO_Locale.h"
#include "iog/IOG_Fields.h"
#include "iog/IOG_TrackHeader.h"
#include "iog/IOG_TrackPoint.h"

#include <algorithm>
#include <cstring>

namespace iog {

namespace {

// The name bytes a description passes on to D310; its zero byte must lie among them, so a
// name sent holds at most 50.
constexpr std::size_t NameBytesRead = 51;
// The encoded D301 is expected to be at least this long; only these bytes are copied into the
// 24-byte record.
constexpr std::size_t D301Bytes = 21;

} // namespace

void WriteD310TrackHeader(const gdb::TrackId_t& key, const gdb::Track_t& track, TrackDescription_t& record)
{
    D310TrkHdr_t header;
    header.FromDatabase(key, track);
    const iol::Bytes_t bytes = header.Encode().GetData();
    // The first two bytes of the encoded D310 header are its display and colour.
    record.display = bytes[0];
    record.color = bytes[1];
    // The name is cut to 50 bytes, so the name and its zero byte fit within the 51 bytes that
    // ReadD310TrackHeader passes on.
    const std::string name = CutText(header.GetIdent(), NameBytesRead - 1, glo::SystemLocale());
    // Zeroing all 52 bytes supplies the terminator and clears any bytes left over from an earlier,
    // longer name.
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, name.data(), name.size());
    record.pointCount = track.GetSummary().count;
}

void ReadD310TrackHeader(const TrackDescription_t& record, gdb::TrackId_t& key, gdb::Track_t& track)
{
    iol::Bytes_t bytes{record.display, record.color};
    // Only the first 51 name bytes reach the decoder; the last byte of name is never read.
    bytes.insert(bytes.end(), record.name, record.name + NameBytesRead);
    D310TrkHdr_t header;
    // The decoder throws if no zero byte lies within those 51 bytes or if the colour is refused.
    header.Decode(iol::Frame_t(TrackHeader_t::Id, std::move(bytes)));
    header.ToDatabase(key, track);
}

void WriteD301TrackPoint(const gdb::Trackpoint_t& point, bool newTrack, TrackPointRecord_t& record)
{
    D301TrkPt_t record301;
    record301.FromDatabase(point, newTrack);
    const iol::Bytes_t bytes = record301.Encode().GetData();
    std::copy_n(bytes.begin(), D301Bytes, record.bytes);
}

void ReadD301TrackPoint(const TrackPointRecord_t& record, gdb::Trackpoint_t& point, bool& newTrack)
{
    D301TrkPt_t record301;
    // All 24 bytes are passed; the decoder stops after the D301 fields, so the three padding bytes
    // are ignored.
    record301.Decode(iol::Frame_t(TrackPoint_t::Id, iol::Bytes_t(record.bytes, record.bytes + sizeof record.bytes)));
    record301.ToDatabase(point, newTrack);
}

} // namespace iog
