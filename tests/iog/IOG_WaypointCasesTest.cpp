// The waypoint records' particular cases, sent and received, and what they do with bad frames:
// cut at every length, followed by extra bytes, with every refused value of each enumerated
// byte, and with a latitude beyond the poles.

#include "IOG_TestRecords.h"

#include "glo/GLO_Exception.h"
#include "ioa/IOA_Time.h"
#include "iog/IOG_Exception.h"
#include "iog/IOG_TypeFactory.h"
#include "iol/IOL_Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace iog_test;

// Builds the record for data type D<type> under the given application protocol; the capability
// list stays empty unless a904 is set, and then it holds A904, which switches D109 to the
// alternate word 2.
std::unique_ptr<iog::Waypoint_t> Create(std::uint16_t type, bool a904 = false,
                                        ioa::ProtocolEntry_t protocol = {'A', 100})
{
    ioa::Protocols_t capabilities;
    if (a904)
        capabilities.Append({'A', 904});
    return iog::CreateWaypointType(protocol, D(type), capabilities);
}

// Converts the database record into the wire record and returns only the frame's data bytes,
// without its packet id.
Bytes Sent(std::uint16_t type, const Record& r, bool a904 = false)
{
    const auto record = Create(type, a904);
    record->FromDatabase(r.key, r.waypoint);
    return record->Encode().GetData();
}

// ---- Sending ---------------------------------------------------------------------------

struct SendCase {
    const char* name;
    std::uint16_t type;
    bool a904;
    // A function, so the record is built afresh each time the test runs.
    std::function<Record()> record;
    // Only expected.size() bytes from here are compared, so each case pins one field and ignores
    // the rest of the frame.
    std::size_t offset;
    Bytes expected; // the bytes at the offset
};

std::ostream& operator<<(std::ostream& out, const SendCase& c)
{
    return out << c.name;
}

// A default record with only the name set, for the identifier cases.
Record Named(const std::string& name)
{
    Record r;
    r.key.SetName(gdb::Name_t(name));
    return r;
}

// The full record with one change applied, for cases that vary a single field.
Record FullWith(gdb::WaypointId_t::Type_t type, const std::function<void(Record&)>& change)
{
    Record r = Full(type);
    change(r);
    return r;
}

