// The map directory of an image and of the current family, the family's index file, and the
// lookup of a map's tile by its map id through the installed products.

#include "tests/mdb/MDB_TestIndex.h"

#include "glo/GLO_Exception.h"
#include "mpl/MPL_MapDirectory.h"
#include "mpl/MPL_Utilities.h"
#include "mpl/MPL_Exception.h"
#include "mpl/MPL_MapIndex.h"
#include "tdb/TDB_ProductDir.h"
#include "win/WIN_Exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace mdbtest;

using MapDirectory = WithProducts;
using MapLookup = WithProducts;

// The failure's message, or "" when the call returned.
template <typename Failure>
std::string FailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Failure& failure) {
        return failure.GetMessage().empty() ? std::string("(empty)") : failure.GetMessage();
    }
    return "";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(MapDirectory, OpensWithTheSortFileOfItsStemAndItsCodePage)
{
    const test::MapProductSet& products = Products();
    thr::Event_t never(true, false);
    const mpl::DiskImage_t alpha(products.MdrImagePath(2).string(), true, never, 8);
    mpl::MapDirectory_t withSort(alpha, test::MapProductSet::IndexName(2), 2);
    EXPECT_TRUE(withSort.IsOpen());
    EXPECT_TRUE(MDB_file_is_open(&withSort.GetInfo().sort_file));
    EXPECT_EQ(withSort.GetLocale().CodePage().Number(), 1250u);
    EXPECT_EQ(withSort.GetInfo().family_id, 2u);

    const mpl::DiskImage_t beta(products.MdrImagePath(3).string(), true, never, 8);
    mpl::MapDirectory_t alone(beta, test::MapProductSet::IndexName(3), 3);
    EXPECT_TRUE(alone.IsOpen());
    EXPECT_FALSE(MDB_file_is_open(&alone.GetInfo().sort_file));
    EXPECT_EQ(alone.GetLocale().CodePage().Number(), 1252u);

    // A compressed index keeps its decoding table until it is closed.
    mdrtest::MdrSpec spec = mdrtest::SmallIndex();
    spec.strings = mdrtest::Strings::Compressed;
    mpl::MapDirectory_t compressed(OpenImage({{"INDEX.MDR", mdrtest::BuildMdr(spec)}}), "INDEX", 0);
    ASSERT_NE(compressed.GetInfo().section16, nullptr);
    compressed.Close();
    EXPECT_FALSE(compressed.IsOpen());
    EXPECT_EQ(compressed.GetInfo().section16, nullptr);

    // A name the image does not hold: the reader's code, the directory closed.
    mpl::MapDirectory_t directory;
    const std::string message = FailureOf<mpl::MdbException_t>([&] { directory.Open(alpha, "NOSUCH", 2); });
    EXPECT_TRUE(Contains(message, "Error code: 1\n")) << message;
    EXPECT_FALSE(directory.IsOpen());
}

