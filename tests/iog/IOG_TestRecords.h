/*
 * Builds waypoint frames byte by byte from hex pairs, characters, fills and concatenation, and
 * pairs them with database records built through the waypoint setters, so a test can feed one side
 * to the record converters and check the other. Full sets every field to values whose wire forms
 * are the field constants. FullFrame assembles those constants into the frame each data type
 * carries for that record, and Patch overwrites one field of such a frame. Kept builds the record
 * a type should hand back when it carries only some fields, and ExpectSameRecord checks two
 * records field by field. Every frame and record is either built anew on each call or held in an
 * inline constant.
 */
#pragma once
// Frames written by hand from the record layouts, and the database records the tests send and
// expect. Nothing here shares code with the records' own readers and writers.

#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_Time.h"
#include "ioa/IOA_Protocols.h"
#include "iol/IOL_Frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace iog_test {

using Bytes = std::vector<std::uint8_t>;

// Hexadecimal byte pairs; blanks between them are ignored.
inline Bytes H(std::string_view hex)
{
    Bytes bytes;
    // Maps one hex digit of either case to its value; OR-ing 0x20 lowers 'A' to 'F', so 'B' and
    // 'b' both give 11.
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // Blanks are skipped only where a pair would start; each pair must be two adjacent digits,
    // since the second one is read at i + 1.
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        // The high digit comes first: "A5" gives 10 * 16 + 5 = 165.
        bytes.push_back(static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
        i += 2;
    }
    return bytes;
}

// The characters as bytes, without a terminating zero.
inline Bytes A(std::string_view text)
{
    // Each character becomes one byte as it stands, so A("PT42") is four bytes; fixed-width fields
    // need Blanks or Nul appended by the caller.
    return Bytes(text.begin(), text.end());
}

inline Bytes Fill(std::size_t count, std::uint8_t byte)
{
    return Bytes(count, byte);
}

inline Bytes Blanks(std::size_t count)
{
    return Fill(count, 0x20);
}

inline Bytes Zeros(std::size_t count)
{
    return Fill(count, 0x00);
}

// Takes the left side by value and appends to that copy, so a chain such as A("PT42") + Blanks(2)
// + Lat builds a frame left to right and leaves the constants unchanged.
inline Bytes operator+(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Upper-case pairs, each followed by a blank, the last one included; tests compare Hex of both
// sides so a failed EXPECT_EQ prints the bytes readably.
inline std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
        text += ' ';
    }
    return text;
}

// A data-type entry such as D(108), the form CreateWaypointType takes for the record's type.
inline ioa::ProtocolEntry_t D(std::uint16_t number)
{
    return {'D', number};
}

// Application protocol A100, under which the cases test expects packet id 35.
inline ioa::ProtocolEntry_t A100()
{
    return {'A', 100};
}

// ---- Fields of the full record, as they lie on the wire ------------------------------------

inline const Bytes Lat = H("78 56 34 12");        // 0x12345678
inline const Bytes Lon = H("F0 DE BC 9A");        // 0x9ABCDEF0
// Each constant is a field's little-endian wire form; Full uses the same values, so Lat and Lon
// carry FullLatitude and FullLongitude, and Alt100, Depth125, Prox50 and Temp20 carry the
// altitude, depth, proximity and temperature set there.
inline const Bytes Alt100 = H("00 00 C8 42");     // 100.0f
inline const Bytes Depth125 = H("00 00 48 41");   // 12.5f
inline const Bytes Prox50 = H("00 00 48 42");     // 50.0f
inline const Bytes Temp20 = H("00 00 A0 41");     // 20.0f
// RichEmptyBody puts this float in altitude, depth and proximity for the default record, and the
// receive cases read it back as no altitude.
inline const Bytes Absent = H("51 59 04 69");     // 1.0e25f
// Matches FullTime, so the D110 frame's time field decodes to the full record's time.
inline const Bytes Time = H("04 03 02 01");       // epoch + 0x01020304 s
// Word1, Word2 and AltWord2 are the subclass words of the full key; FullFrame picks Word2 or
// AltWord2 for the word-2 slot by type.
inline const Bytes Word1 = H("44 33 22 11");      // 0x11223344
inline const Bytes Word2 = H("88 77 66 55");      // 0x55667788
inline const Bytes AltWord2 = H("CC BB AA 99");   // 0x99AABBCC
// The eight subclass bytes of the full key, 1 to 8 in order.
inline const Bytes SubclassBytes = H("01 02 03 04 05 06 07 08");
// Ends each free text of D105, D106 and D108 to D110.
inline const Bytes Nul = H("00");

