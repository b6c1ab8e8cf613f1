// One road over a built tile: its record, the bytes before it, its polylines and box, and the
// labels chosen for it; opened maps.

#include "glo/GLO_Exception.h"
#include "mdb/MDB_Fixed.h"
#include "mdb/MDB_Label.h"
#include "mdb/MDB_Road.h"
#include "mpl/MPL_Map.h"
#include "mpl/MPL_LabelUtils.h"
#include "mpl/MPL_Exception.h"
#include "tests/mdb/MDB_TestTiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// One small tile carrying three label texts and four road records, rebuilt for each test so tests
// share no state.
struct RoadTile {
    mdbtest::OpenedTile tile;
    tiletest::TileLayout layout;
    std::uint32_t coRoad = 0, mainStreet = 0, shield = 0;

    RoadTile()
    {
        tiletest::TileSpec spec = tiletest::SmallTile();
        tiletest::LabelData data;
        // Each Add returns the label's offset in the label data, which the road records use as
        // their label references.
        coRoad = data.Add(tiletest::SixBitText("CO RD 12"));
        mainStreet = data.Add(tiletest::SixBitText("MAIN ST"));
        shield = data.Add(tiletest::SixBitText("\x01" "5"));
        spec.lbl->labelData = data.Bytes();
        tiletest::RoadRecord road;
        // Only the second label carries a value. The other two read back as MDB_ROAD_NO_VALUE.
        road.labels = {{coRoad, std::nullopt}, {mainStreet, 0x123456}, {shield, std::nullopt}};
        road.roadClass = 3;
        road.attribute = 0x01;
        road.classBytes = {0x00, 0x50}; // labels 3 and 4 at -3; labels 1 and 2 (0 and 5) at -4
        road.length = 0x200;
        // The road refers to polylines 1 and 2 of subdivision 1.
        road.levels = {{{1, 1}, {2, 1}}};
        spec.net = tiletest::NetSpec{};
        spec.net->roads = {road};
        // The first road again, as a second record without a class byte and with wide counters.
        tiletest::RoadRecord plain = road;
        plain.roadClass.reset();
        plain.attribute.reset();
        plain.classBytes.clear();
        plain.wideCounters = true;
        spec.net->roads.push_back(plain);
        // A road without a name, drawn by the path (type 10) alone.
        tiletest::RoadRecord path;
        path.labels = {{0, std::nullopt}};
        path.levels = {{{2, 1}}};
        spec.net->roads.push_back(path);
        // The first road once more, long enough to span both its points.
        tiletest::RoadRecord longRoad = road;
        longRoad.length = 0x100000;
        spec.net->roads.push_back(longRoad);
        // The first build only learns where the roads land. The tile's first polyline is then
        // pointed at road 0 with bit 23 plus its offset, and the road-data table gets that offset.
        // The second build relies on placing the roads at the same offsets.
        tiletest::BuildTile(spec, &layout);
        spec.net->roadData = {layout.roadOffsets.at(0)};
        spec.subdivisions.at(0).polylines.at(0).label = 0x800000 | layout.roadOffsets.at(0);
        tile = mdbtest::OpenTile(tiletest::BuildTile(spec, &layout), spec.name.c_str());
    }
    // The state stays owned by the tile; the pointer is valid while the fixture lives.
    MDB_map_info_type* State() { return tile.state.get(); }
};

