// Record bodies against bytes assembled by hand from the layout tables, at every data version
// that changed a layout and in both forms of absent values; every cut of every body; the edge
// cases of the value encodings.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gdb/GDB_Records.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "glo/GLO_Exception.h"
#include "tests/support/LittleEndianBytes.h"

namespace {

using gdbtest::Show;
using test::Bytes;

// Only the data and format versions are set: the readers and writers tested here choose their
// layout from these two, so each case needs nothing else of a header.
doc::FileHeader_t Versions(std::uint16_t dataVersion, std::uint16_t formatVersion)
{
    doc::FileHeader_t header;
    header.SetDataVersion(dataVersion);
    header.SetFormatVersion(formatVersion);
    return header;
}

// ---- Hand assembly ---------------------------------------------------------------------------

// Padding of absent values below format version 102: ignored when read, zeros when written.
struct Form {
    std::uint16_t dataVersion;
    std::uint16_t formatVersion;
    // Padding is 0xEE by default so that a reader which took padding for a value would show it;
    // forms whose bytes a writer must reproduce set it to 0, since writers emit zeros.
    std::uint8_t padding = 0xEE;

    // An absent double is a 0 flag byte, and below format 102 the eight bytes the value would take
    // follow as padding: one byte in all from 102, nine below it.
    void AbsentDouble(Bytes& b) const
    {
        b.u8(0);
        if (formatVersion < 102)
            b.fill(padding, 8);
    }
    // Same as an absent double, but an absent time pads only four bytes, the width of a 32-bit
    // second count.
    void AbsentTime(Bytes& b) const
    {
        b.u8(0);
        if (formatVersion < 102)
            b.fill(padding, 4);
    }
    // A position is two signed 32-bit words, latitude first, then an optional altitude, absent
    // here.
    void Position(Bytes& b, std::int32_t latitude, std::int32_t longitude) const
    {
        b.s32(latitude).s32(longitude);
        AbsentDouble(b);
    }
};

// Waypoint key: name, s32 type, country code, u32 word 1, u32 word 2, 8 subclass bytes, code
// (u8 to dv 100, u16 from 101), u32 alternate word 2 (from 103).
Bytes WaypointKeyBytes(const Form& f, const char* name, std::uint8_t firstSubclassByte = 0x01)
{
    Bytes b;
    b.text(name).s32(3).text("US").u32(0x11223344).u32(0x55667788).u8(firstSubclassByte).raw({2, 3, 4, 5, 6, 7, 8});
    // The subclass code widened from one byte to two after data version 100, and the alternate
    // word 2 joins the key at 103.
    if (f.dataVersion <= 100)
        b.u8(0x42);
    else
        b.u16(0x0142);
    if (f.dataVersion >= 103)
        b.u32(0xAABBCCDD);
    return b;
}

gdb::WaypointId_t WaypointKey(const Form& f, const char* name, std::uint8_t firstSubclassByte = 0x01)
{
    // Below data version 103 there are no bytes for the alternate word 2, and the expected key
    // carries 0xFFFFFFFF there.
    gdb::WaypointId_t key(gdb::Name_t(name), 3, "US", 0x11223344, 0x55667788,
                          {firstSubclassByte, 2, 3, 4, 5, 6, 7, 8}, f.dataVersion <= 100 ? 0x42 : 0x0142,
                          f.dataVersion >= 103 ? 0xAABBCCDD : 0xFFFFFFFF);
    // At data version 102 a key whose first subclass byte is 0x21 or 0x1F is expected with word 2
    // moved into the alternate and 0xFFFFFFFF in its place; 0x20, between them, keeps its word 2
    // (see W102Unshifted20).
    if (f.dataVersion == 102 && (firstSubclassByte == 0x21 || firstSubclassByte == 0x1F)) {
        key.SetAlternateSubclassWord2(0x55667788);
        key.SetSubclassWord2(0xFFFFFFFF);
    }
    return key;
}

// 'W' body after the key, every optional value present.
Bytes FullWaypointBytes(const Form& f)
{
    Bytes b;
    // The 1 before each value is the present flag of an optional value.
    b.s32(0x12345678).s32(-5).u8(1).f64(123.5); // position with altitude
    b.text("Comment").u8(1).f64(50.0);           // comment, proximity distance
    b.u32(2).u32(17).u32(563);                   // display, colour, symbol
    b.text("City").text("State").text("Facility").u8(0x7F).u8(1).f64(3.25).text("Address").text("Cross");
    // Data version 102 adds the time en route and the first extra text; 106 adds the second extra
    // text, categories, temperature and time.
    if (f.dataVersion >= 102)
        b.u32(3600).text("Extra1");
    if (f.dataVersion >= 106)
        b.text("Extra2").u16(0x8001).u8(1).f64(-4.5).u8(1).u32(1000000000);
    return b;
}

gdb::Waypoint_t FullWaypoint(const Form& f)
{
    // Fields missing from an older layout are expected at their defaults: 0 for the time en route,
    // an empty second extra text, and no categories, temperature or time set.
    gdb::Waypoint_t w(geo::Position_t(0x12345678, -5, 123.5), "Comment", 50.0, 2, 17, 563, "City", "State",
                      "Facility", 0x7F, 3.25, "Address", "Cross", f.dataVersion >= 102 ? 3600.0 : 0.0,
                      f.dataVersion >= 106 ? "Extra2" : "");
    if (f.dataVersion >= 102)
        w.SetExtraText1("Extra1");
    if (f.dataVersion >= 106) {
        w.SetCategories(0x8001); // categories 1 and 16
        w.SetTemperature(-4.5);
        w.SetTime(glo::Time_t::FromSeconds(1000000000));
    }
    return w;
}

// 'W' body after the key with every optional value absent.
Bytes BareWaypointBytes(const Form& f, std::uint32_t display = 0, std::uint32_t colour = 0, std::uint32_t symbol = 0)
{
    Bytes b;
    f.Position(b, 1, 2);
    b.text("");
    f.AbsentDouble(b);
    // The lone u8(0) after the three texts is the subclass byte.
    b.u32(display).u32(colour).u32(symbol).text("").text("").text("").u8(0);
    f.AbsentDouble(b);
    b.text("").text("");
    if (f.dataVersion >= 102)
        b.u32(0).text("");
    if (f.dataVersion >= 106) {
        b.text("").u16(0);
        f.AbsentDouble(b);
        f.AbsentTime(b);
    }
    return b;
}

gdb::Waypoint_t BareWaypoint()
{
    // Matches BareWaypointBytes with its default display, colour and symbol at every version,
    // since all its values are zero, empty or absent.
    return gdb::Waypoint_t(geo::Position_t(1, 2), "", {}, 0, 0, 0, "", "", "", 0, {}, "", "", 0.0, "");
}

// Leg: ident, u32 type, u32 link word 1, u32 link word 2, code, u32 direction, u32 n, n positions,
// box, 8 subclass bytes (from dv 108).
Bytes LegBytes(const Form& f)
{
    Bytes b;
    b.text("L1").u32(1).u32(0xCAFEBABE).u32(7);
    if (f.dataVersion <= 100)
        b.u8(44);
    else
        b.u16(300);
    // Direction 2 and a count of 2 points; the second point has no altitude.
    b.u32(2).u32(2);
    b.s32(10).s32(20).u8(1).f64(5.0);
    f.Position(b, 30, 40);
    // The box: a 0 flag byte, then its north-east and south-west corners; DefaultLegBytes shows
    // the empty form, a 1 flag with no corners.
    b.u8(0);
    f.Position(b, 30, 40);
    f.Position(b, 10, 20);
    if (f.dataVersion >= 108)
        b.raw({9, 8, 7, 6, 5, 4, 3, 2});
    return b;
}

gdb::Path_t Leg(const Form& f)
{
    gdb::Path_t leg;
    leg.SetIdent("L1");
    leg.SetType(1);
    leg.SetLinkWord1(0xCAFEBABE);
    leg.SetLinkWord2(7);
    leg.SetLinkCode(f.dataVersion <= 100 ? 44 : 300);
    leg.SetDirection(2);
    leg.SetPoints({geo::Position_t(10, 20, 5.0), geo::Position_t(30, 40)});
    // Box_t takes the north-east corner first, matching the byte order above.
    leg.SetBox(geo::Box_t(geo::Position_t(30, 40), geo::Position_t(10, 20)));
    if (f.dataVersion >= 108)
        leg.SetSubclassBytes({9, 8, 7, 6, 5, 4, 3, 2});
    return leg;
}

Bytes DefaultLegBytes(const Form& f)
{
    Bytes b;
    // A default Path_t reads as this: empty ident, type 3, link word 1 0xFFFFFFFF, zeros
    // elsewhere, an empty box and, from data version 108, eight 0xFF subclass bytes; Route expects
    // its CAMP leg as a plain gdb::Path_t().
    b.text("").u32(3).u32(0xFFFFFFFF).u32(0);
    if (f.dataVersion <= 100)
        b.u8(0);
    else
        b.u16(0);
    b.u32(0).u32(0).u8(1);
    if (f.dataVersion >= 108)
        b.fill(0xFF, 8);
    return b;
}

// 'R' body after the key: box, u32 n, n x (waypoint key, leg), comment (from dv 106).
Bytes RouteBytes(const Form& f)
{
    Bytes b;
    // The route bounds use the same box encoding as a leg: 0 flag, then north-east (1000, 2000)
    // and south-west (-1000, -2000).
    b.u8(0);
    f.Position(b, 1000, 2000);
    f.Position(b, -1000, -2000);
    b.u32(2).raw(WaypointKeyBytes(f, "HOME")).raw(LegBytes(f)).raw(WaypointKeyBytes(f, "CAMP")).raw(DefaultLegBytes(f));
    if (f.dataVersion >= 106)
        b.text("Via the pass");
    return b;
}

gdb::Route_t Route(const Form& f)
{
    gdb::Route_t route;
    route.GetPoints().emplace_back(WaypointKey(f, "HOME"), Leg(f));
    route.GetPoints().emplace_back(WaypointKey(f, "CAMP"), gdb::Path_t());
    // Stored bounds are taken as they stand, not made from the legs.
    route.SetBounds(geo::Box_t(geo::Position_t(1000, 2000), geo::Position_t(-1000, -2000)));
    if (f.dataVersion >= 106)
        route.SetComment("Via the pass");
    return route;
}

// 'T' body after the key: u8 display, u32 colour, u32 n, n points (position, optional time,
// optional depth, optional temperature from dv 106), extra text (from dv 106).
Bytes TrackBytes(const Form& f)
{
    Bytes b;
    // Display 1, colour 5 and three points; each point is a position, then flag-prefixed time and
    // depth, and from data version 106 a temperature.
    b.u8(1).u32(5).u32(3);
    // First point: altitude 10, a time, no depth and, from 106, temperature 21.5.
    b.s32(100).s32(200).u8(1).f64(10.0).u8(1).u32(1500000000);
    f.AbsentDouble(b);
    if (f.dataVersion >= 106)
        b.u8(1).f64(21.5);
    f.Position(b, 110, 210);
    f.AbsentTime(b);
    b.u8(1).f64(-2.0);
    if (f.dataVersion >= 106)
        f.AbsentDouble(b);
    f.Position(b, 120, 220);
    b.u8(1).u32(1500000060);
    f.AbsentDouble(b);
    if (f.dataVersion >= 106)
        f.AbsentDouble(b);
    if (f.dataVersion >= 106)
        b.text("Morning");
    return b;
}

gdb::Track_t Track(const Form& f)
{
    gdb::Track_t track;
    track.SetColor(5);
    track.Append(gdb::Trackpoint_t(geo::Position_t(100, 200, 10.0), glo::Time_t::FromSeconds(1500000000), {},
                                   f.dataVersion >= 106 ? glo::Optional_t<double>(21.5) : glo::Optional_t<double>()));
    track.Append(gdb::Trackpoint_t(geo::Position_t(110, 210), {}, -2.0, {}));
    track.Append(gdb::Trackpoint_t(geo::Position_t(120, 220), glo::Time_t::FromSeconds(1500000060), {}, {}));
    if (f.dataVersion >= 106)
        track.SetExtraText("Morning");
    return track;
}

// 'L': u32 product key, u32 map number, description, name, third name, ids ended by 0.
Bytes MapBytes(bool withIds)
{
    Bytes b;
    // The bytes hold product key 7 before map number 9 and the description before the name, while
    // the Map_t constructor takes map number, name, product key, description, third name.
    b.u32(7).u32(9).text("Desc").text("North").text("Third");
    // Without ids the body ends after the third name, with no terminating 0.
    if (withIds)
        b.u32(101).u32(102).u32(0);
    return b;
}

gdb::Map_t Map(bool withIds)
{
    gdb::Map_t map(9, "North", 7, "Desc", "Third");
    if (withIds)
        map.SetMapIds({101, 102});
    return map;
}

// ---- Reading any record type into a sentinel -------------------------------------------------

gdb::WaypointId_t SentinelWaypointKey()
{
    // Values no golden record uses, so a reader that fails without touching its target shows the
    // sentinel text unchanged; a one-byte subclass vector also differs from any eight-byte one
    // read.
    return gdb::WaypointId_t(gdb::Name_t("sentinel"), 9, "ZZ", 9, 9, {9}, 9, 9);
}

gdb::Track_t SentinelTrack()
{
    gdb::Track_t track;
    track.SetExtraText("sentinel");
    track.Append(gdb::Trackpoint_t(geo::Position_t(9, 9), {}, {}, {}));
    return track;
}

gdb::Route_t SentinelRoute()
{
    gdb::Route_t route;
    route.SetComment("sentinel");
    return route;
}

gdb::Waypoint_t SentinelWaypoint()
{
    gdb::Waypoint_t w;
    w.SetComment("sentinel");
    return w;
}

// The key part of a record of that type, read into a sentinel (empty for types without one).
std::string ReadKey(char type, doc::FileHeaderIo_t& io)
{
    // The target starts as a sentinel, and the result is text so that a key read or left alone
    // compares with plain string equality.
    switch (type) {
    case 'W': {
        gdb::WaypointId_t key = SentinelWaypointKey();
        key.Read(io);
        return Show(key);
    }
    case 'R': {
        gdb::RouteId_t key(gdb::Name_t("sentinel"), 9);
        key.Read(io);
        return Show(key);
    }
    case 'T': {
        gdb::TrackId_t key(gdb::Name_t("sentinel"));
        key.Read(io);
        return key.GetText();
    }
    // Map, volume and active-route records have no separate key: their bytes are all body.
    default:
        return "";
    }
}

// What ReadKey returns when the read leaves the sentinel key as it was.
std::string SentinelKeyText(char type)
{
    switch (type) {
    case 'W': return Show(SentinelWaypointKey());
    case 'R': return Show(gdb::RouteId_t(gdb::Name_t("sentinel"), 9));
    case 'T': return "sentinel";
    default: return "";
    }
}

// Like ReadKey, each reader starts from the sentinel of its type, so a failed read that changes
// nothing returns SentinelBodyText.
std::string ReadBody(char type, doc::FileHeaderIo_t& io)
{
    switch (type) {
    case 'W': {
        gdb::Waypoint_t w = SentinelWaypoint();
        w.Read(io);
        return Show(w);
    }
    case 'R': {
        gdb::Route_t route = SentinelRoute();
        route.Read(io);
        return Show(route);
    }
    case 'T': {
        gdb::Track_t track = SentinelTrack();
        track.Read(io);
        return Show(track);
    }
    case 'L': {
        gdb::Map_t map(99, "sentinel", 99, "", "");
        map.Read(io);
        return Show(map);
    }
    case 'V': {
        gdb::Volume_t volume("sentinel", false);
        volume.Read(io);
        return Show(volume);
    }
    case '0': {
        gdb::Rt0Entry_t entry(gdb::RouteId_t(gdb::Name_t("sentinel"), 9), 9);
        entry.Read(io);
        return Show(entry);
    }
    // A Golden or EdgeCase of an unknown type fails the test instead of passing silently.
    default:
        ADD_FAILURE() << "no reader for " << type;
        return "";
    }
}

std::string SentinelBodyText(char type)
{
    switch (type) {
    case 'W': return Show(SentinelWaypoint());
    case 'R': return Show(SentinelRoute());
    case 'T': return Show(SentinelTrack());
    case 'L': return Show(gdb::Map_t(99, "sentinel", 99, "", ""));
    case 'V': return Show(gdb::Volume_t("sentinel", false));
    // The default serves the '0' records; ReadBody has already flagged any other type.
    default: return Show(gdb::Rt0Entry_t(gdb::RouteId_t(gdb::Name_t("sentinel"), 9), 9));
    }
}

// ---- Golden records --------------------------------------------------------------------------

struct Golden {
    std::string name;
    char type;
    Form form;
    // Bytes of the key and of the body after it, read one after the other from a single stream.
    std::string key;
    std::string body;
    // Show texts of the objects the bytes must read as.
    std::string expectedKey;
    std::string expectedBody;
    // Writes the expected objects; set for the layout the writers follow (data version 108).
    std::function<void(doc::FileHeaderIo_t&)> write;
};

Golden W(const std::string& name, Form f, std::uint8_t firstSubclassByte = 0x01, bool full = true)
{
    // Bytes and expected objects come from the same Form, so a version rule applied to one is
    // applied to the other.
    const gdb::WaypointId_t key = WaypointKey(f, "HOME", firstSubclassByte);
    const gdb::Waypoint_t waypoint = full ? FullWaypoint(f) : BareWaypoint();
    Golden g{name, 'W', f, WaypointKeyBytes(f, "HOME", firstSubclassByte),
             full ? FullWaypointBytes(f) : BareWaypointBytes(f), Show(key), Show(waypoint), nullptr};
    // Only records at data version 108 get a writer, since the writers follow that layout alone;
    // the others are checked by reading.
    if (f.dataVersion == 108)
        g.write = [key, waypoint](doc::FileHeaderIo_t& io) {
            key.Write(io);
            waypoint.Write(io);
        };
    return g;
}

Golden R(const std::string& name, Form f)
{
    const gdb::RouteId_t key(gdb::Name_t("TRIP"), 0);
    const gdb::Route_t route = Route(f);
    // The route key is the name and a 0 byte for its automatic flag.
    Golden g{name, 'R', f, Bytes().text("TRIP").u8(0), RouteBytes(f), Show(key), Show(route), nullptr};
    if (f.dataVersion == 108)
        g.write = [key, route](doc::FileHeaderIo_t& io) {
            key.Write(io);
            route.Write(io);
        };
    return g;
}

Golden T(const std::string& name, Form f)
{
    const gdb::TrackId_t key(gdb::Name_t("LOG"));
    const gdb::Track_t track = Track(f);
    // ReadKey shows a track key as its bare text, hence "LOG" rather than a Show form.
    Golden g{name, 'T', f, Bytes().text("LOG"), TrackBytes(f), "LOG", Show(track), nullptr};
    if (f.dataVersion == 108)
        g.write = [key, track](doc::FileHeaderIo_t& io) {
            key.Write(io);
            track.Write(io);
        };
    return g;
}

Golden L(const std::string& name, bool withIds)
{
    const gdb::Map_t map = Map(withIds);
    // Map records have no absent values, so the default padding of the form never appears in their
    // bytes.
    Golden g{name, 'L', Form{108, 102}, "", MapBytes(withIds), "", Show(map), nullptr};
    // The writer always ends the ids with a 0, even when there are none.
    if (withIds)
        g.write = [map](doc::FileHeaderIo_t& io) { map.Write(io); };
    return g;
}

std::vector<Golden> GoldenRecords()
{
    // Padding 0 matches what writers emit; at format 102 no padding appears anyway, but Form{108,
    // 101, 0} below needs it because those records are written too.
    const Form f108{108, 102, 0};
    return {
        W("W108Full", f108),
        W("W108Absent", f108, 0x01, false),
        W("W108Format101Absent", Form{108, 101, 0}, 0x01, false),
        W("W106Format101Absent", Form{106, 101}, 0x01, false),
        W("W106Format101Full", Form{106, 101}),
        W("W105NoExtendedFields", Form{105, 102}),
        W("W103", Form{103, 101}),
        W("W102Shifted21", Form{102, 101}, 0x21),
        W("W102Shifted1F", Form{102, 101}, 0x1F),
        W("W102Unshifted20", Form{102, 101}, 0x20),
        W("W101", Form{101, 101}),
        W("W100", Form{100, 101}),
        W("W0Format0", Form{0, 0}),
        W("W0Format0Absent", Form{0, 0}, 0x01, false),
        R("R108", f108),
        R("R108Format101", Form{108, 101, 0}),
        R("R107", Form{107, 102}),
        R("R0", Form{0, 0}),
        T("T108", f108),
        T("T105", Form{105, 102}),
        L("LWithIds", true),
        L("LWithoutIds", false),
        Golden{"V", 'V', f108, "", Bytes().text("Maps").u8(0), "", Show(gdb::Volume_t("Maps", false)),
               [](doc::FileHeaderIo_t& io) { gdb::Volume_t("Maps", false).Write(io); }},
        Golden{"Rt0", '0', f108, "", Bytes().text("TRIP").u8(1).u8(1), "",
               Show(gdb::Rt0Entry_t(gdb::RouteId_t(gdb::Name_t("TRIP"), 1), 1)),
               [](doc::FileHeaderIo_t& io) { gdb::Rt0Entry_t(gdb::RouteId_t(gdb::Name_t("TRIP"), 1), 1).Write(io); }},
    };
}

class GoldenRecord : public testing::TestWithParam<Golden> {};

TEST_P(GoldenRecord, ReadsToTheExpectedObject)
{
    const Golden& g = GetParam();
    // Key and body share one stream, so the body reader starts exactly where the key reader
    // stopped.
    bin::stringstream body(g.key + g.body);
    doc::FileHeaderIo_t io(Versions(g.form.dataVersion, g.form.formatVersion), body);
    const std::string key = ReadKey(g.type, io);
    const std::string record = ReadBody(g.type, io);
    // Checked first: if the stream failed, the text comparisons below would say nothing useful.
    ASSERT_TRUE(bin::IsGood(body));
    EXPECT_EQ(key, g.expectedKey);
    EXPECT_EQ(record, g.expectedBody);
    // Every byte consumed (asked of the buffer: an input at its end tells no position).
    EXPECT_EQ(body.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in),
              static_cast<std::streamoff>(g.key.size() + g.body.size()));
}

