// The map index builder over installed families: the trimmed index and sort file of each family
// of the chosen maps, in family order, their sizes for the image estimate, the progress, a
// cancel, and the files' lifetime.

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_Partition.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_IndexBuilder.h"
#include "gdx/GDX_MapBuilder.h"
#include "glo/GLO_Exception.h"
#include "mdr/MDR_Trimmer.h"
#include "tests/support/HostFiles.h"
#include "tests/support/MapProductSet.h"
#include "tests/support/MdrBuilder.h"
#include "tests/support/Sandbox.h"
#include "thr/THR_Event.h"
#include "thr/THR_Progress.h"
#include "win/WIN_SmartTempFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Families: 5 and 12 with their sort files, 7 without one, 9 without an index.
constexpr std::uint16_t kFive = 5, kTwelve = 12, kSeven = 7, kNine = 9;

// Builds a family spec with one product id, which packs the family id into the high 16 bits and 1
// into the low bits. For example, family 5 gives 0x50001. The spec has an index only when asked
// for one, and a sort file flag as given.
test::FamilySpec FamilyOf(std::uint16_t id, bool index, bool sort)
{
    test::FamilySpec family;
    family.id = id;
    family.key = "Family" + std::to_string(id);
    const std::uint32_t product = std::uint32_t{id} << 16 | 1;
    family.productIds = {product};
    if (index)
        family.index = mdrtest::SmallIndex();
    family.withSort = sort;
    // The leaf numbers 100*id+1 and 100*id+2 are the map numbers that MapOf(family, 1) and
    // MapOf(family, 2) produce. This lets the maps the tests insert into the database be found
    // among the family's installed leaves.
    family.leaves = {{product, 100u * id + 1, false}, {product, 100u * id + 2, false}};
    return family;
}

const test::MapProductSet& Products()
{
    // The static local is initialized once, on the first call, so the sandbox setup and the
    // product set are built only once per process. The sandbox call runs before the product set is
    // constructed.
    static const test::MapProductSet products = [] {
        test::Sandbox("picora-index-builder");
        // The families are passed out of id order, 12 before 5. The sorted names expected in the
        // first test therefore come from the builder's own ordering, not from the installation
        // order.
        return test::MapProductSet({FamilyOf(kTwelve, true, true), FamilyOf(kFive, true, true),
                                    FamilyOf(kSeven, true, false), FamilyOf(kNine, false, false)});
    }();
    return products;
}

// The n-th map (1 or 2) of a family, as the GPS database chooses it.
gdb::Map_t MapOf(std::uint16_t family, std::uint32_t n)
{
    // Mirrors FamilyOf. For example, MapOf(12, 2) is map 1202 of product 0xC0001.
    return gdb::Map_t(100u * family + n, "Map " + std::to_string(n), std::uint32_t{family} << 16 | 1, "Map", "");
}

// The map ids of a trimmed index: its section 1.
std::vector<std::uint32_t> MapIdsOf(const std::vector<std::uint8_t>& mdr)
{
    // Reads an unsigned little-endian value of width bytes starting at at. The loop walks i from
    // width-1 down to 0, shifting the higher bytes in first, so the bytes 01 02 00 00 give 0x201.
    // mdr.at throws rather than reading past the end.
    const auto get = [&](std::size_t at, unsigned width) {
        std::uint32_t value = 0;
        for (unsigned i = width; i-- > 0;)
            value = value << 8 | mdr.at(at + i);
        return value;
    };
    std::vector<std::uint32_t> ids;
    // The value at offset 29 is used as the start of the id table, and the value at 33 as its
    // length in bytes. Each id takes 4 bytes, so the count is that length divided by 4.
    for (std::uint32_t n = 0; n < get(29 + 4, 4) / 4; ++n)
        ids.push_back(get(get(29, 4) + 4 * n, 4));
    return ids;
}