TEST(Road, RecordClassCountersPolylinesAndBox)
{
    RoadTile t;
    ASSERT_EQ(t.tile.result, MDB_OK);
    MDB_road_type road{};
    road.offset = static_cast<std::int32_t>(t.layout.roadOffsets[0]);
    // True tells the reader that the record has class bytes before it.
    ASSERT_EQ(MDB_read_road(t.State(), &road, true, 0), MDB_OK);
    EXPECT_EQ(road.label_count, 3u);
    EXPECT_EQ(road.labels[1], static_cast<std::int32_t>(t.mainStreet));
    EXPECT_EQ(road.label_values[1], 0x123456u);
    EXPECT_EQ(road.label_values[0], MDB_ROAD_NO_VALUE);
    EXPECT_EQ(road.road_class, 3);
    EXPECT_EQ(road.attribute, 1);
    // Labels 1 and 2 get classes 0 and 5 from the class bytes.
    EXPECT_EQ(road.label_classes[0], 0);
    EXPECT_EQ(road.label_classes[1], 5);
    EXPECT_EQ(road.length, 0x200u);
    EXPECT_EQ(road.references_before, 0u);
    // Both polylines are referenced at the road itself and none before it, so the first and last
    // polylines are numbers 1 and 2 of subdivision 1.
    EXPECT_EQ(road.references_at, 2u);
    EXPECT_EQ(road.first_polyline.number, 1);
    EXPECT_EQ(road.last_polyline.number, 2);
    EXPECT_EQ(road.last_polyline.subdivision, 1);
    // The box is the segment box of both first points with the road's length as its width, on
    // the level's grid of 256: points further apart than the length give their own rectangle,
    // closer ones a box of the length around their middle.
    MDB_object_type first{}, last{};
    ASSERT_EQ(MDB_read_polyline(t.State(), {1, 1}, 1, &first), MDB_OK);
    ASSERT_EQ(MDB_read_polyline(t.State(), {2, 1}, 1, &last), MDB_OK);
    // Rounding onto the 256 grid: up(0x1201) gives 0x1300 and down(0x12FF) gives 0x1200. The
    // 64-bit arithmetic keeps the addition of 255 from overflowing near the int32 limit.
    const auto up = [](std::int64_t v) { return static_cast<std::int32_t>((v + 255) & ~std::int64_t{255}); };
    const auto down = [](std::int64_t v) { return static_cast<std::int32_t>(v & ~std::int64_t{255}); };
    const std::int32_t a[2] = {first.lat, first.lon};
    const std::int32_t b[2] = {last.lat, last.lon};
    // The tile must place the two first points more than 0x200 apart, or the road's box would be
    // widened and the checks below would not hold.
    ASSERT_GT(std::max(std::abs(first.lat - last.lat), std::abs(first.lon - last.lon)), 0x200)
        << "the tile's points lie further apart than the first road's length";
    EXPECT_EQ(road.north, up(std::max(first.lat, last.lat))) << "not widened";
    EXPECT_EQ(road.south, down(std::min(first.lat, last.lat)));
    EXPECT_EQ(road.east, up(std::max(first.lon, last.lon)));
    EXPECT_EQ(road.west, down(std::min(first.lon, last.lon)));
    MDB_road_type longRoad{};
    longRoad.offset = static_cast<std::int32_t>(t.layout.roadOffsets[3]);
    ASSERT_EQ(MDB_read_road(t.State(), &longRoad, true, 0), MDB_OK);
    MDB_box_type box{};
    // The long road's box comes from the segment-box routine with its own length. Since its points
    // lie within that length, the box reaches past them, and the road's box is that box on the 256
    // grid.
    MDB_segment_box(a, b, static_cast<std::int32_t>(longRoad.length), &box);
    EXPECT_GT(box.north, std::max(first.lat, last.lat)) << "the long road's points lie within its length";
    EXPECT_EQ(longRoad.north, up(box.north));
    EXPECT_EQ(longRoad.south, down(box.south));
    EXPECT_EQ(longRoad.east, up(box.east));
    EXPECT_EQ(longRoad.west, down(box.west));

    // Without a class byte, with wide counters.
    MDB_road_type plain{};
    plain.offset = static_cast<std::int32_t>(t.layout.roadOffsets[1]);
    // Read without class bytes, the road class falls back to 0xF0. The wide counters must still
    // yield the same two references.
    ASSERT_EQ(MDB_read_road(t.State(), &plain, false, 0), MDB_OK);
    EXPECT_EQ(plain.road_class, 0xF0);
    EXPECT_EQ(plain.references_at, 2u);
    EXPECT_EQ(plain.last_polyline.number, 2);
    // Past the section, and -1: 3 and the empty box.
    for (const std::int32_t offset : {-1, 0x3FFFFF}) {
        MDB_road_type none{};
        none.offset = offset;
        EXPECT_EQ(MDB_read_road(t.State(), &none, true, 0), MDB_ABSENT);
        EXPECT_EQ(none.north, 0x40000000);
        EXPECT_EQ(none.west, static_cast<std::int32_t>(0x80000000));
    }
}