class GoldenWrite : public testing::TestWithParam<Golden> {};

TEST_P(GoldenWrite, WritersReproduceTheCurrentLayout)
{
    const Golden& g = GetParam();
    bin::stringstream out;
    doc::FileHeaderIo_t io(Versions(g.form.dataVersion, g.form.formatVersion), out);
    // Writes key then body under the case's versions; the result must match the hand-assembled
    // bytes exactly, padding included.
    g.write(io);
    EXPECT_EQ(out.str(), g.key + g.body);
}

TEST_P(GoldenRecord, EveryCutFailsAndLeavesTheTargetUnchanged)
{
    const Golden& g = GetParam();
    const doc::FileHeader_t versions = Versions(g.form.dataVersion, g.form.formatVersion);
    // Every key shorter than the whole one must fail the stream and leave the sentinel; for L, V
    // and 0 records the key is empty and this loop does not run.
    for (std::size_t cut = 0; cut < g.key.size(); ++cut) {
        SCOPED_TRACE("key cut at " + std::to_string(cut));
        bin::stringstream body(g.key.substr(0, cut));
        doc::FileHeaderIo_t io(versions, body);
        EXPECT_EQ(ReadKey(g.type, io), SentinelKeyText(g.type));
        EXPECT_TRUE(body.fail());
    }
    // Cuts run from 0 bytes to one short of the whole body, so each field boundary and each split
    // inside a field is tried.
    for (std::size_t cut = 0; cut < g.body.size(); ++cut) {
        SCOPED_TRACE("body cut at " + std::to_string(cut));
        bin::stringstream body(g.body.substr(0, cut));
        doc::FileHeaderIo_t io(versions, body);
        // An 'L' body cut right after the third name is a whole body without ids.
        if (g.type == 'L' && cut == MapBytes(false).size()) {
            EXPECT_EQ(ReadBody(g.type, io), Show(Map(false)));
            continue;
        }
        // A failing body read must leave the whole target as it was, not only some of its fields.
        EXPECT_EQ(ReadBody(g.type, io), SentinelBodyText(g.type));
        EXPECT_TRUE(body.fail());
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GoldenRecord, testing::ValuesIn(GoldenRecords()),
                         [](const testing::TestParamInfo<Golden>& info) { return info.param.name; });

// The records in the layout the writers follow (data version 108).
std::vector<Golden> WrittenGoldenRecords()
{
    // Keeps the golden records that have a writer, all of them at data version 108.
    std::vector<Golden> written;
    for (const Golden& g : GoldenRecords())
        if (g.write)
            written.push_back(g);
    return written;
}

INSTANTIATE_TEST_SUITE_P(Layouts, GoldenWrite, testing::ValuesIn(WrittenGoldenRecords()),
                         [](const testing::TestParamInfo<Golden>& info) { return info.param.name; });

// ---- Edge cases ------------------------------------------------------------------------------

struct EdgeCase {
    std::string name;
    char type;
    Form form;
    std::string bytes; // key and body
    // Whether the read must succeed; a failing case must leave a failed stream and the sentinel
    // body.
    bool good;
    // Found in the text of the record read (when good).
    std::string shows;
};

Bytes WaypointWithType(std::int32_t type)
{
    const Form f{108, 102};
    Bytes b;
    // A hand-built key so that the type can take any value: name "X", empty country code, zero
    // words, eight 0xFF subclass bytes, code 0 and alternate word 0, then a bare body.
    b.text("X").s32(type).text("").u32(0).u32(0).fill(0xFF, 8).u16(0).u32(0).raw(BareWaypointBytes(f));
    return b;
}

Bytes WaypointWith(std::uint32_t display, std::uint32_t colour, std::uint32_t symbol)
{
    const Form f{108, 102};
    // A good key with a bare body whose display, colour and symbol are set.
    return Bytes().raw(WaypointKeyBytes(f, "X")).raw(BareWaypointBytes(f, display, colour, symbol));
}

// A route of one point whose leg has the given type and direction.
Bytes RouteWithLeg(std::uint32_t type, std::uint32_t direction)
{
    const Form f{108, 102};
    Bytes b;
    // Key "R" with automatic flag 0, empty bounds (flag 1), one point, then the waypoint key of
    // "P".
    b.text("R").u8(0).u8(1).u32(1).raw(WaypointKeyBytes(f, "P"));
    // The leg: empty ident, the type, two zero link words, code 0, the direction, no points, an
    // empty box, eight 0xFF subclass bytes; the final empty text is the route comment.
    b.text("").u32(type).u32(0).u32(0).u16(0).u32(direction).u32(0).u8(1).fill(0xFF, 8).text("");
    return b;
}

Bytes TrackOf(std::uint32_t points)
{
    Bytes b;
    // Key "LOG", display 1, colour 0, then the count.
    b.text("LOG").u8(1).u32(0).u32(points);
    for (std::uint32_t i = 0; i < points; ++i)
        b.s32(static_cast<std::int32_t>(i)).s32(0).u8(0).u8(0).u8(0).u8(0);
    b.text("");
    return b;
}

std::vector<EdgeCase> EdgeCases()
{
    // The paired cases sit on either side of each edge the reader holds: waypoint types 0 to 12,
    // symbols up to 220 and from 500 to 563, display up to 2, colour up to 17, leg type up to 3
    // and leg direction up to 2.
    const Form f{108, 102};
    // Tracks come in blocks of 100, each later block starting with a copy of the previous block's
    // last point: 250 points give 100, then 1 + 99 and 1 + 51, shown as 100 100 52; 101 points
    // give 100 and 1 + 1. A count of 0xFFFFFFFF with only a few bytes behind it must fail on the
    // short body, a display byte of 7 reads as 1, and map ids stop at the first 0, so the 5 after
    // it is no id.
    return {
        {"WaypointType12", 'W', f, WaypointWithType(12), true, "type 12"},
        {"WaypointType13", 'W', f, WaypointWithType(13), false, ""},
        {"WaypointTypeNegative", 'W', f, WaypointWithType(-1), false, ""},
        {"Symbol220", 'W', f, WaypointWith(0, 0, 220), true, "symbol 220"},
        {"Symbol221", 'W', f, WaypointWith(0, 0, 221), false, ""},
        {"Symbol499", 'W', f, WaypointWith(0, 0, 499), false, ""},
        {"Symbol500", 'W', f, WaypointWith(0, 0, 500), true, "symbol 500"},
        {"Symbol563", 'W', f, WaypointWith(0, 0, 563), true, "symbol 563"},
        {"Symbol564", 'W', f, WaypointWith(0, 0, 564), false, ""},
        {"Display2", 'W', f, WaypointWith(2, 0, 0), true, "display 2"},
        {"Display3", 'W', f, WaypointWith(3, 0, 0), false, ""},
        {"Colour17", 'W', f, WaypointWith(0, 17, 0), true, "colour 17"},
        {"Colour18", 'W', f, WaypointWith(0, 18, 0), false, ""},
        {"LegType3", 'R', f, RouteWithLeg(3, 0), true, "type 3"},
        {"LegType4", 'R', f, RouteWithLeg(4, 0), false, ""},
        {"LegDirection2", 'R', f, RouteWithLeg(0, 2), true, "dir 2"},
        {"LegDirection3", 'R', f, RouteWithLeg(0, 3), false, ""},
        {"LatitudeBeyondThePole", 'W', f,
         Bytes().raw(WaypointKeyBytes(f, "X")).s32((1 << 30) + 1).raw(BareWaypointBytes(f).str().substr(4)), false, ""},
        {"RouteWithoutPoints", 'R', f, Bytes().text("R").u8(0).u8(1).u32(0).text("Empty"), true, "bounds [empty] 'Empty'"},
        {"RoutePointCountBeyondTheBody", 'R', f, Bytes().text("R").u8(0).u8(1).u32(0xFFFFFFFF).fill(0, 15), false, ""},
        {"TrackPointCountBeyondTheBody", 'T', f, Bytes().text("T").u8(1).u32(0).u32(0xFFFFFFFF).fill(0, 11), false, ""},
        {"LegPointCountBeyondTheBody", 'R', f,
         Bytes().text("R").u8(0).u8(1).u32(1).raw(WaypointKeyBytes(f, "P")).text("").u32(0).u32(0).u32(0).u16(0).u32(0)
             .u32(0xFFFFFFFF).fill(0, 20),
         false, ""},
        // Every block after the first repeats the point before it.
        {"Track250Points", 'T', f, TrackOf(250), true, "count 250 blocks 100 100 52"},
        {"Track101Points", 'T', f, TrackOf(101), true, "count 101 blocks 100 2"},
        {"TrackColour18", 'T', f, Bytes().text("T").u8(1).u32(18).u32(0).text(""), false, ""},
        {"TrackDisplayAnyNonZero", 'T', f, Bytes().text("T").u8(7).u32(0).u32(0).text(""), true, "display 1"},
        {"MapIdsWithoutTheirEnd", 'L', f, Bytes().raw(MapBytes(false)).u32(101).u32(102), false, ""},
        {"MapIdsEndAtTheFirstZero", 'L', f, Bytes().raw(MapBytes(false)).u32(101).u32(0).u32(5), true, "ids 101"},
        {"VolumeFlagMissing", 'V', f, Bytes().text("Maps"), false, ""},
    };
}

class RecordEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(RecordEdge, ReadsOrFails)
{
    const EdgeCase& c = GetParam();
    bin::stringstream body(c.bytes);
    doc::FileHeaderIo_t io(Versions(c.form.dataVersion, c.form.formatVersion), body);
    const std::string key = ReadKey(c.type, io);
    const std::string record = ReadBody(c.type, io);
    // A failed case must also leave the whole body sentinel intact, not a half-read record.
    if (!c.good) {
        EXPECT_TRUE(body.fail());
        EXPECT_EQ(record, SentinelBodyText(c.type));
        return;
    }
    ASSERT_TRUE(bin::IsGood(body));
    // Good cases match by substring of the key and body texts, so shows need name only the field
    // under test.
    EXPECT_NE((key + " " + record).find(c.shows), std::string::npos) << key << " " << record;
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordEdge, testing::ValuesIn(EdgeCases()),
                         [](const testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

TEST(RecordEdge, EnumerationsOutOfRangeMarkTheStreamBad)
{
    // An out-of-range display or type must set badbit, which fail() alone would not distinguish
    // from a short read.
    for (const std::string& bytes : {WaypointWith(3, 0, 0).str(), WaypointWithType(13).str()}) {
        bin::stringstream body(bytes);
        doc::FileHeaderIo_t io(Versions(108, 102), body);
        ReadKey('W', io);
        ReadBody('W', io);
        EXPECT_TRUE(body.bad());
    }
}

TEST(RecordEdge, TrackNamesLoseTrailingBlanks)
{
    // Two trailing blanks in the stored name are dropped when read as a track key.
    bin::stringstream body(Bytes().text("LOG  ").str());
    doc::FileHeaderIo_t io(Versions(108, 102), body);
    EXPECT_EQ(ReadKey('T', io), "LOG");
}

// ---- Writers ---------------------------------------------------------------------------------

std::string WrittenWaypoint(const gdb::Waypoint_t& waypoint, std::uint16_t format)
{
    // Only the body is written, at data version 108 and the given format, so sizes compare bodies
    // alone.
    bin::stringstream out;
    doc::FileHeaderIo_t io(Versions(108, format), out);
    waypoint.Write(io);
    return out.str();
}

TEST(RecordWriters, AnAbsentProximityDistanceCostsOneByteOrNine)
{
    gdb::Waypoint_t with = BareWaypoint();
    with.SetProximityDistance(10.0);
    // At format 102 a present distance takes 9 bytes against 1 for an absent one, a difference of
    // 8; at 101 the absent one is padded to 9, so the sizes match.
    EXPECT_EQ(WrittenWaypoint(with, 102).size() - WrittenWaypoint(BareWaypoint(), 102).size(), 8u);
    EXPECT_EQ(WrittenWaypoint(with, 101).size(), WrittenWaypoint(BareWaypoint(), 101).size());
}

TEST(RecordWriters, TimesBeyondThirtyTwoBitsAreRefusedBeforeAnyByte)
{
    gdb::Waypoint_t late = BareWaypoint();
    // 0x100000000 is 2^32, one past the largest 32-bit second; a time en route of 2^32 or of -1 is
    // out of range the same way.
    late.SetTime(glo::Time_t::FromSeconds(0x100000000));
    gdb::Waypoint_t longTrip = BareWaypoint();
    longTrip.SetEstimatedTimeEnRoute(4294967296.0);
    gdb::Waypoint_t backwards = BareWaypoint();
    backwards.SetEstimatedTimeEnRoute(-1.0);
    for (const gdb::Waypoint_t& waypoint : {late, longTrip, backwards}) {
        bin::stringstream out;
        doc::FileHeaderIo_t io(Versions(108, 102), out);
        EXPECT_THROW(waypoint.Write(io), glo::OutOfRange_t);
        // Nothing reaches the stream: the range check comes before the first byte.
        EXPECT_EQ(out.str(), "");
    }

    gdb::Track_t track;
    // The first point is in range, yet the write throws before writing even that one, so the whole
    // track is checked before any byte goes out.
    track.Append(gdb::Trackpoint_t(geo::Position_t(0, 0), glo::Time_t::FromSeconds(5), {}, {}));
    track.Append(gdb::Trackpoint_t(geo::Position_t(0, 0), glo::Time_t::FromSeconds(0x100000000), {}, {}));
    bin::stringstream out;
    doc::FileHeaderIo_t io(Versions(108, 102), out);
    EXPECT_THROW(track.Write(io), glo::OutOfRange_t);
    EXPECT_EQ(out.str(), "");

    // The last 32-bit second and a time en route of whole seconds round-trip.
    gdb::Waypoint_t latest = BareWaypoint();
    // 0xFFFFFFFF is the largest value that fits, for the time and for the time en route alike.
    latest.SetTime(glo::Time_t::FromSeconds(0xFFFFFFFF));
    latest.SetEstimatedTimeEnRoute(4294967295.0);
    bin::stringstream written(WrittenWaypoint(latest, 102));
    doc::FileHeaderIo_t reader(Versions(108, 102), written);
    gdb::Waypoint_t read;
    read.Read(reader);
    ASSERT_TRUE(bin::IsGood(written));
    EXPECT_EQ(Show(read), Show(latest));
}

TEST(RecordWriters, EstimatedTimeEnRouteIsWrittenInWholeSeconds)
{
    gdb::Waypoint_t waypoint = BareWaypoint();
    // 59.5 reads back as 60, so the writer rounds rather than truncating.
    waypoint.SetEstimatedTimeEnRoute(59.5);
    bin::stringstream written(WrittenWaypoint(waypoint, 102));
    doc::FileHeaderIo_t io(Versions(108, 102), written);
    gdb::Waypoint_t read;
    read.Read(io);
    EXPECT_EQ(read.GetEstimatedTimeEnRoute(), 60.0);
}

TEST(RecordWriters, SubclassBytesAlwaysTakeEightBytes)
{
    const Form f{108, 102};
    gdb::WaypointId_t key = WaypointKey(f, "HOME");
    key.SetSubclassBytes({1, 2, 3, 4, 5, 6, 7, 8});
    gdb::WaypointId_t shortKey = key;
    shortKey.SetSubclassBytes({1, 2});
    gdb::WaypointId_t longKey = key;
    // Nine bytes must write as the first eight, and two as those two followed by six 0xFF.
    longKey.SetSubclassBytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    const auto written = [](const gdb::WaypointId_t& k) {
        bin::stringstream out;
        doc::FileHeaderIo_t io(Versions(108, 102), out);
        k.Write(io);
        return out.str();
    };
    EXPECT_EQ(written(key), WaypointKeyBytes(f, "HOME").str());
    EXPECT_EQ(written(longKey), written(key));
    // "HOME", type, "US", two words: the subclass bytes start at 20.
    std::string padded = written(key);
    // Each text here takes one byte beyond its characters: "HOME" 5, type 4, "US" 3, two words 8,
    // making 20, so the short key's two bytes sit at 20 and 21 and 0xFF fills 22 to 27.
    padded.replace(22, 6, 6, '\xFF');
    EXPECT_EQ(written(shortKey), padded);
}

} // namespace
