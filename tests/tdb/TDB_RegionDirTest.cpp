// The region directory: runs of composite and leaf records, the tree they form, its total
// size, lookups, the diagnostic lines, and malformed runs.

#include "bin/BIN_Stream.h"
#include "tdb/TDB_CompositeRegion.h"
#include "tdb/TDB_LeafRegion.h"
#include "tdb/TDB_RegionDir.h"
#include "tests/support/ProductFileWriter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace test::tdbfile;

// 0x20001 is 131073 in decimal, the form in which the missing-region message prints it.
constexpr std::uint32_t ProductId = 0x20001;

// Reads the run at the start of the bytes into a fresh directory of product 0x20001.
struct RunOf {
    // Both members are built before the body runs, so Read sees a ready stream; a throw from Read
    // leaves the constructor, which RunFailure relies on.
    explicit RunOf(const std::string& bytes) : stream(bytes) { dir.Read(stream); }

    // Throws RegionDir_t::RegionNotFound_t for an unknown id and std::bad_cast when the region is
    // not a leaf, so a wrong id or type shows up as a test error rather than a wrong value.
    const tdb::LeafRegion_t& Leaf(std::uint32_t id) const
    {
        return dynamic_cast<const tdb::LeafRegion_t&>(*dir.GetRegion(id));
    }

    bin::stringstream stream;
    tdb::RegionDir_t dir{false, ProductId};
};

// The source file of the failure that reading the run raises, "" when none.
std::string RunFailure(const std::string& bytes)
{
    try {
        RunOf run(bytes);
    } catch (const glo::Exception_t& failure) {
        EXPECT_TRUE(failure.GetMessage().empty());
        return failure.GetSourceFile();
    }
    return "";
}