TEST(Road, LabelsChosenFoundAndOfObjects)
{
    RoadTile t;
    ASSERT_EQ(t.tile.result, MDB_OK);
    std::int32_t offset = static_cast<std::int32_t>(t.layout.roadOffsets[0]);
    std::int32_t label = 0;
    std::uint8_t labelClass = 0;
    // Without following or shield preference, the name beats the county road number, and its class
    // 5 comes with it.
    ASSERT_EQ(MDB_choose_road_label(t.State(), &offset, &label, &labelClass, false, false), MDB_OK);
    EXPECT_EQ(label, static_cast<std::int32_t>(t.mainStreet)) << "a name wins over a county road number";
    EXPECT_EQ(labelClass, 5);
    // With the shield preference, the text starting with byte 0x01 is chosen.
    ASSERT_EQ(MDB_choose_road_label(t.State(), &offset, &label, &labelClass, false, true), MDB_OK);
    EXPECT_EQ(label, static_cast<std::int32_t>(t.shield)) << "with the shield preference";
    // Finding by value returns the label that carries 0x123456; a search that matches nothing
    // reports MDB_ABSENT.
    ASSERT_EQ(MDB_find_road_label(t.State(), offset, 0x123456, 0, &label, &labelClass), MDB_OK);
    EXPECT_EQ(label, static_cast<std::int32_t>(t.mainStreet));
    EXPECT_EQ(MDB_find_road_label(t.State(), offset, MDB_ROAD_NO_VALUE, 3, &label, &labelClass), MDB_ABSENT);

    char text[64];
    // Polyline 1 of subdivision 1 names road 0 through its label, so its label text comes from the
    // road's chosen label.
    const MDB_label_source_type polyline{{1, 1}, 0, 0};
    ASSERT_EQ(MDB_get_object_label(t.State(), &polyline, MDB_LABEL_POLYLINE, text, sizeof text, 0), MDB_OK);
    EXPECT_STREQ(text, "MAIN ST");
    ASSERT_EQ(MDB_get_object_label(t.State(), &polyline, MDB_LABEL_POLYLINE, text, sizeof text, 0x8000), MDB_OK);
    EXPECT_STREQ(text, "MAIN ST N") << "label class 5 points north";
    // The full text "MAIN ST N" needs 10 bytes with its terminator. A 9-byte buffer keeps 8
    // characters, "MAIN ST ", and the terminator.
    ASSERT_EQ(MDB_get_object_label(t.State(), &polyline, MDB_LABEL_POLYLINE, text, 9, 0x8000), MDB_OK);
    EXPECT_STREQ(text, "MAIN ST ") << "short texts are built at full length, then cut";
    // By index: label 2 of the road at this offset is the shield.
    const MDB_label_source_type byIndex{{0, 0}, offset, 2};
    ASSERT_EQ(MDB_get_object_label(t.State(), &byIndex, MDB_LABEL_ROAD, text, sizeof text, 0), MDB_OK);
    EXPECT_STREQ(text, "\x01" "5");
    // Road-data entry 0 is road 0's offset, and its label is taken from the first label in its
    // list.
    const MDB_label_source_type data{{0, 0}, 0, 0};
    ASSERT_EQ(MDB_get_object_label(t.State(), &data, MDB_LABEL_ROAD_DATA, text, sizeof text, 0), MDB_OK);
    EXPECT_STREQ(text, "CO RD 12");
    // An empty road label takes the type name of the road's polyline.
    const MDB_label_source_type unnamed{{0, 0}, static_cast<std::int32_t>(t.layout.roadOffsets[2]), 0};
    // The unnamed road's only reference is polyline 2, of type 10. With flag 0x8, the empty label
    // becomes that type's name.
    ASSERT_EQ(MDB_get_object_label(t.State(), &unnamed, MDB_LABEL_ROAD, text, sizeof text, 0x8), MDB_OK);
    EXPECT_STREQ(text, MPL_polyline_type_name(10, 0));
    // The road-data table has one entry, so entry 5 is absent.
    const MDB_label_source_type pastData{{0, 0}, 5, 0};
    EXPECT_EQ(MDB_get_object_label(t.State(), &pastData, MDB_LABEL_ROAD_DATA, text, sizeof text, 0), MDB_ABSENT);
}

