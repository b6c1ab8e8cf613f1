// The map image builder over installed products whose map images hold tiles of the tile
// builder: what goes into the image, the data file "TROVISTA.TVA" byte for byte, the sizes the
// estimates count, and the failures that must leave no image behind.

#include "dio/DIO_Exception.h"
#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_MapBuilder.h"
#include "gdx/GDX_Settings.h"
#include "glo/GLO_StringResource.h"
#include "mpl/MPL_FileMedia.h"
#include "tests/support/HostFiles.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/LittleEndianBytes.h"
#include "tests/support/ProductFileWriter.h"
#include "tests/support/RegistryFixture.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TileBuilder.h"
#include "thr/THR_Event.h"
#include "thr/THR_Progress.h"
#include "tui/TUI_ProgressDlgIntf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using gdx::MapBuilder_t;

// product >> 16 gives the family numbers 2 and 3, which Products_t::SetUp registers for Alpha and
// Beta.
constexpr std::uint32_t kAlpha = 0x20001; // the product of the five-file rule
constexpr std::uint32_t kBeta = 0x30001;  // excludes routing data itself

std::string LeafImageName(std::uint32_t mapNumber)
{
    char name[16];
    // Zero-pads to eight digits, so 101 gives "00000101.img". The longest number, ten digits,
    // makes 14 characters plus the terminator, which fits the 16-byte buffer.
    std::snprintf(name, sizeof name, "%08u.img", static_cast<unsigned>(mapNumber));
    return name;
}

// A tile of that name and map id; the rich tile when it has routing data or elevation.
tiletest::Files Tile(const std::string& name, std::uint32_t mapId, bool routing = false, bool elevation = false)
{
    // Starts from the rich tile when either part is wanted, then strips what was not asked for.
    // Without routing, NET and NOD go. Without elevation, DEM goes. For example, Tile("T0201001",
    // 0x201001, true) keeps NET and NOD but has no DEM.
    tiletest::TileSpec tile = routing || elevation ? tiletest::RichTile(name) : tiletest::SmallTile(name);
    // The map id goes into the tile's TRE. The data file's id list for a map is expected to carry
    // these values, such as 0x103003.
    tile.tre.mapNumber = mapId;
    if (!routing) {
        tile.net.reset();
        tile.nod.reset();
    }
    if (!elevation)
        tile.dem.reset();
    return tiletest::BuildTile(tile);
}

tiletest::Files Join(std::initializer_list<tiletest::Files> parts)
{
    // Gathers the sub-files of several tiles into one image's file set. The tiles passed in have
    // distinct names, so their files do not collide.
    tiletest::Files all;
    for (const tiletest::Files& part : parts)
        all.insert(part.begin(), part.end());
    return all;
}