// ---- Database records -------------------------------------------------------------------

struct Record {
    // Key and waypoint travel together because the converters read and fill both in one call, as
    // FromDatabase(key, waypoint) and ToDatabase(key, waypoint) do in the cases test.
    gdb::WaypointId_t key;
    gdb::Waypoint_t waypoint;
};

inline constexpr std::int32_t FullLatitude = 0x12345678;
// Cast from the unsigned literal: the bit pattern 9ABCDEF0 lies above the int32 maximum, so it is
// kept as a negative value whose bytes match Lon.
inline constexpr std::int32_t FullLongitude = static_cast<std::int32_t>(0x9ABCDEF0u);

inline glo::Time_t FullTime()
{
    // 0x01020304 seconds after the receiver epoch, the moment the Time bytes encode.
    return glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + 0x01020304);
}

// Every field set, with the key type given.
inline Record Full(gdb::WaypointId_t::Type_t type)
{
    Record r;
    // Each number and text is chosen so that its wire form is one of the constants above;
    // FullFrame assumes exactly these values, so changing one here means changing the matching
    // bytes there.
    r.key = gdb::WaypointId_t(gdb::Name_t("PT42"), type, "IT", 0x11223344, 0x55667788, {1, 2, 3, 4, 5, 6, 7, 8}, 0x45,
                              0x99AABBCC);
    // Altitude 100 is Alt100 in the rich frames and the 64 00 of the D150 and D151 altitude field.
    r.waypoint.SetPosition(geo::Position_t(FullLatitude, FullLongitude, 100.0));
    r.waypoint.SetComment("HELLO");
    r.waypoint.SetProximityDistance(50.0);
    r.waypoint.SetDisplayMode(2);
    r.waypoint.SetColor(10);
    r.waypoint.SetSymbol(37);
    r.waypoint.SetTemperature(20.0);
    r.waypoint.SetTime(FullTime());
    r.waypoint.SetCity("ROME");
    r.waypoint.SetState("LZ");
    r.waypoint.SetFacility("TOWER");
    // Subclass byte 7 and the key's subclass code 0x45 share the word at offset 6 of D109 and
    // D110, as the SubclassSplit receive case spells out.
    r.waypoint.SetSubclassByte(7);
    r.waypoint.SetDepth(12.5);
    r.waypoint.SetAddress("1 MAIN ST");
    r.waypoint.SetCrossRoad("ELM");
    r.waypoint.SetEstimatedTimeEnRoute(90.4);
    r.waypoint.SetCategories(0x8001);
    return r;
}

inline Record Default()
{
    // Default-constructed key and waypoint; D403_NoProximityIs0 and D110_NoTime send this record.
    return Record{};
}

// Names the fields Kept can copy; Kept copies each listed field wherever it stands in the list.
enum class Field {
    Name,
    Type,
    CountryCode,
    SubclassWord1,
    SubclassWord2,
    SubclassBytes,
    SubclassCode,
    AlternateWord2,
    Altitude,
    Comment,
    Proximity,
    Display,
    Color,
    Symbol,
    City,
    State,
    Facility,
    SubclassByte,
    Depth,
    Address,
    CrossRoad,
    Temperature,
    Time,
    Categories,
};