TEST_F(MapDirectory, FollowsTheCurrentProductsFamily)
{
    const test::MapProductSet& products = Products();
    tdb::ProductDir_t& productDir = tdb::ProductDir_t::Instance();

    // The empty product 0: no family, no directory.
    productDir.currentProductId = 0;
    EXPECT_FALSE(mpl::MapDirectory_t::Instance().IsOpen());

    productDir.currentProductId = 0x20001;
    mpl::MapDirectory_t& alpha = mpl::MapDirectory_t::Instance();
    ASSERT_TRUE(alpha.IsOpen());
    EXPECT_EQ(alpha.GetInfo().family_id, 2u);
    const std::uint8_t* section16 = alpha.GetInfo().section16;
    alpha.GetInfo().sort_id = 0xBEEF; // a mark that a reopening would clear

    // Another product of the same family keeps the open directory.
    productDir.currentProductId = 0x20002;
    EXPECT_EQ(mpl::MapDirectory_t::Instance().GetInfo().sort_id, 0xBEEF);
    EXPECT_EQ(mpl::MapDirectory_t::Instance().GetInfo().section16, section16);

    // Beta: its own index, without a sort file.
    productDir.currentProductId = 0x30001;
    EXPECT_TRUE(mpl::MapDirectory_t::Instance().IsOpen());
    EXPECT_EQ(mpl::MapDirectory_t::Instance().GetInfo().family_id, 3u);

    // Gamma has no map directory.
    productDir.currentProductId = 0x40001;
    EXPECT_FALSE(mpl::MapDirectory_t::Instance().IsOpen());

    // Back to Alpha, then Delta, whose image is missing: the failure names it, and the directory
    // holds no longer Alpha's index; the same family is not tried again.
    productDir.currentProductId = 0x20001;
    ASSERT_TRUE(mpl::MapDirectory_t::Instance().IsOpen());
    productDir.currentProductId = 0x50001;
    const std::string message = FailureOf<mpl::MapException_t>([] { mpl::MapDirectory_t::Instance(); });
    EXPECT_TRUE(Contains(message, "Error finding MDR image file.\nProduct: Delta Roads 1, 327681\nMdr file name: " +
                                      products.MdrImagePath(5).string() + "\n"))
        << message;
    EXPECT_FALSE(mpl::MapDirectory_t::Instance().IsOpen());
    EXPECT_EQ(FailureOf<glo::Exception_t>([] { mpl::MapDirectory_t::Instance(); }), "");

    // A product that is not installed.
    productDir.currentProductId = 0x70001;
    EXPECT_NE(FailureOf<tdb::ProductDir_t::ProductNotFound_t>([] { mpl::MapDirectory_t::Instance(); }), "");
    productDir.currentProductId = 0;
}

TEST_F(MapLookup, IndexFiles)
{
    const test::MapProductSet& products = Products();
    const test::TempFolder folder;
    const auto read = [&](const test::IdxFile& file) {
        const std::string path = (folder / "family.idx").string();
        test::WriteIdx(path, file);
        return mpl::MapIndex_t(path);
    };
    test::IdxFile file;
    file.records = {{10, 0x20001, 1}, {20, 0x20001, 2}, {30, 0x20002, 3}};
    file.count = 1000; // overstated
    file.partialRecord = 7;
    const mpl::MapIndex_t index = read(file);
    ASSERT_EQ(index.GetRecords().size(), 3u);
    EXPECT_EQ(index.GetRecords()[2].productId, 0x20002u);
    ASSERT_NE(index.Find(20), nullptr);
    EXPECT_EQ(index.Find(20)->leafId, 2u);
    EXPECT_EQ(index.Find(25), nullptr);

    file.count = 0xFFFFFFFF;
    EXPECT_EQ(read(file).GetRecords().size(), 3u);
    file.recordSize = 16; // records are read as 12 bytes whatever the size
    EXPECT_EQ(read(file).GetRecords().size(), 3u);

    const struct {
        const char* name;
        std::function<void(test::IdxFile&)> change;
    } bad[] = {
        {"magic", [](test::IdxFile& f) { f.magic = 0x7864694E; }},
        {"record size 11", [](test::IdxFile& f) { f.recordSize = 11; }},
        {"header cut short", [](test::IdxFile& f) {
             f.records.clear();
             f.magic = 0;
         }},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.name);
        test::IdxFile broken = file;
        row.change(broken);
        std::string path = (folder / "bad.idx").string();
        test::WriteIdx(path, broken);
        if (std::string(row.name) == "header cut short")
            std::filesystem::resize_file(path, 9);
        const std::string message = FailureOf<mpl::MapException_t>([&] { mpl::MapIndex_t{path}; });
        EXPECT_TRUE(Contains(message, "Index file: " + path + "\n")) << message;
    }
    EXPECT_NE(FailureOf<win::FileNotFound_t>([&] { mpl::MapIndex_t{(folder / "none.idx").string()}; }), "");
    (void)products;
}