// The sort file of a family's index image.
std::vector<std::uint8_t> SortOf(std::uint16_t family)
{
    // This event is never set. It fills the image's abort parameter, so the read cannot be
    // cancelled.
    thr::Event_t never(true, false);
    mpl::DiskImage_t image(Products().MdrImagePath(family).string(), true, never, 8);
    // Opens "<IndexName>.SRT" in the root directory of the family's installed index image. The
    // first test compares these bytes with the sort file the builder produced.
    dsk::File_t file(test::MapProductSet::IndexName(family) + ".SRT", image.GetPartition()->GetRootDirectory(),
                     dsk::File_t::ModeRead);
    std::vector<std::uint8_t> bytes(file.GetSize());
    file.Read(bytes.data(), file.GetSize());
    return bytes;
}

class IndexBuilder : public testing::Test {
protected:
    // Creates the shared product set once, before any test of the suite runs, so every test finds
    // the families installed.
    static void SetUpTestSuite() { Products(); }

    // The fixture is rebuilt for each test, so inserted maps, progress counts and the abort state
    // never carry over from one test to the next.
    thr::Event_t abort{true, false};
    thr::Progress_t progress;
    gdb::Database_t database{"Unit", 10};
};

TEST_F(IndexBuilder, EachFamilyInOrderWithItsSortFile)
{
    // The expectations tie map n of a family to ids[n-1]. Family 5 has only its map 2 chosen and
    // keeps just ids[1]. Family 12 has maps 1 and 2 chosen and keeps the whole list.
    const std::vector<std::uint32_t> ids = mdrtest::SmallIndex().mapIds;
    // The maps are inserted in mixed order. Family 9 has no index, so it adds no file. The
    // expected names list family 5 before 12, with each MDR before its SRT.
    for (const gdb::Map_t& map : {MapOf(kTwelve, 2), MapOf(kFive, 2), MapOf(kTwelve, 1), MapOf(kNine, 1)})
        database.InsertMap(map);
    // Declared outside the inner scope so the folder can still be checked after the file list has
    // been destroyed at the closing brace.
    fs::path folder;
    {
        const gdx::IndexFileList_t files = gdx::BuildMapIndex(progress, abort, database);
        folder = files.Folder();
        std::vector<std::string> names;
        for (const fs::path& path : files.Paths()) {
            // Appending an empty part gives the parent a trailing separator. Folder() is therefore
            // expected to end in a separator.
            EXPECT_EQ(path.parent_path() / "", folder);
            names.push_back(path.filename().string());
        }
        ASSERT_EQ(names, (std::vector<std::string>{"00000005.MDR", "00000005.SRT", "00000012.MDR", "00000012.SRT"}));
        EXPECT_EQ(MapIdsOf(test::ReadHostBytes(files.Paths()[0])), std::vector<std::uint32_t>{ids[1]});
        EXPECT_EQ(MapIdsOf(test::ReadHostBytes(files.Paths()[2])), ids);
        EXPECT_EQ(test::ReadHostBytes(files.Paths()[1]), SortOf(kFive));
        // Because the folder ends in a separator, the first parent_path only drops that separator,
        // and the second gives the folder's actual parent.
        EXPECT_EQ(folder.parent_path().parent_path(), win::ApplicationTempFolder().parent_path());
        // The total is 100 whatever the number of families. A finished build has done reaching the
        // total.
        EXPECT_EQ(progress.GetTotal(), 100u);
        EXPECT_EQ(progress.GetDone(), 100u);

        // The image estimate counts what the trimmer estimates for each family.
        gdx::MapBuilder_t::SizeList_t sizes;
        // Expects one size per family that has an index, in the same family order as the files.
        // Family 9 contributes none.
        gdx::MapBuilder_t::IndexSizes(sizes, database);
        std::vector<std::uint32_t> estimates;
        for (std::uint16_t family : {kFive, kTwelve}) {
            // Each estimate is recomputed from the family's installed index image, trimmed to the
            // same map ids the build used.
            mpl::DiskImage_t image(Products().MdrImagePath(family).string(), true, abort, 32);
            mpl::MapDirectory_t directory(image, test::MapProductSet::IndexName(family), family);
            estimates.push_back(mdr::Trimmer_t(directory.GetInfo())
                                    .EstimateSize(family == kFive ? std::vector<std::uint32_t>{ids[1]} : ids));
        }
        EXPECT_EQ(sizes, estimates);
        // Indices 0 and 2 are the two MDR files, and i/2 maps them to estimates 0 (family 5) and 1
        // (family 12). The estimate must not be smaller than the file actually written.
        for (std::size_t i : {0u, 2u})
            EXPECT_LE(fs::file_size(files.Paths()[i]), estimates[i / 2]);
    }
    EXPECT_FALSE(fs::exists(folder)) << "the list takes its files and folder with it";
}

