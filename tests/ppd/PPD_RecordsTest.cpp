// The waypoint records against the receiver data types' own conversion, and the handheld's own
// codec against the program's: both ways, at both interface versions.

#include "bin/BIN_Stream.h"
#include "iog/IOG_D109Wpt.h"
#include "iog/IOG_D110Wpt.h"
#include "ppd/PPD_Exception.h"
#include "ppd/PPD_OrbyWaypoint.h"
#include "ppd/PPD_Records.h"
#include "sim/handheld/SIM_Handheld.h"

#include <gtest/gtest.h>

namespace {

// Each long text field is `textLength` copies of one letter, so the same sample serves both a
// short case (4) and a long case (80) below.
gdb::Waypoint_t SampleWaypoint(std::size_t textLength)
{
    gdb::Waypoint_t waypoint(geo::Position_t(536870912, -536870912), std::string(textLength, 'c'), {}, 1, 3, 68,
                             std::string(textLength, 't'), "KS", std::string(textLength, 'f'), 0, 12.5,
                             std::string(textLength, 'a'), std::string(textLength, 'x'), 0.0, "");
    return waypoint;
}

// Only the name is set; every other part of the key keeps its default, and a test that needs a
// class sets it afterwards.
gdb::WaypointId_t SampleKey(std::size_t nameLength)
{
    gdb::WaypointId_t key;
    key.SetName(gdb::Name_t(std::string(nameLength, 'N')));
    return key;
}

// Converts one key and waypoint both through the record and through the receiver data type, then
// checks that the two agree in three ways. The record's leading bytes must equal the bytes the
// data type writes, the rest of the record must stay zero, and converting back must give an equal
// key and waypoint from each side.
template <class Record, class Wpt>
void ExpectSameAsDataType(std::size_t textLength)
{
    const auto key = SampleKey(textLength);
    const auto waypoint = SampleWaypoint(textLength);
    Record record;
    record.FromDatabase(key, waypoint);
    gdb::WaypointId_t keyBack;
    gdb::Waypoint_t waypointBack;
    record.ToDatabase(keyBack, waypointBack);

    Wpt own(ioa::ProtocolEntry_t{'A', 100});
    own.FromDatabase(key, waypoint);
    bin::stringstream stream;
    own.Write(stream);
    const std::string bytes = stream.str();
    // This is an assertion rather than an expectation, so that the comparison and loop below never
    // read past the record when the written stream is longer than it.
    ASSERT_LE(bytes.size(), record.Size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.Bytes()), bytes.size()), bytes);
    for (std::size_t i = bytes.size(); i < record.Size(); ++i)
        ASSERT_EQ(record.Bytes()[i], 0) << "a new record's tail stays zero";
    gdb::WaypointId_t ownKey;
    gdb::Waypoint_t ownWaypoint;
    own.ToDatabase(ownKey, ownWaypoint);
    // The keys are compared as equivalent under FullLess in both directions, not with ==.
    EXPECT_TRUE(!gdb::WaypointId_t::FullLess()(keyBack, ownKey) && !gdb::WaypointId_t::FullLess()(ownKey, keyBack));
    EXPECT_EQ(waypointBack, ownWaypoint);
}

TEST(OrbyWaypoint, RoundTripEqualsTheDataTypesOwnConversion)
{
    // Both lengths are run through both interface versions, D109 and D110.
    for (const std::size_t length : {std::size_t{4}, std::size_t{80}}) {
        SCOPED_TRACE(length);
        ExpectSameAsDataType<ppd::OrbyWaypointD109_t, iog::D109Wpt_t>(length);
        ExpectSameAsDataType<ppd::OrbyWaypointD110_t, iog::D110Wpt_t>(length);
    }
}

// The data type cuts every text (and the class decides which it carries), so that no waypoint
// overruns the record, whatever its class.
TEST(OrbyWaypoint, EveryClassFitsTheRecord)
{
    // The bound is inclusive, so the key class MaxType is tried as well; each class gets the long
    // (80) texts.
    for (int type = 0; type <= gdb::WaypointId_t::MaxType; ++type) {
        SCOPED_TRACE(type);
        auto key = SampleKey(80);
        key.SetType(type);
        ppd::OrbyWaypointD109_t d109;
        EXPECT_NO_THROW(d109.FromDatabase(key, SampleWaypoint(80)));
        ppd::OrbyWaypointD110_t d110;
        EXPECT_NO_THROW(d110.FromDatabase(key, SampleWaypoint(80)));
    }
}