TEST_F(MapLookup, FindsAndOpensTheTileOfAMapId)
{
    const test::MapProductSet& products = Products();
    const mdrtest::MdrSpec& spec = *products.Family(2).index;
    tdb::ProductDir_t::Instance().currentProductId = 0x20001;
    mpl::MapDirectory_t& directory = mpl::MapDirectory_t::Instance();
    ASSERT_TRUE(directory.IsOpen());

    // Leaf 1234 in the product's folder, 123456789 only in "Updates".
    EXPECT_EQ(mpl::LeafImageName(1234), "00001234");
    EXPECT_EQ(mpl::LeafImageName(123456789), "123456789");
    for (std::uint32_t map = 1; map <= 2; ++map) {
        const mpl::MapLocation_t location = mpl::FindMapInFamily(2, spec.mapIds[map - 1]);
        EXPECT_EQ(location.productId, 0x20001u);
        EXPECT_EQ(location.leafId, products.Family(2).leaves[map - 1].leafId);
        const mpl::Map_t tile = mpl::OpenMapById(spec.mapIds[map - 1]);
        EXPECT_EQ(tile.GetMapId(), spec.mapIds[map - 1]);
        EXPECT_EQ(std::string(tile.GetTile().map_name), test::MapProductSet::TileName(2, map));
        EXPECT_EQ(tile.GetDirectorySortFile(), directory.GetSortFile());
    }

    // A map id whose leaf image holds no tile of it lists the image's tiles.
    std::string message = FailureOf<mpl::MapException_t>([] { mpl::OpenMapById(0x00299999); });
    EXPECT_TRUE(Contains(message, "Couldn't find map in 00004242\nMap names (1):\nSTRAY001, \n")) << message;
    EXPECT_TRUE(Contains(message, "Opening mdr map\nMap id: 2726297\nMap product, leaf: 131073, 4242\n")) << message;

    // Not in the index, in a family without one, of a product not installed, in no folder.
    message = FailureOf<mpl::MapException_t>([] { mpl::FindMapInFamily(2, 77); });
    EXPECT_TRUE(Contains(message, "Index file: " + products.IdxPath(2).string() + "\nFamily id: 2\n")) << message;
    EXPECT_TRUE(Contains(message, "FindMapInFamily\nMap id: 77\n")) << message;
    message = FailureOf<mpl::MapException_t>([] { mpl::FindMapInFamily(4, 77); });
    EXPECT_TRUE(Contains(message, "Family id: 4\n")) << message;
    EXPECT_NE(FailureOf<mpl::MapException_t>([] { mpl::FindMapInFamily(9, 77); }), "");
    message = FailureOf<mpl::MapException_t>([] { mpl::OpenProductImage(0x90001, "00000001"); });
    EXPECT_TRUE(Contains(message, "Image: 00000001\n")) << message;
    message = FailureOf<mpl::MapException_t>([] { mpl::OpenProductImage(0x20001, "00000555"); });
    EXPECT_TRUE(Contains(message, "No files found looking for image 00000555\nProduct id: 131073\nPath list (2):\n" +
                                      products.ProductFolder(0x20001).string() + "\n" +
                                      products.UpdatesFolder(0x20001).string() + "\n"))
        << message;
    EXPECT_NE(FailureOf<glo::Assert_t>([] { mpl::OpenMapInProduct(1, {0x20001, 0}, nullptr); }), "");

    // The index reader's glue: a map number's tile, with the index's sort file.
    MDB_mdr_info_type& index = directory.GetInfo();
    ASSERT_EQ(MPL_open_mdr_map(&index, 2), MDB_OK);
    ASSERT_NE(index.map, nullptr);
    EXPECT_EQ(index.map->map_number, spec.mapIds[1]);
    EXPECT_TRUE(MDB_file_is_open(&index.map->sort_file));
    // Attaching another closes the one before (ASan sees a leak otherwise).
    ASSERT_EQ(MPL_open_mdr_map(&index, 1), MDB_OK);
    EXPECT_EQ(index.map->map_number, spec.mapIds[0]);
    EXPECT_EQ(MPL_close_mdr_map(&index), MDB_OK);
    EXPECT_EQ(index.map, nullptr);
    EXPECT_EQ(MPL_open_mdr_map(&index, 3), MDB_FAILED);
    EXPECT_EQ(index.map, nullptr);
    tdb::ProductDir_t::Instance().currentProductId = 0;
}

} // namespace
