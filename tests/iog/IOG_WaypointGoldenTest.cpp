// Every waypoint and proximity record against frames written by hand from its layout: the frame
// of a fresh object, of the default database record and of a full one, each decoded back into
// the record the type can carry. The same rows are the round trips (FromDatabase, Encode,
// Decode, ToDatabase); the extra rows without a frame take other key types round.

#include "IOG_TestRecords.h"

#include "ioa/IOA_Protocols.h"
#include "iog/IOG_TypeFactory.h"
#include "iol/IOL_Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace iog_test;
using F = Field;

enum class Source { Fresh, Default, Full };

struct GoldenCase {
    const char* name;
    std::uint16_t type;
    bool a904;
    Source source;
    gdb::WaypointId_t::Type_t keyType; // of the full record
    std::optional<Bytes> frame;        // none: a round trip alone
    std::function<std::optional<Record>()> expected; // none: the frame does not decode
};

std::ostream& operator<<(std::ostream& out, const GoldenCase& c)
{
    return out << c.name;
}

Record WithProximityZero(Record r)
{
    r.waypoint.SetProximityDistance(0.0);
    return r;
}

const std::vector<F> D100Fields = {F::Name, F::Comment};
const std::vector<F> Rich11 = {F::Name,     F::Type,      F::CountryCode, F::SubclassWord1, F::SubclassWord2,
                                         F::SubclassBytes, F::SubclassCode, F::Altitude, F::Proximity, F::Display,
                                         F::Color,    F::Symbol,    F::State,       F::SubclassByte,  F::Depth,
                                         F::Address};
const std::vector<F> Rich11Alternate = {
    F::Name,   F::Type,   F::CountryCode, F::SubclassWord1, F::AlternateWord2, F::SubclassBytes, F::SubclassCode,
    F::Altitude, F::Proximity, F::Display, F::Color,   F::Symbol,   F::State, F::SubclassByte, F::Depth, F::Address};
const std::vector<F> D110Extras = {F::Temperature, F::Time, F::Categories};

// The full record of the key type less every field not listed.
std::function<std::optional<Record>()> Expect(gdb::WaypointId_t::Type_t type, std::vector<F> fields,
                                              const std::vector<F>& more = {})
{
    fields.insert(fields.end(), more.begin(), more.end());
    return [type, fields]() -> std::optional<Record> { return Kept(Full(type), fields); };
}

std::function<std::optional<Record>()> Expect(Record record)
{
    return [record]() -> std::optional<Record> { return record; };
}

std::function<std::optional<Record>()> DoesNotDecode()
{
    return []() -> std::optional<Record> { return std::nullopt; };
}

} // namespace