// Offsets follow the FullFrame layouts: 62 is the D101 and D102 symbol after the 58 D100 bytes and
// the proximity, 58 the D103 symbol, 118 the D151 altitude, 123 the aviation class, 52 the D109
// texts and 56 the D110 time. Several cases are read back in the receive table: symbol 500 goes
// out of D101 as 12, which reads back as 18, and out of D102 as 00 1E, which reads back as 500.
const SendCase SendCases[] = {
    {"D105_Identifier70CutTo63", 105, false, [] { return Named(std::string(70, 'a')); }, 10,
     A(std::string(63, 'A')) + Nul},
    {"D100_IdentifierLosesBlanks", 100, false, [] { return Named("AB 12"); }, 0, A("AB12  ")},
    {"D104_IdentifierKeepsBlanks", 104, false, [] { return Named("AB 12"); }, 0, A("AB 12 ")},
    {"D155_IdentifierKeepsBlanks", 155, false, [] { return Named("AB 12"); }, 0, A("AB 12 ")},
    {"D101_Symbol500DoesNotFitAByte", 101, false, [] { return FullWith(1, [](Record& r) { r.waypoint.SetSymbol(500); }); },
     62, H("12")},
    {"D102_Symbol500", 102, false, [] { return FullWith(1, [](Record& r) { r.waypoint.SetSymbol(500); }); }, 62,
     H("00 1E")},
    {"D103_SymbolWithoutRowIs0", 103, false, [] { return FullWith(1, [](Record& r) { r.waypoint.SetSymbol(500); }); },
     58, H("00")},
    {"D151_AirportAltitudeTruncated", 151, false,
     [] {
         // 1234.9 goes out at 118 as D2 04, that is 1234: the fraction is dropped.
         return FullWith(1, [](Record& r) { r.waypoint.SetPosition(geo::Position_t(0, 0, 1234.9)); });
     },
     118, H("D2 04")},
    {"D151_UserWaypointClearsAviationFields", 151, false, [] { return Full(0); }, 62,
     Blanks(30) + Blanks(24) + Blanks(2) + H("00 00") + Blanks(2) + H("00 02")},
    {"D150_AltitudeTruncated", 150, false,
     [] {
         // 2E FB is 0xFB2E = 64302 = 65536 - 1234, so -1234 as a signed 16-bit value: here too the
         // fraction goes toward zero.
         return FullWith(1, [](Record& r) { r.waypoint.SetPosition(geo::Position_t(0, 0, -1234.9)); });
     },
     17, H("2E FB")},
    {"D154_ThresholdSentAsUser", 154, false, [] { return Full(6); }, 123, H("04")},
    {"D403_NoProximityIs0", 403, false, [] { return Default(); }, 60, Zeros(4)},
    {"D106_MapPointClass255", 106, false, [] { return Full(9); }, 0, H("FF")},
    {"D109_UserWaypointSubclassCleared", 109, false, [] { return Full(0); }, 6,
     H("00 00") + Zeros(4) + H("FF FF FF FF") + Fill(8, 0xFF)},
    {"D109_UserWaypointKeepsComment", 109, false, [] { return Full(0); }, 52,
     A("PT42") + Nul + A("HELLO") + Nul + Zeros(4)},
    {"D109_Type11KeepsAddress", 109, false, [] { return Full(11); }, 52, RichFullTexts},
    {"D109_Type10KeepsCrossRoad", 109, false, [] { return Full(10); }, 52,
     A("PT42") + Nul + Nul + Nul + Nul + Nul + A("ELM") + Nul},
    {"D109_Type3KeepsFacilityAndCity", 109, false, [] { return Full(3); }, 52,
     A("PT42") + Nul + Nul + A("TOWER") + Nul + A("ROME") + Nul + Nul + Nul},
    // A subclass code of 256 or more does not fit D108: the plain user waypoint goes out.
    {"D108_SubclassCode300", 108, false,
     [] { return FullWith(11, [](Record& r) { r.key.SetSubclassCode(300); }); }, 0,
     H("00 09 02 60 96 00 00 00") + Zeros(4) + H("FF FF FF FF") + Fill(8, 0xFF) + Lat + Lon + Alt100 + Depth125 +
         Prox50 + Blanks(4) + A("PT42") + Nul + A("HELLO") + Nul + Zeros(4)},
    {"D108_SubclassCode255", 108, false, [] { return FullWith(11, [](Record& r) { r.key.SetSubclassCode(255); }); },
     0, H("83 09 02 60 96 00 FF 07")},
    // The same for codes that would run into the subclass byte of D109 and D110.
    {"D109_SubclassCode2048", 109, false,
     [] { return FullWith(11, [](Record& r) { r.key.SetSubclassCode(2048); }); }, 0,
     H("01 00 49 70 96 00 00 00") + Zeros(4) + H("FF FF FF FF") + Fill(8, 0xFF) + Lat + Lon + Alt100 + Depth125 +
         Prox50 + Blanks(4) + Zeros(4) + A("PT42") + Nul + A("HELLO") + Nul + Zeros(4)},
    {"D109_SubclassCode2047", 109, false,
     [] { return FullWith(11, [](Record& r) { r.key.SetSubclassCode(2047); }); }, 6, H("FF 3F")},
    {"D110_SubclassCode2048", 110, false,
     [] { return FullWith(11, [](Record& r) { r.key.SetSubclassCode(2048); }); }, 0, H("01 00 49 80 96 00 00 00")},
    {"D110_NoTime", 110, false, [] { return Default(); }, 56, H("FF FF FF FF")},
    {"D110_TimeBeforeTheEpoch", 110, false,
     [] {
         // The case name places this moment before the epoch, and it goes out as FF FF FF FF, just
         // like D110_NoTime.
         return FullWith(11, [](Record& r) { r.waypoint.SetTime(glo::Time_t(1989, 6, 1, 0, 0, 0)); });
     },
     56, H("FF FF FF FF")},
    {"D110_TimeBeyond32Bits", 110, false,
     [] {
         return FullWith(11, [](Record& r) {
             // 2^32 seconds after the epoch does not fit the 32-bit field and also goes out as FF
             // FF FF FF.
             r.waypoint.SetTime(glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + 0x100000000LL));
         });
     },
     56, H("FF FF FF FF")},
    {"D110_LastTime", 110, false,
     [] {
         return FullWith(11, [](Record& r) {
             // 0xFFFFFFFE, one below the no-time value, is the last time that goes out as itself.
             r.waypoint.SetTime(glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + 0xFFFFFFFELL));
         });
     },
     56, H("FE FF FF FF")},
    {"D110_AlternateWord2", 110, false,
     [] { return FullWith(11, [](Record& r) { r.key.SetAlternateSubclassWord2(5); }); }, 12, H("05 00 00 00")},
    {"D110_NoAlternateWord2", 110, false,
     [] { return FullWith(11, [](Record& r) { r.key.SetAlternateSubclassWord2(0xFFFFFFFF); }); }, 12, Word2},
    {"D109_WithoutA904SendsWord2", 109, false, [] { return Full(11); }, 12, Word2},
    {"D109B_SendsAlternateWord2", 109, true, [] { return Full(11); }, 12, AltWord2},
    {"D108_Identifier60CutTo50", 108, false,
     [] { return FullWith(0, [](Record& r) { r.key.SetName(gdb::Name_t(std::string(60, 'n'))); }); }, 48,
     A(std::string(50, 'n')) + Nul + A("HELLO") + Nul},
    {"D108_TextsCutToTheirWidths", 108, false,
     [] {
         return FullWith(3, [](Record& r) {
             // Type 3 keeps facility and city; the 40-character texts are cut to 30 and 24
             // characters, the widths those fields have in D151.
             r.waypoint.SetFacility(std::string(40, 'f'));
             r.waypoint.SetCity(std::string(40, 'c'));
         });
     },
     48, A("PT42") + Nul + Nul + A(std::string(30, 'f')) + Nul + A(std::string(24, 'c')) + Nul + Nul + Nul},
};

