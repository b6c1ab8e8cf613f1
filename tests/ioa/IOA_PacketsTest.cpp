// Decoding of the channel's packets from outside bytes, the capability tests, the fix-up and
// fallback tables, and receiver time.

#include "ioa/IOA_Exception.h"
#include "ioa/IOA_Packets.h"
#include "ioa/IOA_ProductData.h"
#include "ioa/IOA_ProtocolTable.h"
#include "ioa/IOA_Protocols.h"
#include "ioa/IOA_Time.h"
#include "ioa/IOA_UnitAVDInfo.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a frame body from text, adding a zero byte unless terminated is false, so cases can end
// on a string the decoder must treat as cut off.
Bytes Text(const std::string& s, bool terminated = true)
{
    Bytes b(s.begin(), s.end());
    if (terminated)
        b.push_back(0);
    return b;
}
// Takes the left operand by value and appends to that copy, so chains like Bytes{...} + Text(a) +
// Text(b) leave every operand unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Goes through the text parser so that cases can state capability lists in their printed form, the
// same form ToString gives back.
ioa::Protocols_t List(const std::string& text)
{
    ioa::Protocols_t list;
    std::istringstream in(text);
    ioa::ParseProtocolList(in, list);
    return list;
}

// The four bytes before the strings are read as product id and software version. The cases show
// that the description is the first string cut before " Software", or else before " software". An
// unterminated last string is dropped, and with no whole string the description is NoDescription.
TEST(ProductData, DecodesStringsToTheEndAndDropsAnUnterminatedTail)
{
    struct Case {
        const char* name;
        Bytes data;
        std::vector<std::string> strings;
        std::string description;
    } cases[] = {
        {"two strings", Bytes{0x70, 0, 0x40, 1} + Text("Unit Software Version 3.20") + Text("extra"),
         {"Unit Software Version 3.20", "extra"}, "Unit"},
        {"unterminated tail dropped", Bytes{0x70, 0, 0x40, 1} + Text("Boat software 2") + Text("cut", false),
         {"Boat software 2"}, "Boat"},
        {"no string at all", Bytes{0x70, 0, 0x40, 1}, {}, ioa::ProductData_t::NoDescription},
        {"only an unterminated string", Bytes{0x70, 0, 0x40, 1} + Text("cut", false), {},
         ioa::ProductData_t::NoDescription},
        {"upper-case tail wins over lower", Bytes{1, 0, 0, 0} + Text("A software B Software C"), {"A software B Software C"},
         "A software B"},
        {"no tail", Bytes{1, 0, 0, 0} + Text("Plain"), {"Plain"}, "Plain"},
        {"empty first string", Bytes{1, 0, 0, 0} + Text(""), {""}, ""},
    };
    for (const auto& c : cases) {
        ioa::ProductData_t p;
        p.Decode(iol::Frame_t(255, c.data));
        EXPECT_EQ(p.GetDescriptions(), c.strings) << c.name;
        EXPECT_EQ(p.Description(), c.description) << c.name;
    }
    ioa::ProductData_t p;
    // Both fields are little-endian: 0x70,0 gives product 0x70, and 0x40,0xFF gives 0xFF40, which
    // as a signed 16-bit value is -192.
    p.Decode(iol::Frame_t(255, Bytes{0x70, 0, 0x40, 0xFF}));
    EXPECT_EQ(p.GetProductId(), 0x70);
    EXPECT_EQ(p.GetSoftwareVersion(), static_cast<std::int16_t>(0xFF40)); // signed
}

TEST(ProductData, CutShortIsABadFrameAndLeavesTheRecord)
{
    ioa::ProductData_t p(7, 100, {"Kept"});
    // Lengths 0, 1 and 3 all fall short of the four fixed bytes. Each must throw before any field
    // is written, so the record built above keeps its id and strings.
    for (const Bytes& data : {Bytes{}, Bytes{1}, Bytes{1, 0, 2}}) {
        EXPECT_THROW(p.Decode(iol::Frame_t(255, data)), iol::BadFrame_t) << data.size();
        EXPECT_EQ(p.GetProductId(), 7);
        EXPECT_EQ(p.GetDescriptions(), std::vector<std::string>{"Kept"});
    }
    const ioa::ProductData_t copy(p);
    ioa::ProductData_t back;
    // A round trip through Encode must rebuild the same strings and version, so Encode writes the
    // strings back in their terminated form.
    back.Decode(copy.Encode());
    EXPECT_EQ(back.GetDescriptions(), p.GetDescriptions());
    EXPECT_EQ(back.GetSoftwareVersion(), 100);
}