namespace {

const std::vector<F> RichCommon = {F::Name,      F::Type,    F::CountryCode, F::Altitude, F::Proximity,
                                   F::Display,   F::Color,   F::Symbol,      F::State,    F::Depth};
const std::vector<F> RichSubclass = {F::SubclassWord1, F::SubclassWord2, F::SubclassBytes, F::SubclassCode,
                                     F::SubclassByte};
const std::vector<F> RichSubclassAlternate = {F::SubclassWord1, F::AlternateWord2, F::SubclassBytes,
                                              F::SubclassCode, F::SubclassByte};

std::vector<F> Join(std::vector<F> a, const std::vector<F>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Record D110DefaultDecoded()
{
    // The default colour 0 has no D110 colour; it goes out as 0, which is database colour 1.
    Record r = Default();
    r.waypoint.SetColor(1);
    return r;
}

const GoldenCase Cases[] = {
    // D100: identifier, position, reserved, comment.
    {"D100_Fresh", 100, false, Source::Fresh, 0, D100Empty, Expect(Default())},
    {"D100_Default", 100, false, Source::Default, 0, D100Empty, Expect(Default())},
    {"D100_Full", 100, false, Source::Full, 1, FullFrame(100), Expect(1, D100Fields)},
    // D101: + proximity distance, one-byte symbol (37 is wire 150).
    {"D101_Fresh", 101, false, Source::Fresh, 0, D100Empty + Zeros(4) + H("12"), Expect(WithProximityZero(Default()))},
    {"D101_Default", 101, false, Source::Default, 0, D100Empty + Zeros(4) + H("12"),
     Expect(WithProximityZero(Default()))},
    {"D101_Full", 101, false, Source::Full, 1, FullFrame(101),
     Expect(1, D100Fields, {F::Proximity, F::Symbol})},
    // D102: + proximity distance, u16 symbol.
    {"D102_Fresh", 102, false, Source::Fresh, 0, D100Empty + Zeros(4) + H("12 00"),
     Expect(WithProximityZero(Default()))},
    {"D102_Default", 102, false, Source::Default, 0, D100Empty + Zeros(4) + H("12 00"),
     Expect(WithProximityZero(Default()))},
    {"D102_Full", 102, false, Source::Full, 1, FullFrame(102),
     Expect(1, D100Fields, {F::Proximity, F::Symbol})},
    // D103: + symbol (37 is 5 of sixteen; 18 is 0), display (mode 1 is 0, mode 2 is 2).
    {"D103_Fresh", 103, false, Source::Fresh, 0, D100Empty + H("00 00"), Expect(Default())},
    {"D103_Default", 103, false, Source::Default, 0, D100Empty + H("00 00"), Expect(Default())},
    {"D103_Full", 103, false, Source::Full, 1, FullFrame(103), Expect(1, D100Fields, {F::Symbol, F::Display})},
    // D104: D102 + display (mode 1 is 3, mode 2 is 5).
    {"D104_Fresh", 104, false, Source::Fresh, 0, D100Empty + Zeros(4) + H("12 00 03"),
     Expect(WithProximityZero(Default()))},
    {"D104_Default", 104, false, Source::Default, 0, D100Empty + Zeros(4) + H("12 00 03"),
     Expect(WithProximityZero(Default()))},
    {"D104_Full", 104, false, Source::Full, 1, FullFrame(104),
     Expect(1, D100Fields, {F::Proximity, F::Symbol, F::Display})},
    // D105: position, symbol, bounded identifier.
    {"D105_Fresh", 105, false, Source::Fresh, 0, Zeros(8) + H("12 00") + Nul, Expect(Default())},
    {"D105_Default", 105, false, Source::Default, 0, Zeros(8) + H("12 00") + Nul, Expect(Default())},
    {"D105_Full", 105, false, Source::Full, 1, FullFrame(105),
     Expect(1, {F::Name, F::Symbol})},
    // D106: class, subclass, link class, subclass, position, symbol, identifier, link identifier.
    // A fresh one holds class 255, which no receiver sends and no reader takes.
    {"D106_Fresh", 106, false, Source::Fresh, 0,
     H("FF FF FF FF FF 00 00 FF FF FF FF FF 00 00") + Zeros(8) + H("12 00") + Nul + Nul, DoesNotDecode()},
    {"D106_Default", 106, false, Source::Default, 0,
     H("00 FF FF FF FF 00 00 FF FF FF FF FF 00 00") + Zeros(8) + H("12 00") + Nul + Nul, Expect(Default())},
    {"D106_Full", 106, false, Source::Full, 1,
     FullFrame(106),
     Expect(1, {F::Name, F::Symbol})},
    // D107: D103 + proximity distance, colour (10 is 1).
    {"D107_Fresh", 107, false, Source::Fresh, 0, D100Empty + H("00 00") + Zeros(4) + H("00"),
     Expect(WithProximityZero(Default()))},
    {"D107_Default", 107, false, Source::Default, 0, D100Empty + H("00 00") + Zeros(4) + H("00"),
     Expect(WithProximityZero(Default()))},
    {"D107_Full", 107, false, Source::Full, 1, FullFrame(107),
     Expect(1, D100Fields, {F::Symbol, F::Display, F::Proximity, F::Color})},
    // D108: class (type 11 is 131), colour (10 is 9, 0 is 255), display, 0x60, symbol, code, byte.
    {"D108_Fresh", 108, false, Source::Fresh, 0, H("00 FF 00 60 12 00 00 00") + RichEmptyBody + RichEmptyTexts,
     Expect(Default())},
    {"D108_Default", 108, false, Source::Default, 0, H("00 FF 00 60 12 00 00 00") + RichEmptyBody + RichEmptyTexts,
     Expect(Default())},
    {"D108_Full", 108, false, Source::Full, 11,
     FullFrame(108), Expect(11, Rich11)},
    // D109: data type 1, class, colour | display << 5, 0x70, symbol, byte << 11 | code, ..., ETE.
    {"D109_Fresh", 109, false, Source::Fresh, 0,
     H("01 00 1F 70 12 00 00 00") + RichEmptyBody + H("FF FF FF FF") + RichEmptyTexts, Expect(Default())},
    {"D109_Default", 109, false, Source::Default, 0,
     H("01 00 1F 70 12 00 00 00") + RichEmptyBody + Zeros(4) + RichEmptyTexts, Expect(Default())},
    {"D109_Full", 109, false, Source::Full, 11,
     FullFrame(109), Expect(11, Rich11)},
    // D109B: the alternate word 2 travels as word 2 and comes back as the alternate word.
    {"D109B_Fresh", 109, true, Source::Fresh, 0,
     H("01 00 1F 70 12 00 00 00") + RichEmptyBody + H("FF FF FF FF") + RichEmptyTexts, Expect(Default())},
    {"D109B_Default", 109, true, Source::Default, 0,
     H("01 00 1F 70 12 00 00 00") + RichEmptyBody + Zeros(4) + RichEmptyTexts, Expect(Default())},
    {"D109B_Full", 109, true, Source::Full, 11,
     FullFrame(109, true), Expect(11, Rich11Alternate)},
    // D110: data type 1, ..., 0x80, ..., ETE, temperature, time, categories, texts.
    {"D110_Fresh", 110, false, Source::Fresh, 0,
     H("01 00 00 80 12 00 00 00") + RichEmptyBody + H("FF FF FF FF") + Absent + H("FF FF FF FF 00 00") +
         RichEmptyTexts,
     Expect(D110DefaultDecoded())},
    {"D110_Default", 110, false, Source::Default, 0,
     H("01 00 00 80 12 00 00 00") + RichEmptyBody + Zeros(4) + Absent + H("FF FF FF FF 00 00") + RichEmptyTexts,
     Expect(D110DefaultDecoded())},
    {"D110_Full", 110, false, Source::Full, 11,
     FullFrame(110), Expect(11, Rich11Alternate, D110Extras)},
    // D150: identifier, country code, class (type 1 is 0, type 0 is 4), position, altitude s16,
    // city, state, facility, comment.
    {"D150_Fresh", 150, false, Source::Fresh, 0,
     Blanks(8) + H("04") + Zeros(8) + H("00 00") + Blanks(24 + 2 + 30 + 40), Expect(Default())},
    {"D150_Default", 150, false, Source::Default, 0,
     Blanks(8) + H("04") + Zeros(8) + H("00 00") + Blanks(24 + 2 + 30 + 40), Expect(Default())},
    {"D150_Full", 150, false, Source::Full, 1,
     FullFrame(150),
     Expect(1, {F::Name, F::Type, F::CountryCode, F::Altitude, F::City, F::State, F::Facility, F::Comment})},
    // D151: D101Base + facility, city, state, altitude, country code, reserved, class (type 0 is 2).
    {"D151_Fresh", 151, false, Source::Fresh, 0, D151EmptyBody + H("02"), Expect(WithProximityZero(Default()))},
    {"D151_Default", 151, false, Source::Default, 0, D151EmptyBody + H("02"), Expect(WithProximityZero(Default()))},
    {"D151_Full", 151, false, Source::Full, 1, FullFrame(151),
     Expect(1, D100Fields,
            {F::Type, F::CountryCode, F::Altitude, F::Proximity, F::City, F::State, F::Facility})},
    // D152: as D151 with its own classes (type 0 is 4).
    {"D152_Fresh", 152, false, Source::Fresh, 0, D151EmptyBody + H("04"), Expect(WithProximityZero(Default()))},
    {"D152_Default", 152, false, Source::Default, 0, D151EmptyBody + H("04"), Expect(WithProximityZero(Default()))},
    {"D152_Full", 152, false, Source::Full, 1, FullFrame(151),
     Expect(1, D100Fields,
            {F::Type, F::CountryCode, F::Altitude, F::Proximity, F::City, F::State, F::Facility})},
    // D154: + symbol u16.
    {"D154_Fresh", 154, false, Source::Fresh, 0, D151EmptyBody + H("04 12 00"), Expect(WithProximityZero(Default()))},
    {"D154_Default", 154, false, Source::Default, 0, D151EmptyBody + H("04 12 00"),
     Expect(WithProximityZero(Default()))},
    {"D154_Full", 154, false, Source::Full, 1, FullFrame(154),
     Expect(1, D100Fields,
            {F::Type, F::CountryCode, F::Altitude, F::Proximity, F::City, F::State, F::Facility, F::Symbol})},
    // D155: + symbol u16, display (mode 1 is 3, mode 2 is 5).
    {"D155_Fresh", 155, false, Source::Fresh, 0, D151EmptyBody + H("04 12 00 03"),
     Expect(WithProximityZero(Default()))},
    {"D155_Default", 155, false, Source::Default, 0, D151EmptyBody + H("04 12 00 03"),
     Expect(WithProximityZero(Default()))},
    {"D155_Full", 155, false, Source::Full, 1, FullFrame(155),
     Expect(1, D100Fields,
            {F::Type, F::CountryCode, F::Altitude, F::Proximity, F::City, F::State, F::Facility, F::Symbol,
             F::Display})},
    // D400: D100 + proximity distance.
    {"D400_Fresh", 400, false, Source::Fresh, 0, D100Empty + Zeros(4), Expect(WithProximityZero(Default()))},
    {"D400_Default", 400, false, Source::Default, 0, D100Empty + Zeros(4), Expect(WithProximityZero(Default()))},
    {"D400_Full", 400, false, Source::Full, 1, FullFrame(400), Expect(1, D100Fields, {F::Proximity})},
    // D403: D103 + proximity distance.
    {"D403_Fresh", 403, false, Source::Fresh, 0, D100Empty + H("00 00") + Zeros(4),
     Expect(WithProximityZero(Default()))},
    {"D403_Default", 403, false, Source::Default, 0, D100Empty + H("00 00") + Zeros(4),
     Expect(WithProximityZero(Default()))},
    {"D403_Full", 403, false, Source::Full, 1, FullFrame(403),
     Expect(1, D100Fields, {F::Symbol, F::Display, F::Proximity})},

    // Round trips of other waypoint types: what each class keeps.
    {"D108_User", 108, false, Source::Full, 0, std::nullopt, Expect(0, RichCommon, {F::Comment})},
    {"D108_Airport", 108, false, Source::Full, 1, std::nullopt, Expect(1, RichCommon, {F::Facility, F::City})},
    {"D108_Intersection", 108, false, Source::Full, 10, std::nullopt,
     Expect(10, Join(RichCommon, RichSubclass), {F::CrossRoad})},
    {"D109_User", 109, false, Source::Full, 0, std::nullopt, Expect(0, RichCommon, {F::Comment})},
    {"D109_Airport", 109, false, Source::Full, 1, std::nullopt, Expect(1, RichCommon, {F::Facility, F::City})},
    {"D109_Intersection", 109, false, Source::Full, 10, std::nullopt,
     Expect(10, Join(RichCommon, RichSubclass), {F::CrossRoad})},
    {"D109B_Intersection", 109, true, Source::Full, 10, std::nullopt,
     Expect(10, Join(RichCommon, RichSubclassAlternate), {F::CrossRoad})},
    {"D110_User", 110, false, Source::Full, 0, std::nullopt, Expect(0, Join(RichCommon, D110Extras), {F::Comment})},
    {"D110_Airport", 110, false, Source::Full, 1, std::nullopt,
     Expect(1, Join(RichCommon, D110Extras), {F::Facility, F::City})},
    {"D110_Intersection", 110, false, Source::Full, 10, std::nullopt,
     Expect(10, Join(Join(RichCommon, RichSubclassAlternate), D110Extras), {F::CrossRoad})},
    {"D150_User", 150, false, Source::Full, 0, std::nullopt, Expect(0, D100Fields)},
    {"D150_Vor", 150, false, Source::Full, 4, std::nullopt,
     Expect(4, D100Fields, {F::Type, F::CountryCode, F::City, F::State, F::Facility})},
    {"D151_User", 151, false, Source::Full, 0, std::nullopt, Expect(0, D100Fields, {F::Proximity})},
    {"D151_Vor", 151, false, Source::Full, 4, std::nullopt,
     Expect(4, D100Fields, {F::Type, F::CountryCode, F::Proximity, F::City, F::State, F::Facility})},
    {"D152_Ndb", 152, false, Source::Full, 3, std::nullopt,
     Expect(3, D100Fields, {F::Type, F::CountryCode, F::Proximity, F::City, F::State, F::Facility})},
    // Runway thresholds go out as user waypoints.
    {"D154_Threshold", 154, false, Source::Full, 5, std::nullopt, Expect(5, D100Fields, {F::Proximity, F::Symbol})},
    {"D155_User", 155, false, Source::Full, 0, std::nullopt,
     Expect(0, D100Fields, {F::Proximity, F::Symbol, F::Display})},
};

class WaypointGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(WaypointGolden, EncodesAndDecodes)
{
    const GoldenCase& c = GetParam();
    ioa::Protocols_t capabilities;
    if (c.a904)
        capabilities.Append({'A', 904});

    const auto sent = iog::CreateWaypointType(A100(), D(c.type), capabilities);
    if (c.source != Source::Fresh) {
        const Record r = c.source == Source::Default ? Default() : Full(c.keyType);
        sent->FromDatabase(r.key, r.waypoint);
    }
    const iol::Frame_t frame = sent->Encode();
    EXPECT_EQ(frame.GetId(), 35);
    if (c.frame) {
        EXPECT_EQ(Hex(frame.GetData()), Hex(*c.frame));
    }

    // The hand-written frame is what is decoded, so that a fault of the writer cannot hide one
    // of the reader.
    const iol::Frame_t received(35, c.frame ? *c.frame : frame.GetData());
    const auto reader = iog::CreateWaypointType(A100(), D(c.type), capabilities);
    const std::optional<Record> expected = c.expected();
    if (!expected) {
        EXPECT_THROW(reader->Decode(received), iol::BadFrame_t);
        return;
    }
    reader->Decode(received);
    Record actual = Full(3); // every field is overwritten
    reader->ToDatabase(actual.key, actual.waypoint);
    ExpectSameRecord(*expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Type, WaypointGolden, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

} // namespace