class WaypointSend : public testing::TestWithParam<SendCase> {};

TEST_P(WaypointSend, Bytes)
{
    const SendCase& c = GetParam();
    const Bytes frame = Sent(c.type, c.record(), c.a904);
    // The frame must reach offset plus length before it is sliced; if it does not, the whole frame
    // is printed.
    ASSERT_LE(c.offset + c.expected.size(), frame.size()) << Hex(frame);
    // Comparing Hex strings shows both byte runs on failure.
    EXPECT_EQ(Hex(Bytes(frame.begin() + c.offset, frame.begin() + c.offset + c.expected.size())), Hex(c.expected));
}

// Each instance is named after its case, so a failure names the type and field.
INSTANTIATE_TEST_SUITE_P(Iog, WaypointSend, testing::ValuesIn(SendCases),
                         [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

TEST(WaypointPacketId, FollowsTheApplicationProtocol)
{
    // The packet id follows the application protocol: A100 gives 35, A200 and A201 give 30, A400
    // gives 19.
    EXPECT_EQ(Create(108, false, {'A', 100})->Encode().GetId(), 35);
    EXPECT_EQ(Create(108, false, {'A', 200})->Encode().GetId(), 30);
    EXPECT_EQ(Create(108, false, {'A', 201})->Encode().GetId(), 30);
    EXPECT_EQ(Create(400, false, {'A', 400})->Encode().GetId(), 19);
    // A300, or a data-type entry given as the protocol, stops Create with an Assert_t.
    EXPECT_THROW(Create(108, false, {'A', 300}), glo::Assert_t);
    EXPECT_THROW(Create(108, false, {'D', 100}), glo::Assert_t);
    // A frame under another id is the program's own mistake.
    EXPECT_THROW(Create(108, false, {'A', 200})->Decode(iol::Frame_t(35, FullFrame(108))), glo::Assert_t);
}

// ---- Receiving -------------------------------------------------------------------------

enum class Outcome { Decodes, BadFrame, Locked };

struct ReceiveCase {
    const char* name;
    std::uint16_t type;
    Bytes frame;
    Outcome outcome;
    // Null where the outcome alone is the check.
    std::function<void(const Record&, const iog::Waypoint_t&)> check;
};

std::ostream& operator<<(std::ostream& out, const ReceiveCase& c)
{
    return out << c.name;
}

// Blanks the 40-byte comment at 18, after the 6-byte identifier and three 4-byte fields, so the
// D151 reader finds an empty comment.
const Bytes D151NoComment = Patch(D151Full, 18, Blanks(40));

// Each case decodes one frame under packet id 35 and, if it decodes, converts it into a fresh
// Record before check runs; most frames are a FullFrame with one field patched at its offset.
const ReceiveCase ReceiveCases[] = {
    {"D108_Altitude1e25IsNone", 108, Patch(FullFrame(108), 32, Absent), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_FALSE(r.waypoint.GetPosition().GetAltitude().IsSet()); }},
    {"D108_AltitudeOneAbove1e25", 108, Patch(FullFrame(108), 32, H("52 59 04 69")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_TRUE(r.waypoint.GetPosition().GetAltitude().IsSet()); }},
    {"D101_SymbolByte150", 101, FullFrame(101), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_EQ(r.waypoint.GetSymbol(), 37u); }},
    {"D101_Symbol18AfterSending500", 101, Patch(FullFrame(101), 62, H("12")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_EQ(r.waypoint.GetSymbol(), 18u); }},
    {"D102_SymbolWithoutRowIs18", 102, Patch(FullFrame(102), 62, H("14 00")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_EQ(r.waypoint.GetSymbol(), 18u); }},
    {"D102_Symbol7680Is500", 102, Patch(FullFrame(102), 62, H("00 1E")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_EQ(r.waypoint.GetSymbol(), 500u); }},
    {"D104_Display0IsMode1", 104, Patch(FullFrame(104), 64, H("00")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_EQ(r.waypoint.GetDisplayMode(), 1u); }},
    {"D104_IdentifierKeepsBlanks", 104, Patch(FullFrame(104), 0, A("AB 12 ")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_EQ(r.key.GetName().GetText(), "AB 12"); }},
    {"D100_IdentifierLosesBlanks", 100, Patch(FullFrame(100), 0, A("AB 12 ")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_EQ(r.key.GetName().GetText(), "AB12"); }},
    {"D106_Class130Link166", 106,
     H("82 FF FF FF FF 00 00 A6 FF FF FF FF 00 00") + Lat + Lon + H("96 00") + A("PT42") + Nul + A("LNK") + Nul,
     Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t& w) {
         // Class byte 82 at offset 0 and link byte A6 at offset 7 set both the key and the link
         // the record keeps, which LinkInfo copies into a Path_t.
         EXPECT_EQ(r.key.GetType(), 8);
         EXPECT_EQ(r.key.GetSubclassCode(), 41);
         gdb::Path_t link;
         w.LinkInfo(link);
         EXPECT_EQ(link.GetType(), 2u);
         EXPECT_EQ(link.GetDirection(), 1u);
         EXPECT_EQ(link.GetLinkWord1(), 0xFFFFFFFFu) << "the rest of the default link";
     }},
    {"D106_Class145Link255", 106, Patch(Patch(FullFrame(106), 0, H("91")), 7, H("FF")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t& w) {
         EXPECT_EQ(r.key.GetType(), 8);
         EXPECT_EQ(r.key.GetSubclassCode(), 32);
         gdb::Path_t link;
         w.LinkInfo(link);
         EXPECT_EQ(link.GetType(), 3u);
         EXPECT_EQ(link.GetDirection(), 0u);
     }},
    {"D106_Class148Link163", 106, Patch(Patch(FullFrame(106), 0, H("94")), 7, H("A3")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t& w) {
         EXPECT_EQ(r.key.GetType(), 10);
         gdb::Path_t link;
         w.LinkInfo(link);
         EXPECT_EQ(link.GetType(), 1u);
         EXPECT_EQ(link.GetDirection(), 2u);
     }},
    {"D107_Proximity0IsPresent", 107, Patch(FullFrame(107), 60, Zeros(4)), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) {
         // ASSERT first so that Get is never called on an unset value; D107 counts a proximity of
         // 0 as present.
         ASSERT_TRUE(r.waypoint.GetProximityDistance().IsSet());
         EXPECT_EQ(r.waypoint.GetProximityDistance().Get(), 0.0);
     }},
    {"D150_Class4ClearsAviationFields", 150, Patch(FullFrame(150), 8, H("04")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) {
         // Class byte 4 gives a user waypoint: city, state, facility, country and altitude are all
         // cleared, while the comment stays.
         EXPECT_EQ(r.key.GetType(), 0);
         EXPECT_EQ(r.waypoint.GetCity(), "");
         EXPECT_EQ(r.waypoint.GetState(), "");
         EXPECT_EQ(r.waypoint.GetFacility(), "");
         EXPECT_EQ(r.key.GetCountryCode(), "");
         EXPECT_FALSE(r.waypoint.GetPosition().GetAltitude().IsSet());
         EXPECT_EQ(r.waypoint.GetComment(), "HELLO");
     }},
    {"D150_Class0KeepsThem", 150, FullFrame(150), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) {
         // The full frame's class 0 keeps the aviation fields and the 64 00 altitude, which is
         // 100.
         EXPECT_EQ(r.key.GetType(), 1);
         EXPECT_EQ(r.waypoint.GetFacility(), "TOWER");
         EXPECT_EQ(r.waypoint.GetPosition().GetAltitude().Get(), 100.0);
     }},
    {"D151_FacilityBecomesComment", 151, D151NoComment, Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_EQ(r.waypoint.GetComment(), "TOWER"); }},
    {"D151_Class2ClearsFacility", 151, Patch(D151NoComment, 123, H("02")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) {
         // With class 2 the facility is cleared, so nothing is left to fill the blank comment.
         EXPECT_EQ(r.waypoint.GetComment(), "");
         EXPECT_EQ(r.waypoint.GetFacility(), "");
         EXPECT_FALSE(r.waypoint.GetPosition().GetAltitude().IsSet());
     }},
    {"D151_Class1VorLosesAltitude", 151, Patch(FullFrame(151), 123, H("01")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) {
         // Class 1 gives key type 4 and drops the altitude but keeps the facility.
         EXPECT_EQ(r.key.GetType(), 4);
         EXPECT_FALSE(r.waypoint.GetPosition().GetAltitude().IsSet());
         EXPECT_EQ(r.waypoint.GetFacility(), "TOWER");
     }},
    {"D151_Class3Locked", 151, Patch(FullFrame(151), 123, H("03")), Outcome::Locked, nullptr},
    {"D152_Class5Locked", 152, Patch(FullFrame(152), 123, H("05")), Outcome::Locked, nullptr},
    {"D154_Class9Locked", 154, Patch(FullFrame(154), 123, H("09")), Outcome::Locked, nullptr},
    {"D155_Class5Locked", 155, Patch(FullFrame(155), 123, H("05")), Outcome::Locked, nullptr},
    {"D154_Class8IsUser", 154, Patch(FullFrame(154), 123, H("08")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t& w) {
         // IsTransferable is asked of the decoded wire record: class 8 reads as a user waypoint
         // that still reports itself not transferable.
         EXPECT_EQ(r.key.GetType(), 0);
         EXPECT_FALSE(w.IsTransferable());
     }},
    {"D154_Class6NotTransferable", 154, Patch(FullFrame(154), 123, H("06")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t& w) {
         EXPECT_EQ(r.key.GetType(), 6);
         EXPECT_FALSE(w.IsTransferable());
     }},
    {"D154_Class4Transferable", 154, Patch(FullFrame(154), 123, H("04")), Outcome::Decodes,
     [](const Record&, const iog::Waypoint_t& w) { EXPECT_TRUE(w.IsTransferable()); }},
    {"D155_Display0IsMode1", 155, Patch(FullFrame(155), 126, H("00")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_EQ(r.waypoint.GetDisplayMode(), 1u); }},
    {"D108_Class255IsUser", 108, Patch(FullFrame(108), 0, H("FF")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_EQ(r.key.GetType(), 0); }},
    {"D109_Class255IsUser", 109, Patch(FullFrame(109), 1, H("FF")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_EQ(r.key.GetType(), 0); }},
    {"D110_Class255IsUser", 110, Patch(FullFrame(110), 1, H("FF")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_EQ(r.key.GetType(), 0); }},
    {"D109_ColorByte3F", 109, Patch(FullFrame(109), 2, H("3F")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) {
         // 3F has 31 in its low five bits, the one colour value above 15 that the D109 model
         // accepts.
         EXPECT_EQ(r.waypoint.GetColor(), 0u);
         EXPECT_EQ(r.waypoint.GetDisplayMode(), 0u);
     }},
    {"D109_ColorByteBit7Ignored", 109, Patch(FullFrame(109), 2, H("C9")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) {
         // C9 differs from the full frame's 49 only in bit 7, so the same colour 10 and display
         // mode 2 come back.
         EXPECT_EQ(r.waypoint.GetColor(), 10u);
         EXPECT_EQ(r.waypoint.GetDisplayMode(), 2u);
     }},
    {"D109_Color16Refused", 109, Patch(FullFrame(109), 2, H("10")), Outcome::BadFrame, nullptr},
    {"D109_Display3Refused", 109, Patch(FullFrame(109), 2, H("60")), Outcome::BadFrame, nullptr},
    {"D110_ColorByte7F", 110, Patch(FullFrame(110), 2, H("7F")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) {
         // D110 accepts every value of this byte, as its model below says.
         EXPECT_EQ(r.waypoint.GetColor(), 1u);
         EXPECT_EQ(r.waypoint.GetDisplayMode(), 1u);
     }},
    {"D110_Time0IsNone", 110, Patch(FullFrame(110), 56, Zeros(4)), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_FALSE(r.waypoint.GetTime().IsSet()); }},
    {"D110_Time7FFFFFFFIsNone", 110, Patch(FullFrame(110), 56, H("FF FF FF 7F")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) { EXPECT_FALSE(r.waypoint.GetTime().IsSet()); }},
    {"D110_Time1", 110, Patch(FullFrame(110), 56, H("01 00 00 00")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) {
         // A field value of 1 is one second past the epoch; in these cases only 0 and 7FFFFFFF
         // read as no time.
         EXPECT_EQ(r.waypoint.GetTime().Get().Seconds(), glo::Time_t::ReceiverEpoch + 1);
     }},
    {"D110_AlternateWord2Back", 110, Patch(FullFrame(110), 12, H("05 00 00 00")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) {
         // In D110 the word at offset 12 is the alternate word 2, so the plain word 2 comes back
         // unset as FFFFFFFF.
         EXPECT_EQ(r.key.GetAlternateSubclassWord2(), 5u);
         EXPECT_EQ(r.key.GetSubclassWord2(), 0xFFFFFFFFu);
     }},
    {"D109_SubclassSplit", 109, Patch(FullFrame(109), 6, H("FF FF")), Outcome::Decodes,
     [](const Record& r, const iog::Waypoint_t&) {
         // Bytes 6 and 7 form one little-endian word split into an 11-bit subclass code and a
         // 5-bit subclass byte, so FF FF gives 7FF and 1F. The full frame's 45 38 is 0x3845, which
         // gives code 0x45 and byte 7; code 2047 with byte 7 goes out as FF 3F, and 2048 needs a
         // twelfth bit.
         EXPECT_EQ(r.key.GetSubclassCode(), 0x7FF);
         EXPECT_EQ(r.waypoint.GetSubclassByte(), 0x1F);
     }},
    // The header bytes of D109 and D110 come from the receiver: a wrong one is a bad frame.
    {"D109_DataType2", 109, Patch(FullFrame(109), 0, H("02")), Outcome::BadFrame, nullptr},
    {"D109_Attributes60", 109, Patch(FullFrame(109), 3, H("60")), Outcome::BadFrame, nullptr},
    {"D109_Attributes7F", 109, Patch(FullFrame(109), 3, H("7F")), Outcome::Decodes, nullptr},
    {"D110_DataType0", 110, Patch(FullFrame(110), 0, H("00")), Outcome::BadFrame, nullptr},
    {"D110_Attributes81", 110, Patch(FullFrame(110), 3, H("81")), Outcome::BadFrame, nullptr},
    {"D108_AttributesIgnored", 108, Patch(FullFrame(108), 3, H("AB")), Outcome::Decodes, nullptr},
};

