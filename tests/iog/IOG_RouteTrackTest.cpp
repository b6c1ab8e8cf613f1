// Route headers and links, track points and headers: frames written by hand from their layouts
// (fresh object, default record, full record) decoded back, their particular cases, bad frames,
// and the Pocket PC track records built on D310 and D301.

#include "IOG_TestRecords.h"

#include "glo/GLO_Exception.h"
#include "ioa/IOA_Exception.h"
#include "iog/IOG_Exception.h"
#include "iog/IOG_PpcTrack.h"
#include "iog/IOG_TypeFactory.h"
#include "iol/IOL_Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace iog_test;

// Fresh encodes an object never filled from the database. Default fills it from
// default-constructed database values, and Full fills it from set values.
enum class Source { Fresh, Default, Full };

// ---- Route headers -----------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    std::uint16_t type;
    Source source;
    Bytes frame;
    // The route name expected after decoding. The field name above is only the case label.
    std::string name_;
    std::uint8_t automaticName;
    bool active;
};

std::ostream& operator<<(std::ostream& out, const HeaderCase& c)
{
    return out << c.name;
}

// The tables expect the decoded flag to be true only for D200 and D201 carrying number 0, and
// always false for D202. The automatic-name value is 1 when the decoded name is empty and 0
// otherwise.
const HeaderCase RouteHeaderCases[] = {
    // D200: the route number.
    {"D200_Fresh", 200, Source::Fresh, H("00"), "", 1, true},
    {"D200_Default", 200, Source::Default, H("00"), "", 1, true},
    {"D200_Full", 200, Source::Full, H("07"), "", 1, false},
    // D201: number and a 20-byte comment that names the route.
    {"D201_Fresh", 201, Source::Fresh, H("00") + Blanks(20), "", 1, true},
    {"D201_Default", 201, Source::Default, H("00") + Blanks(20), "", 1, true},
    {"D201_Full", 201, Source::Full, H("07") + A("MY ROUTE") + Blanks(12), "MY ROUTE", 0, false},
    // D202: the name with a NUL.
    {"D202_Fresh", 202, Source::Fresh, Nul, "", 1, false},
    {"D202_Default", 202, Source::Default, Nul, "", 1, false},
    {"D202_Full", 202, Source::Full, A("MY ROUTE") + Nul, "MY ROUTE", 0, false},
};

class RouteHeaderGolden : public testing::TestWithParam<HeaderCase> {};

TEST_P(RouteHeaderGolden, EncodesAndDecodes)
{
    const HeaderCase& c = GetParam();
    const auto sent = iog::CreateRouteHeaderType(D(c.type));
    if (c.source == Source::Default)
        sent->FromDatabase(gdb::RouteId_t(), 0);
    else if (c.source == Source::Full)
        sent->FromDatabase(gdb::RouteId_t(gdb::Name_t("My route"), 0), 7);
    const iol::Frame_t frame = sent->Encode();
    EXPECT_EQ(frame.GetId(), 29);
    EXPECT_EQ(Hex(frame.GetData()), Hex(c.frame));

    const auto received = iog::CreateRouteHeaderType(D(c.type));
    received->Decode(iol::Frame_t(29, c.frame));
    // The key and flag are preset to other values, so ToDatabase must overwrite both.
    gdb::RouteId_t key(gdb::Name_t("OLD"), 0);
    bool active = !c.active;
    received->ToDatabase(key, active);
    EXPECT_EQ(key.GetName().GetText(), c.name_);
    EXPECT_EQ(key.GetAutomaticName(), c.automaticName);
    EXPECT_EQ(active, c.active);
}