TEST(Protocols, DecodeIgnoresATrailingPartialEntry)
{
    ioa::Protocols_t list;
    // Each entry is a letter and a little-endian 16-bit number, so 0x6E,0 prints as D110. The lone
    // 'T',1 is two bytes of a three-byte entry and is dropped.
    list.Decode(iol::Frame_t(253, Bytes{'A', 10, 0, 'D', 0x6E, 0, 'T', 1}));
    EXPECT_EQ(list.ToString(), "A010 D110");
    list.Decode(iol::Frame_t(253, Bytes{'A', 0xE8, 0x03, 'D'}));
    // 0xE8,0x03 is 1000. Decode replaces the earlier contents rather than adding to them, and a
    // single byte leaves the list empty.
    EXPECT_EQ(list.ToString(), "A1000");
    list.Decode(iol::Frame_t(253, Bytes{5}));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(List("A010 D110 T001").Encode().GetData(), (Bytes{'A', 10, 0, 'D', 110, 0, 'T', 1, 0}));
}

// The cases show that each set is checked against the D entry at the same place after the
// protocol: the first set against the first D, the second against the next. Only the first
// occurrence of the protocol counts.
TEST(Protocols, SupportsReadsTheDEntriesThatFollowTheProtocol)
{
    struct Case {
        const char* name;
        const char* list;
        char tag;
        std::uint16_t number;
        ioa::Protocols_t::DataTypeSets_t sets;
        bool expected;
    } cases[] = {
        {"not listed", "A100 D108", 'A', 200, {}, false},
        {"listed, no sets", "A601", 'A', 601, {}, true},
        {"one set met", "A100 D108", 'A', 100, {{100, 108}}, true},
        {"number not accepted", "A100 D999", 'A', 100, {{100, 108}}, false},
        {"two sets met", "A201 D202 D108 D210", 'A', 201, {{202}, {108}}, true},
        {"first occurrence decides", "A100 D999 A100 D108", 'A', 100, {{108}}, false},
        {"same number, other letter", "D100 A010", 'A', 100, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(List(c.list).Supports(c.tag, c.number, c.sets), c.expected) << c.name;

    // A protocol whose data types are cut off, by the list's end or by another letter.
    struct Broken {
        const char* list;
        std::uint16_t number;
    } broken[] = {{"A010 A100", 100}, {"A100 A200 D200", 100}, {"A201 D202", 201}};
    for (const auto& b : broken) {
        try {
            List(b.list).Supports('A', b.number, {{100, 202}, {108}});
            ADD_FAILURE() << b.list;
        } catch (const ioa::Exception_t& e) {
            EXPECT_STREQ(e.GetSourceFile(), "IOA_Protocols") << b.list;
            EXPECT_EQ(e.GetLine(), 164);
            EXPECT_STREQ(e.what(), "");
        }
    }
    // Unit name support follows from A601 being listed, not from where it stands in the list.
    EXPECT_TRUE(List("A010 A601 T001").SupportsUnitName());
    EXPECT_FALSE(List("A010 T001").SupportsUnitName());
}

// The fix-up appends the row's entries that the list lacks, then A001 unless it is already listed.
// Entries that were announced twice stay twice. The case names show which versions of product 67
// reach a row and which rows are empty.
TEST(ProtocolTables, FixUpAddsMissingEntriesAndA001)
{
    struct Case {
        const char* name;
        std::uint16_t product;
        std::int16_t version;
        const char* announced;
        const char* expected;
    } cases[] = {
        {"67 v204 gains A900", 67, 204, "L001 A010", "L001 A010 A900 A001"},
        {"67 v205 empty row", 67, 205, "L001 A010", "L001 A010 A001"},
        {"67 v300 empty row", 67, 300, "L001 A010", "L001 A010 A001"},
        {"67 below every row", 67, 201, "A010", "A010 A001"},
        {"already listed entries are not doubled", 22, 0, "A903 A001", "A903 A001"},
        {"announced twice stays twice", 999, 0, "A010 A010", "A010 A010 A001"},
        {"negative version matches no row", 22, -1, "A010", "A010 A001"},
    };
    for (const auto& c : cases) {
        auto list = List(c.announced);
        ioa::FixUpProtocols(ioa::ProductData_t(c.product, c.version, {}), list);
        EXPECT_EQ(list.ToString(), c.expected) << c.name;
    }
    // The row counts pin the tables' size, so an added or lost row fails here even if no case
    // above touches it.
    EXPECT_EQ(ioa::GetFixUpTable().RowCount(), 19u);
    EXPECT_EQ(ioa::GetFallbackTable().RowCount(), 55u);
}

// An empty list becomes the product's row followed by the fixed suffix. An unknown product gets
// neither the row nor the suffix, so the list stays empty. The case names show a version taking
// the last row it reaches, as 355 takes 350.
TEST(ProtocolTables, FallbackReplacesAnEmptyListWithTheRowAndSuffix)
{
    const std::string suffix = " P000 A000 A600 D600 A700 D700";
    struct Case {
        const char* name;
        std::uint16_t product;
        std::int16_t version;
        std::string expected;
    } cases[] = {
        {"product 7", 7, 0, "L001 A010 A100 D100 A200 D200 D100 A500 D500" + suffix},
        {"29 v399 first row", 29, 399, "L001 A010 A100 D101 A200 D201 D101 A300 D300 A400 D101 A500 D500" + suffix},
        {"29 v400 second row", 29, 400, "L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D500" + suffix},
        {"77 v355 takes 350", 77, 355, "L001 A010 A100 D103 A200 D201 D103 A300 D300 A500 D501" + suffix},
        {"77 v361", 77, 361, "L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501" + suffix},
        {"unknown product", 999, 100, ""},
        {"112 last row", 112, 0, "L001 A010 A100 D152 A200 D201 D152 A300 D300 A500 D501 A903" + suffix},
    };
    for (const auto& c : cases) {
        ioa::Protocols_t list;
        ioa::FallbackProtocols(ioa::ProductData_t(c.product, c.version, {}), list);
        EXPECT_EQ(list.ToString(), c.expected) << c.name;
        // Unlike the fix-up, the fallback never adds A001.
        EXPECT_FALSE(list.IsListed('A', 1)) << c.name;
    }
}

TEST(Packets, FixedFieldsAndTheirLimits)
{
    ioa::ZtileRgnInfo_t info;
    // Bytes 4 to 7 give the memory size little-endian: 0,0,0x10,0 is 0x100000. In the eight-byte
    // form no status byte follows.
    info.Decode(iol::Frame_t(95, Bytes{1, 0, 2, 0, 0, 0, 0x10, 0}));
    EXPECT_EQ(info.memorySize, 0x100000u);
    EXPECT_EQ(info.status, 0); // absent
    // In the nine-byte form the last byte is the status. The following cases show status 4
    // accepted, while 5, 255 and a five-byte frame throw with memorySize left at 4.
    info.Decode(iol::Frame_t(95, Bytes{1, 0, 2, 0, 4, 0, 0, 0, 4}));
    EXPECT_EQ(info.status, 4);
    EXPECT_EQ(info.memorySize, 4u);
    for (const Bytes& bad : {Bytes{1, 0, 2, 0, 5, 0, 0, 0, 5}, Bytes{1, 0, 2, 0, 5, 0, 0, 0, 255}, Bytes{1, 0, 2, 0, 5}}) {
        EXPECT_THROW(info.Decode(iol::Frame_t(95, bad)), iol::BadFrame_t);
        EXPECT_EQ(info.memorySize, 4u) << "unchanged";
    }

    ioa::TimeData_t t;
    // The year is little-endian, so 0xD0,0x07 is 2000. A seven-byte frame throws, and Encode
    // writes back exactly the eight bytes read.
    t.Decode(iol::Frame_t(14, Bytes{12, 31, 0xD0, 0x07, 23, 0, 59, 58}));
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.year, 2000);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.second, 58);
    EXPECT_THROW(t.Decode(iol::Frame_t(14, Bytes{12, 31, 0xD0, 0x07, 23, 0, 59})), iol::BadFrame_t);
    EXPECT_EQ(t.Encode().GetData(), (Bytes{12, 31, 0xD0, 0x07, 23, 0, 59, 58}));

    ioa::DataRqst_t rq;
    // Only 13 request kinds exist. Decode keeps the low 13 of the 16 bits, so Encode gives
    // 0xFF,0x1F, and a default request encodes as two zeros.
    rq.Decode(iol::Frame_t(28, Bytes{0xFF, 0xFF}));
    EXPECT_EQ(rq.GetKinds().count(), 13u);
    EXPECT_EQ(rq.Encode().GetData(), (Bytes{0xFF, 0x1F}));
    EXPECT_EQ(ioa::DataRqst_t().Encode().GetData(), (Bytes{0, 0}));

    ioa::UnitNamePacket_t name;
    // A name without its terminating zero is a bad frame.
    EXPECT_THROW(name.Decode(iol::Frame_t(525, Text("Boat", false))), iol::BadFrame_t);
}