class WaypointReceive : public testing::TestWithParam<ReceiveCase> {};

TEST_P(WaypointReceive, Record)
{
    const ReceiveCase& c = GetParam();
    // Create uses A100, so every frame gets packet id 35, the id that protocol sends.
    const auto record = Create(c.type);
    const iol::Frame_t frame(35, c.frame);
    switch (c.outcome) {
    // Each throwing outcome returns right after its EXPECT_THROW, so no second decode follows.
    case Outcome::BadFrame: EXPECT_THROW(record->Decode(frame), iol::BadFrame_t); return;
    case Outcome::Locked: EXPECT_THROW(record->Decode(frame), iog::WaypointLocked_t); return;
    case Outcome::Decodes: break;
    }
    record->Decode(frame);
    Record r;
    // ToDatabase fills a default Record, so any field the type does not carry keeps its default
    // when check reads it.
    record->ToDatabase(r.key, r.waypoint);
    if (c.check)
        c.check(r, *record);
}

INSTANTIATE_TEST_SUITE_P(Iog, WaypointReceive, testing::ValuesIn(ReceiveCases),
                         [](const testing::TestParamInfo<ReceiveCase>& info) { return std::string(info.param.name); });

TEST(WaypointFactory, D109WithA904UsesTheAlternateWord2)
{
    // The full type-11 key with alternate word 2 set to 5.
    const Record r = FullWith(11, [](Record& x) { x.key.SetAlternateSubclassWord2(5); });
    for (bool a904 : {false, true}) {
        const auto record = Create(109, a904);
        record->FromDatabase(r.key, r.waypoint);
        const auto back = Create(109, a904);
        // A round trip over the wire: one record encodes, and a second one decodes that frame.
        back->Decode(record->Encode());
        Record out;
        back->ToDatabase(out.key, out.waypoint);
        // Without A904 the plain word 2 travels and the alternate comes back unset as FFFFFFFF;
        // with A904 the alternate takes the word-2 slot, and the plain word comes back unset.
        EXPECT_EQ(out.key.GetSubclassWord2(), a904 ? 0xFFFFFFFFu : 0x55667788u);
        EXPECT_EQ(out.key.GetAlternateSubclassWord2(), a904 ? 5u : 0xFFFFFFFFu);
    }
}