INSTANTIATE_TEST_SUITE_P(Iog, RouteHeaderGolden, testing::ValuesIn(RouteHeaderCases),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

Bytes SentHeader(std::uint16_t type, const std::string& name, unsigned number)
{
    const auto header = iog::CreateRouteHeaderType(D(type));
    header->FromDatabase(gdb::RouteId_t(gdb::Name_t(name), 0), number);
    return header->Encode().GetData();
}

TEST(RouteHeader, ParticularCases)
{
    // Under 1252 the D201 comment is upper-cased and padded to 20 bytes after the number byte:
    // "route 1" is 7 bytes plus 13 blanks. Longer names are cut at 20, and D202 cuts at 63 plus
    // NUL.
    EXPECT_EQ(Hex(SentHeader(201, "route 1", 1)), Hex(H("01") + A("ROUTE 1") + Blanks(13)));
    EXPECT_EQ(Hex(SentHeader(201, std::string(25, 'r'), 1)), Hex(H("01") + A(std::string(20, 'R'))));
    EXPECT_EQ(Hex(SentHeader(202, std::string(70, 'r'), 1)), Hex(A(std::string(63, 'R')) + Nul));

    // A route number that does not fit its byte; the header keeps the number it had.
    for (std::uint16_t type : {200, 201}) {
        const auto header = iog::CreateRouteHeaderType(D(type));
        header->FromDatabase(gdb::RouteId_t(), 7);
        // 256 does not fit the number byte. The call throws OutOfRange_t and the previous number 7
        // remains in the record.
        EXPECT_THROW(header->FromDatabase(gdb::RouteId_t(), 256), glo::OutOfRange_t);
        EXPECT_EQ(header->Encode().GetData()[0], 7);
    }
    // D202 takes no number, so none is too large.
    EXPECT_NO_THROW(SentHeader(202, "R", 1000));

    // Names come back trimmed of padding.
    const auto d202 = iog::CreateRouteHeaderType(D(202));
    // Trailing blanks are trimmed first, then the underscores before them, leaving "NAME".
    d202->Decode(iol::Frame_t(29, A("NAME__  ") + Nul));
    gdb::RouteId_t key;
    bool active = true;
    d202->ToDatabase(key, active);
    EXPECT_EQ(key.GetName().GetText(), "NAME");
    EXPECT_FALSE(active);
    // An ident of 64 bytes without its NUL ends there.
    d202->Decode(iol::Frame_t(29, A(std::string(64, 'Q')) + A("X")));
    d202->ToDatabase(key, active);
    EXPECT_EQ(key.GetName().GetText(), std::string(64, 'Q'));
}

// ---- Route links -------------------------------------------------------------------------

gdb::Path_t FullLeg()
{
    // Every link field is set, including points, which the frame does not carry. A decode into
    // this leg must therefore reset each field.
    gdb::Path_t leg;
    leg.SetType(1);
    leg.SetDirection(2);
    leg.SetLinkCode(0x21);
    leg.SetLinkWord2(0x01020304);
    leg.SetLinkWord1(0x0A0B0C0D);
    leg.SetSubclassBytes({0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18});
    leg.SetIdent("LINK");
    leg.SetPoints({geo::Position_t(1, 2), geo::Position_t(3, 4)});
    return leg;
}

// Layout shown by these frames: a little-endian 16-bit class, a direction byte, a link-code byte,
// word2 and word1 as little-endian u32, eight subclass bytes, then a NUL-ended ident. The default
// has class 3, zeros, word1 of all ones and subclass bytes of all 0xFF.
const Bytes DefaultLegFrame = H("03 00 00 00 00 00 00 00 FF FF FF FF") + Fill(8, 0xFF) + Nul;
const Bytes FullLegFrame = H("01 00 02 21 04 03 02 01 0D 0C 0B 0A 11 12 13 14 15 16 17 18") + A("LINK") + Nul;

// Compares each carried field. Points are checked only for being empty, since a received leg
// always drops them.
void ExpectSameLeg(const gdb::Path_t& expected, const gdb::Path_t& actual)
{
    EXPECT_EQ(expected.GetType(), actual.GetType());
    EXPECT_EQ(expected.GetDirection(), actual.GetDirection());
    EXPECT_EQ(expected.GetLinkCode(), actual.GetLinkCode());
    EXPECT_EQ(expected.GetLinkWord2(), actual.GetLinkWord2());
    EXPECT_EQ(expected.GetLinkWord1(), actual.GetLinkWord1());
    EXPECT_EQ(expected.GetSubclassBytes(), actual.GetSubclassBytes());
    EXPECT_EQ(expected.GetIdent(), actual.GetIdent());
    EXPECT_TRUE(actual.GetPoints().empty());
}

// Starts from a full leg, so any field the decode left untouched would show up as a mismatch.
gdb::Path_t ReceivedLeg(const Bytes& bytes)
{
    const auto link = iog::CreateRouteLinkType(D(210));
    link->Decode(iol::Frame_t(98, bytes));
    gdb::Path_t leg = FullLeg();
    link->ToDatabase(leg);
    return leg;
}

Bytes SentLeg(const gdb::Path_t& leg)
{
    const auto link = iog::CreateRouteLinkType(D(210));
    link->FromDatabase(leg);
    const iol::Frame_t frame = link->Encode();
    EXPECT_EQ(frame.GetId(), 98);
    return frame.GetData();
}

// A fresh link object and one filled from a default Path_t must produce the same frame.
TEST(RouteLinkGolden, FreshDefaultAndFull)
{
    EXPECT_EQ(Hex(iog::CreateRouteLinkType(D(210))->Encode().GetData()), Hex(DefaultLegFrame));
    EXPECT_EQ(Hex(SentLeg(gdb::Path_t())), Hex(DefaultLegFrame));
    EXPECT_EQ(Hex(SentLeg(FullLeg())), Hex(FullLegFrame));
    ExpectSameLeg(gdb::Path_t(), ReceivedLeg(DefaultLegFrame));
    gdb::Path_t withoutPoints = FullLeg();
    withoutPoints.SetPoints({});
    ExpectSameLeg(withoutPoints, ReceivedLeg(FullLegFrame));
}

TEST(RouteLink, ParticularCases)
{
    // A link code beyond a byte sends the default leg, not a cut code.
    gdb::Path_t wide = FullLeg();
    // 300 does not fit the code byte. The whole leg falls back to the default frame rather than
    // sending a cut code (300 mod 256 = 44). 255 still fits.
    wide.SetLinkCode(300);
    EXPECT_EQ(Hex(SentLeg(wide)), Hex(DefaultLegFrame));
    wide.SetLinkCode(255);
    EXPECT_EQ(SentLeg(wide)[3], 0xFF);
    // A leg type or direction without a row is the program's own mistake.
    gdb::Path_t odd = FullLeg();
    // Type 4 and direction 3 have no row in the mapping tables, so sending them trips an
    // assertion.
    odd.SetType(4);
    EXPECT_THROW(SentLeg(odd), glo::Assert_t);
    odd = FullLeg();
    odd.SetDirection(3);
    EXPECT_THROW(SentLeg(odd), glo::Assert_t);
    // Class 255 is received as the default straight leg.
    EXPECT_EQ(ReceivedLeg(Patch(FullLegFrame, 0, H("FF 00"))).GetType(), 3u);
    const auto link = iog::CreateRouteLinkType(D(210));
    // Classes 4, 254, 0x01FF and 0x0103 are refused. Only the listed classes and 255 are accepted.
    for (const Bytes& refused : {H("04 00"), H("FE 00"), H("FF 01"), H("03 01")})
        EXPECT_THROW(link->Decode(iol::Frame_t(98, Patch(FullLegFrame, 0, refused))), iol::BadFrame_t);
    // Byte 2 is the direction; 3 has no row, so the frame is refused.
    EXPECT_THROW(link->Decode(iol::Frame_t(98, Patch(FullLegFrame, 2, H("03")))), iol::BadFrame_t);
}

// ---- Track points ------------------------------------------------------------------------

gdb::Trackpoint_t FullPoint()
{
    // All three optional values are set, so each Full frame carries every field its type has.
    return gdb::Trackpoint_t(geo::Position_t(FullLatitude, FullLongitude, 100.0), FullTime(), 12.5, 20.0);
}

struct PointCase {
    const char* name;
    std::uint16_t type;
    Source source;
    Bytes frame;
    // Built by a function when the case runs, not stored in the table.
    std::function<gdb::Trackpoint_t()> expected;
    bool newTrack;
};

std::ostream& operator<<(std::ostream& out, const PointCase& c)
{
    return out << c.name;
}

// Keeps position and time, and sets only the chosen optional values. This models what each point
// type can carry.
gdb::Trackpoint_t PointWith(bool altitude, bool depth, bool temperature)
{
    gdb::Trackpoint_t p(geo::Position_t(FullLatitude, FullLongitude, altitude ? glo::Optional_t<double>(100.0)
                                                                              : glo::Optional_t<double>()),
                        FullTime(), depth ? glo::Optional_t<double>(12.5) : glo::Optional_t<double>(),
                        temperature ? glo::Optional_t<double>(20.0) : glo::Optional_t<double>());
    return p;
}

// Fresh and default frames hold zeros for position and time, the absent pattern for each optional
// float, and a zero flag. D303 has a spare byte before the flag. A type without depth or
// temperature decodes them as absent.
const PointCase PointCases[] = {
    // D300: position, time, new-track flag.
    {"D300_Fresh", 300, Source::Fresh, Zeros(13), [] { return gdb::Trackpoint_t(); }, false},
    {"D300_Default", 300, Source::Default, Zeros(13), [] { return gdb::Trackpoint_t(); }, false},
    {"D300_Full", 300, Source::Full, Lat + Lon + Time + H("01"), [] { return PointWith(false, false, false); }, true},
    // D301: + altitude, depth.
    {"D301_Fresh", 301, Source::Fresh, Zeros(12) + Absent + Absent + Nul, [] { return gdb::Trackpoint_t(); }, false},
    {"D301_Default", 301, Source::Default, Zeros(12) + Absent + Absent + Nul, [] { return gdb::Trackpoint_t(); },
     false},
    {"D301_Full", 301, Source::Full, Lat + Lon + Time + Alt100 + Depth125 + H("01"),
     [] { return PointWith(true, true, false); }, true},
    // D302: + altitude, depth, temperature.
    {"D302_Fresh", 302, Source::Fresh, Zeros(12) + Absent + Absent + Absent + Nul, [] { return gdb::Trackpoint_t(); },
     false},
    {"D302_Default", 302, Source::Default, Zeros(12) + Absent + Absent + Absent + Nul,
     [] { return gdb::Trackpoint_t(); }, false},
    {"D302_Full", 302, Source::Full, Lat + Lon + Time + Alt100 + Depth125 + Temp20 + H("01"),
     [] { return PointWith(true, true, true); }, true},
    // D303: + altitude, spare byte.
    {"D303_Fresh", 303, Source::Fresh, Zeros(12) + Absent + H("00 00"), [] { return gdb::Trackpoint_t(); }, false},
    {"D303_Default", 303, Source::Default, Zeros(12) + Absent + H("00 00"), [] { return gdb::Trackpoint_t(); }, false},
    {"D303_Full", 303, Source::Full, Lat + Lon + Time + Alt100 + H("00 01"), [] { return PointWith(true, false, false); },
     true},
};

// Optional values are compared through Describe, so a value that is set and one that is absent
// cannot compare equal.
void ExpectSamePoint(const gdb::Trackpoint_t& expected, const gdb::Trackpoint_t& actual)
{
    EXPECT_EQ(expected.GetPosition().GetLatitude(), actual.GetPosition().GetLatitude());
    EXPECT_EQ(expected.GetPosition().GetLongitude(), actual.GetPosition().GetLongitude());
    EXPECT_EQ(Describe(expected.GetPosition().GetAltitude()), Describe(actual.GetPosition().GetAltitude()));
    EXPECT_EQ(Describe(expected.GetTime()), Describe(actual.GetTime()));
    EXPECT_EQ(Describe(expected.GetDepth()), Describe(actual.GetDepth()));
    EXPECT_EQ(Describe(expected.GetTemperature()), Describe(actual.GetTemperature()));
}

class TrackPointGolden : public testing::TestWithParam<PointCase> {};

TEST_P(TrackPointGolden, EncodesAndDecodes)
{
    const PointCase& c = GetParam();
    const auto sent = iog::CreateTrackPointType(D(c.type));
    if (c.source == Source::Default)
        sent->FromDatabase(gdb::Trackpoint_t(), false);
    else if (c.source == Source::Full)
        sent->FromDatabase(FullPoint(), true);
    const iol::Frame_t frame = sent->Encode();
    EXPECT_EQ(frame.GetId(), 34);
    EXPECT_EQ(Hex(frame.GetData()), Hex(c.frame));

    const auto received = iog::CreateTrackPointType(D(c.type));
    received->Decode(iol::Frame_t(34, c.frame));
    // Preset to a full point with the flag flipped. Decoding must clear every field the type does
    // not carry, not just set the ones it does.
    gdb::Trackpoint_t point = FullPoint();
    bool newTrack = !c.newTrack;
    received->ToDatabase(point, newTrack);
    ExpectSamePoint(c.expected(), point);
    EXPECT_EQ(newTrack, c.newTrack);
}

INSTANTIATE_TEST_SUITE_P(Iog, TrackPointGolden, testing::ValuesIn(PointCases),
                         [](const testing::TestParamInfo<PointCase>& info) { return std::string(info.param.name); });

Bytes SentPoint(std::uint16_t type, const gdb::Trackpoint_t& point)
{
    const auto record = iog::CreateTrackPointType(D(type));
    record->FromDatabase(point, false);
    return record->Encode().GetData();
}

gdb::Trackpoint_t ReceivedPoint(std::uint16_t type, const Bytes& bytes, bool* newTrack = nullptr)
{
    const auto record = iog::CreateTrackPointType(D(type));
    record->Decode(iol::Frame_t(34, bytes));
    gdb::Trackpoint_t point;
    bool flag = false;
    record->ToDatabase(point, flag);
    if (newTrack != nullptr)
        *newTrack = flag;
    return point;
}

TEST(TrackPoint, ParticularCases)
{
    // Absent values both ways.
    EXPECT_FALSE(ReceivedPoint(301, Patch(PointCases[5].frame, 12, Absent)).GetPosition().GetAltitude().IsSet());
    gdb::Trackpoint_t noDepth = FullPoint();
    noDepth.SetDepth({});
    const Bytes sentNoDepth = SentPoint(301, noDepth);
    EXPECT_EQ(Hex(Bytes(sentNoDepth.begin() + 16, sentNoDepth.begin() + 20)), Hex(Absent));
    // Times: 0x7FFFFFFF is none; a time before the epoch is sent as 0; beyond 32 bits is refused.
    EXPECT_FALSE(ReceivedPoint(300, Patch(PointCases[2].frame, 8, H("FF FF FF 7F"))).GetTime().IsSet());
    EXPECT_FALSE(ReceivedPoint(300, Patch(PointCases[2].frame, 8, H("FF FF FF FF"))).GetTime().IsSet());
    gdb::Trackpoint_t early = FullPoint();
    early.SetTime(glo::Time_t(1989, 6, 1, 0, 0, 0));
    const Bytes sentEarly = SentPoint(300, early);
    EXPECT_EQ(Hex(Bytes(sentEarly.begin() + 8, sentEarly.begin() + 12)), Hex(Zeros(4)));
    gdb::Trackpoint_t late = FullPoint();
    // Exactly 2^32 seconds past the receiver epoch does not fit the u32, so sending it throws
    // OutOfRange_t.
    late.SetTime(glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + 0x100000000LL));
    EXPECT_THROW(SentPoint(300, late), glo::OutOfRange_t);
    // Any non-zero byte starts a new track.
    bool newTrack = false;
    // Byte 12 of D300 is the new-track flag; 0x80 counts as set just like 1.
    ReceivedPoint(300, Patch(PointCases[2].frame, 12, H("80")), &newTrack);
    EXPECT_TRUE(newTrack);
    // The spare byte of D303 is ignored when read and sent as 0.
    const auto d303 = iog::CreateTrackPointType(D(303));
    // PointCases[11] is D303_Full, and byte 16 is its spare byte.
    d303->Decode(iol::Frame_t(34, Patch(PointCases[11].frame, 16, H("5A"))));
    EXPECT_EQ(d303->Encode().GetData()[16], 0x5A) << "kept as received";
    EXPECT_EQ(SentPoint(303, FullPoint())[16], 0x00);
}