// The default record at the source's latitude and longitude, with the listed fields of the source.
inline Record Kept(const Record& source, const std::vector<Field>& fields)
{
    Record r;
    const auto& from = source.waypoint;
    auto& to = r.waypoint;
    // Stays unset unless Altitude is listed, so the rebuilt position otherwise has no altitude.
    glo::Optional_t<double> altitude;
    // A first pass looks for Altitude because SetPosition takes the position whole; the altitude
    // must be known before that call, which is why the switch below skips that case.
    for (Field f : fields)
        if (f == Field::Altitude)
            altitude = from.GetPosition().GetAltitude();
    // Latitude and longitude are copied whatever the list says.
    to.SetPosition(geo::Position_t(from.GetPosition().GetLatitude(), from.GetPosition().GetLongitude(), altitude));
    // A field listed twice is simply copied again.
    for (Field f : fields) {
        switch (f) {
        case Field::Name: r.key.SetName(source.key.GetName()); break;
        case Field::Type: r.key.SetType(source.key.GetType()); break;
        case Field::CountryCode: r.key.SetCountryCode(source.key.GetCountryCode()); break;
        case Field::SubclassWord1: r.key.SetSubclassWord1(source.key.GetSubclassWord1()); break;
        case Field::SubclassWord2: r.key.SetSubclassWord2(source.key.GetSubclassWord2()); break;
        case Field::SubclassBytes: r.key.SetSubclassBytes(source.key.GetSubclassBytes()); break;
        case Field::SubclassCode: r.key.SetSubclassCode(source.key.GetSubclassCode()); break;
        case Field::AlternateWord2: r.key.SetAlternateSubclassWord2(source.key.GetAlternateSubclassWord2()); break;
        // Handled by the position above.
        case Field::Altitude: break;
        case Field::Comment: to.SetComment(from.GetComment()); break;
        case Field::Proximity: to.SetProximityDistance(from.GetProximityDistance()); break;
        case Field::Display: to.SetDisplayMode(from.GetDisplayMode()); break;
        case Field::Color: to.SetColor(from.GetColor()); break;
        case Field::Symbol: to.SetSymbol(from.GetSymbol()); break;
        case Field::City: to.SetCity(from.GetCity()); break;
        case Field::State: to.SetState(from.GetState()); break;
        case Field::Facility: to.SetFacility(from.GetFacility()); break;
        case Field::SubclassByte: to.SetSubclassByte(from.GetSubclassByte()); break;
        case Field::Depth: to.SetDepth(from.GetDepth()); break;
        case Field::Address: to.SetAddress(from.GetAddress()); break;
        case Field::CrossRoad: to.SetCrossRoad(from.GetCrossRoad()); break;
        case Field::Temperature: to.SetTemperature(from.GetTemperature()); break;
        case Field::Time: to.SetTime(from.GetTime()); break;
        case Field::Categories: to.SetCategories(from.GetCategories()); break;
        }
    }
    return r;
}

inline std::string Describe(const glo::Optional_t<double>& value)
{
    // Printing an unset value as none lets one EXPECT_EQ compare presence and value together;
    // std::to_string keeps six decimals, so 12.5 prints as 12.500000 and values differing by less
    // than a millionth compare equal.
    return value.IsSet() ? std::to_string(value.Get()) : std::string("none");
}

inline std::string Describe(const glo::Optional_t<glo::Time_t>& value)
{
    // Times compare by their whole seconds count.
    return value.IsSet() ? std::to_string(value.Get().Seconds()) : std::string("none");
}