TEST_F(IndexBuilder, FamilyWithoutASortFileGivesItsIndexAlone)
{
    // Family 7 has an index but no sort file, so the list holds its MDR alone.
    database.InsertMap(MapOf(kSeven, 1));
    const gdx::IndexFileList_t files = gdx::BuildMapIndex(progress, abort, database);
    ASSERT_EQ(files.Paths().size(), 1u);
    EXPECT_EQ(fs::path(files.Paths()[0]).filename(), "00000007.MDR");
}

TEST_F(IndexBuilder, NoMapsNoFiles)
{
    // With no maps chosen, no folder is created and Folder() is an empty path. The total is still
    // set to 100, but done stays 0.
    const gdx::IndexFileList_t files = gdx::BuildMapIndex(progress, abort, database);
    EXPECT_TRUE(files.Paths().empty());
    EXPECT_TRUE(files.Folder().empty());
    EXPECT_EQ(progress.GetTotal(), 100u);
    EXPECT_EQ(progress.GetDone(), 0u);
    gdx::MapBuilder_t::SizeList_t sizes;
    gdx::MapBuilder_t::IndexSizes(sizes, database);
    EXPECT_TRUE(sizes.empty());
}

// Sets the abort event once the trim of the second family has begun.
class CancellingProgress_t : public thr::Progress_t {
public:
    explicit CancellingProgress_t(thr::Event_t& abort) : m_abort(abort) {}

protected:
    // Called on every progress change. The first report of 100 out of 100 marks a family's trim as
    // finished. Any later report with done above 0 that is not 100 out of 100 sets the abort
    // event, so the next family's trim is cancelled partway.
    void Changed() override
    {
        if (GetTotal() == 100 && GetDone() == 100)
            m_done = true;
        else if (m_done && GetDone() > 0)
            m_abort.Set();
    }

private:
    thr::Event_t& m_abort;
    bool m_done = false;
};

// Two families are chosen, so the cancel lands in the second trim after the first family's files
// exist. The build must throw Terminate_t and remove everything it created.
TEST_F(IndexBuilder, CancelDuringATrimLeavesNoFile)
{
    for (const gdb::Map_t& map : {MapOf(kFive, 1), MapOf(kTwelve, 1)})
        database.InsertMap(map);
    const auto before = [] {
        std::vector<fs::path> entries;
        // Lists only the direct entries of the application temp folder. A build folder left behind
        // there shows up as an extra entry.
        for (const fs::directory_entry& entry : fs::directory_iterator(win::ApplicationTempFolder()))
            entries.push_back(entry.path());
        return entries;
    };
    const std::vector<fs::path> was = before();
    CancellingProgress_t cancelling(abort);
    EXPECT_THROW(gdx::BuildMapIndex(cancelling, abort, database), glo::Terminate_t);
    EXPECT_EQ(before(), was);
}

TEST_F(IndexBuilder, ProgressNeedsItsContext)
{
    // A null context is expected to trip an assertion rather than be used.
    EXPECT_THROW(gdx::IndexBuilderProgress(10, nullptr), glo::Assert_t);
}

} // namespace
