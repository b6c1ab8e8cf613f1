// The receiver's texts under a double-byte system code page (932): no upper-casing, no trimming
// of padding, and cuts that never split a character.
#include <cstdlib>

#include "IOG_TestRecords.h"

#include "glo/GLO_Locale.h"
#include "iog/IOG_PpcTrack.h"
#include "iog/IOG_TypeFactory.h"

#include <gtest/gtest.h>

namespace {

using namespace iog_test;

const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "932", 1) == 0; }();

// Hiragana a, i, u: two bytes each.
const std::string HiraganaA = "\x82\xA0";
const std::string HiraganaI = "\x82\xA2";

Bytes Sent(std::uint16_t type, const std::string& name)
{
    const auto record = iog::CreateWaypointType(A100(), D(type), {});
    gdb::WaypointId_t key;
    key.SetName(gdb::Name_t(name));
    record->FromDatabase(key, gdb::Waypoint_t());
    return record->Encode().GetData();
}

std::string Received(std::uint16_t type, const Bytes& frame)
{
    const auto record = iog::CreateWaypointType(A100(), D(type), {});
    record->Decode(iol::Frame_t(35, frame));
    Record r;
    record->ToDatabase(r.key, r.waypoint);
    return r.key.GetName().GetText();
}

TEST(DoubleByte, SystemCodePageIs932)
{
    ASSERT_TRUE(codePageChosen);
    EXPECT_EQ(glo::SystemLocale().CodePage().Number(), 932u);
}

TEST(DoubleByte, FixedWidthIdentifier)
{
    // Seven bytes into six: the last character does not fit and leaves a blank; no upper case.
    const Bytes frame = Sent(100, "a" + HiraganaA + HiraganaI + HiraganaA);
    EXPECT_EQ(Hex(Bytes(frame.begin(), frame.begin() + 6)), Hex(A("a" + HiraganaA + HiraganaI + " ")));
    // Padding is not trimmed; blanks are still removed from D100 identifiers, and names lose
    // their trailing blanks.
    EXPECT_EQ(Received(100, Patch(FullFrame(100), 0, A("AB__  "))), "AB__");
    EXPECT_EQ(Received(104, Patch(FullFrame(104), 0, A("A B_  "))), "A B_");
}

TEST(DoubleByte, BoundedAndFreeTexts)
{
    const Bytes d105 = Sent(105, std::string(62, 'a') + HiraganaA);
    EXPECT_EQ(Hex(Bytes(d105.begin() + 10, d105.end())), Hex(A(std::string(62, 'a')) + Nul));
    // The rich records cut their identifier to 50 bytes.
    const Bytes d108 = Sent(108, std::string(49, 'a') + HiraganaA);
    EXPECT_EQ(Hex(Bytes(d108.begin() + 48, d108.begin() + 48 + 50)), Hex(A(std::string(49, 'a')) + Nul));
    const Bytes d110 = Sent(110, std::string(48, 'a') + HiraganaA);
    EXPECT_EQ(Hex(Bytes(d110.begin() + 62, d110.begin() + 62 + 51)), Hex(A(std::string(48, 'a') + HiraganaA) + Nul));
}

TEST(DoubleByte, RouteNames)
{
    const auto header = iog::CreateRouteHeaderType(D(201));
    header->FromDatabase(gdb::RouteId_t(gdb::Name_t("route " + HiraganaA), 0), 1);
    EXPECT_EQ(Hex(header->Encode().GetData()), Hex(H("01") + A("route " + HiraganaA) + Blanks(12)));
    const auto d202 = iog::CreateRouteHeaderType(D(202));
    d202->FromDatabase(gdb::RouteId_t(gdb::Name_t(std::string(62, 'r') + HiraganaA), 0), 1);
    EXPECT_EQ(Hex(d202->Encode().GetData()), Hex(A(std::string(62, 'r')) + Nul));
}

TEST(DoubleByte, HandheldTrackName)
{
    iog::TrackDescription_t record;
    iog::WriteD310TrackHeader(gdb::TrackId_t(gdb::Name_t(std::string(49, 'n') + HiraganaA)), gdb::Track_t(), record);
    EXPECT_EQ(std::string(record.name), std::string(49, 'n'));
}

} // namespace