TEST(WaypointConversion, SymbolWithoutRowIsTheProgramsMistake)
{
    // None of these types can send symbol 221, and FromDatabase throws Assert_t; D103 sends 0
    // instead, as D103_SymbolWithoutRowIs0 also shows.
    const Record r = FullWith(1, [](Record& x) { x.waypoint.SetSymbol(221); });
    for (std::uint16_t type : {101, 102, 104, 105, 106, 108, 109, 110, 154, 155}) {
        const auto record = Create(type);
        EXPECT_THROW(record->FromDatabase(r.key, r.waypoint), glo::Assert_t) << "D" << type;
    }
    const auto d103 = Create(103);
    EXPECT_NO_THROW(d103->FromDatabase(r.key, r.waypoint)) << "D103 sends symbol 0";
}

TEST(WaypointConversion, D106Class255DoesNotConvertBack)
{
    // Full(9) goes out of D106 as class FF (D106_MapPointClass255), and that class does not turn
    // back into a key, so ToDatabase asserts.
    const Record r = Full(9);
    const auto record = Create(106);
    record->FromDatabase(r.key, r.waypoint);
    Record out;
    EXPECT_THROW(record->ToDatabase(out.key, out.waypoint), glo::Assert_t);
}

// ---- Bad frames ---------------------------------------------------------------------------

