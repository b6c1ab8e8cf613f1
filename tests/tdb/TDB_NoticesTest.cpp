// Rights notices ('C' and 'D') and the region and subregion names ('R' and 'S').

#include "bin/BIN_Stream.h"
#include "glo/GLO_Exception.h"
#include "tdb/TDB_Copyright.h"
#include "tdb/TDB_RegionNames.h"
#include "tdb/TDB_SubRegionNames.h"
#include "tests/support/ProductFileWriter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace test::tdbfile;
using Notice = tdb::Copyright_t::Notice_t;

// Reads one notice record from the start of the bytes into a fresh set; any failure from the
// reader passes to the caller.
tdb::Copyright_t ReadNotices(const std::string& bytes)
{
    bin::stringstream stream(bytes);
    tdb::Copyright_t notices;
    notices.Read(stream);
    return notices;
}

// Collects the texts in the set's iteration order, which the tests below expect to be byte order
// with duplicates removed.
std::vector<std::string> Texts(const tdb::Copyright_t& notices)
{
    std::vector<std::string> texts;
    for (const Notice& notice : notices.notices)
        texts.push_back(notice.text);
    return texts;
}

// One flag word and the notice fields it must give; the name labels the case in the test output.
struct FlagCase {
    const char* name;
    std::uint32_t flags;
    bool f204, f202, f800, f400, f001, f100;
    float factor;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const FlagCase& c, std::ostream* out)
{
    *out << c.name;
}

class FlaggedNotice : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlaggedNotice, FlagWordBecomesTheNoticeFields)
{
    const FlagCase& c = GetParam();
    // Writes a single 'D' record holding one flag word and its text, then reads it back.
    const tdb::Copyright_t notices = ReadNotices(ProductFileWriter().FlaggedNotices({{c.flags, "Text"}}).Bytes());
    ASSERT_EQ(notices.notices.size(), 1u);
    const Notice& n = *notices.notices.begin();
    EXPECT_EQ(n.flag204, c.f204);
    EXPECT_EQ(n.flag202, c.f202);
    EXPECT_EQ(n.flag800, c.f800);
    EXPECT_EQ(n.flag400, c.f400);
    EXPECT_EQ(n.flag001, c.f001);
    EXPECT_EQ(n.flag100, c.f100);
    EXPECT_EQ(n.factor, c.factor);
    EXPECT_EQ(n.text, "Text");
}

// Across the cases the factor follows the word's top byte in tenths: 0x0A000302 gives 10 * 0.1 =
// 1.0, 0x03000C00 gives 0.3, and a zero top byte gives 0.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlaggedNotice,
    ::testing::Values(FlagCase{"Word0A000302", 0x0A000302, false, true, false, false, false, true, 1.0f},
                      FlagCase{"Word00000205", 0x00000205, true, false, false, false, true, false, 0.0f},
                      FlagCase{"EveryBit", 0xFFFFFFFF, true, true, true, true, true, true, static_cast<float>(255 * 0.1)},
                      FlagCase{"Bits800And400", 0x03000C00, false, false, true, true, false, false,
                               static_cast<float>(3 * 0.1)}),
    [](const auto& info) { return std::string(info.param.name); });

// Plain 'C' lines carry no flag word, yet each becomes a notice with flag202 and flag100 set and a
// zero factor. The six lines give five notices, because the repeated "b line" is kept once, and
// they are sorted by byte value, so capitals come before lower case.
TEST(PlainNotices, LinesBecomeNoticesOncePerTextInByteOrder)
{
    const tdb::Copyright_t notices =
        ReadNotices(ProductFileWriter().PlainNotices({"b line", "Korvel maps", "korvel maps", "b line", "", "B line"}).Bytes());
    EXPECT_EQ(Texts(notices), (std::vector<std::string>{"", "B line", "Korvel maps", "b line", "korvel maps"}));
    for (const Notice& n : notices.notices) {
        // flag204 is set only for the text that matches with its capitals; the all-lowercase
        // spelling does not get it.
        EXPECT_EQ(n.flag204, n.text == "Korvel maps") << n.text;
        EXPECT_TRUE(n.flag202);
        EXPECT_TRUE(n.flag100);
        EXPECT_FALSE(n.flag800 || n.flag400 || n.flag001);
        EXPECT_EQ(n.factor, 0.0f);
    }
}

TEST(PlainNotices, TheFirstOfTwoEqualTextsIsKept)
{
    // Two 'D' entries share one text: the first, with 0x100, is kept and the second's flags are
    // lost.
    tdb::Copyright_t notices = ReadNotices(ProductFileWriter().FlaggedNotices({{0x100, "Same"}, {0x001, "Same"}}).Bytes());
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_TRUE(notices.notices.begin()->flag100);
    // AddLine with a text already present leaves the stored notice unchanged, so flag202, which a
    // plain line would set, stays false.
    notices.AddLine("Same");
    EXPECT_FALSE(notices.notices.begin()->flag202);
}

TEST(PlainNotices, ALastLineWithoutItsZeroIsDropped)
{
    // In a 'C' record a trailing text with no terminating zero is dropped without a failure,
    // unlike the 'D' case below.
    const std::string bytes = ProductFileWriter().Record('C', Body().text("Whole").raw("Cut")).Bytes();
    EXPECT_EQ(Texts(ReadNotices(bytes)), (std::vector<std::string>{"Whole"}));
}