// Every field of key and waypoint, the estimated time en route and extra texts included.
inline void ExpectSameRecord(const Record& expected, const Record& actual)
{
    // EXPECT rather than ASSERT, so every differing field is reported in one run; names compare by
    // their text.
    const auto& ek = expected.key;
    const auto& ak = actual.key;
    EXPECT_EQ(ek.GetName().GetText(), ak.GetName().GetText());
    EXPECT_EQ(ek.GetType(), ak.GetType());
    EXPECT_EQ(ek.GetCountryCode(), ak.GetCountryCode());
    EXPECT_EQ(ek.GetSubclassWord1(), ak.GetSubclassWord1());
    EXPECT_EQ(ek.GetSubclassWord2(), ak.GetSubclassWord2());
    EXPECT_EQ(ek.GetSubclassBytes(), ak.GetSubclassBytes());
    EXPECT_EQ(ek.GetSubclassCode(), ak.GetSubclassCode());
    EXPECT_EQ(ek.GetAlternateSubclassWord2(), ak.GetAlternateSubclassWord2());
    const auto& ew = expected.waypoint;
    const auto& aw = actual.waypoint;
    EXPECT_EQ(ew.GetPosition().GetLatitude(), aw.GetPosition().GetLatitude());
    EXPECT_EQ(ew.GetPosition().GetLongitude(), aw.GetPosition().GetLongitude());
    // The streamed word names the field, since two Describe strings alone do not say which field
    // failed.
    EXPECT_EQ(Describe(ew.GetPosition().GetAltitude()), Describe(aw.GetPosition().GetAltitude())) << "altitude";
    EXPECT_EQ(ew.GetComment(), aw.GetComment());
    EXPECT_EQ(Describe(ew.GetProximityDistance()), Describe(aw.GetProximityDistance())) << "proximity distance";
    EXPECT_EQ(ew.GetDisplayMode(), aw.GetDisplayMode());
    EXPECT_EQ(ew.GetColor(), aw.GetColor());
    EXPECT_EQ(ew.GetSymbol(), aw.GetSymbol());
    EXPECT_EQ(Describe(ew.GetTemperature()), Describe(aw.GetTemperature())) << "temperature";
    EXPECT_EQ(Describe(ew.GetTime()), Describe(aw.GetTime())) << "time";
    EXPECT_EQ(ew.GetCity(), aw.GetCity());
    EXPECT_EQ(ew.GetState(), aw.GetState());
    EXPECT_EQ(ew.GetFacility(), aw.GetFacility());
    EXPECT_EQ(ew.GetSubclassByte(), aw.GetSubclassByte());
    EXPECT_EQ(Describe(ew.GetDepth()), Describe(aw.GetDepth())) << "depth";
    EXPECT_EQ(ew.GetAddress(), aw.GetAddress());
    EXPECT_EQ(ew.GetCrossRoad(), aw.GetCrossRoad());
    EXPECT_EQ(ew.GetEstimatedTimeEnRoute(), aw.GetEstimatedTimeEnRoute());
    EXPECT_EQ(ew.GetExtraText1(), aw.GetExtraText1());
    EXPECT_EQ(ew.GetExtraText2(), aw.GetExtraText2());
    EXPECT_EQ(ew.GetCategories(), aw.GetCategories());
}

// ---- Frames of the waypoint records ----------------------------------------------------

// D100 with the full record (identifier PT42, comment HELLO) and with the default record.
inline const Bytes D100Full = A("PT42") + Blanks(2) + Lat + Lon + Zeros(4) + A("HELLO") + Blanks(35);
// The default record's D100 frame. Both D100 frames are 58 bytes: a 6-byte identifier, latitude,
// longitude, four zero bytes and a 40-byte comment.
inline const Bytes D100Empty = Blanks(6) + Zeros(8) + Zeros(4) + Blanks(40);
// D151 with the full airport record (type 1, class byte 0 in every aviation class table).
inline const Bytes D151Full = D100Full + Prox50 + A("TOWER") + Blanks(25) + A("ROME") + Blanks(20) + A("LZ") +
                              H("64 00") + A("IT") + H("00") + H("00");
// Follows D151Full after the 58 D100 bytes: proximity at 58, facility 30 bytes, city 24, state 2,
// the 16-bit altitude at 118, country at 120 and a byte at 122; it stops at 123, before the class
// byte.
inline const Bytes D151EmptyBody =
    D100Empty + Zeros(4) + Blanks(30) + Blanks(24) + Blanks(2) + H("00 00") + Blanks(2) + H("00");