TEST(TrackPoint, LatitudeBeyondThePoles)
{
    // For D300 to D302, a latitude of 0x7FFFFFFF throws OutOfRange_t, and the point is reset
    // before the throw: the time from FullPoint is gone.
    for (std::uint16_t type : {300, 301, 302}) {
        const auto record = iog::CreateTrackPointType(D(type));
        const Bytes frame = Patch(iog::CreateTrackPointType(D(type))->Encode().GetData(), 0, H("FF FF FF 7F"));
        record->Decode(iol::Frame_t(34, frame));
        gdb::Trackpoint_t point = FullPoint();
        bool newTrack = true;
        EXPECT_THROW(record->ToDatabase(point, newTrack), glo::OutOfRange_t) << "D" << type;
        EXPECT_FALSE(point.GetTime().IsSet()) << "the point is left empty";
    }
    // D303 receivers send it for points without a fix; the new-track flag still counts.
    const auto d303 = iog::CreateTrackPointType(D(303));
    // Latitude and longitude are both 0x7FFFFFFF. D303 reports this with TrackPositionUnknown_t,
    // which carries the flag and also writes it to the bool argument.
    d303->Decode(iol::Frame_t(34, H("FF FF FF 7F FF FF FF 7F 00 00 00 00") + Absent + H("00 01")));
    gdb::Trackpoint_t point = FullPoint();
    bool newTrack = false;
    try {
        d303->ToDatabase(point, newTrack);
        ADD_FAILURE() << "no failure";
    } catch (const iog::TrackPositionUnknown_t& e) {
        EXPECT_TRUE(e.GetNewTrack());
        EXPECT_EQ(std::string(e.GetSourceFile()), "IOG_D303TrkPt");
    }
    EXPECT_TRUE(newTrack);
    EXPECT_FALSE(point.GetTime().IsSet());
}