// Roads whose four slots run on into the record after them, at record alignments of 1 and 4.
TEST(Road, AFollowedRoadGoesOnIntoTheNextRecord)
{
    // Shifts 0 and 2 give record alignments of 1 and 4 bytes, so the next record may start after
    // padding.
    for (const std::uint8_t shift : {std::uint8_t{0}, std::uint8_t{2}}) {
        SCOPED_TRACE(int{shift});
        tiletest::TileSpec spec = tiletest::SmallTile();
        tiletest::LabelData data;
        const std::uint32_t number = data.Add(tiletest::SixBitText("CO RD 12"));
        const std::uint32_t name = data.Add(tiletest::SixBitText("MAIN ST"));
        const std::uint32_t shield = data.Add(tiletest::SixBitText("\x01" "5"));
        spec.lbl->labelData = data.Bytes();
        spec.net = tiletest::NetSpec{};
        spec.net->roadShift = shift;
        // leading: the bytes before the record (none, the class byte, or class, attribute and
        // two bytes of label classes).
        const auto road = [](std::vector<std::uint32_t> labels, bool ends, int leading) {
            tiletest::RoadRecord r;
            for (const std::uint32_t label : labels)
                r.labels.push_back({label, std::nullopt});
            // With endBit false, the label list fills all four slots and continues into the next
            // record's labels.
            r.endBit = ends;
            // The bytes in front of the record grow with leading: 1 adds the class byte, and 4
            // also adds the attribute and two label-class bytes.
            if (leading >= 1)
                r.roadClass = 2;
            if (leading >= 4) {
                r.attribute = 0x01;
                r.classBytes = {0x00, 0x00};
            }
            r.levels = {{{1, 1}}};
            return r;
        };
        // Records 1, 3 and 5 have 4, 1 and 4 leading bytes, so following into them must skip those
        // bytes before reading labels.
        spec.net->roads = {
            road({number, number, number, number}, false, 0), // 0: runs on into 1
            road({number, name}, true, 4),                    // 1
            road({number, number, number, number}, false, 4), // 2: runs on into 3
            road({number, name, shield}, true, 1),            // 3
            road({number}, true, 0),                          // 4: ends its list
            road({name}, true, 4),                            // 5
            road({number, number, number, number}, false, 1), // 6: runs on into 7
            road({number}, true, 0),                          // 7
        };
        tiletest::TileLayout layout;
        mdbtest::OpenedTile tile = mdbtest::OpenTile(tiletest::BuildTile(spec, &layout), spec.name.c_str());
        ASSERT_EQ(tile.result, MDB_OK);
        // Offsets come from the layout of this pass's build, so they account for the alignment
        // shift.
        const auto offset = [&](std::size_t i) { return static_cast<std::int32_t>(layout.roadOffsets.at(i)); };

        struct Case {
            std::size_t road;
            bool follow, shield;
            std::size_t chosenRoad;
            std::uint32_t label;
        };
        const Case cases[] = {
            {0, false, false, 0, number}, // the first candidate stays
            {0, true, false, 1, name},    // a name in the next record wins
            {2, true, false, 3, name},
            {2, true, true, 3, shield},   // a shield in the next record wins at once
            {2, false, true, 2, number},
            {6, true, false, 6, number},  // nothing better follows
            {4, true, false, 4, number},  // a list that ends is not followed
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "road " << c.road << " follow " << c.follow << " shield " << c.shield);
            std::int32_t at = offset(c.road);
            std::int32_t label = 0;
            std::uint8_t labelClass = 0;
            // The offset is in and out: on return it holds the road whose label won.
            ASSERT_EQ(MDB_choose_road_label(tile.state.get(), &at, &label, &labelClass, c.follow, c.shield), MDB_OK);
            EXPECT_EQ(label, static_cast<std::int32_t>(c.label));
            EXPECT_EQ(at, offset(c.chosenRoad)) << "the road whose label was chosen";
        }
    }
}

// ---- Opened maps -------------------------------------------------------------------------

