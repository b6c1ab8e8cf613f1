// Product files: the header record and its optional groups, the legacy family rule with the
// file's date, the dispatch of the other records, and files cut inside every record type.

#include "glo/GLO_StringResource.h"
#include "tdb/TDB_Copyright.h"
#include "tdb/TDB_LeafRegion.h"
#include "tdb/TDB_Product.h"
#include "tests/support/HostFiles.h"
#include "tests/tdb/TDB_TestFiles.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tdbtest;

// Each test gets its own temporary folder; File() names the product file inside it, and the read
// product reports that path as its tdb path.
class ProductFile : public ::testing::Test {
protected:
    fs::path File() const { return folder / "PRODUCT.TDB"; }
    TempFolder folder;
};

TEST_F(ProductFile, HeaderWithFamilyFieldsAndNoGroupsKeepsEveryDefault)
{
    // Format 250, with a header holding the family fields but none of the optional groups, so
    // every later field shows its default.
    const tdb::Product_t product = ReadProduct(ProductFileWriter().Add(PlainHeader(0x30007, 250)).Bytes(), File());
    EXPECT_EQ(product.productId, 0x30007u);
    EXPECT_EQ(product.formatVersion, 250);
    EXPECT_EQ(product.name, "Test Roads");
    // Here the family version and name come from the header, not from the legacy table.
    EXPECT_EQ(product.familyVersion, 300);
    EXPECT_EQ(product.familyName, "Test Family");
    EXPECT_EQ(product.ext1, (std::array<std::uint8_t, 6>{0, 32, 1, 1, 1, 0}));
    EXPECT_EQ(product.ext2, 0);
    EXPECT_EQ(product.ext3, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_TRUE(product.bounds.IsEmpty());
    EXPECT_EQ(product.codePage, 1252u);
    EXPECT_EQ(product.ext5, 10000u);
    EXPECT_EQ(product.ext6, 1);
    EXPECT_EQ(product.ext7, (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_FALSE(product.ext8a);
    EXPECT_FALSE(product.ext8b);
    // The region directory takes the product id read from the header.
    EXPECT_EQ(product.regionDir.GetProductId(), 0x30007u);
    EXPECT_EQ(product.location, "/maps/test");
    EXPECT_EQ(product.GetTdbPath(), File().string());
}

TEST_F(ProductFile, EveryGroupIsRead)
{
    Header header = PlainHeader(0x50002);
    // With eight groups, every optional field after the family is present with a value other than
    // its default.
    header.groups = 8;
    header.ext1 = {9, 8, 7, 6, 5, 4};
    header.group1Tail = 0xDEADBEEF;
    header.ext2 = 3;
    header.ext3 = {1, 2, 3};
    // Corners go in this order: north-east latitude, north-east longitude, south-west latitude,
    // south-west longitude, as the checks below show.
    header.corners = {0x10000000, 0x20000000, -0x10000000, -0x20000000};
    header.codePage = 1250;
    header.ext5 = 77;
    header.ext6 = 0;
    header.ext7 = {0xAA, 0xBB};
    header.ext8a = 11;
    header.ext8b = 12;
    const tdb::Product_t product = ReadProduct(ProductFileWriter().Add(header).Bytes(), File());
    EXPECT_EQ(product.ext1, header.ext1);
    EXPECT_EQ(product.ext2, 3);
    EXPECT_EQ(product.ext3, header.ext3);
    ASSERT_FALSE(product.bounds.IsEmpty());
    EXPECT_EQ(product.bounds.GetNorthEast().GetLatitude(), 0x10000000);
    EXPECT_EQ(product.bounds.GetNorthEast().GetLongitude(), 0x20000000);
    EXPECT_EQ(product.bounds.GetSouthWest().GetLatitude(), -0x10000000);
    EXPECT_EQ(product.bounds.GetSouthWest().GetLongitude(), -0x20000000);
    // The box carries no altitude.
    EXPECT_FALSE(product.bounds.GetNorthEast().GetAltitude());
    EXPECT_EQ(product.codePage, 1250u);
    EXPECT_EQ(product.ext5, 77u);
    EXPECT_EQ(product.ext6, 0);
    EXPECT_EQ(product.ext7, header.ext7);
    EXPECT_EQ(product.ext8a.Get(), 11u);
    EXPECT_EQ(product.ext8b.Get(), 12u);
}

// How many groups a header carries, and what the read product must show; the other header fields
// are fixed by the test.
struct GroupCase {
    const char* name;
    std::uint32_t productId;
    int groups;
    std::array<std::int32_t, 4> corners;
    std::uint32_t ext8a, ext8b;
    std::uint8_t expectedExt2;
    bool boundsSet;
    bool ext8aSet, ext8bSet;
};

void PrintTo(const GroupCase& c, std::ostream* out)
{
    *out << c.name;
}

class HeaderGroups : public ProductFile, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(HeaderGroups, AbsentGroupsKeepTheirDefaults)
{
    const GroupCase& c = GetParam();
    Header header = PlainHeader(c.productId);
    header.groups = c.groups;
    // ext2 is always written as 5, so an expected 5 means group 2 was read and any other value is
    // a default.
    header.ext2 = 5;
    header.corners = c.corners;
    header.ext8a = c.ext8a;
    header.ext8b = c.ext8b;
    const tdb::Product_t product = ReadProduct(ProductFileWriter().Add(header).Bytes(), File());
    EXPECT_EQ(product.ext2, c.expectedExt2);
    EXPECT_EQ(!product.bounds.IsEmpty(), c.boundsSet);
    EXPECT_EQ(product.ext8a.IsSet(), c.ext8aSet);
    EXPECT_EQ(product.ext8b.IsSet(), c.ext8bSet);
    // Below four groups the code page and ext5 are not read and keep 1252 and 10000.
    if (c.groups < 4) {
        EXPECT_EQ(product.codePage, 1252u);
        EXPECT_EQ(product.ext5, 10000u);
    }
}

// With one group, ext2 defaults by product: 0 for 0x40001 but 24 for 0x20001. Four zero corners
// leave the box empty, while one nonzero value creates it; in group 8 a zero value leaves that
// field unset, while 9 sets it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderGroups,
    ::testing::Values(GroupCase{"StopsAfterGroup1", 0x40001, 1, {}, 0, 0, 0, false, false, false},
                      GroupCase{"StopsAfterGroup1RoadsProduct", 0x20001, 1, {}, 0, 0, 24, false, false, false},
                      GroupCase{"Group2PresentRoadsProduct", 0x20001, 2, {}, 0, 0, 5, false, false, false},
                      GroupCase{"ZeroCornersLeaveNoBox", 0x40001, 3, {0, 0, 0, 0}, 0, 0, 5, false, false, false},
                      GroupCase{"OneCornerValueMakesTheBox", 0x40001, 3, {0, 0, 0, 1}, 0, 0, 5, true, false, false},
                      GroupCase{"ZeroFirstOfGroup8", 0x40001, 8, {}, 0, 9, 5, false, false, true},
                      GroupCase{"ZeroSecondOfGroup8", 0x40001, 8, {}, 9, 0, 5, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProductFile, FormatVersionsUpTo499AreRead)
{
    // Formats 499 and 0 are read, while 500 and 65535 throw UnsupportedFormatVersion_t, so only
    // versions below 500 are accepted.
    EXPECT_EQ(ReadProduct(ProductFileWriter().Add(PlainHeader(0x20001, 499)).Bytes(), File()).formatVersion, 499);
    EXPECT_EQ(ReadProduct(ProductFileWriter().Add(PlainHeader(0x20001, 0)).Bytes(), File()).formatVersion, 0);
    EXPECT_EQ(ReadFailure<tdb::Product_t::UnsupportedFormatVersion_t>(
                  ProductFileWriter().Add(PlainHeader(0x20001, 500)).Bytes(), File()),
              "TDB_Product.cpp");
    EXPECT_EQ(ReadFailure<tdb::Product_t::UnsupportedFormatVersion_t>(
                  ProductFileWriter().Add(PlainHeader(0x20001, 65535)).Bytes(), File()),
              "TDB_Product.cpp");
}

TEST_F(ProductFile, MalformedHeadersFailInTheProductReader)
{
    // Each way a header can be missing or cut must fail in the product reader instead of yielding
    // a product.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty file", ""},
        {"first record not P", ProductFileWriter().Record('X', "abc").Add(PlainHeader()).Bytes()},
        {"regions before the header", ProductFileWriter().Add(Composite{1, 0, {}, "A"}).Bytes()},
        {"cut inside the type and length", "P\x05"},
        {"cut inside the body", ProductFileWriter().Add(PlainHeader()).Bytes().substr(0, 9)},
        {"body without the name's zero", ProductFileWriter().Record('P', Body().u32(1).u16(300).raw("Name")).Bytes()},
        {"body without the version", ProductFileWriter().Record('P', Body().u32(1).u8(1)).Bytes()},
        {"empty body", ProductFileWriter().Record('P', "").Bytes()},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(ReadFailure(bytes, File()), "TDB_Product.cpp") << what;
}

TEST_F(ProductFile, AMissingFileReadsAsAnEmptyFile)
{
    // A path with no file opens as a stream with no bytes, and Read fails as it does for an empty
    // file.
    tdb::Product_t product = Described(folder / "MISSING.TDB");
    win::FileInputStream_t file(folder / "MISSING.TDB");
    try {
        product.Read(file);
        FAIL() << "read";
    } catch (const glo::Exception_t& failure) {
        EXPECT_STREQ(failure.GetSourceFile(), "TDB_Product.cpp");
    }
}

// Legacy headers end after the name; the family comes from the built-in table.
class LegacyHeader : public ProductFile {
protected:
    // A header without family fields, which the reader treats as legacy.
    std::string Bytes(const std::string& name) const
    {
        Header header = PlainHeader(0x60001);
        header.name = name;
        header.family.reset();
        return ProductFileWriter().Add(header).Bytes();
    }

    // Reads the legacy header with the file last written at that UTC time.
    tdb::Product_t ReadDated(const std::string& name, std::int64_t secondsSince1970) const
    {
        test::WriteHostFile(File(), Bytes(name));
        // The date is set after writing, because writing the file would change it.
        SetModificationTime(File(), secondsSince1970);
        tdb::Product_t product = Described(File());
        // Read goes through a file stream on File(), so the date of that file can be found.
        win::FileInputStream_t file(File());
        product.Read(file);
        return product;
    }
};

TEST_F(LegacyHeader, AFamilyOfVersion200GivesItsVersionWithoutTheFileDate)
{
    // The product file is read from a stream, and no file exists at its path: the date is
    // never asked for.
    tdb::Product_t product = Described(folder / "NOT-THERE.TDB");
    // The name is in the built-in table with family version 200, which is used directly.
    bin::stringstream stream(Bytes("Korvel Lake Charts"));
    product.Read(stream);
    EXPECT_EQ(product.familyName, "Trovista Waters");
    EXPECT_EQ(product.familyVersion, 200);
}

TEST_F(LegacyHeader, AFamilyOfVersion0TakesItsVersionFromTheUtcYearOfTheFile)
{
    // A zone well east of UTC: a local reading would put the last evening of 1999 into 2000.
    const char* previous = std::getenv("TZ");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("TZ", "JST-9", 1);
    ::tzset();

    // For a family of version 0 the year decides: 1998 gives 200 and 1999 gives 201, whatever the
    // day. 23:00 UTC on the last day of 1999 is 08:00 on 1 January 2000 at UTC+9, and it still
    // gives 201.
    EXPECT_EQ(ReadDated("Korvel Terrain East", 883612800 + 86400 * 100).familyVersion, 200); // 1998-04-11
    EXPECT_EQ(ReadDated("Korvel Terrain West", 946681200).familyVersion, 201);              // 1999-12-31 23:00
    EXPECT_EQ(ReadDated("Korvel Terrain West", 883612800).familyVersion, 200);              // 1998-01-01 00:00
    EXPECT_EQ(ReadDated("Korvel Terrain West", 883612800).familyName, "Trovista Terrain");
    // A 2000 date must fail as a format failure in the product reader. The Assert_t clause comes
    // first, so an assertion is reported instead of being accepted as that failure.
    try {
        ReadDated("Korvel Terrain East", 946684800); // 2000-01-01 00:00
        ADD_FAILURE() << "2000 accepted";
    } catch (const glo::Assert_t&) {
        ADD_FAILURE() << "an assertion, not the format failure";
    } catch (const glo::Exception_t& failure) {
        EXPECT_STREQ(failure.GetSourceFile(), "TDB_Product.cpp");
    }
    // One second before 1998 fails too.
    EXPECT_THROW(ReadDated("Korvel Terrain East", 883612799), glo::Exception_t); // 1997-12-31 23:59:59

    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(LegacyHeader, AProductMissingFromTheTableOrAMissingFileFailsVerify)
{
    // A name absent from the table fails Verify as an assertion.
    EXPECT_EQ(ReadFailure<glo::Assert_t>(Bytes("Korvel Unknown Product"), File()), "TDB_Product.cpp");
    // Names compare with regard to case.
    EXPECT_EQ(ReadFailure<glo::Assert_t>(Bytes("korvel lake charts"), File()), "TDB_Product.cpp");

    // A known version-0 name read from a stream with no file behind it has no date to use, and
    // fails the same way.
    tdb::Product_t product = Described(folder / "NOT-THERE.TDB");
    bin::stringstream stream(Bytes("Korvel Terrain East"));
    try {
        product.Read(stream);
        FAIL() << "read";
    } catch (const glo::Assert_t& failure) {
        EXPECT_STREQ(failure.GetSourceFile(), "TDB_Product.cpp");
    }
}

TEST_F(ProductFile, RecordsOfOtherTypesAreDroppedAndNamesReplaceEarlierOnes)
{
    // The unknown types 'Z' and 'x' are skipped, and the second 'R' record replaces the first one
    // entirely, so code 1 is gone.
    const std::string bytes = ProductFileWriter()
                                  .Add(PlainHeader())
                                  .Record('Z', "ignored")
                                  .RegionNames({{1, "First"}})
                                  .Record('x', "")
                                  .RegionNames({{2, "Second"}, {3, "Third"}})
                                  .SubRegionNames({{{1, 2}, "Sub"}})
                                  .Bytes();
    const tdb::Product_t product = ReadProduct(bytes, File());
    EXPECT_EQ(product.regionNames.names, (std::map<std::uint8_t, std::string>{{2, "Second"}, {3, "Third"}}));
    EXPECT_EQ(product.subRegionNames.names.size(), 1u);
    // Without a 'T' record the signature holds no bytes.
    EXPECT_TRUE(product.signature.bytes.empty());
}

TEST_F(ProductFile, AFileWithoutNoticesGetsTheDefaultLine)
{
    // With no 'C' or 'D' record, the set gets exactly one default line.
    const tdb::Product_t product = ReadProduct(ProductFileWriter().Add(PlainHeader()).Bytes(), File());
    ASSERT_EQ(product.notices.notices.size(), 1u);
    EXPECT_EQ(product.notices.notices.begin()->text, tdb::DefaultNoticeLine());
    EXPECT_TRUE(product.notices.notices.begin()->flag204); // the line names the maker
}

TEST_F(ProductFile, NoticesGivenTwiceFail)
{
    const std::string bytes =
        ProductFileWriter().Add(PlainHeader()).PlainNotices({"One"}).FlaggedNotices({{0, "Two"}}).Bytes();
    // A non-empty notice record followed by a second notice record fails in the product reader.
    EXPECT_EQ(ReadFailure(bytes, File()), "TDB_Product.cpp");
    // An empty first record leaves the set empty: a second one is still welcome.
    const std::string afterEmpty =
        ProductFileWriter().Add(PlainHeader()).PlainNotices({}).PlainNotices({"Second"}).Bytes();
    const tdb::Product_t product = ReadProduct(afterEmpty, File());
    ASSERT_EQ(product.notices.notices.size(), 1u);
    EXPECT_EQ(product.notices.notices.begin()->text, "Second");
}

TEST_F(ProductFile, AnotherRecordBetweenRegionRunsStartsASecondRun)
{
    const Leaf first = LeafOf(10, 0, "First", {100});
    const Leaf second = LeafOf(11, 0, "Second", {200});
    // Two leaf runs separated by an 'X' record, both carrying data, fail.
    const std::string withData =
        ProductFileWriter().Add(PlainHeader()).Add(first).Record('X', "gap").Add(second).Bytes();
    EXPECT_EQ(ReadFailure(withData, File()), "TDB_Product.cpp");

    // A first run without data lets the second one in.
    const Leaf empty = LeafOf(10, 0, "Empty", {});
    const tdb::Product_t product =
        ReadProduct(ProductFileWriter().Add(PlainHeader()).Add(empty).Record('X', "gap").Add(second).Bytes(), File());
    // Both regions are kept, and only the second run's 200 bytes count.
    EXPECT_EQ(product.regionDir.GetRegions().size(), 2u);
    EXPECT_EQ(product.regionDir.GetDataSize(), 200u);
}

TEST_F(ProductFile, MovingAProductMovesItsRegions)
{
    const std::string bytes = ProductFileWriter()
                                  .Add(PlainHeader())
                                  .Add(Composite{1, 0, {}, "Base"})
                                  .Add(LeafOf(2, 1, "Detail", {40, 2}))
                                  .Bytes();
    // The region pointer is taken before the move to show that the regions are moved, not copied.
    tdb::Product_t source = ReadProduct(bytes, File());
    const tdb::Region_t* region = source.regionDir.GetRegion(2);
    // Moving leaves the source with no regions and not owning any.
    tdb::Product_t moved(std::move(source));
    EXPECT_EQ(moved.regionDir.GetRegion(2), region);
    // 42 is the sum of the leaf's two data sizes, 40 and 2.
    EXPECT_EQ(moved.regionDir.GetDataSize(), 42u);
    EXPECT_TRUE(moved.regionDir.IsOwning());
    EXPECT_TRUE(source.regionDir.GetRegions().empty()); // NOLINT: the moved-from state is specified
    EXPECT_FALSE(source.regionDir.IsOwning());
}

TEST_F(ProductFile, TheEmptyProductIsNamedByString1)
{
    // Constructing from an id alone gives the empty product: named by string resource 1, with no
    // file, code page 1252 and no regions.
    const tdb::Product_t product(0x20001);
    EXPECT_EQ(product.productId, 0x20001u);
    EXPECT_EQ(product.name, glo::StringResource_t(1, GLO_HERE).GetText());
    EXPECT_FALSE(product.name.empty());
    EXPECT_TRUE(product.tdbPath.empty());
    EXPECT_EQ(product.codePage, 1252u);
    EXPECT_TRUE(product.regionDir.GetRegions().empty());
}

TEST(FamilyId, IsTheUpperHalfOfTheProductId)
{
    // 0xFFFF0000 gives 0xFFFF, and 0xFFFF, whose upper half is zero, gives 0.
    EXPECT_EQ(tdb::FamilyIdOf(0x20001), 2);
    EXPECT_EQ(tdb::FamilyIdOf(0xFFFF0000u), 0xFFFF);
    EXPECT_EQ(tdb::FamilyIdOf(0xFFFF), 0);
}

// A file of every record type, cut at every length: a cut region record ends the run quietly,
// a cut record of any other kind fails, and nothing else happens.
TEST_F(ProductFile, CutsInsideEveryRecordType)
{
    // The leaf sets every optional part, so a cut can land inside each of them.
    Leaf leaf = LeafOf(2, 1, "Detail", {10, 20});
    leaf.box = {1, 2, 3, 4};
    leaf.value16 = 7;
    leaf.value8 = 1;
    leaf.part1 = std::make_pair(std::array<std::uint8_t, 2>{5, 6}, 99u);
    leaf.names = std::vector<std::string>{"A.TRE", "A.RGN"};
    leaf.pairs = std::vector<std::array<std::uint8_t, 2>>{{7, 8}};
    struct Piece {
        char type;
        std::string bytes;
        const char* cutFailure; // nullptr: the cut ends reading quietly
    };
    // Pieces are joined in this order, so every cut comes after a complete header, and the base
    // map comes before the leaf; only the first piece holds the 'P' header.
    const std::vector<Piece> pieces = {
        {'P', ProductFileWriter().Add(PlainHeader()).Bytes(), "TDB_Product.cpp"},
        {'B', ProductFileWriter().Add(Composite{1, 0, {}, "Base"}).Bytes(), nullptr},
        {'L', ProductFileWriter().Add(leaf).Bytes(), nullptr},
        {'X', ProductFileWriter().Record('X', "unknown").Bytes(), nullptr},
        {'C', ProductFileWriter().PlainNotices({"Plain"}).Bytes(), "TDB_Copyright.cpp"},
        {'R', ProductFileWriter().RegionNames({{1, "Name"}}).Bytes(), "TDB_RegionNames.cpp"},
        {'S', ProductFileWriter().SubRegionNames({{{1, 1}, "Sub"}}).Bytes(), "TDB_SubRegionNames.cpp"},
        {'T', ProductFileWriter().Record('T', std::string(20, 'f')).Bytes(), "TDB_Signature.cpp"},
    };
    std::string whole;
    for (const Piece& piece : pieces)
        whole += piece.bytes;
    // The uncut whole reads without failure, so every failure below comes from the cut.
    ASSERT_NO_THROW(ReadProduct(whole, File()));

    std::size_t start = 0;
    for (const Piece& piece : pieces) {
        // Cuts run from one byte into the piece to one byte short of its end, keeping every
        // earlier piece whole.
        for (std::size_t cut = 1; cut < piece.bytes.size(); ++cut) {
            const std::string bytes = whole.substr(0, start + cut);
            // A quiet read yields an empty failure string, which is what a null cutFailure is
            // compared with.
            const std::string failure = ReadFailure(bytes, File());
            EXPECT_EQ(failure, piece.cutFailure != nullptr ? piece.cutFailure : "")
                << piece.type << " cut after " << cut << " bytes";
            // When a leaf cut ends quietly, the base map before it is the only region.
            if (piece.type == 'L' && failure.empty()) {
                const tdb::Product_t product = ReadProduct(bytes, File());
                EXPECT_EQ(product.regionDir.GetRegions().size(), 1u); // the base map before it stays
            }
        }
        // start is the offset of the next piece within whole.
        start += piece.bytes.size();
    }
    // 'D' notices are a piece of their own: the 'C' above takes the one notice record.
    const std::string flagged =
        ProductFileWriter().Add(PlainHeader()).FlaggedNotices({{0x100, "Flagged"}}).Bytes();
    // Removes from 1 up to one byte less than the 'D' record's size from the end, so every cut
    // falls inside that record and the header stays whole.
    for (std::size_t cut = 1; cut < flagged.size() - ProductFileWriter().Add(PlainHeader()).Size(); ++cut)
        EXPECT_EQ(ReadFailure(flagged.substr(0, flagged.size() - cut), File()), "TDB_Copyright.cpp") << cut;
}

} // namespace