class WaypointBadFrame : public testing::TestWithParam<std::uint16_t> {};

// Where the free texts begin: the link identifier of D106, the six texts of D108 to D110. The
// other types have none.
std::size_t FreeTextsOffset(std::uint16_t type)
{
    // D106's frame ends with the identifier's NUL and a one-byte empty link identifier, so its
    // free text starts at the last byte. D108's 67-byte frame holds its 19 bytes of texts from
    // offset 48.
    const std::size_t full = FullFrame(type).size();
    switch (type) {
    case 106: return full - 1;
    case 108:
    case 109:
    case 110: return full - RichFullTexts.size();
    // No free texts, so every shorter frame must be bad.
    default: return full;
    }
}

// The end of the data ends a free text as its NUL would, so a frame cut among its free texts is a
// record; one cut before them is bad.
TEST_P(WaypointBadFrame, EveryFrameCutBeforeItsFreeTextsIsBad)
{
    const Bytes full = FullFrame(GetParam());
    const std::size_t freeTexts = FreeTextsOffset(GetParam());
    // Lengths run up to size - 1. For D108, lengths 0 to 47 must throw and 48 to 66 must decode.
    for (std::size_t length = 0; length < full.size(); ++length) {
        const auto record = Create(GetParam());
        const iol::Frame_t frame(35, Bytes(full.begin(), full.begin() + length));
        if (length < freeTexts)
            EXPECT_THROW(record->Decode(frame), iol::BadFrame_t) << "length " << length;
        else
            EXPECT_NO_THROW(record->Decode(frame)) << "length " << length;
    }
}

