/*
 * Converts between database tracks and one track record, and moves the record to and from the list
 * bytes. The constructor merges a database track's blocks into one flat point list, and ToDatabase
 * splits that list back into separate database tracks wherever a point carries the new-segment
 * flag. Read and Write handle the header fields in descriptor order, with the points placed after
 * the header at the first-point offset. FitDescriptors and FitName widen the name descriptor so
 * that Write has room for every name.
 */
#include "adm/ADM_Track.h"

#include "adm/ADM_Exception.h"
#include "glo/GLO_StringResource.h"

#include <algorithm>
#include <limits>

namespace adm {

namespace {

// The name of a track that has none.
constexpr std::uint32_t UnnamedTrackText = 7576;

} // namespace

Track_t::Track_t(const gdb::TrackId_t& key, const gdb::Track_t& track)
    : name(key.GetText()), display(track.GetDisplay() ? 1 : 0)
{
    // The database colour is converted into the receiver's colour numbering before any point is
    // added.
    color.FromDatabase(track.GetColor());
    // Room is reserved for the database's point count, which the dropped joining points can only
    // lower.
    points.reserve(track.GetSummary().count);
    // Skipping starts with the second block: blocks A,B and B,C give the points A,B,C.
    bool laterBlock = false;
    for (const gdb::Track_t::Block_t& block : track.GetBlocks()) {
        auto point = block.points.begin();
        if (laterBlock && point != block.points.end())
            ++point;
        for (; point != block.points.end(); ++point)
            points.emplace_back(*point, points.empty());
        laterBlock = true;
    }
}

void Track_t::Read(ListInput_t& in, const DescriptorTable_t& headerTable, const DescriptorTable_t& pointTable)
{
    FieldReader_t header = in.Take(RecordSize(headerTable));
    // The point count is 16 bits wide here, so Write must refuse more than 65535 points.
    std::uint16_t count = 0;
    std::uint32_t first = 0;
    for (const Descriptor_t& descriptor : headerTable) {
        switch (descriptor.id) {
        case field::TrackName:
            name = ReadFixedString(header, descriptor.size);
            break;
        case field::TrackPointCount:
            CheckSize(descriptor, 2, GLO_UNIT("ADM_Track", 78));
            count = header.U16();
            break;
        case field::TrackDisplay:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Track", 82));
            // The display byte is kept as read, so any non-zero value counts as shown when
            // converting to the database.
            display = header.U8();
            break;
        case field::TrackColor:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Track", 88));
            color = iog::Color110_t(*iog::Color110_t::Accept(header.U8()));
            break;
        case field::TrackFirstPoint:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Track", 104));
            first = header.U32();
            break;
        default:
            header.Skip(descriptor.size);
            break;
        }
    }
    // The points are read only after the loop, because the count and offset may sit anywhere in
    // the header.
    in.ReadPoints(first, count, pointTable, points);
}

void Track_t::Write(FieldWriter_t& out, std::uint32_t offset, const DescriptorTable_t& headerTable,
                    const DescriptorTable_t& pointTable) const
{
    for (const Descriptor_t& descriptor : headerTable) {
        switch (descriptor.id) {
        case field::TrackName:
            WriteFixedString(out, name, descriptor.size);
            break;
        case field::TrackPointCount:
            // The range is checked before the size, so 70000 points raise glo::OutOfRange_t
            // whatever the descriptor says.
            if (points.size() > std::numeric_limits<std::uint16_t>::max())
                throw glo::OutOfRange_t(GLO_UNIT("ADM_Track", 196));
            CheckSize(descriptor, 2, GLO_UNIT("ADM_Track", 198));
            out.U16(static_cast<std::uint16_t>(points.size()));
            break;
        case field::TrackDisplay:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Track", 203));
            out.U8(display);
            break;
        case field::TrackColor:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Track", 209));
            out.U8(static_cast<std::uint8_t>(color.Value()));
            break;
        case field::TrackFirstPoint:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Track", 216));
            // The points follow the header directly, so the first-point offset is the header's
            // offset plus the header's size.
            out.U32(static_cast<std::uint32_t>(offset + RecordSize(headerTable)));
            break;
        default:
            throw glo::Assert_t(GLO_UNIT("ADM_Track", 222));
        }
    }
    for (const Trackpoint_t& point : points)
        point.Write(out, pointTable);
}

// Lets a caller that already knows the longest name fit the table without building a vector of
// records.
void Track_t::FitName(DescriptorTable_t& headerTable, std::size_t longestName)
{
    FitText(headerTable, field::TrackName, longestName, GLO_UNIT("ADM_Track", 253));
}

void Track_t::FitDescriptors(DescriptorTable_t& headerTable, const std::vector<Track_t>& tracks)
{
    std::size_t longest = 0;
    for (const Track_t& track : tracks)
        longest = std::max(longest, track.name.size());
    FitName(headerTable, longest);
}

std::vector<std::pair<gdb::TrackId_t, gdb::Track_t>> Track_t::ToDatabase() const
{
    // One key serves every database track that this record splits into, so all the pieces share
    // the same name.
    const gdb::TrackId_t key(gdb::Name_t(name.empty() ? glo::StringResource_t(UnnamedTrackText, GLO_HERE).GetText() : name));
    // Each piece starts out with the record's display and colour settings, so no piece loses them
    // after a split.
    const auto empty = [this] {
        gdb::Track_t track;
        track.SetDisplay(display != 0);
        track.SetColor(color.ToDatabase());
        return track;
    };

    // Room for every pair at once: a pair is copied, not moved, when the vector grows.
    std::vector<std::pair<gdb::TrackId_t, gdb::Track_t>> tracks;
    // The first point's flag never opens a new track, so it is left out of the count: the flags
    // T,F,T,F,T give 1 + 2 = 3 pairs.
    tracks.reserve(1 + std::count_if(points.begin() + (points.empty() ? 0 : 1), points.end(),
                                     [](const Trackpoint_t& point) { return point.newSegment; }));
    gdb::Track_t track = empty();
    for (const Trackpoint_t& point : points) {
        // The check on the blocks keeps a flagged first point from emitting an empty track ahead
        // of it.
        if (point.newSegment && !track.GetBlocks().empty()) {
            tracks.emplace_back(key, std::move(track));
            track = empty();
        }
        track.Append(point.ToDatabase());
    }
    // The last piece is always added, so a record with no points still gives one empty database
    // track.
    tracks.emplace_back(key, std::move(track));
    return tracks;
}

} // namespace adm