// ---- Track headers -----------------------------------------------------------------------

struct TrackHeaderCase {
    const char* name;
    std::uint16_t type;
    Source source;
    Bytes frame;
    std::string name_;
    bool display;
    // The database colour expected after decoding, not the wire byte.
    gdb::Color_t color;
};

std::ostream& operator<<(std::ostream& out, const TrackHeaderCase& c)
{
    return out << c.name;
}

// D311 always decodes as displayed with colour 0, and its name is the index written in decimal.
const TrackHeaderCase TrackHeaderCases[] = {
    // D310: display, colour (10 is 9, 0 is 255), ident. A track without ident is named "Track".
    {"D310_Fresh", 310, Source::Fresh, H("00 FF 00"), "Track", false, 0},
    {"D310_Default", 310, Source::Default, H("01 FF 00"), "Track", true, 0},
    {"D310_Full", 310, Source::Full, H("00 09") + A("TRACK A") + Nul, "TRACK A", false, 10},
    // D311: the index alone, the same for every track sent.
    {"D311_Fresh", 311, Source::Fresh, H("00 00"), "0", true, 0},
    {"D311_Default", 311, Source::Default, H("00 00"), "0", true, 0},
    {"D311_Full", 311, Source::Full, H("00 00"), "0", true, 0},
    // D312: display, colour (10 is 9; 0 has no row and goes out as 0, which is colour 1).
    {"D312_Fresh", 312, Source::Fresh, H("00 00 00"), "Track", false, 1},
    {"D312_Default", 312, Source::Default, H("01 00 00"), "Track", true, 1},
    {"D312_Full", 312, Source::Full, H("00 09") + A("TRACK A") + Nul, "TRACK A", false, 10},
};