// A receiver that leaves out the last NULs: each text holds what arrived of it.
TEST(WaypointFreeTexts, AFrameCutAmongThemKeepsWhatArrived)
{
    // The 19 text bytes are PT42 and its NUL, three empty texts, 1 MAIN ST and its NUL, and an
    // empty cross road. Cutting 16 bytes leaves PT4, cutting 5 leaves the first six characters of
    // the address, and cutting 19 leaves no text.
    const struct {
        std::size_t cut; // bytes missing at the end of the full frame
        const char* identifier;
        const char* address;
    } cases[] = {{1, "PT42", "1 MAIN ST"}, {2, "PT42", "1 MAIN ST"}, {5, "PT42", "1 MAIN"}, {16, "PT4", ""}, {19, "", ""}};
    for (std::uint16_t type : {108, 109, 110}) {
        for (const auto& c : cases) {
            const Bytes full = FullFrame(type);
            const auto record = Create(type);
            // end() - cut drops the last cut bytes; everything before the texts stays whole.
            record->Decode(iol::Frame_t(35, Bytes(full.begin(), full.end() - static_cast<long>(c.cut))));
            Record r;
            record->ToDatabase(r.key, r.waypoint);
            EXPECT_EQ(r.key.GetName().GetText(), c.identifier) << "D" << type << " cut " << c.cut;
            EXPECT_EQ(r.waypoint.GetAddress(), c.address) << "D" << type << " cut " << c.cut;
            // The cross road is empty in the full frame, and cutting only removes bytes, so it
            // stays empty.
            EXPECT_EQ(r.waypoint.GetCrossRoad(), "") << "D" << type << " cut " << c.cut;
        }
    }
}

// Re-encoding both records and comparing the frames checks that the three extra bytes changed
// nothing the record sends.
TEST_P(WaypointBadFrame, ExtraBytesAreIgnored)
{
    const auto plain = Create(GetParam());
    plain->Decode(iol::Frame_t(35, FullFrame(GetParam())));
    const auto extended = Create(GetParam());
    extended->Decode(iol::Frame_t(35, FullFrame(GetParam()) + H("AB CD 00")));
    EXPECT_EQ(Hex(extended->Encode().GetData()), Hex(plain->Encode().GetData()));
}

// The latitude follows the 6-byte identifier in D100 to D104, D107, D151 to D155, D400 and D403.
// It follows the 14-byte header in D106, identifier, country and class in D150, and the first 24
// bytes in D108 to D110.
std::size_t LatitudeOffset(std::uint16_t type)
{
    switch (type) {
    case 105: return 0;
    case 106: return 14;
    case 108:
    case 109:
    case 110: return 24;
    case 150: return 9;
    default: return 6;
    }
}

TEST_P(WaypointBadFrame, LatitudeBeyondThePoles)
{
    // The check below shows that 00 00 00 40 is a pole. 01 00 00 40 lies one past it, FF FF FF BF
    // one past its negative, and FF FF FF 7F is the largest int32.
    for (const Bytes& latitude : {H("01 00 00 40"), H("FF FF FF BF"), H("FF FF FF 7F")}) {
        const auto record = Create(GetParam());
        // Decode takes these frames, since it is called outside any EXPECT; the range is checked
        // only on conversion.
        record->Decode(iol::Frame_t(35, Patch(FullFrame(GetParam()), LatitudeOffset(GetParam()), latitude)));
        // Full(3) as the target makes a reset visible: its PT42 name must be empty after the
        // throw.
        Record r = Full(3);
        EXPECT_THROW(record->ToDatabase(r.key, r.waypoint), glo::OutOfRange_t);
        EXPECT_EQ(r.key.GetName().GetText(), "") << "the targets were reset first";
    }
    // The poles themselves are positions.
    const auto record = Create(GetParam());
    record->Decode(iol::Frame_t(35, Patch(FullFrame(GetParam()), LatitudeOffset(GetParam()), H("00 00 00 40"))));
    Record r;
    EXPECT_NO_THROW(record->ToDatabase(r.key, r.waypoint));
}

// Runs each bad-frame test once per type in WaypointTypes, named D and the number.
INSTANTIATE_TEST_SUITE_P(Iog, WaypointBadFrame, testing::ValuesIn(WaypointTypes),
                         [](const testing::TestParamInfo<std::uint16_t>& info) {
                             return "D" + std::to_string(info.param);
                         });

// Each enumerated byte of each record with every value it can hold.
struct EnumCase {
    const char* name;
    std::uint16_t type;
    std::size_t offset;
    // Gives the outcome expected for each byte value at the offset.
    std::function<Outcome(std::uint32_t)> model;
};

std::ostream& operator<<(std::ostream& out, const EnumCase& c)
{
    return out << c.name;
}