TEST(Map, MissingMapNamesImageMapProductAndCode)
{
    // The image holds only map "12345678", so opening "NOSUCH" must throw an MdbException whose
    // message begins with the image stem, map and sort.
    const mpl::DiskImage_t image = mdbtest::OpenImage(tiletest::BuildTile(tiletest::SmallTile("12345678")));
    try {
        mpl::Map_t map(image, "NOSUCH", "SORT");
        FAIL() << "opened a map that is not there";
    } catch (const mpl::MdbException_t& e) {
        const std::string message = e.GetMessage();
        const std::string stem = std::filesystem::path(image.GetMedium()->GetName()).stem().string();
        // rfind from position 0 returns 0 only when the message starts with the prefix.
        EXPECT_EQ(message.rfind("Image: " + stem + "\nMap: NOSUCH\nSort: SORT\n", 0), 0u) << message;
        const auto product = message.find("Current Product: ");
        const auto code = message.find("Error code: 1\n");
        EXPECT_NE(product, std::string::npos);
        EXPECT_NE(code, std::string::npos);
        // The product line must come before the error code line.
        EXPECT_LT(product, code);
        EXPECT_EQ(e.GetResultCode(), MDB_FAILED);
        // The reader's failures carry no line of their own: the report names where the map raised.
        EXPECT_STREQ(e.GetSourceFile(), "MPL_Map.cpp");
        EXPECT_GT(e.GetLine(), 0);
    }
    // Asking a map that is not open for its number raises an assertion reported from MPL_Map.cpp.
    const auto expectAssertedByTheMap = [](const mpl::Map_t& map) {
        try {
            static_cast<void>(map.GetMapId());
            FAIL() << "the number of a map that is not open";
        } catch (const glo::Assert_t& e) {
            EXPECT_STREQ(e.GetSourceFile(), "MPL_Map.cpp");
            EXPECT_GT(e.GetLine(), 0);
        }
    };
    mpl::Map_t closed(image, "12345678", nullptr);
    closed.Close();
    expectAssertedByTheMap(closed);
    // A default-constructed map is not open either.
    expectAssertedByTheMap(mpl::Map_t());
}

TEST(Map, LocaleOfTheTilesCodePage)
{
    for (const std::uint16_t codePage : {std::uint16_t{0}, std::uint16_t{1252}, std::uint16_t{932}}) {
        tiletest::TileSpec spec = tiletest::SmallTile();
        spec.lbl->codePage = codePage;
        const mpl::DiskImage_t image = mdbtest::OpenImage(tiletest::BuildTile(spec));
        const mpl::Map_t map(image, spec.name, nullptr);
        // Code page 0 is reported as 1252; any other code page is kept as it is.
        EXPECT_EQ(map.GetTile().image.GetLocale().CodePage().Number(), codePage == 0 ? 1252u : codePage);
        EXPECT_EQ(map.GetMapId(), spec.tre.mapNumber);
    }
}

TEST(Map, CopyReadsAtItsOwnPositionsAndOutlivesTheOriginal)
{
    tiletest::TileSpec spec = tiletest::SmallTile();
    tiletest::LabelData data;
    // The 600-character label crosses blocks of the label sub-file, so each decode must seek
    // within that sub-file.
    const std::uint32_t first = data.Add(tiletest::EightBitText(std::string(600, 'A')));
    const std::uint32_t second = data.Add(tiletest::EightBitText("SECOND"));
    // Encoding 9 matches the eight-bit texts added above.
    spec.lbl->encoding = 9;
    spec.lbl->labelData = data.Bytes();
    const mpl::DiskImage_t image = mdbtest::OpenImage(tiletest::BuildTile(spec));
    auto original = std::make_unique<mpl::Map_t>(image, spec.name, nullptr);
    // The copy must read through its own positions, so interleaved decodes through it and the
    // original do not disturb each other.
    mpl::Map_t copy(*original);
    ASSERT_TRUE(copy.IsOpen());
    EXPECT_EQ(copy.GetMapId(), original->GetMapId());
    std::string a(700, '\0'), b(700, '\0');
    // Interleaved: each reads its label across blocks of the same sub-file.
    ASSERT_EQ(MDB_decode_label(&original->GetTile(), static_cast<std::int32_t>(first), a.data(), 700, 0), MDB_OK);
    ASSERT_EQ(MDB_decode_label(&copy.GetTile(), static_cast<std::int32_t>(second), b.data(), 700, 0), MDB_OK);
    EXPECT_EQ(std::string(a.c_str()), std::string(600, 'A'));
    EXPECT_STREQ(b.c_str(), "SECOND");
    // Destroying the original must leave the copy able to read, including the label that spans
    // blocks.
    original.reset();
    ASSERT_EQ(MDB_decode_label(&copy.GetTile(), static_cast<std::int32_t>(first), a.data(), 700, 0), MDB_OK);
    EXPECT_EQ(std::string(a.c_str()), std::string(600, 'A'));
    EXPECT_EQ(copy.GetMapId(), spec.tre.mapNumber);
}

} // namespace