class TrackHeaderGolden : public testing::TestWithParam<TrackHeaderCase> {};

TEST_P(TrackHeaderGolden, EncodesAndDecodes)
{
    const TrackHeaderCase& c = GetParam();
    const auto sent = iog::CreateTrackHeaderType(D(c.type));
    gdb::Track_t track;
    if (c.source == Source::Default) {
        sent->FromDatabase(gdb::TrackId_t(), track);
    } else if (c.source == Source::Full) {
        track.SetDisplay(false);
        track.SetColor(10);
        // One point is added so the test can show that no point count or points travel in the
        // header frame.
        track.Append(gdb::Trackpoint_t());
        sent->FromDatabase(gdb::TrackId_t(gdb::Name_t("TRACK A")), track);
    }
    const iol::Frame_t frame = sent->Encode();
    EXPECT_EQ(frame.GetId(), 99);
    EXPECT_EQ(Hex(frame.GetData()), Hex(c.frame));

    const auto received = iog::CreateTrackHeaderType(D(c.type));
    received->Decode(iol::Frame_t(99, c.frame));
    // Every output is preset to something else, including one point. After ToDatabase the track
    // must be fresh and empty.
    gdb::TrackId_t key(gdb::Name_t("OLD"));
    gdb::Track_t out;
    out.SetDisplay(!c.display);
    out.SetColor(5);
    out.Append(gdb::Trackpoint_t());
    received->ToDatabase(key, out);
    EXPECT_EQ(key.GetText(), c.name_);
    EXPECT_EQ(out.GetDisplay(), c.display);
    EXPECT_EQ(out.GetColor(), c.color);
    EXPECT_EQ(out.GetSummary().count, 0u) << "a fresh track";
}