TEST(UnitAVDInfo, TableAndWireForm)
{
    const auto& table = ioa::GetUnitAVDInfoTable();
    // The table is keyed by product, with one row each for eight products; 67 has none.
    ASSERT_EQ(table.size(), 8u);
    for (std::uint16_t product : {22, 36, 39, 45, 48, 53, 71, 112})
        EXPECT_EQ(table.count(product), 1u) << product;
    EXPECT_EQ(table.count(67), 0u);
    const auto& r71 = table.at(71);
    EXPECT_EQ(r71.second, 70u);
    EXPECT_EQ(r71.bytes[0], 0x64);
    EXPECT_TRUE(r71.firstFlag);
    EXPECT_FALSE(r71.secondFlag);

    const iol::Frame_t wire = table.at(22).Encode();
    // The wire form is 20 bytes. Cuts at 11, 15 and 19 bytes must each throw.
    ASSERT_EQ(wire.GetSize(), 12u + 7 + 1);
    ioa::UnitAVDInfo_t back;
    back.Decode(wire);
    EXPECT_EQ(back.second, 786428u);
    // The flags are not sent, so a decoded record keeps the default false.
    EXPECT_FALSE(back.firstFlag); // not on the wire
    for (std::size_t cut : {11u, 15u, 19u}) {
        Bytes shortData(wire.GetData().begin(), wire.GetData().begin() + static_cast<long>(cut));
        EXPECT_THROW(back.Decode(iol::Frame_t(38, shortData)), iol::BadFrame_t) << cut;
    }
    // The constructor checks its arguments: a three-byte list is rejected, and so is 256 given
    // with seven bytes.
    EXPECT_THROW(ioa::UnitAVDInfo_t(0, 0, 0, {1, 2, 3}, 0, false, false), glo::Assert_t);
    EXPECT_THROW(ioa::UnitAVDInfo_t(0, 0, 0, {1, 2, 3, 4, 5, 6, 7}, 256, false, false), glo::Assert_t);
}