// The installed products, built once before anything reads the registry:
//   Alpha (0x20001), folder alpha/:
//     101  one tile with routing data and elevation
//     102  in Updates/131073/ one tile; alpha/00000102.img is no image at all
//     103  three tiles, their ".TRE" names in another order than their ids
//     104  listed, but no image anywhere
//     105  five sub-files listed, none ".NOD" (only the estimate reads it)
//   Beta (0x30001, excludes routing data), folder beta/:
//     201  one tile with routing data
class Products_t : public testing::Environment {
public:
    void SetUp() override
    {
        // The environment's SetUp runs before any test. Every product file and the registry hive
        // exist before the first build reads them.
        const fs::path& root = test::Sandbox("picora-map-builder");
        m_root = root / "products";
        // Published through a static so that the static Folder and Updates helpers, used by the
        // tests, resolve against this run's sandbox.
        s_root() = m_root;
        fs::create_directories(m_root / "alpha");
        fs::create_directories(m_root / "beta");
        fs::create_directories(Updates(kAlpha));

        AddImage(kAlpha, 101, Folder(kAlpha), Tile("T0101001", 0x101001, true, true));
        // Map 102's real image sits in the Updates folder. The junk file written next to it in the
        // product folder has the same name, so opening the product folder's copy would fail.
        AddImage(kAlpha, 102, Updates(kAlpha), Tile("T0102002", 0x102002));
        std::ofstream(Folder(kAlpha) / LeafImageName(102)) << "not an image";
        AddImage(kAlpha, 103, Folder(kAlpha),
                 Join({Tile("T0103A", 0x103003), Tile("T0103B", 0x103001), Tile("T0103C", 0x103002)}));
        // Map 104 is only listed, with sizes 900 and 800. No image file is written for it
        // anywhere.
        m_leaves[kAlpha].push_back(Leaf(104, {{"T0104001.TRE", 900}, {"T0104001.RGN", 800}}));
        // Map 105 is listed with five sub-files of sizes 10 to 50 and no NOD. No image file is
        // written for it, so only the size estimate can use it.
        m_leaves[kAlpha].push_back(Leaf(105, {{"F.TRE", 10}, {"F.RGN", 20}, {"F.LBL", 30}, {"F.NET", 40}, {"F.DEM", 50}}));
        AddImage(kBeta, 201, Folder(kBeta), Tile("T0201001", 0x201001, true));

        test::HiveText hive;
        // Points the registry at the Trovista folder, the same folder the Updates paths are built
        // from.
        test::trovista::AddRoot(hive, (m_root / "Trovista").string());
        // Must come after every AddImage and Leaf call for its product, because it writes
        // m_leaves[product] into that product's .tdb.
        WriteProduct(hive, kAlpha, "Alpha Roads", {0, 0, 0});
        WriteProduct(hive, kBeta, "Beta Roads", {0, 0, 1});
        // Their families, installed without a map index: the image estimate counts none.
        for (const auto& [key, product] : {std::pair{"Alpha", kAlpha}, {"Beta", kBeta}}) {
            test::trovista::FamilyKey family;
            // The family id is taken from the product's high 16 bits.
            family.id = test::trovista::FamilyId(static_cast<std::uint16_t>(product >> 16));
            test::trovista::AddFamily(hive, key, family);
        }
        // Written last, once both products and families are in the hive. Binary mode keeps the
        // text exactly as built.
        std::ofstream(root / "registry" / "HKEY_LOCAL_MACHINE.reg", std::ios::binary) << hive.Text();
    }

    // Any product other than kAlpha resolves to the beta folder. These paths are only meaningful
    // after SetUp has set s_root.
    static fs::path Folder(std::uint32_t product) { return s_root() / (product == kAlpha ? "alpha" : "beta"); }
    static fs::path Updates(std::uint32_t product)
    {
        return s_root() / "Trovista" / "Updates" / std::to_string(product);
    }
    // The files of a map's image as the tile builder made them.
    static const tiletest::Files& Files(std::uint32_t mapNumber) { return s_files().at(mapNumber); }

private:
    static fs::path& s_root()
    {
        static fs::path root;
        return root;
    }
    static std::map<std::uint32_t, tiletest::Files>& s_files()
    {
        static std::map<std::uint32_t, tiletest::Files> files;
        return files;
    }

    // Lists sub-file names and sizes in the same order, so the builder can pair each name with its
    // size. The names optional is engaged before the loop pushes into it.
    static test::tdbfile::Leaf Leaf(std::uint32_t number, const std::vector<std::pair<std::string, std::uint32_t>>& files)
    {
        test::tdbfile::Leaf leaf;
        leaf.id = number;
        leaf.name = "Map " + std::to_string(number);
        leaf.part1 = std::make_pair(std::array<std::uint8_t, 2>{1, 2}, std::uint32_t{7});
        leaf.names.emplace();
        for (const auto& [name, size] : files) {
            leaf.sizes.push_back(size);
            leaf.names->push_back(name);
        }
        return leaf;
    }

    void AddImage(std::uint32_t product, std::uint32_t number, const fs::path& folder, const tiletest::Files& files)
    {
        // Keeps the tile builder's bytes for later comparisons. Every sub-file is listed with its
        // exact byte size, so the .tdb sizes agree with the image on disk.
        s_files()[number] = files;
        tiletest::WriteImage((folder / LeafImageName(number)).string(), files);
        std::vector<std::pair<std::string, std::uint32_t>> listed;
        for (const auto& [name, bytes] : files)
            listed.emplace_back(name, static_cast<std::uint32_t>(bytes.size()));
        m_leaves[product].push_back(Leaf(number, listed));
    }