// The leaf sizes add up to 100+1 + 200 + 300+0+5 = 606; the composite and the directory both
// report 606, so the leaves are counted once, not once more through their parent.
TEST(RegionDir, ACompositeWithThreeLeavesHoldsThemAsChildren)
{
    const RunOf run(ProductFileWriter()
                      .Add(Composite{1, 0, {10, 20, 30, 40}, "Base"})
                      .Add(LeafOf(2, 1, "A", {100, 1}))
                      .Add(LeafOf(3, 1, "B", {200}))
                      .Add(LeafOf(4, 1, "C", {300, 0, 5}))
                      .Bytes());
    EXPECT_TRUE(run.dir.IsOwning());
    ASSERT_EQ(run.dir.GetRegions().size(), 4u);
    const auto& base = dynamic_cast<const tdb::CompositeRegion_t&>(*run.dir.GetRegion(1));
    EXPECT_EQ(base.GetChildren().GetRegions().size(), 3u);
    // The top directory owns all four regions, while the composite's children directory only
    // refers to the three leaves.
    EXPECT_FALSE(base.GetChildren().IsOwning());
    EXPECT_EQ(base.GetDataSize(), 606u);
    EXPECT_EQ(run.dir.GetDataSize(), 606u);
    EXPECT_EQ(base.GetName(), "Base");
    EXPECT_EQ(base.GetProductId(), ProductId);
    EXPECT_EQ(base.GetBoundingBox().GetValues(), (std::array<std::int32_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(run.Leaf(3).GetParentId(), 1u);
    // Peek returns -1 at the end of the stream; the const_cast is needed because run is const.
    EXPECT_EQ(bin::Peek(const_cast<bin::stringstream&>(run.stream)), -1); // the whole run was read
}

// Builds four leaves: no optional parts, part 1 without names, part 1 with names and pairs, and
// sizes whose sum overflows.
TEST(RegionDir, LeafBodiesWithAndWithoutTheirOptionalParts)
{
    Leaf bare = LeafOf(1, 0, "Bare", {});
    Leaf part1 = LeafOf(2, 0, "Part1", {7, 8});
    part1.value16 = 16;
    part1.value8 = 3;
    part1.part1 = std::make_pair(std::array<std::uint8_t, 2>{1, 2}, 0x12345678u);
    Leaf all = part1;
    all.id = 3;
    all.names = std::vector<std::string>{"MAP.TRE", "MAP.RGN"};
    all.pairs = std::vector<std::array<std::uint8_t, 2>>{{3, 4}, {5, 6}};
    Leaf wraps = LeafOf(4, 0, "Wraps", {0xFFFFFFFF, 2});
    const RunOf run(ProductFileWriter().Add(bare).Add(part1).Add(all).Add(wraps).Bytes());

    const tdb::LeafRegion_t& b = run.Leaf(1);
    // Without part 1 the leaf has no sub-files, no byte pairs and a zero value32.
    EXPECT_EQ(b.GetDataSize(), 0u);
    EXPECT_TRUE(b.subFiles.empty());
    EXPECT_TRUE(b.bytePairs.empty());
    EXPECT_EQ(b.value32, 0u);

    const tdb::LeafRegion_t& p = run.Leaf(2);
    EXPECT_EQ(p.value16, 16);
    EXPECT_EQ(p.value8, 3);
    // 7 + 8 = 15.
    EXPECT_EQ(p.totalSize, 15u);
    EXPECT_EQ(p.value32, 0x12345678u);
    ASSERT_EQ(p.bytePairs.size(), 1u);
    // Part 1 contributes the leaf's first byte pair.
    EXPECT_EQ(p.bytePairs[0], (tdb::LeafRegion_t::BytePair_t{1, 2}));
    ASSERT_EQ(p.subFiles.size(), 2u);
    EXPECT_EQ(p.subFiles[0].size, 7u);
    // Without a names list, the sub-files get their sizes but empty names.
    EXPECT_TRUE(p.subFiles[0].name.empty());
    EXPECT_TRUE(p.subFiles[1].name.empty());

    const tdb::LeafRegion_t& a = run.Leaf(3);
    EXPECT_EQ(a.subFiles[0].name, "MAP.TRE");
    EXPECT_EQ(a.subFiles[1].name, "MAP.RGN");
    EXPECT_EQ(a.subFiles[1].size, 8u);
    // Part 1's pair {1,2} comes first, followed by the two pairs from the names-and-pairs section.
    EXPECT_EQ(a.bytePairs, (std::vector<tdb::LeafRegion_t::BytePair_t>{{1, 2}, {3, 4}, {5, 6}}));

    // 0xFFFFFFFF + 2 wraps to 1.
    EXPECT_EQ(run.Leaf(4).totalSize, 1u); // modulo 2^32
}

// The 'X' record ends the run, so leaf 2 after it is never read.
TEST(RegionDir, TheRunStopsBeforeAnyOtherRecord)
{
    const std::string bytes =
        ProductFileWriter().Add(LeafOf(1, 0, "A", {5})).Record('X', "").Add(LeafOf(2, 0, "B", {6})).Bytes();
    RunOf run(bytes);
    EXPECT_EQ(run.dir.GetRegions().size(), 1u);
    // The stream is left at the 'X', ready for the next reader.
    EXPECT_EQ(bin::Peek(run.stream), 'X');
}

// Truncates the leaf record at every length from its first byte up to one byte short of the end;
// each run then keeps only the composite, with no leaf to count.
TEST(RegionDir, ARecordCutByTheEndOfTheDataEndsTheRunQuietly)
{
    const std::string whole = ProductFileWriter().Add(Composite{1, 0, {}, "Base"}).Add(LeafOf(2, 1, "A", {5})).Bytes();
    const std::size_t first = ProductFileWriter().Add(Composite{1, 0, {}, "Base"}).Size();
    // Starting at first + 1 ensures that part of the second record is always present.
    for (std::size_t cut = first + 1; cut < whole.size(); ++cut) {
        RunOf run(whole.substr(0, cut));
        EXPECT_EQ(run.dir.GetRegions().size(), 1u) << cut;
        EXPECT_EQ(run.dir.GetDataSize(), 0u);
    }
}

// Each case yields a malformed record or a broken tree, and each is raised from the directory's
// own source file.
TEST(RegionDir, MalformedRunsFail)
{
    Leaf countTooLarge = LeafOf(2, 0, "Short", {1, 2});
    // A sub-file count of 60000 announces far more entries than the body holds.
    countTooLarge.countOverride = 60000;
    Leaf namesCut = LeafOf(3, 0, "Names", {1, 2});
    namesCut.part1 = std::make_pair(std::array<std::uint8_t, 2>{0, 0}, 0u);
    // Part 1 is present, and "ONE" starts a names section that the data cuts off.
    const std::string namesBody = ProductFileWriter::LeafBody(namesCut).str() + "ONE";
    Leaf pairsCut = namesCut;
    pairsCut.names = std::vector<std::string>{"A", "B"};
    pairsCut.pairs = std::vector<std::array<std::uint8_t, 2>>{{1, 1}};
    std::string pairsBody = ProductFileWriter::LeafBody(pairsCut).str();
    pairsBody[pairsBody.size() - 4] = 5; // five pairs announced, one there

    const std::vector<std::pair<const char*, std::string>> cases = {
        {"composite body cut", ProductFileWriter().Record('B', Body().u32(1).u32(0).s32(0)).Bytes()},
        {"composite name without zero",
         ProductFileWriter().Record('B', Body().u32(1).u32(0).s32(0).s32(0).s32(0).s32(0).raw("X")).Bytes()},
        {"leaf body too short for its count", ProductFileWriter().Add(countTooLarge).Bytes()},
        {"leaf without value8", ProductFileWriter().Record('L', ProductFileWriter::LeafBody(LeafOf(4, 0, "X", {})).str()
                                                                    .substr(0, 30))
                                    .Bytes()},
        {"part 1 cut", ProductFileWriter().Record('L', ProductFileWriter::LeafBody(LeafOf(4, 0, "X", {})).str() + "\x01\x02\x03").Bytes()},
        {"names cut", ProductFileWriter().Record('L', namesBody).Bytes()},
        {"pairs fewer than their count", ProductFileWriter().Record('L', pairsBody).Bytes()},
        {"duplicate region id",
         ProductFileWriter().Add(Composite{1, 0, {}, "A"}).Add(LeafOf(1, 0, "B", {})).Bytes()},
        {"parent later in the file",
         ProductFileWriter().Add(LeafOf(2, 1, "Child", {})).Add(Composite{1, 0, {}, "Parent"}).Bytes()},
        {"parent missing", ProductFileWriter().Add(LeafOf(2, 9, "Orphan", {})).Bytes()},
        {"own parent", ProductFileWriter().Add(Composite{5, 5, {}, "Loop"}).Bytes()},
    };
    // A case that reads without throwing gives "" and is reported under its name.
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(RunFailure(bytes), "TDB_RegionDir.cpp") << what;

    // A leaf named as a parent is refused by the region class rather than by the directory.
    EXPECT_EQ(RunFailure(ProductFileWriter().Add(LeafOf(1, 0, "Leaf", {})).Add(LeafOf(2, 1, "Child", {})).Bytes()),
              "TDB_AbstRegion.cpp");
}

// Leaf 1 appears twice; the second read throws, and the first, with its size 3, stays in the
// directory.
TEST(RegionDir, RegionsReadBeforeAFailureStay)
{
    bin::stringstream stream(
        ProductFileWriter().Add(LeafOf(1, 0, "Kept", {3})).Add(LeafOf(1, 0, "Again", {4})).Bytes());
    tdb::RegionDir_t dir(false, ProductId);
    EXPECT_THROW(dir.Read(stream), glo::Exception_t);
    ASSERT_EQ(dir.GetRegions().size(), 1u);
    EXPECT_EQ(dir.GetRegion(1)->GetName(), "Kept");
    EXPECT_EQ(dir.GetDataSize(), 3u);
}

TEST(RegionDir, AMissingRegionNamesTheProductAndTheRegion)
{
    const RunOf run(ProductFileWriter().Add(LeafOf(1, 0, "A", {})).Bytes());
    try {
        run.dir.GetRegion(7);
        FAIL() << "found";
    } catch (const tdb::RegionDir_t::RegionNotFound_t& failure) {
        // 131073 is ProductId in decimal; the message starts with a newline.
        EXPECT_EQ(failure.GetMessage(), "\nProduct ID: 131073\nRegion ID: 7");
        EXPECT_STREQ(failure.GetSourceFile(), "TDB_RegionDir.cpp");
    }
}

// A flat run sums its leaves, 1 + 2 = 3.
TEST(RegionDir, EachLeafCountsOnceInTheTotal)
{
    const RunOf flat(ProductFileWriter().Add(LeafOf(1, 0, "A", {1})).Add(LeafOf(2, 0, "B", {2})).Bytes());
    EXPECT_EQ(flat.dir.GetDataSize(), 3u);

    // Deep (10) sits under Middle, which sits under Top together with Shallow (20); Alone (40)
    // sits at the root, so the total is 70, Top holds 30 and Middle holds 10.
    const RunOf tree(ProductFileWriter()
                       .Add(Composite{1, 0, {}, "Top"})
                       .Add(Composite{2, 1, {}, "Middle"})
                       .Add(LeafOf(3, 2, "Deep", {10}))
                       .Add(LeafOf(4, 1, "Shallow", {20}))
                       .Add(LeafOf(5, 0, "Alone", {40}))
                       .Bytes());
    EXPECT_EQ(tree.dir.GetDataSize(), 70u);
    EXPECT_EQ(tree.dir.GetRegion(1)->GetDataSize(), 30u);
    EXPECT_EQ(tree.dir.GetRegion(2)->GetDataSize(), 10u);
}

// Each of the 100000 composites is the parent of the next, so the single leaf's 123 must reach
// region 1 through every level; the test passes only if both the read and the sums finish at that
// depth.
TEST(RegionDir, AHundredThousandNestedBaseMapsNeedNoDeepStack)
{
    constexpr std::uint32_t Depth = 100000;
    ProductFileWriter writer;
    for (std::uint32_t id = 1; id <= Depth; ++id)
        writer.Add(Composite{id, id - 1, {}, "N"});
    writer.Add(LeafOf(Depth + 1, Depth, "Bottom", {123}));
    const RunOf run(writer.Bytes());
    EXPECT_EQ(run.dir.GetRegions().size(), Depth + 1);
    EXPECT_EQ(run.dir.GetDataSize(), 123u);
    EXPECT_EQ(run.dir.GetRegion(1)->GetDataSize(), 123u);
}

TEST(RegionDir, ClearDeletesOnlyOwnedRegions)
{
    RunOf run(ProductFileWriter().Add(Composite{1, 0, {}, "Base"}).Add(LeafOf(2, 1, "A", {5})).Bytes());
    const auto& base = dynamic_cast<const tdb::CompositeRegion_t&>(*run.dir.GetRegion(1));
    // The children directory only refers to its regions, so Clear leaves them in place.
    const_cast<tdb::RegionDir_t&>(base.GetChildren()).Clear(); // refers only: nothing happens
    EXPECT_EQ(base.GetChildren().GetRegions().size(), 1u);
    // The owning directory deletes its regions, and its total drops back to 0.
    run.dir.Clear();
    EXPECT_TRUE(run.dir.GetRegions().empty());
    EXPECT_EQ(run.dir.GetDataSize(), 0u);
}

TEST(RegionDir, AddingAChildToAnOwningChildrenDirectoryFails)
{
    // A composite's children directory only refers; one that owned its regions would delete
    // them twice.
    tdb::CompositeRegion_t composite(ProductId);
    composite.AddChild(new tdb::LeafRegion_t(ProductId)); // owned below, once the directory owns
    EXPECT_EQ(composite.GetChildren().GetRegions().size(), 1u);
    bin::stringstream empty;
    const_cast<tdb::RegionDir_t&>(composite.GetChildren()).Read(empty); // reading makes it owning
    tdb::LeafRegion_t other(ProductId);
    try {
        // other lives on the stack; taking it into an owning directory would mean deleting it
        // later, so AddChild must throw and leave the count at 1.
        composite.AddChild(&other);
        FAIL() << "added";
    } catch (const glo::Exception_t& failure) {
        EXPECT_STREQ(failure.GetSourceFile(), "TDB_CompositeRegion.cpp");
    }
    EXPECT_EQ(composite.GetChildren().GetRegions().size(), 1u);
}

TEST(RegionDir, RegionsOrderByProductThenId)
{
    // Products 1 and 2 compare by product first; IsLess is strict, so a region is not less than
    // itself.
    tdb::LeafRegion_t a(1), b(2);
    EXPECT_TRUE(a.IsLess(b));
    EXPECT_FALSE(b.IsLess(a));
    EXPECT_FALSE(a.IsLess(a));
}

// The line holds the name, the id, the parent and the four box values, separated by tabs; a
// composite ends with two empty fields.
TEST(RegionDir, PrintWritesOneDiagnosticLine)
{
    Leaf leaf = LeafOf(2, 1, "Detail", {10, 20});
    leaf.box = {-1, 2, -3, 4};
    leaf.value16 = 16;
    leaf.value8 = 3;
    leaf.part1 = std::make_pair(std::array<std::uint8_t, 2>{1, 2}, 99u);
    leaf.names = std::vector<std::string>{"A.TRE", "A.RGN"};
    const RunOf run(ProductFileWriter().Add(Composite{1, 0, {5, 6, 7, 8}, "Base"}).Add(leaf).Bytes());
    std::ostringstream composite, detail;
    run.dir.GetRegion(1)->Print(composite);
    run.dir.GetRegion(2)->Print(detail);
    EXPECT_EQ(composite.str(), "Base\t1\t0\t5\t6\t7\t8\t\t\n");
    // 30 = 10 + 20 is the total size, followed by value8 3, value32 99, value16 16, the byte
    // pairs, and each sub-file as name,size.
    EXPECT_EQ(detail.str(), "Detail\t2\t1\t-1\t2\t-3\t4\t30\t3\t99\t16\t1,2; \tA.TRE,10; A.RGN,20; \n");
}

} // namespace