// The middle of D108 to D110 for the full type-11 record, word 2 left out.
inline const Bytes RichFullBody = SubclassBytes + Lat + Lon + Alt100 + Depth125 + Prox50 + A("LZ") + A("IT");
// The default record's rich body: word 1 zero, word 2 and the subclass bytes all FF, zero
// coordinates, Absent for altitude, depth and proximity, and blank state and country, 40 bytes in
// all.
inline const Bytes RichEmptyBody =
    Zeros(4) + H("FF FF FF FF") + Fill(8, 0xFF) + Zeros(8) + Absent + Absent + Absent + Blanks(4);
// Type 11 keeps only identifier and address of the six texts.
inline const Bytes RichFullTexts = A("PT42") + Nul + Nul + Nul + Nul + A("1 MAIN ST") + Nul + Nul;
// Six empty texts of one NUL each; the texts run identifier, comment, facility, city, address and
// cross road, as the D109 send cases at offset 52 show.
inline const Bytes RichEmptyTexts = Zeros(6);

// The frame of the full record: key type 11 for D108 to D110, 1 (an airport) for the others.
// Symbol 37 is wire 150 (5 of D103's sixteen), colour 10 is 9 (1 of D107's four), display mode 2
// is 2 (5 for D104 and D155), type 11 is class 131, type 1 class 0 of the aviation tables.
inline Bytes FullFrame(std::uint16_t type, bool a904 = false)
{
    // D108 to D110 share a layout after their 8-byte header: word 1 at 8, word 2 at 12, and
    // RichFullBody from 16 with the latitude at 24 and the altitude at 32. D108's texts start at
    // 48; D109 puts four more bytes before them, and D110 fourteen, with its time at 56.
    switch (type) {
    case 100: return D100Full;
    case 101: return D100Full + Prox50 + H("96");
    case 102: return D100Full + Prox50 + H("96 00");
    case 103: return D100Full + H("05 02");
    case 104: return D100Full + Prox50 + H("96 00 05");
    // D105 has no comment: latitude, longitude, the symbol word and a NUL-terminated identifier.
    case 105: return Lat + Lon + H("96 00") + A("PT42") + Nul;
    // A 14-byte header with the class at 0 and the link class at 7; after the identifier's NUL
    // comes an empty link identifier.
    case 106: return H("00 FF FF FF FF 00 00 FF FF FF FF FF 00 00") + Lat + Lon + H("96 00") + A("PT42") + Nul + Nul;
    case 107: return D100Full + H("05 02") + Prox50 + H("01");
    case 108: return H("83 09 02 60 96 00 45 07") + Word1 + Word2 + RichFullBody + RichFullTexts;
    case 109:
        // With A904 among the capabilities, D109 carries the alternate word 2 in the word-2 slot;
        // D110 always does.
        return H("01 83 49 70 96 00 45 38") + Word1 + (a904 ? AltWord2 : Word2) + RichFullBody + H("5A 00 00 00") +
               RichFullTexts;
    case 110:
        return H("01 83 49 80 96 00 45 38") + Word1 + AltWord2 + RichFullBody + H("5A 00 00 00") + Temp20 + Time +
               H("01 80") + RichFullTexts;
    case 150:
        return A("PT42") + Blanks(2) + A("IT") + H("00") + Lat + Lon + H("64 00") + A("ROME") + Blanks(20) + A("LZ") +
               A("TOWER") + Blanks(25) + A("HELLO") + Blanks(35);
    case 151:
    case 152: return D151Full;
    case 154: return D151Full + H("96 00");
    case 155: return D151Full + H("96 00 05");
    case 400: return D100Full + Prox50;
    case 403: return D100Full + H("05 02") + Prox50;
    default: ADD_FAILURE() << "no full frame of D" << type; return {};
    }
}

// The waypoint types, with the key type of their full record.
inline const std::uint16_t WaypointTypes[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
                                              110, 150, 151, 152, 154, 155, 400, 403};

inline Bytes Patch(Bytes bytes, std::size_t offset, const Bytes& with)
{
    // Overwrites and never inserts; offset plus the patch length must stay within the frame,
    // because std::copy here checks no bounds. Example: Patch(D151Full, 18, Blanks(40)) blanks the
    // 40-byte comment.
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

} // namespace iog_test