// The handheld's codec and the program's agree field by field.
TEST(OrbyWaypoint, HandheldRecordsDecodeAsTheHandheldMeantThem)
{
    for (const std::uint32_t version : {100u, 110u}) {
        SCOPED_TRACE(version);
        // The handheld codec takes a tab-separated list of name=value fields.
        const std::string line = "ident=HOME\tlat=536870912\tlon=-536870912\tsym=8197\tcolor=3\tdspl=1\talt=101.5\tcmt=back door";
        const auto bytes = sim::ppd::EncodeWaypoint(line, version);
        std::unique_ptr<ppd::OrbyWaypoint_t> record;
        // Version 100 takes the D109 record and any other version takes the D110 record; the next
        // test picks its record the same way.
        if (version == 100)
            record = std::make_unique<ppd::OrbyWaypointD109_t>();
        else
            record = std::make_unique<ppd::OrbyWaypointD110_t>();
        // This is asserted first so that the copy below writes exactly the record's size.
        ASSERT_EQ(bytes.size(), record->Size());
        std::copy(bytes.begin(), bytes.end(), record->Bytes());
        gdb::WaypointId_t key;
        gdb::Waypoint_t waypoint;
        record->ToDatabase(key, waypoint);
        EXPECT_EQ(key.GetName().GetText(), "HOME");
        EXPECT_EQ(waypoint.GetPosition().GetLatitude(), 536870912);
        EXPECT_EQ(waypoint.GetPosition().GetLongitude(), -536870912);
        EXPECT_EQ(waypoint.GetSymbol(), 68u) << "the database's number of wire symbol 8197";
        EXPECT_EQ(waypoint.GetComment(), "back door");
        ASSERT_TRUE(waypoint.GetPosition().GetAltitude().IsSet());
        EXPECT_DOUBLE_EQ(waypoint.GetPosition().GetAltitude().Get(), 101.5);

        // And back: what the program writes the handheld reads as the same waypoint.
        record->FromDatabase(key, waypoint);
        const std::string back = sim::ppd::DecodeWaypoint(
            std::vector<std::uint8_t>(record->Bytes(), record->Bytes() + record->Size()), version);
        // Each field is matched together with its trailing tab, so a value cannot pass as the
        // prefix of a longer one; color and dspl are not checked.
        for (const char* field : {"ident=HOME\t", "lat=536870912\t", "lon=-536870912\t", "sym=8197\t", "alt=101.5\t",
                                  "cmt=back door\t"})
            EXPECT_NE(back.find(field), std::string::npos) << field << " in " << back;
    }
}

TEST(OrbyWaypoint, RecordsThatDoNotDecodeAreBadRecords)
{
    struct Case {
        const char* name;
        std::string line;
        std::uint32_t version;
    };
    // Each line encodes a record that ToDatabase must reject with BadRecord_t rather than convert.
    const Case cases[] = {
        {"data type 2", "ident=A\tdtype=2", 110},
        {"D110 attributes 0x70", "ident=A\tattr=0x70", 110},
        {"D109 attributes 0x80", "ident=A\tattr=0x80", 100},
        {"latitude beyond the pole", "ident=A\tlat=1073741825", 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = sim::ppd::EncodeWaypoint(c.line, c.version);
        std::unique_ptr<ppd::OrbyWaypoint_t> record;
        if (c.version == 100)
            record = std::make_unique<ppd::OrbyWaypointD109_t>();
        else
            record = std::make_unique<ppd::OrbyWaypointD110_t>();
        std::copy(bytes.begin(), bytes.end(), record->Bytes());
        gdb::WaypointId_t key;
        gdb::Waypoint_t waypoint;
        EXPECT_THROW(record->ToDatabase(key, waypoint), ppd::BadRecord_t);
    }
}

TEST(RecordFields, AreReadInsideTheirFieldsAndWrittenWithRoomForTheZero)
{
    // The four characters fill the field with no terminating zero, and all four are read.
    const char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(ppd::NarrowField(full, 4), "abcd");
    // The surrogate pair is joined into the single wchar_t 0x1F600.
    const char16_t wide[3] = {u'x', 0xD83D, 0xDE00};
    EXPECT_EQ(ppd::WideField(wide, 3), std::wstring(L"x") + static_cast<wchar_t>(0x1F600));
    char16_t field[3];
    // At most size − 1 characters are written before the zero: "abcdef" into 3 gives 'a', 'b', 0.
    ppd::SetWideField(field, 3, L"abcdef");
    EXPECT_EQ(field[0], u'a');
    EXPECT_EQ(field[1], u'b');
    EXPECT_EQ(field[2], 0);
}

} // namespace