    void WriteProduct(test::HiveText& hive, std::uint32_t product, const std::string& name,
                      std::array<std::uint8_t, 3> ext3)
    {
        // Each product gets a .tdb named after it under m_root, and a registry key whose loc is
        // the product's folder.
        test::tdbfile::Header header;
        header.productId = product;
        header.name = name;
        header.groups = 3;
        header.ext3 = ext3;
        test::tdbfile::ProductFileWriter writer;
        writer.Add(header);
        for (const test::tdbfile::Leaf& leaf : m_leaves[product])
            writer.Add(leaf);
        const fs::path file = m_root / (name + ".tdb");
        writer.Signature().WriteTo(file);
        test::trovista::ProductKey key;
        key.tdb = file.string();
        key.loc = Folder(product).string();
        test::trovista::AddProduct(hive, name, key);
    }

    fs::path m_root;
    std::map<std::uint32_t, std::vector<test::tdbfile::Leaf>> m_leaves;
};
// gtest takes ownership of the environment. Registering it during static initialization makes
// SetUp run before any test.
[[maybe_unused]] testing::Environment* const g_products = testing::AddGlobalTestEnvironment(new Products_t);

class Boxes_t : public tui::MessageBoxIntf_t {
public:
    // Every shown text and type is recorded, and the preset answer is returned. The other two
    // entry points route here, so all boxes end up in these vectors.
    int Show(const std::string& text, std::uint32_t type, std::uint32_t) override
    {
        shown.push_back(text);
        types.push_back(type);
        return answer;
    }
    void ShowAsync(const std::string& text, std::uint32_t type, std::uint32_t helpId) override { Show(text, type, helpId); }
    int ShowCaptioned(const std::string&, const std::string& text, std::uint32_t type, std::uint32_t helpId) override
    {
        return Show(text, type, helpId);
    }
    std::vector<std::string> shown;
    std::vector<std::uint32_t> types;
    // Defaults to IdOk. The prompter test switches it to IdCancel to check that the answer is
    // passed back.
    int answer = tui::IdOk;
};

gdb::Map_t MapOf(std::uint32_t product, std::uint32_t number, std::vector<std::uint32_t> ids = {})
{
    // Name, description and third name all carry the map number, so records in the data file can
    // be told apart. The id list is empty unless one is given.
    gdb::Map_t map(number, "Name " + std::to_string(number), product, "Description " + std::to_string(number),
                   "Third " + std::to_string(number));
    map.SetMapIds(ids);
    return map;
}

// "TROVISTA.TVA" written from its record table: old-form records, no header.
class DataFile_t {
public:
    // A map record holds the product key, the map number, then the description, name and third
    // name in that order, then each id, ending with a 0. Passing {0} for a map without ids
    // therefore writes 0 followed by the terminating 0.
    DataFile_t& Map(const gdb::Map_t& map, const std::vector<std::uint32_t>& ids)
    {
        test::Bytes body;
        body.u32(map.GetProductKey()).u32(map.GetMapNumber());
        body.text(map.GetDescription()).text(map.GetName()).text(map.GetThirdName());
        for (std::uint32_t id : ids)
            body.u32(id);
        body.u32(0);
        return Record('L', body);
    }
    DataFile_t& Volume(const gdb::Database_t& database)
    {
        test::Bytes body;
        // A volume record is the volume name followed by one byte: 1 when the name is automatic,
        // otherwise 0.
        body.text(database.GetVolume().GetName()).u8(database.GetVolume().GetAutomaticName() ? 1 : 0);
        return Record('V', body);
    }
    DataFile_t& Product(std::uint32_t id, const std::string& name)
    {
        test::Bytes body;
        body.u32(id).text(name);
        return Record('F', body);
    }
    const std::string& str() const { return m_bytes.str(); }

private:
    DataFile_t& Record(char type, const test::Bytes& body)
    {
        // Each record is a type byte, a 16-bit body length, then the body.
        m_bytes.u8(static_cast<std::uint8_t>(type)).u16(static_cast<std::uint16_t>(body.size())).raw(body.str());
        return *this;
    }
    test::Bytes m_bytes;
};

// A built image, opened again: its files by name.
std::map<std::string, std::string> FilesOf(const fs::path& image) { return test::ImageFiles(image); }