Outcome Accepts(bool accepted)
{
    return accepted ? Outcome::Decodes : Outcome::BadFrame;
}

// The D151, D152, D154 and D155 models lock on the one value just above their accepted classes and
// refuse anything higher. D109's colour and display byte takes colour in its low five bits (0 to
// 15, or 31) and display in bits 5 and 6 (0 to 2), with bit 7 free.
const EnumCase EnumCases[] = {
    {"D101_Symbol", 101, 62, [](std::uint32_t) { return Outcome::Decodes; }},
    {"D103_Symbol", 103, 58, [](std::uint32_t b) { return Accepts(b <= 15); }},
    {"D103_Display", 103, 59, [](std::uint32_t b) { return Accepts(b <= 2); }},
    {"D104_Display", 104, 64, [](std::uint32_t b) { return Accepts(b == 0 || b == 1 || b == 3 || b == 5); }},
    {"D106_Class", 106, 0,
     [](std::uint32_t b) { return Accepts(b == 0 || (b >= 129 && b <= 131) || (b >= 144 && b <= 148)); }},
    {"D106_LinkClass", 106, 7, [](std::uint32_t b) { return Accepts((b >= 160 && b <= 167) || b == 255); }},
    {"D107_Color", 107, 64, [](std::uint32_t b) { return Accepts(b <= 3); }},
    {"D108_Class", 108, 0,
     [](std::uint32_t b) {
         return Accepts(b == 0 || (b >= 64 && b <= 70) || (b >= 128 && b <= 132) || b == 255);
     }},
    {"D108_Color", 108, 1, [](std::uint32_t b) { return Accepts(b <= 15 || b == 255); }},
    {"D108_Display", 108, 2, [](std::uint32_t b) { return Accepts(b <= 2); }},
    {"D108_Attributes", 108, 3, [](std::uint32_t) { return Outcome::Decodes; }},
    {"D109_DataType", 109, 0, [](std::uint32_t b) { return Accepts(b == 1); }},
    {"D109_Class", 109, 1,
     [](std::uint32_t b) {
         return Accepts(b == 0 || (b >= 64 && b <= 70) || (b >= 128 && b <= 132) || b == 255);
     }},
    {"D109_ColorAndDisplay", 109, 2,
     [](std::uint32_t b) { return Accepts(((b & 31) <= 15 || (b & 31) == 31) && ((b >> 5) & 3) <= 2); }},
    {"D109_Attributes", 109, 3, [](std::uint32_t b) { return Accepts((b & 0xF0) == 0x70); }},
    {"D110_DataType", 110, 0, [](std::uint32_t b) { return Accepts(b == 1); }},
    {"D110_ColorAndDisplay", 110, 2, [](std::uint32_t) { return Outcome::Decodes; }},
    {"D110_Attributes", 110, 3, [](std::uint32_t b) { return Accepts(b == 0x80); }},
    {"D150_Class", 150, 8, [](std::uint32_t b) { return Accepts(b <= 6); }},
    {"D151_Class", 151, 123, [](std::uint32_t b) { return b == 3 ? Outcome::Locked : Accepts(b <= 2); }},
    {"D152_Class", 152, 123, [](std::uint32_t b) { return b == 5 ? Outcome::Locked : Accepts(b <= 4); }},
    {"D154_Class", 154, 123, [](std::uint32_t b) { return b == 9 ? Outcome::Locked : Accepts(b <= 8); }},
    {"D155_Class", 155, 123, [](std::uint32_t b) { return b == 5 ? Outcome::Locked : Accepts(b <= 4); }},
    {"D155_Display", 155, 126, [](std::uint32_t b) { return Accepts(b == 0 || b == 1 || b == 3 || b == 5); }},
    {"D403_Symbol", 403, 58, [](std::uint32_t b) { return Accepts(b <= 15); }},
};

class WaypointEnumeratedByte : public testing::TestWithParam<EnumCase> {};

TEST_P(WaypointEnumeratedByte, EveryValue)
{
    const EnumCase& c = GetParam();
    // All 256 values, with a fresh record for each, so no state carries over from one value to the
    // next.
    for (std::uint32_t b = 0; b < 256; ++b) {
        const auto record = Create(c.type);
        const iol::Frame_t frame(35, Patch(FullFrame(c.type), c.offset, {static_cast<std::uint8_t>(b)}));
        Outcome outcome = Outcome::Decodes;
        // Any other exception leaves the loop and fails the test.
        try {
            record->Decode(frame);
        } catch (const iol::BadFrame_t&) {
            outcome = Outcome::BadFrame;
        } catch (const iog::WaypointLocked_t&) {
            outcome = Outcome::Locked;
        }
        // Compared as int because Outcome has no printer, so a mismatch prints both numbers.
        EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(c.model(b))) << "byte " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Iog, WaypointEnumeratedByte, testing::ValuesIn(EnumCases),
                         [](const testing::TestParamInfo<EnumCase>& info) { return std::string(info.param.name); });

} // namespace