TEST(ReceiverTime, OptionalTimesAndCounts)
{
    const auto& epoch = ioa::GetTimeEpoch();
    EXPECT_EQ(epoch, glo::Time_t(1989, 12, 31, 0, 0, 0));
    // The values 0, 2^31-1 and 2^32-1 all read as "no time". Any other count is that many seconds
    // after the epoch, as 1 gives 00:00:01.
    for (std::uint32_t none : {0u, 2147483647u, 4294967295u})
        EXPECT_FALSE(ioa::ToOptionalTime(none).IsSet()) << none;
    EXPECT_EQ(ioa::ToOptionalTime(1).Get(), glo::Time_t(1989, 12, 31, 0, 0, 1));
    EXPECT_EQ(ioa::ToOptionalTime(4294967294u).Get().Seconds(), epoch.Seconds() + 4294967294LL);

    // FromTime covers the full unsigned 32-bit range from the epoch. One second more throws
    // OutOfRange, while one second before the epoch fails an assertion instead.
    EXPECT_EQ(ioa::Time_t::FromTime(epoch), 0u);
    EXPECT_EQ(ioa::Time_t::FromTime(glo::Time_t::FromSeconds(epoch.Seconds() + 4294967295LL)), 4294967295u);
    EXPECT_THROW(ioa::Time_t::FromTime(glo::Time_t::FromSeconds(epoch.Seconds() + 4294967296LL)), glo::OutOfRange_t);
    EXPECT_THROW(ioa::Time_t::FromTime(glo::Time_t::FromSeconds(epoch.Seconds() - 1)), glo::Assert_t);

    // Times a record cannot hold become none instead of a failure.
    EXPECT_FALSE(ioa::ToOptionalSeconds({}).has_value());
    // ToOptionalSeconds turns both out-of-range cases, and an unset time, into an empty optional
    // rather than throwing.
    EXPECT_FALSE(ioa::ToOptionalSeconds(glo::Time_t::FromSeconds(epoch.Seconds() - 1)).has_value());
    EXPECT_FALSE(ioa::ToOptionalSeconds(glo::Time_t::FromSeconds(epoch.Seconds() + 4294967296LL)).has_value());
    EXPECT_EQ(ioa::ToOptionalSeconds(epoch), 0u);
    EXPECT_EQ(ioa::ToOptionalSeconds(glo::Time_t::FromSeconds(epoch.Seconds() + 4294967295LL)), 4294967295u);
}

} // namespace