std::string AsString(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class MapBuilder : public testing::Test {
protected:
    // The routing setting is global, so it is reset before and after each test. Cases that turn it
    // off cannot leak into other tests.
    void SetUp() override { SetRouting(true); }
    void TearDown() override { SetRouting(true); }

    static void SetRouting(bool on) { gdx::GetSettings().RouteCalcData.Set(on); }

    // Builds into the image path; the progress ends where it is.
    std::uint64_t Build(const gdb::Database_t& database, bool demAccepted = true,
                        const std::vector<fs::path>& indexFiles = {})
    {
        // Builds into a 64 MiB image, 64 << 20 bytes. It returns the size of the image it wrote.
        return MapBuilder_t::BuildImageFile(image.string(), std::uint64_t{64} << 20, abort, boxes, database,
                                            indexFiles, dataFile.string(), progress, demAccepted);
    }

    std::vector<std::uint32_t> Sizes(const gdb::Database_t& database, bool demAccepted)
    {
        MapBuilder_t::SizeList_t sizes;
        // Expects WriteDataFile to fill sizes with each sub-file size to be copied, followed by
        // the data file's own size.
        MapBuilder_t::WriteDataFile(sizes, database, dataFile.string(), demAccepted);
        return sizes;
    }

    // A fresh folder for each test. The image and data file paths lie inside it, so tests can
    // check that nothing else is left there.
    test::TempFolder folder{"picora-built"};
    fs::path image = folder / "built.img";
    fs::path dataFile = folder / "data.tva";
    thr::Event_t abort{true, false};
    Boxes_t boxes;
    thr::Progress_t progress;
};

TEST_F(MapBuilder, ImageHoldsTheMapsSubFilesTheDataFileAndTheIndexes)
{
    gdb::Database_t database("Unit", 10);
    const gdb::Map_t first = MapOf(kAlpha, 101, {77});
    const gdb::Map_t three = MapOf(kAlpha, 103);
    const gdb::Map_t beta = MapOf(kBeta, 201);
    // The maps are inserted in reverse order. The data file must still list them by product, then
    // by number.
    for (const gdb::Map_t& map : {beta, three, first})
        database.InsertMap(map);
    // The index files hold arbitrary text. The builder is expected to copy them unchanged, under
    // their own file names.
    std::ofstream(folder / "00000005.MDR") << "the trimmed index";
    std::ofstream(folder / "00000005.SRT") << "its sort file";

    const std::uint64_t size =
        Build(database, true, {(folder / "00000005.MDR").string(), (folder / "00000005.SRT").string()});

    EXPECT_EQ(size, fs::file_size(image));
    const std::map<std::string, std::string> files = FilesOf(image);
    std::map<std::string, std::string> expected;
    for (std::uint32_t number : {101u, 103u, 201u})
        for (const auto& [name, bytes] : Products_t::Files(number))
            expected[name] = AsString(bytes);
    // Beta's product leaves its routing data out, whatever the user's setting.
    ASSERT_EQ(expected.erase("T0201001.NOD"), 1u);
    expected["00000005.MDR"] = "the trimmed index";
    expected["00000005.SRT"] = "its sort file";
    // The maps in table order (by product, then number); the three tiles of one image in the
    // order of their ".TRE" names; the products by id.
    expected["TROVISTA.TVA"] = DataFile_t()
                                   .Map(first, {0x101001})
                                   .Map(three, {0x103003, 0x103001, 0x103002})
                                   .Map(beta, {0x201001})
                                   .Volume(database)
                                   .Product(kAlpha, "Alpha Roads")
                                   .Product(kBeta, "Beta Roads")
                                   .str();
    EXPECT_EQ(files, expected);
    EXPECT_EQ(progress.GetTotal(), 5u);
    EXPECT_EQ(progress.GetDone(), 5u);
    // A successful build shows no message box.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MapBuilder, UpdatesFolderComesFirstAndTheProductFolderIsNotOpened)
{
    gdb::Database_t database("Unit", 10);
    const gdb::Map_t updated = MapOf(kAlpha, 102);
    database.InsertMap(updated);
    // The product folder's 00000102.img is no image: opening it would fail the build.
    Build(database);
    const std::map<std::string, std::string> files = FilesOf(image);
    EXPECT_EQ(files.count("T0102002.TRE"), 1u);
    // The id 0x102002 comes from the tile in the Updates folder.
    EXPECT_EQ(files.at("TROVISTA.TVA"),
              DataFile_t().Map(updated, {0x102002}).Volume(database).Product(kAlpha, "Alpha Roads").str());
}

TEST_F(MapBuilder, RoutingDataAndElevationAreLeftOutAsTheSettingsSay)
{
    gdb::Database_t database("Unit", 10);
    database.InsertMap(MapOf(kAlpha, 101));
    struct Case_t {
        bool routing;
        bool dem;
        std::vector<std::string> leftOut;
    };
    // NOD is dropped when routing is off, and DEM when the device does not accept elevation. Each
    // combination is checked on its own.
    const Case_t cases[] = {
        {true, true, {}},
        {false, true, {"T0101001.NOD"}},
        {true, false, {"T0101001.DEM"}},
        {false, false, {"T0101001.NOD", "T0101001.DEM"}},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << "routing " << c.routing << " dem " << c.dem);
        SetRouting(c.routing);
        // Each case rebuilds the same image path, and FilesOf reads back only the latest build.
        Build(database, c.dem);
        std::map<std::string, std::string> files = FilesOf(image);
        files.erase("TROVISTA.TVA");
        std::set<std::string> expected;
        for (const auto& [name, bytes] : Products_t::Files(101))
            expected.insert(name);
        for (const std::string& name : c.leftOut)
            expected.erase(name);
        std::set<std::string> names;
        for (const auto& [name, bytes] : files)
            names.insert(name);
        EXPECT_EQ(names, expected);
    }
}

TEST_F(MapBuilder, DataFileSizesFollowTheProductFilesAndTheRules)
{
    // Looks up the byte size of one sub-file of a built tile, as kept by Products_t.
    const auto size = [](std::uint32_t number, const std::string& name) {
        return static_cast<std::uint32_t>(Products_t::Files(number).at(name).size());
    };
    // Sub-files in name order, as the tile builder lists them; the data file's own size last.
    struct Case_t {
        const char* name;
        std::uint32_t product, number;
        bool routing, dem;
        std::vector<std::uint32_t> sizes; // without the data file
    };
    const auto of101 = [&](std::initializer_list<const char*> names) {
        std::vector<std::uint32_t> sizes;
        for (const char* name : names)
            sizes.push_back(size(101, name));
        return sizes;
    };
    // Map 104 has no image, so its sizes are the listed .tdb sizes, 900 then 800, in listed order
    // rather than name order. In the last 105 case both rules point at F.DEM, yet only one size
    // goes, leaving four.
    const Case_t cases[] = {
        {"everything", kAlpha, 101, true, true,
         of101({"T0101001.DEM", "T0101001.LBL", "T0101001.NET", "T0101001.NOD", "T0101001.RGN", "T0101001.TRE"})},
        {"no routing", kAlpha, 101, false, true,
         of101({"T0101001.DEM", "T0101001.LBL", "T0101001.NET", "T0101001.RGN", "T0101001.TRE"})},
        {"no elevation", kAlpha, 101, true, false,
         of101({"T0101001.LBL", "T0101001.NET", "T0101001.NOD", "T0101001.RGN", "T0101001.TRE"})},
        // Five sizes of product 0x20001 with routing excluded and no ".NOD": the last goes.
        {"five files, routing on", kAlpha, 105, true, true, {10, 20, 30, 40, 50}},
        {"five files, routing off", kAlpha, 105, false, true, {10, 20, 30, 40}},
        {"five after the elevation went", kAlpha, 105, false, false, {10, 20, 30, 40}},
        {"a map without an image", kAlpha, 104, false, true, {900, 800}},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        SetRouting(c.routing);
        gdb::Database_t database("Unit", 10);
        database.InsertMap(MapOf(c.product, c.number));
        std::vector<std::uint32_t> expected = c.sizes;
        // The expected data file size uses a record with the single id 0, because these maps are
        // created without ids. Every case is an Alpha map, hence the product name.
        expected.push_back(static_cast<std::uint32_t>(
            DataFile_t().Map(MapOf(c.product, c.number), {0}).Volume(database).Product(c.product, "Alpha Roads").str().size()));
        // A fresh database per case, so each one estimates exactly one map.
        EXPECT_EQ(Sizes(database, c.dem), expected);
    }
}

TEST_F(MapBuilder, DataFileWritesAMapWithoutIdsWithTheIdZero)
{
    gdb::Database_t database("Unit", 10);
    const gdb::Map_t without = MapOf(kBeta, 201);
    const gdb::Map_t with = MapOf(kAlpha, 104, {5, 6});
    database.InsertMap(without);
    database.InsertMap(with);
    // Alpha's map 104 comes before Beta's 201 even though it was inserted after, because records
    // follow product order.
    Sizes(database, true);
    EXPECT_EQ(test::ReadHostFile(dataFile), DataFile_t()
                                                .Map(with, {5, 6})
                                                .Map(without, {0})
                                                .Volume(database)
                                                .Product(kAlpha, "Alpha Roads")
                                                .Product(kBeta, "Beta Roads")
                                                .str());
}

TEST_F(MapBuilder, EstimatesMatchTheImageBuilt)
{
    gdb::Database_t database("Unit", 10);
    for (std::uint32_t number : {101u, 103u})
        database.InsertMap(MapOf(kAlpha, number));
    database.InsertMap(MapOf(kBeta, 201));
    for (bool dem : {true, false}) {
        SCOPED_TRACE(dem);
        // The estimate is taken before the build and must equal the size of the image file the
        // build then writes, with elevation either accepted or not.
        const std::uint32_t estimate = MapBuilder_t::EstimateImageSize(database, dataFile.string(), dem);
        Build(database, dem);
        EXPECT_EQ(estimate, fs::file_size(image));
    }
    // The maps alone count the elevation whatever the device takes.
    EXPECT_EQ(MapBuilder_t::EstimateMapsSize(database, dataFile.string()),
              MapBuilder_t::EstimateImageSize(database, dataFile.string(), true));
    EXPECT_GT(MapBuilder_t::EstimateMapsSize(database, dataFile.string()),
              MapBuilder_t::EstimateImageSize(database, dataFile.string(), false));
}

TEST_F(MapBuilder, EmptySelectionHoldsOnlyTheDataFileAndTheIndexes)
{
    gdb::Database_t database("Unit", 10);
    std::ofstream(folder / "00000012.MDR") << "index";
    Build(database, true, {(folder / "00000012.MDR").string()});
    // With no maps chosen, the data file holds only the volume record, with no map or product
    // records.
    EXPECT_EQ(FilesOf(image), (std::map<std::string, std::string>{{"00000012.MDR", "index"},
                                                                   {"TROVISTA.TVA", DataFile_t().Volume(database).str()}}));
    EXPECT_EQ(progress.GetTotal(), 2u);
    EXPECT_EQ(progress.GetDone(), 2u);
}

// An image on a medium of a given size, partitioned before the build or not.
class WholeMemory : public MapBuilder {
protected:
    void Run(std::uint64_t room, const gdb::Database_t& database, bool partitionFirst)
    {
        // The medium is a host file at the image path.
        mpl::FileMedia_t medium(image.string(), false, std::string(), nullptr, abort);
        dsk::Disk_t disk(medium, 32, dsk::ComputeGeometry(room), false);
        if (partitionFirst) {
            // Gives every unpartitioned sector to a formatted FIRST partition, so BuildImage finds
            // no free sectors when it starts.
            dsk::PrivPartition_t& taken = disk.CreatePartition("FIRST", dsk::SectorCount_t(disk.GetUnpartitionedSectors()));
            taken.FormatDefault();
            ASSERT_EQ(disk.GetUnpartitionedSectors(), 0u);
        }
        MapBuilder_t::BuildImage(disk, abort, boxes, database, indexFiles, dataFile.string(), progress, true, true);
        // Read before Close, while the disk is still open.
        partitions = disk.GetPartitionCount();
        unpartitioned = disk.GetUnpartitionedSectors();
        disk.Close();
    }
    std::vector<fs::path> indexFiles;
    std::size_t partitions = 0;
    std::uint64_t unpartitioned = 1;
};

TEST_F(WholeMemory, TakesWhatIsLeftAndFailsWhenTheFilesDoNotFit)
{
    gdb::Database_t database("Unit", 10);
    database.InsertMap(MapOf(kAlpha, 101));
    // A 2 MiB medium with nothing on it. The build is expected to create one partition that takes
    // every sector.
    Run(std::uint64_t{2} << 20, database, false);
    EXPECT_EQ(partitions, 1u);
    EXPECT_EQ(unpartitioned, 0u);

    // A full medium: its last partition gives up its unused blocks.
    fs::remove(image);
    Run(std::uint64_t{2} << 20, database, true);
    // The pre-made partition stays and the map partition is added, so the count is two with no
    // sector left.
    EXPECT_EQ(partitions, 2u);
    EXPECT_EQ(unpartitioned, 0u);

    // An index larger than the medium.
    std::ofstream(folder / "00000002.MDR") << std::string(256 * 1024, 'x');
    // Removed before each run, so the next run starts without the previous run's image file.
    fs::remove(image);
    indexFiles = {(folder / "00000002.MDR").string()};
    EXPECT_THROW(Run(std::uint64_t{128} << 10, database, false), dsk::DiskFull_t);
}

TEST_F(MapBuilder, MissingImageIsNamedAndLeavesTheOldFileAlone)
{
    gdb::Database_t database("Unit", 10);
    database.InsertMap(MapOf(kAlpha, 101));
    database.InsertMap(MapOf(kAlpha, 104));
    // Map 104 is listed but has no image, so the build shows one warning and throws ExitThread_t.
    // The old file's content must survive.
    std::ofstream(image) << "the old image";
    EXPECT_THROW(Build(database), dio::ExitThread_t);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The warning names the map by its description.
    EXPECT_EQ(boxes.shown[0], glo::StringResource_t(5797, GLO_HERE).Format("Description 104", GLO_HERE));
    EXPECT_EQ(boxes.types[0], tui::MbIconWarning);
    EXPECT_EQ(test::ReadHostFile(image), "the old image");
    // Only the old image and the data file may remain. No temporary file may be left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2)
        << "the image and the data file, nothing beside them";
}

// Sets the abort event once the progress reaches a count.
class CancellingProgress_t : public thr::Progress_t {
public:
    CancellingProgress_t(thr::Event_t& abort, std::uint32_t at) : m_abort(abort), m_at(at) {}

protected:
    void Changed() override
    {
        // Fires once, the first time done equals the given count.
        if (GetDone() == m_at)
            m_abort.Set();
    }

private:
    thr::Event_t& m_abort;
    std::uint32_t m_at;
};

TEST_F(MapBuilder, CancelEndsTheBuildWithoutAnImage)
{
    gdb::Database_t database("Unit", 10);
    database.InsertMap(MapOf(kAlpha, 101));
    database.InsertMap(MapOf(kAlpha, 103));
    std::ofstream(image) << "the old image";
    for (std::uint32_t at : {0u, 1u, 2u}) {
        SCOPED_TRACE(at);
        // The previous case left the event set, so it is cleared before each case.
        abort.Reset();
        CancellingProgress_t cancelling(abort, at);
        if (at == 0)
            abort.Set();
        EXPECT_THROW(MapBuilder_t::BuildImageFile(image.string(), std::uint64_t{64} << 20, abort, boxes, database, {},
                                                  dataFile.string(), cancelling, true),
                     glo::Terminate_t);
        EXPECT_EQ(test::ReadHostFile(image), "the old image");
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path()))
            EXPECT_TRUE(entry.path() == image || entry.path() == dataFile) << entry.path();
    }
}

