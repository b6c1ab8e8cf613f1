// Map objects of the RGN: points, indexed points, polylines and polygons by reference, the
// sections of a subdivision, extended objects with labels, extra records and optional extras,
// and the extra-record decoders.

#include "tests/mdb/MDB_TestTiles.h"

#include <gtest/gtest.h>

namespace {

using namespace mdbtest;
using tiletest::Point;

std::vector<MPL_point_type> AsDecoded(const std::vector<Point>& points)
{
    std::vector<MPL_point_type> out;
    for (const Point& p : points)
        out.push_back({p.lat, p.lon});
    return out;
}

struct Box {
    std::int32_t north, east, south, west;
};

Box BoxOf(const std::vector<Point>& points)
{
    Box box{points[0].lat, points[0].lon, points[0].lat, points[0].lon};
    for (const Point& p : points) {
        box.north = std::max(box.north, p.lat);
        box.south = std::min(box.south, p.lat);
        box.east = std::max(box.east, p.lon);
        box.west = std::min(box.west, p.lon);
    }
    return box;
}

void ExpectBox(const MDB_object_type& object, const Box& box)
{
    EXPECT_EQ(object.north, box.north);
    EXPECT_EQ(object.east, box.east);
    EXPECT_EQ(object.south, box.south);
    EXPECT_EQ(object.west, box.west);
}

// Each standard object kind in the first subdivision of the small tile is read, checked against
// the spec it was built from, and probed past its ends.
TEST(Objects, EveryStandardKindOfASubdivision)
{
    const tiletest::TileSpec spec = tiletest::SmallTile();
    const tiletest::Subdivision& sub = spec.subdivisions[0];
    OpenedTile tile = OpenTile(spec);
    ASSERT_EQ(tile.result, MDB_OK);
    MDB_map_info_type* state = tile.state.get();

    // Pairs a point number within subdivision 1 with the spec object that number must decode to.
    struct PointCase {
        std::uint16_t number;
        const tiletest::PointObject* expected;
    };
    // Indexed points first, then the points section; read out of order too.
    const PointCase points[] = {{1, &sub.indexedPoints[0]}, {2, &sub.indexedPoints[1]}, {3, &sub.points[0]},
                                {4, &sub.points[1]},        {5, &sub.points[2]},        {4, &sub.points[1]},
                                {3, &sub.points[0]},        {1, &sub.indexedPoints[0]}, {5, &sub.points[2]}};
    // Each case is read into a fresh zeroed object, so no value can carry over from an earlier
    // case and hide a field the reader failed to set.
    for (const PointCase& c : points) {
        SCOPED_TRACE(c.number);
        MDB_object_type object{};
        // The reference is number then subdivision; the later probe of {1, 2} relies on that
        // order.
        ASSERT_EQ(MDB_read_point(state, {c.number, 1}, &object), MDB_OK);
        EXPECT_EQ(object.type, c.expected->type);
        // A spec point without a subtype must read back as subtype 0.
        EXPECT_EQ(object.subtype, c.expected->subtype.value_or(0));
        EXPECT_EQ(object.lat, c.expected->at.lat);
        EXPECT_EQ(object.lon, c.expected->at.lon);
        EXPECT_EQ(object.ref.number, c.number);
        // Standard points never name a road record here, so road_offset stays -1.
        EXPECT_EQ(object.road_offset, -1);
        // With bit 22 of the label set, its low 22 bits are a POI offset and there is no label
        // text: a label of 0x400123 expects poi_offset 0x123 and label -1. Otherwise the whole
        // label is the text offset and poi_offset is -1.
        if (c.expected->label & 0x400000) {
            EXPECT_EQ(object.poi_offset, static_cast<std::int32_t>(c.expected->label & 0x3FFFFF));
            EXPECT_EQ(object.label, -1);
        } else {
            EXPECT_EQ(object.label, static_cast<std::int32_t>(c.expected->label));
            EXPECT_EQ(object.poi_offset, -1);
        }
        // A point's box collapses onto the point itself, so north equals lat and west equals lon.
        EXPECT_EQ(object.north, object.lat);
        EXPECT_EQ(object.west, object.lon);
    }
    // After points 1 to 5, number 6 is past the end and number 0 is never valid. A null object is
    // accepted: the read only reports whether the point exists.
    EXPECT_EQ(MDB_read_point(state, {6, 1}, nullptr), MDB_ABSENT);
    EXPECT_EQ(MDB_read_point(state, {0, 1}, nullptr), MDB_ABSENT);
    EXPECT_EQ(MDB_read_point(state, {1, 2}, nullptr), MDB_ABSENT); // no second subdivision
    EXPECT_EQ(MDB_read_point(state, {2, 1}, nullptr), MDB_OK);

    MDB_object_type road{};
    // The fourth argument bounds the coordinates wanted. Here 1000 asks for every point; the cases
    // near the end show that 0 yields none and 1 yields only the first.
    ASSERT_EQ(MDB_read_polyline(state, {1, 1}, 1000, &road), MDB_OK);
    EXPECT_EQ(road.type, 0x06);
    EXPECT_TRUE(road.direction);
    EXPECT_EQ(road.label, 0x222);
    EXPECT_EQ(road.road_offset, -1);
    EXPECT_EQ(road.points, AsDecoded(sub.polylines[0].points));
    // The object's box is the bounding box of all its decoded points.
    ExpectBox(road, BoxOf(sub.polylines[0].points));
    MDB_object_type path{};
    ASSERT_EQ(MDB_read_polyline(state, {2, 1}, 2, &path), MDB_OK);
    EXPECT_EQ(path.type, 0x0A);
    EXPECT_FALSE(path.direction);
    // The path's label names a road record, not a text, so label is -1 and road_offset takes the
    // record's offset, 0x333.
    EXPECT_EQ(path.label, -1);
    EXPECT_EQ(path.road_offset, 0x333);
    EXPECT_EQ(path.points, AsDecoded(sub.polylines[1].points));
    // The subdivision holds only two polylines.
    EXPECT_EQ(MDB_read_polyline(state, {3, 1}, 2, &path), MDB_ABSENT);

    MDB_object_type lake{};
    ASSERT_EQ(MDB_read_polygon(state, {1, 1}, 2, &lake), MDB_OK);
    EXPECT_EQ(lake.type, 0x3C);
    EXPECT_EQ(lake.label, 0x444);
    EXPECT_EQ(lake.points, AsDecoded(sub.polygons[0].points));
    ExpectBox(lake, BoxOf(sub.polygons[0].points));
    // The subdivision holds only one polygon.
    EXPECT_EQ(MDB_read_polygon(state, {2, 1}, 2, &lake), MDB_ABSENT);

    // No coordinates, or the first point only.
    MDB_object_type bare{};
    // The object is seeded with a stale point to show that the read replaces points instead of
    // appending to them.
    bare.points = {{1, 1}};
    ASSERT_EQ(MDB_read_polyline(state, {1, 1}, 0, &bare), MDB_OK);
    EXPECT_EQ(bare.type, 0x06);
    EXPECT_EQ(bare.label, 0x222);
    EXPECT_TRUE(bare.points.empty());
    // Asking for one point keeps just the first, and the box shrinks to that single point.
    ASSERT_EQ(MDB_read_polygon(state, {1, 1}, 1, &bare), MDB_OK);
    EXPECT_EQ(bare.points, AsDecoded({sub.polygons[0].points[0]}));
    ExpectBox(bare, BoxOf({sub.polygons[0].points[0]}));
}

// Three subdivisions with different sets of sections: polygons only, points and polylines, and
// none. The pointer table at the start of each subdivision's data must be sized and read to match.
TEST(Objects, SectionTablesOfSubdivisions)
{
    tiletest::TileSpec spec;
    spec.levels = {{0, 24, false, std::nullopt}};
    const Point centre{0x00400000, -0x00400000};
    tiletest::Subdivision polygonsOnly;
    polygonsOnly.centre = centre;
    tiletest::LineObject square;
    square.type = 0x01;
    // A three-point outline is enough to read back and compare; both the polygons and the
    // polylines reuse it.
    square.points = {centre, {centre.lat + 0x300, centre.lon}, {centre.lat + 0x300, centre.lon + 0x300}};
    polygonsOnly.polygons = {square, square};
    tiletest::Subdivision pointsAndLines;
    pointsAndLines.centre = centre;
    pointsAndLines.points = {{0x10, 1, {}, centre}};
    tiletest::LineObject longOne = square;
    longOne.longLength = true; // a 2-byte length for a short stream
    tiletest::LineObject manyPoints = square;
    manyPoints.points.clear();
    // 400 points: latitudes cycle through seven steps of 0x100 and longitudes rise by 0x100. The
    // result is a long stream placed between two short polylines, so the third can only be found
    // by stepping over it correctly.
    for (int i = 0; i < 400; ++i)
        manyPoints.points.push_back({centre.lat + (i % 7) * 0x100, centre.lon + i * 0x100});
    pointsAndLines.polylines = {longOne, manyPoints, square};
    tiletest::Subdivision empty;
    empty.centre = centre;
    spec.subdivisions = {polygonsOnly, pointsAndLines, empty};
    tiletest::TileLayout layout;
    // Building with a layout exposes the offsets of each subdivision's data, which the section
    // starts are checked against.
    OpenedTile tile = OpenTile(tiletest::BuildTile(spec, &layout), spec.name.c_str());
    ASSERT_EQ(tile.result, MDB_OK);
    MDB_map_info_type* state = tile.state.get();

    MDB_object_type object{};
    ASSERT_EQ(MDB_read_polygon(state, {2, 1}, 5, &object), MDB_OK);
    EXPECT_EQ(object.points, AsDecoded(square.points));
    // After a read, the cursor holds the section table of the subdivision just read.
    const MDB_section_cursor_type* sections = state->cursor.section;
    const std::uint32_t base1 = layout.objectDataOffset + layout.subdivisionData[0];
    // A subdivision with a single kind of section has no pointer table, so its polygons start
    // right at its data base.
    EXPECT_EQ(sections[MDB_SEC_POLYGONS].start, base1); // no pointer table
    EXPECT_EQ(sections[MDB_SEC_POINTS].length, 0u);
    // Sections the subdivision lacks have zero length, so reads of those kinds report MDB_ABSENT
    // instead of failing.
    EXPECT_EQ(MDB_read_point(state, {1, 1}, &object), MDB_ABSENT);
    EXPECT_EQ(MDB_read_polyline(state, {1, 1}, 5, &object), MDB_ABSENT);

    ASSERT_EQ(MDB_read_polyline(state, {3, 2}, 5, &object), MDB_OK);
    EXPECT_EQ(object.points, AsDecoded(square.points));
    const std::uint32_t base2 = layout.objectDataOffset + layout.subdivisionData[1];
    // Points and polylines need one 2-byte pointer, so the points start 2 bytes in. The single
    // point record takes 8 bytes, which puts the polylines at base2 + 10.
    EXPECT_EQ(sections[MDB_SEC_POINTS].start, base2 + 2); // one pointer
    EXPECT_EQ(sections[MDB_SEC_POLYLINES].start, base2 + 2 + 8);
    ASSERT_EQ(MDB_read_polyline(state, {2, 2}, 5, &object), MDB_OK); // after a record of 10 + L + 1 bytes
    EXPECT_EQ(object.points, AsDecoded(manyPoints.points));
    ASSERT_EQ(MDB_read_polyline(state, {1, 2}, 5, &object), MDB_OK);
    EXPECT_EQ(object.points, AsDecoded(square.points));
    ASSERT_EQ(MDB_read_point(state, {1, 2}, &object), MDB_OK);
    EXPECT_EQ(object.lat, centre.lat);

    // The empty third subdivision has no objects of any kind.
    EXPECT_EQ(MDB_read_point(state, {1, 3}, &object), MDB_ABSENT);
    EXPECT_EQ(MDB_read_polygon(state, {1, 3}, 5, &object), MDB_ABSENT);
    // Back to the first subdivision after the others.
    ASSERT_EQ(MDB_read_polygon(state, {1, 1}, 5, &object), MDB_OK);
    EXPECT_EQ(object.points, AsDecoded(square.points));
}

// A polyline whose label sets both bits 22 and 23 carries one extra bit for each point in its
// stream.
TEST(Objects, PolylinesWithAnExtraBitPerPoint)
{
    tiletest::TileSpec spec = tiletest::SmallTile();
    tiletest::LineObject marked;
    marked.type = 0x05;
    marked.label = 0xC00555; // both flags: one extra bit per point
    marked.points = {{0x00010001, 0x00020000}, {0x00010100, 0x00020100}, {0x00010201, 0x00020300}};
    spec.subdivisions[0].polylines = {marked};
    OpenedTile tile = OpenTile(spec);
    ASSERT_EQ(tile.result, MDB_OK);
    MDB_object_type object{};
    ASSERT_EQ(MDB_read_polyline(tile.state.get(), {1, 1}, 5, &object), MDB_OK);
    // Without bit 15 in the number wanted, the extra bit is dropped. Latitudes 0x00010001 and
    // 0x00010201 come back with their low bit cleared, as 0x00010000 and 0x00010200.
    EXPECT_EQ(object.points, AsDecoded({{0x00010000, 0x00020000}, {0x00010100, 0x00020100}, {0x00010200, 0x00020300}}));
    EXPECT_EQ(object.road_offset, 0x555); // bit 23 names a road record: its low 22 bits
    // Bit 15 of the number wanted: the extra bit goes into each latitude.
    ASSERT_EQ(MDB_read_polyline(tile.state.get(), {1, 1}, 0x8005, &object), MDB_OK);
    EXPECT_EQ(object.points, AsDecoded(marked.points));
    // The box's north stays 0x00010200, although the largest latitude read with the extra bit is
    // 0x00010201.
    EXPECT_EQ(object.north, 0x00010200);
}

// Extended points, polylines and polygons are built with fixed bytes, optional fields, extra
// records and per-point stream extras. Each is read back with its label and decoded extra.
TEST(Objects, ExtendedObjectsWithLabelsExtrasAndOptionalFields)
{
    tiletest::TileSpec spec = tiletest::SmallTile();
    // Four two-bit size codes, 0 to 3 in order for fields 0 to 3; the second word is left zero.
    const std::uint32_t codes[2] = {0b11'10'01'00, 0};
    spec.rgn.points.fixedMask = 0b10'01; // 1 + 2 fixed bytes
    spec.rgn.points.optionalFlags = (1u << 29) | 0b1011; // a presence word; fields 0, 1, 3
    spec.rgn.points.sizeCodes[0] = codes[0];
    spec.rgn.polylines.optionalFlags = 0b101; // no presence word: both fields always there
    spec.rgn.polylines.sizeCodes[0] = 0b11'00;
    tiletest::Subdivision& sub = spec.subdivisions[0];
    // All coordinates are offsets from the subdivision's centre.
    const Point c = sub.centre;
    tiletest::ExtObject plain;
    plain.type = 0x10;
    plain.subtype = 0x1F;
    plain.label = 0x001234;
    plain.points = {{c.lat + 0x100, c.lon - 0x200}};
    plain.fixed = {1, 2, 3};
    tiletest::ExtObject elsewhere = plain; // a label that refers elsewhere is no label
    elsewhere.label = 0x401234;
    elsewhere.extra = tiletest::ExtraRecord(0x85, {0x22});
    tiletest::ExtObject unlabelled = plain;
    unlabelled.label.reset();
    unlabelled.type = 0x03;
    unlabelled.subtype = 2;
    unlabelled.extra = tiletest::ExtraRecord(0xE3, std::vector<std::uint8_t>(300, 0x5A)); // long: skipped
    unlabelled.optional = tiletest::OptionalExtras(spec.rgn.points.optionalFlags, codes, 0b101, {0x11, 0x123456});
    tiletest::ExtObject withExtra = plain;
    withExtra.type = 0x03;
    withExtra.subtype = 1;
    withExtra.extra = tiletest::ExtraRecord(0xA5, {0x34, 0x12}); // decoder 2: two bytes with lead bit 2 -> a pair
    withExtra.optional = tiletest::OptionalExtras(spec.rgn.points.optionalFlags, codes, 0b111, {0x11, 0x2222, 0x3FFFFFF});
    sub.extPoints = {plain, elsewhere, unlabelled, withExtra};

    tiletest::ExtObject trail;
    trail.type = 0x05;
    trail.subtype = 3;
    trail.label = 0x000777;
    trail.points = {{c.lat, c.lon}, {c.lat + 0x500, c.lon + 0x100}, {c.lat + 0x400, c.lon - 0x300}};
    // Each point of the trail's stream carries 3 extra bits behind a presence bit. They are
    // present on the first and third points only, so the reader must consume a varying number of
    // bits per point.
    trail.stream.extraBits = 3;
    trail.stream.presenceBit = true;
    trail.stream.extras = {1, 2, 3};
    trail.stream.present = {true, false, true};
    trail.optional = tiletest::OptionalExtras(spec.rgn.polylines.optionalFlags, spec.rgn.polylines.sizeCodes, 0, {0x44, 0x12345});
    // The straight line copies the trail and then drops the stream extras, the label and the
    // optional fields, leaving a plain two-point record.
    tiletest::ExtObject straight = trail;
    straight.stream = {};
    straight.label.reset();
    straight.optional.reset();
    straight.points = {{c.lat, c.lon}, {c.lat, c.lon + 0x800}};
    sub.extPolylines = {trail, straight};
    tiletest::ExtObject field = straight;
    field.type = 0x01;
    field.subtype = 0;
    field.points = {{c.lat, c.lon}, {c.lat + 0x200, c.lon}, {c.lat + 0x200, c.lon + 0x200}};
    sub.extPolygons = {field};
    OpenedTile tile = OpenTile(spec);
    ASSERT_EQ(tile.result, MDB_OK);
    MDB_map_info_type* state = tile.state.get();

    struct PointCase {
        std::uint16_t number;
        const tiletest::ExtObject* expected;
        std::int32_t label;
    };
    // Expected labels: an extended object with no label, or with one that refers elsewhere, reads
    // as 0, not -1 as standard objects do. Points 1 and 2 are read again after later numbers to
    // check that out-of-order reads work.
    const PointCase points[] = {{1, &plain, 0x1234},      {2, &elsewhere, 0}, {3, &unlabelled, 0},
                                {4, &withExtra, 0x1234}, {2, &elsewhere, 0}, {1, &plain, 0x1234}};
    for (const PointCase& p : points) {
        SCOPED_TRACE(p.number);
        MDB_object_type object{};
        MDB_extra_type extra{};
        // Bit 15 of the number selects the extended section; the same number without it reads the
        // standard points.
        ASSERT_EQ(MDB_read_point(state, {static_cast<std::uint16_t>(0x8000 | p.number), 1}, &object, &extra), MDB_OK);
        // Extended points report their type offset by 0x100, so spec type 0x10 reads as 0x110.
        // Polylines and polygons below use 0x40 and 0x80: 0x05 becomes 0x45 and 0x01 becomes 0x81.
        EXPECT_EQ(object.type, 0x100 + p.expected->type);
        EXPECT_EQ(object.subtype, p.expected->subtype);
        EXPECT_EQ(object.label, p.label);
        EXPECT_EQ(object.lat, p.expected->points[0].lat);
        EXPECT_EQ(object.lon, p.expected->points[0].lon);
        EXPECT_EQ(object.poi_offset, -1);
        // Only point 4's extra record decodes to a value; kind 13 holds a pair. Kind 1 is the kind
        // a record with no decoded value reports, whether it has no record, an undecodable one, or
        // the 300-byte one that is skipped.
        if (p.number == 4) {
            EXPECT_EQ(extra.kind, 13);
            ASSERT_EQ(extra.count, 2u);
            EXPECT_EQ(extra.values[0], 0x134); // 0x34 with lead bit 0 on top
            EXPECT_EQ(extra.values[1], 0x12);  // 0x12 with lead bit 1 (clear) on top
        } else {
            EXPECT_EQ(extra.kind, 1);
        }
    }
    // There are four extended points, and the standard point 5 is still reachable beside them.
    EXPECT_EQ(MDB_read_point(state, {0x8005, 1}, nullptr), MDB_ABSENT);
    EXPECT_EQ(MDB_read_point(state, {5, 1}, nullptr), MDB_OK); // the standard points are still there

    MDB_object_type line{};
    ASSERT_EQ(MDB_read_polyline(state, {0x8001, 1}, 10, &line), MDB_OK);
    EXPECT_EQ(line.type, 0x45);
    EXPECT_EQ(line.subtype, 3);
    EXPECT_EQ(line.label, 0x777);
    // The extra field is read and the latitudes after the first lose their low byte.
    EXPECT_EQ(line.points, AsDecoded(trail.points));
    ASSERT_EQ(MDB_read_polyline(state, {0x8002, 1}, 10, &line), MDB_OK);
    EXPECT_EQ(line.points, AsDecoded(straight.points));
    // The straight line had its label reset, so it reads as 0.
    EXPECT_EQ(line.label, 0);
    EXPECT_EQ(MDB_read_polyline(state, {0x8003, 1}, 10, &line), MDB_ABSENT);
    // A limit of 1 keeps only the first point, even of a stream with extras.
    ASSERT_EQ(MDB_read_polyline(state, {0x8001, 1}, 1, &line), MDB_OK);
    EXPECT_EQ(line.points, AsDecoded({trail.points[0]}));

    MDB_object_type polygon{};
    ASSERT_EQ(MDB_read_polygon(state, {0x8001, 1}, 10, &polygon), MDB_OK);
    EXPECT_EQ(polygon.type, 0x81);
    EXPECT_EQ(polygon.points, AsDecoded(field.points));
    ExpectBox(polygon, BoxOf(field.points));
    EXPECT_EQ(MDB_read_polygon(state, {0x8002, 1}, 10, &polygon), MDB_ABSENT);
}

// The TRE's extended table starts at subdivision 3 and has one record per covered subdivision,
// through the last one. Only subdivisions in that range can have extended objects.
TEST(Objects, TheExtendedTableCoversTheLastSubdivisions)
{
    tiletest::TileSpec spec;
    spec.levels = {{1, 22, false, std::nullopt}, {0, 24, false, std::nullopt}};
    tiletest::ExtObject mark;
    mark.type = 0x22;
    for (int i = 0; i < 4; ++i) {
        tiletest::Subdivision sub;
        // The first subdivision is on level 1 and the other three on level 0, matching the two
        // levels declared above.
        sub.level = i == 0 ? 1 : 0;
        sub.centre = {i * 0x10000, 0};
        sub.extValue = 0x100 + static_cast<std::uint32_t>(i);
        // Only subdivisions 3 and 4 (i of 2 and 3) get extended points, two each, 0x400 north of
        // their centre.
        if (i >= 2) {
            mark.points = {{sub.centre.lat + 0x400, 0}};
            sub.extPoints = {mark, mark};
        }
        // Each subdivision also gets one standard point, so standard reads can be checked where
        // extended ones are absent.
        sub.points = {{1, 0, {}, sub.centre}};
        spec.subdivisions.push_back(sub);
    }
    spec.tre.extFirstCovered = 3;
    spec.tre.extFlags = 0x4 | 0x400 | 0x10; // point offsets and a 2-byte value
    OpenedTile tile = OpenTile(spec);
    ASSERT_EQ(tile.result, MDB_OK);
    MDB_map_info_type* state = tile.state.get();
    // Covering 3 and 4 of 4 subdivisions gives a first of 3 and a count of 2.
    EXPECT_EQ(state->tre.ext_first, 3u);
    EXPECT_EQ(state->tre.ext_count, 2u);
    MDB_object_type object{};
    ASSERT_EQ(MDB_read_point(state, {0x8002, 4}, &object), MDB_OK);
    // Subdivision 4 is i = 3, so its mark lies at 3 * 0x10000 + 0x400. Its table record supplies
    // ext_value 0x100 + 3.
    EXPECT_EQ(object.lat, 3 * 0x10000 + 0x400);
    EXPECT_EQ(state->cursor.subdivision.ext_value, 0x103u);
    ASSERT_EQ(MDB_read_point(state, {0x8001, 3}, &object), MDB_OK);
    EXPECT_EQ(object.lat, 2 * 0x10000 + 0x400);
    // Subdivision 2 is before the first covered one, so its extended read is absent while its
    // standard point still reads.
    EXPECT_EQ(MDB_read_point(state, {0x8001, 2}, &object), MDB_ABSENT); // before the table
    ASSERT_EQ(MDB_read_point(state, {1, 2}, &object), MDB_OK);
    // Asking for the table record of a subdivision past the end is a failure, not an absence.
    EXPECT_EQ(MDB_read_subdivision_extended(state, 5), MDB_FAILED); // past the table
    ASSERT_EQ(MDB_read_subdivision(state, 4, true), MDB_OK);

    // A table of records of no size, or of no records, has no extended objects.
    for (const bool noSize : {true, false}) {
        tiletest::TileSpec none = spec;
        for (auto& sub : none.subdivisions)
            sub.extPoints.clear();
        tiletest::Files files = tiletest::BuildTile(none);
        std::vector<std::uint8_t>& tre = files[none.name + ".TRE"];
        if (noSize)
            tre[132] = tre[133] = 0; // the record size
        else
            tre[128] = tre[129] = tre[130] = tre[131] = 0; // the table's length
        OpenedTile t = OpenTile(files, none.name.c_str());
        ASSERT_EQ(t.result, MDB_OK);
        // No covered subdivisions, so extended reads are absent and standard points are
        // unaffected.
        EXPECT_EQ(t.state->tre.ext_count, 0u);
        EXPECT_EQ(MDB_read_point(t.state.get(), {0x8001, 4}, &object), MDB_ABSENT);
        EXPECT_EQ(MDB_read_point(t.state.get(), {1, 4}, &object), MDB_OK);
    }
}

// Decoder numbers chosen for object class, type and subtype. Classes 2, 12 and 18 appear with type
// bases of 0x80, 0x40 and 0x100. A type outside its class's base, such as 0x83 in class 12, or
// class 5 gets decoder 1.
TEST(ExtraRecords, TheDecoderChosenByClassTypeAndSubtype)
{
    struct Case {
        int objectClass;
        std::uint16_t type;
        std::uint8_t subtype;
        int decoder;
    };
    const Case cases[] = {
        {2, 0x83, 2, 2},   {2, 0x83, 6, 2},   {2, 0x83, 7, 1},   {12, 0x43, 1, 2},  {18, 0x103, 12, 2},
        {18, 0x103, 13, 2}, {18, 0x103, 4, 3}, {2, 0x81, 5, 3},   {12, 0x41, 7, 3},  {12, 0x44, 0, 4},
        {12, 0x46, 31, 4}, {18, 0x105, 9, 5}, {2, 0x86, 10, 5},  {2, 0x86, 2, 1},   {12, 0x41, 8, 6},
        {18, 0x101, 0, 7}, {18, 0x102, 3, 8}, {18, 0x104, 0, 9}, {18, 0x109, 3, 10}, {2, 0x81, 4, 11},
        {12, 0x41, 9, 11}, {2, 0x87, 4, 12},  {18, 0x108, 0, 12}, {18, 0x109, 2, 12}, {18, 0x109, 1, 1},
        {12, 0x83, 2, 1},  {5, 0x101, 0, 1},
    };
    // The failure message prints the subtype through int so the uint8_t shows as a number, not a
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(MDB_extra_decoder(c.objectClass, c.type, c.subtype), c.decoder)
            << c.objectClass << " " << c.type << " " << int{c.subtype};
}

// Each decoder is applied to a built extra record. A successful decode reports the decoder's own
// number as its kind, or 13 for a pair; a record of the wrong length for its decoder reports kind
// 1 with no values.
TEST(ExtraRecords, DecodersFillTheirValues)
{
    struct Case {
        const char* name;
        int decoder;
        std::vector<std::uint8_t> record;
        std::int32_t kind;
        std::vector<std::int32_t> values;
    };
    const Case cases[] = {
        {"value and unit", 2, tiletest::ExtraRecord(0x65), 2, {0x25, 1}},
        {"11-bit value and unit", 3, tiletest::ExtraRecord(0x9D, {0x34}), 3, {0x534, 3}},
        {"a pair of 8-bit values", 2, tiletest::ExtraRecord(0xA5, {0x34, 0x12}), 13, {0x134, 0x12}},
        {"a signed 18-bit value", 2, tiletest::ExtraRecord(0xA3, {0xFF, 0xFF}), 2, {-1}},
        {"a pair of 3-byte values", 3, tiletest::ExtraRecord(0xE1, {1, 2, 3, 4, 5, 6}), 13, {0x030201, 0x060504}},
        {"a pair cut short", 3, tiletest::ExtraRecord(0xE1, {1, 2, 3, 4, 5}), 1, {}},
        {"two nibbles", 4, tiletest::ExtraRecord(0x5A), 4, {0x0A, 0x05}},
        {"a nibble and a byte", 4, tiletest::ExtraRecord(0x8A, {0b11101}), 4, {0x0A, 5, 3}},
        {"decoder 4 of two bytes", 4, tiletest::ExtraRecord(0xA0, {1, 2}), 1, {}},
        {"a nibble", 5, tiletest::ExtraRecord(0x37), 5, {7}},
        {"decoder 5 of a byte", 5, tiletest::ExtraRecord(0x80, {1}), 1, {}},
        {"10-bit and 2-bit values", 6, tiletest::ExtraRecord(0x8E, {0x42}), 6, {0x342, 2}},
        {"with both flagged fields", 6, tiletest::ExtraRecord(0xE0, {0x42, 3, 0x34, 0x92, 0x78, 0x56}), 6,
         {0x042, 0, 0x1234, 1, 0x5678}},
        {"decoder 8 short form", 8, tiletest::ExtraRecord(0x2B), 8, {0x15}},
        {"decoder 8 not decoded", 8, tiletest::ExtraRecord(0x90, {1}), 1, {}},
        {"decoder 8 record", 8, tiletest::ExtraRecord(0xE2, {0x05, 0x04, 0x11, 0x22, 0x33, 0x3F, 0x09}), 8,
         {5, 1, 0x332211, 0x3F, 9}},
        {"decoder 7 record", 7, tiletest::ExtraRecord(0xE0, {0x03, 0x00, 0x00, 0xF1}), 7, {3, 0, 0, 0, 0, 1, 30}},
        {"decoder 7 with a 5-bit 31 and its byte", 7, tiletest::ExtraRecord(0xE0, {0x03, 0x00, 0x00, 0xF9, 0x04}), 7, {3, 0, 0, 0, 0, 1, 35}},
        {"decoder 7 cut short", 7, tiletest::ExtraRecord(0xE0, {0x03, 0x00, 0x00}), 1, {}},
        {"decoder 9", 9, tiletest::ExtraRecord(0x96, {0x44}), 9, {6, 2, 0x44}},
        {"decoder 9 with an extra byte", 9, tiletest::ExtraRecord(0xBF, {0x01, 0x44}), 9, {7, 7, 1, 0x44}},
        {"decoder 10 of 7 bits", 10, tiletest::ExtraRecord(0x55), 10, {0x55}},
        {"decoder 10 of two bytes", 10, tiletest::ExtraRecord(0xA3, {0x01, 0x02}), 10, {3 | (0x0201 << 5)}},
        {"decoder 11 of two bytes", 11, tiletest::ExtraRecord(0xA3, {0x01, 0x02}), 1, {}},
        {"decoder 12 of three bytes", 12, tiletest::ExtraRecord(0xC1, {1, 0, 0}), 12, {1 | (1 << 5)}},
        {"no decoder", 1, tiletest::ExtraRecord(0x01), 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MDB_extra_type extra{};
        MDB_decode_extra(c.decoder, c.record.data(), static_cast<std::uint32_t>(c.record.size()), &extra);
        EXPECT_EQ(extra.kind, c.kind);
        // ASSERT rather than EXPECT on the count, so the values are only indexed when there are as
        // many as expected.
        ASSERT_EQ(extra.count, c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(extra.values[i], c.values[i]) << i;
    }
}

} // namespace