INSTANTIATE_TEST_SUITE_P(Iog, TrackHeaderGolden, testing::ValuesIn(TrackHeaderCases),
                         [](const testing::TestParamInfo<TrackHeaderCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TrackHeader, ParticularCases)
{
    // Colour 20: D312 takes it as 0 (database colour 1), D310 refuses the frame.
    const auto d312 = iog::CreateTrackHeaderType(D(312));
    // Colour byte 0x14 is 20, which has no D310 row.
    d312->Decode(iol::Frame_t(99, H("01 14") + A("T") + Nul));
    gdb::TrackId_t key;
    gdb::Track_t track;
    d312->ToDatabase(key, track);
    EXPECT_EQ(track.GetColor(), 1u);
    EXPECT_THROW(iog::CreateTrackHeaderType(D(310))->Decode(iol::Frame_t(99, H("01 14") + A("T") + Nul)),
                 iol::BadFrame_t);
    // D311 names the track by its index.
    const auto d311 = iog::CreateTrackHeaderType(D(311));
    d311->Decode(iol::Frame_t(99, H("05 00")));
    d311->ToDatabase(key, track);
    EXPECT_EQ(key.GetText(), "5");
    // The index is a little-endian u16, so FF FF reads as 65535 and 05 00 reads as 5.
    d311->Decode(iol::Frame_t(99, H("FF FF")));
    d311->ToDatabase(key, track);
    EXPECT_EQ(key.GetText(), "65535");
    // A received D311 object sends its own index, whatever the track.
    d311->FromDatabase(gdb::TrackId_t(gdb::Name_t("7")), gdb::Track_t());
    EXPECT_EQ(Hex(d311->Encode().GetData()), Hex(H("FF FF")));
    // A colour without a D310 row goes out as 255.
    const auto d310 = iog::CreateTrackHeaderType(D(310));
    // 17 has no D310 row, so the colour byte becomes 0xFF.
    track.SetColor(17);
    d310->FromDatabase(gdb::TrackId_t(gdb::Name_t("T")), track);
    EXPECT_EQ(d310->Encode().GetData()[1], 0xFF);
}

// ---- Bad frames of routes and tracks -------------------------------------------------------

struct FrameCase {
    const char* name;
    // Each call builds a new record, so every truncated frame is decoded by an untouched object.
    std::function<std::unique_ptr<iol::Packet_t>()> create;
    std::uint16_t id;
    Bytes frame;
};

std::ostream& operator<<(std::ostream& out, const FrameCase& c)
{
    return out << c.name;
}

// Binds a factory to one type number so that each table row can make its record later.
template <class Create>
std::function<std::unique_ptr<iol::Packet_t>()> Maker(Create create, std::uint16_t type)
{
    return [create, type]() -> std::unique_ptr<iol::Packet_t> { return create(D(type)); };
}

// The frames reuse the Full golden frames by index: [2], [5], [8] and [11] of PointCases, and [2]
// and [8] of TrackHeaderCases. Reordering those tables changes what is tested here.
const FrameCase FrameCases[] = {
    {"D200", Maker(iog::CreateRouteHeaderType, 200), 29, H("07")},
    {"D201", Maker(iog::CreateRouteHeaderType, 201), 29, H("07") + A("MY ROUTE") + Blanks(12)},
    {"D202", Maker(iog::CreateRouteHeaderType, 202), 29, A("MY ROUTE") + Nul},
    {"D210", Maker(iog::CreateRouteLinkType, 210), 98, FullLegFrame},
    {"D300", Maker(iog::CreateTrackPointType, 300), 34, PointCases[2].frame},
    {"D301", Maker(iog::CreateTrackPointType, 301), 34, PointCases[5].frame},
    {"D302", Maker(iog::CreateTrackPointType, 302), 34, PointCases[8].frame},
    {"D303", Maker(iog::CreateTrackPointType, 303), 34, PointCases[11].frame},
    {"D310", Maker(iog::CreateTrackHeaderType, 310), 99, TrackHeaderCases[2].frame},
    {"D311", Maker(iog::CreateTrackHeaderType, 311), 99, H("05 00")},
    {"D312", Maker(iog::CreateTrackHeaderType, 312), 99, TrackHeaderCases[8].frame},
};

class RouteTrackBadFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(RouteTrackBadFrame, EveryShorterFrameIsBad)
{
    const FrameCase& c = GetParam();
    // Every prefix from 0 bytes up to one byte short must be refused with BadFrame_t.
    for (std::size_t length = 0; length < c.frame.size(); ++length)
        EXPECT_THROW(c.create()->Decode(iol::Frame_t(c.id, Bytes(c.frame.begin(), c.frame.begin() + length))),
                     iol::BadFrame_t)
            << "length " << length;
}

TEST_P(RouteTrackBadFrame, ExtraBytesAreIgnored)
{
    const FrameCase& c = GetParam();
    const auto record = c.create();
    // The extra bytes are read past and not kept: the record encodes back to exactly the original
    // frame.
    record->Decode(iol::Frame_t(c.id, c.frame + H("AB CD 00")));
    EXPECT_EQ(Hex(record->Encode().GetData()), Hex(c.frame));
    // A frame with any other packet id is an assertion, not a bad frame.
    EXPECT_THROW(record->Decode(iol::Frame_t(static_cast<std::uint16_t>(c.id + 1), c.frame)), glo::Assert_t);
}

INSTANTIATE_TEST_SUITE_P(Iog, RouteTrackBadFrame, testing::ValuesIn(FrameCases),
                         [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// ---- Pocket PC track records ----------------------------------------------------------------

TEST(PpcTrack, HeaderBothWays)
{
    gdb::Track_t track;
    track.SetDisplay(false);
    track.SetColor(10);
    for (int i = 0; i < 3; ++i)
        track.Append(gdb::Trackpoint_t());
    iog::TrackDescription_t record;
    // A marker byte that the writer must leave as it is.
    record.reserved[0] = 0xEE;
    iog::WriteD310TrackHeader(gdb::TrackId_t(gdb::Name_t("TRACK A")), track, record);
    EXPECT_EQ(record.display, 0);
    EXPECT_EQ(record.color, 9);
    EXPECT_EQ(record.reserved[0], 0xEE) << "left as the caller had it";
    EXPECT_EQ(record.pointCount, 3u);
    EXPECT_EQ(std::string(record.name), "TRACK A");
    // The 52-byte name field is NUL-padded: 7 characters and 45 NULs.
    EXPECT_EQ(std::string(record.name, sizeof record.name), "TRACK A" + std::string(45, '\0'));
    // The point count is the u32 at byte 4 of the 60 bytes.
    std::uint8_t raw[60];
    // Bytes 0 to 3 are display, colour and reserved bytes. The point count is at 4 to 7,
    // little-endian, and the name starts at byte 8.
    std::memcpy(raw, &record, sizeof raw);
    EXPECT_EQ(Hex(Bytes(raw, raw + 10)), Hex(H("00 09 EE 00 03 00 00 00") + A("TR")));

    gdb::TrackId_t key;
    gdb::Track_t back;
    // Reading converts the colour back: 9 becomes database colour 10.
    iog::ReadD310TrackHeader(record, key, back);
    EXPECT_EQ(key.GetText(), "TRACK A");
    EXPECT_FALSE(back.GetDisplay());
    EXPECT_EQ(back.GetColor(), 10u);
}

TEST(PpcTrack, LongNamesAreCutToTheField)
{
    iog::TrackDescription_t record;
    std::memset(record.name, 'x', sizeof record.name);
    // A 60-character name is cut to 50 bytes. The last two bytes are NULs that replace the 'x'
    // fill.
    iog::WriteD310TrackHeader(gdb::TrackId_t(gdb::Name_t(std::string(60, 'n'))), gdb::Track_t(), record);
    EXPECT_EQ(std::string(record.name, sizeof record.name), std::string(50, 'n') + std::string(2, '\0'));
    // What is written reads back.
    gdb::TrackId_t key;
    gdb::Track_t track;
    iog::ReadD310TrackHeader(record, key, track);
    EXPECT_EQ(key.GetText(), std::string(50, 'n'));
}

TEST(PpcTrack, BadDescriptions)
{
    iog::TrackDescription_t record;
    // The name is 51 'n' with its NUL at index 51: no NUL within the first 51 bytes, so the read
    // is refused. A NUL at index 50 is accepted.
    std::memset(record.name, 'n', 51);
    record.name[51] = '\0';
    gdb::TrackId_t key;
    gdb::Track_t track;
    EXPECT_THROW(iog::ReadD310TrackHeader(record, key, track), iol::BadFrame_t) << "no NUL in the 51 bytes";
    record.name[50] = '\0';
    EXPECT_NO_THROW(iog::ReadD310TrackHeader(record, key, track));
    EXPECT_EQ(key.GetText(), std::string(50, 'n'));
    // Colour 20 is refused here just as in a D310 frame.
    record.color = 20;
    EXPECT_THROW(iog::ReadD310TrackHeader(record, key, track), iol::BadFrame_t);
}

TEST(PpcTrack, PointBothWays)
{
    iog::TrackPointRecord_t record;
    // The 0xEE fill shows that only the 21 bytes of a D301 frame are written. Bytes 21 to 23 keep
    // the fill.
    std::memset(record.bytes, 0xEE, sizeof record.bytes);
    iog::WriteD301TrackPoint(FullPoint(), true, record);
    EXPECT_EQ(Hex(Bytes(record.bytes, record.bytes + 24)), Hex(PointCases[5].frame + H("EE EE EE")));
    gdb::Trackpoint_t point;
    bool newTrack = false;
    iog::ReadD301TrackPoint(record, point, newTrack);
    ExpectSamePoint(PointWith(true, true, false), point);
    EXPECT_TRUE(newTrack);

    // A latitude of 0x7FFFFFFF in the stored point throws OutOfRange_t, as it does for a received
    // D301 frame.
    std::memcpy(record.bytes, H("FF FF FF 7F").data(), 4);
    EXPECT_THROW(iog::ReadD301TrackPoint(record, point, newTrack), glo::OutOfRange_t);
}

} // namespace