TEST_F(MapBuilder, DataFileThatCannotBeWrittenWholeFails)
{
    gdb::Database_t database("Unit", 10);
    database.InsertMap(MapOf(kAlpha, 101));
    MapBuilder_t::SizeList_t sizes;
    // Opening /dev/full succeeds but writing to it fails, while the missing folder fails at open.
    // Both must throw, and both must leave sizes empty.
    for (const char* path : {"/dev/full", "/nonexistent-folder/data.tva"}) {
        SCOPED_TRACE(path);
        try {
            MapBuilder_t::WriteDataFile(sizes, database, path, true);
            ADD_FAILURE() << "written";
        } catch (const glo::Exception_t& failure) {
            EXPECT_EQ(failure.GetLine(), 482);
        }
        EXPECT_TRUE(sizes.empty());
    }
}

TEST_F(MapBuilder, PrompterAsksThroughTheMessageBox)
{
    MapBuilder_t::DiskPrompter_t prompter(boxes);
    boxes.answer = tui::IdCancel;
    // Only the first %s is filled with the argument, and the second stays literal. The box's
    // answer is returned unchanged.
    EXPECT_EQ(prompter.Prompt("Insert %s now, %s stays", "/media/card"), tui::IdCancel);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Insert /media/card now, %s stays"});
    EXPECT_EQ(boxes.types, std::vector<std::uint32_t>{0x31});
    // The candidate folders list the Updates folder before the product folder, the same order the
    // UpdatesFolderComesFirst test relies on.
    EXPECT_EQ(MapBuilder_t::CandidateFolders(kBeta),
              (std::vector<fs::path>{Products_t::Updates(kBeta), Products_t::Folder(kBeta)}));
}

} // namespace