TEST(PlainNotices, LegacyCapitalLinesAreShownInTheirDisplayForm)
{
    const tdb::Copyright_t notices = ReadNotices(ProductFileWriter()
                                                     .PlainNotices({"MAP DATA (C) NORDAVIA SURVEY BUREAU",
                                                                    "(C) KORVEL CARTOGRAPHY, ALL RIGHTS RESERVED",
                                                                    "(C) KORVEL CARTOGRAPHY"})
                                                     .Bytes());
    // Lines are replaced by their display form before sorting. The shortest line is left in
    // capitals, and because sorting works on the replaced texts, it comes first.
    EXPECT_EQ(Texts(notices), (std::vector<std::string>{"(C) KORVEL CARTOGRAPHY", "(c) Korvel Cartography, all rights reserved",
                                                        "Map data (c) Nordavia Survey Bureau"}));
    // The display form names the maker as written: the flag follows the replaced text.
    EXPECT_TRUE(std::next(notices.notices.begin())->flag204);
    // AddLine takes a line as it is.
    tdb::Copyright_t added;
    added.AddLine("MAP DATA (C) NORDAVIA SURVEY BUREAU");
    EXPECT_EQ(Texts(added), (std::vector<std::string>{"MAP DATA (C) NORDAVIA SURVEY BUREAU"}));
}

TEST(Notices, ReadingStartsAfresh)
{
    tdb::Copyright_t notices;
    notices.AddLine("Old");
    bin::stringstream stream(ProductFileWriter().PlainNotices({"New"}).Bytes());
    // Read clears what AddLine put in earlier, so only the record's line remains.
    notices.Read(stream);
    EXPECT_EQ(Texts(notices), (std::vector<std::string>{"New"}));
}

TEST(Notices, MalformedRecordsFailInTheNoticeReader)
{
    // Each case must throw from the notice reader with an empty message: a record of type 'R', a
    // second flag word with no text after it, a text missing its zero, and no bytes at all.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"another record type", ProductFileWriter().RegionNames({{1, "R"}}).Bytes()},
        {"flag word without its text", ProductFileWriter().Record('D', Body().u32(0x100).text("One").u32(0x100)).Bytes()},
        {"text without its zero", ProductFileWriter().Record('D', Body().u32(0x100).raw("Cut")).Bytes()},
        {"no record", ""},
    };
    for (const auto& [what, bytes] : cases) {
        try {
            ReadNotices(bytes);
            ADD_FAILURE() << what;
        } catch (const glo::Exception_t& failure) {
            EXPECT_STREQ(failure.GetSourceFile(), "TDB_Copyright.cpp") << what;
            EXPECT_TRUE(failure.GetMessage().empty());
        }
    }
    // A flag word cut short ends the list.
    EXPECT_EQ(ReadNotices(ProductFileWriter().Record('D', Body().u32(0x100).text("One").u8(1)).Bytes()).notices.size(), 1u);
}

TEST(RegionNames, EntriesUntilTheBodyEndsFirstNameKept)
{
    // Each entry is a one-byte code followed by a zero-ended text. The trailing code 3 without a
    // text is dropped, and the repeat of code 1 loses to "One".
    bin::stringstream stream(
        ProductFileWriter().Record('R', Body().u8(1).text("One").u8(2).text("Two").u8(1).text("Again").u8(3)).Bytes());
    tdb::RegionNames_t names;
    // The stale entry shows that Read empties the map first.
    names.names[9] = "stale";
    names.Read(stream);
    EXPECT_EQ(names.names, (std::map<std::uint8_t, std::string>{{1, "One"}, {2, "Two"}}));
}

TEST(SubRegionNames, PairsOfCodesFirstNameKept)
{
    // Codes are pairs, so (1,2) and (2,1) are distinct keys, and the second (1,2) is ignored.
    bin::stringstream stream(ProductFileWriter()
                                 .SubRegionNames({{{1, 2}, "First"}, {{1, 2}, "Second"}, {{2, 1}, "Other"}, {{1, 3}, "Third"}})
                                 .Bytes());
    tdb::SubRegionNames_t names;
    names.Read(stream);
    using Code = tdb::SubRegionNames_t::Code_t;
    EXPECT_EQ(names.names, (std::map<Code, std::string>{{{1, 2}, "First"}, {{1, 3}, "Third"}, {{2, 1}, "Other"}}));
}

TEST(RegionNames, AnotherRecordFailsAndAFailedStreamIsLeftAlone)
{
    // Returns the source file of the glo::Exception_t that Read throws, or an empty string when
    // Read returns normally; names is taken by value, so each call starts fresh.
    const auto failure = [](auto names, const std::string& bytes) {
        bin::stringstream stream(bytes);
        try {
            names.Read(stream);
        } catch (const glo::Exception_t& e) {
            return std::string(e.GetSourceFile());
        }
        return std::string();
    };
    // Each reader refuses the other reader's record type.
    EXPECT_EQ(failure(tdb::RegionNames_t(), ProductFileWriter().SubRegionNames({}).Bytes()), "TDB_RegionNames.cpp");
    EXPECT_EQ(failure(tdb::SubRegionNames_t(), ProductFileWriter().RegionNames({}).Bytes()), "TDB_SubRegionNames.cpp");

    bin::stringstream failed(ProductFileWriter().RegionNames({{1, "One"}}).Bytes());
    // With failbit already set, Read returns without throwing and without clearing, so the one
    // preset entry is all that is left.
    failed.setstate(std::ios_base::failbit);
    tdb::RegionNames_t names;
    names.names[4] = "kept";
    names.Read(failed);
    EXPECT_EQ(names.names.size(), 1u);
}

} // namespace
