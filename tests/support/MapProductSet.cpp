/*
 * Builds on disk a set of installed map products from family specs and records each one in a
 * registry hive as path texts. Build takes each family in turn: it makes the maps' tiles from the
 * family's index and writes one product file per product listing its leaves and their sub-files.
 * It then writes the index image, the .idx table and the leaf images, and adds the family's keys
 * to the hive. The hive is written once, after the last family. The path helpers derive every file
 * name from a product or family id, so tests can find what Build wrote.
 */
#include "tests/support/MapProductSet.h"

#include "tests/support/HostFiles.h"
#include "tests/support/LittleEndianBytes.h"
#include "tests/support/ProductFileWriter.h"
#include "tests/support/RegistryFixture.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace test {

namespace fs = std::filesystem;

// The header is 14 bytes (u32 magic, u16, u32 record size, u32 count), followed by 12 bytes per
// record. The count is file.count when set and otherwise the number of records, so a test can make
// the two disagree. partialRecord appends that many 0x5A bytes after the last record. Two records
// and no partial give 14 + 24 = 38 bytes.
std::string IdxBytes(const IdxFile& file)
{
    Bytes out;
    out.u32(file.magic).u16(file.unused).u32(file.recordSize);
    out.u32(file.count.value_or(static_cast<std::uint32_t>(file.records.size())));
    for (const IdxRecord& record : file.records)
        out.u32(record.mapId).u32(record.productId).u32(record.leafId);
    out.fill(0x5A, file.partialRecord);
    return out.str();
}

void WriteIdx(const fs::path& path, const IdxFile& file) { WriteHostFile(path, IdxBytes(file)); }

namespace {

// Upper-case hex without leading zeros: 0x20001 gives "20001", and family 0x0002 gives "2".
std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

// At least eight decimal digits: 1234 gives "00001234.img", while 123456789 keeps its nine digits,
// "123456789.img".
std::string LeafImageName(std::uint32_t leafId)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08u", static_cast<unsigned>(leafId));
    return std::string(text) + ".img";
}

// A tile whose map id no index asks for: leaf images hold it before the one looked for.
tiletest::TileSpec DecoyTile(const std::string& name)
{
    tiletest::TileSpec tile = tiletest::SmallTile(name);
    // Only the map number differs from SmallTile's.
    tile.tre.mapNumber = 0x00123456;
    return tile;
}

} // namespace

MapProductSet::MapProductSet() : MapProductSet(DefaultFamilies()) {}

MapProductSet::MapProductSet(std::vector<FamilySpec> families) : m_families(std::move(families))
{
    Build(m_families);
}

// Files go under m_base, named with folderUtf8, while Text gives the hive paths prefixed with
// folderText. The folder is made before Build writes into it.
MapProductSet::MapProductSet(std::vector<FamilySpec> families, const std::string& folderText,
                             const std::string& folderUtf8)
    : m_base(m_root.Path() / folderUtf8), m_baseText(m_root.Path().string() + "/" + folderText),
      m_families(std::move(families))
{
    fs::create_directories(m_base);
    Build(m_families);
}

std::string MapProductSet::Text(const fs::path& path) const
{
    // lexically_relative works on the spelling only. An empty result means no relative path
    // exists, and a leading ".." means the path lies outside m_base; both throw. The base itself
    // yields "." and maps to m_baseText alone, while m_base/a/b maps to m_baseText + "/a/b".
    const fs::path relative = path.lexically_relative(m_base);
    if (relative.empty() || *relative.begin() == "..")
        throw std::invalid_argument("not under the set's folder: " + path.string());
    return relative == "." ? m_baseText : m_baseText + "/" + relative.native();
}

FamilySpec MapProductSet::TwoMapFamily(std::uint16_t id, const std::string& key)
{
    // Id 7 gives product 0x70001 and leaves 701 and 702, both in the product folder.
    const std::uint32_t product = std::uint32_t{id} << 16 | 1;
    FamilySpec family;
    family.id = id;
    family.key = key;
    family.productIds = {product};
    family.index = mdrtest::SmallIndex();
    family.leaves = {{product, 100u * id + 1, false}, {product, 100u * id + 2, false}};
    return family;
}

// Alpha has two products but places both map leaves on the first: one in the product folder, one
// in the updates folder, plus a stray .idx record. Beta has no strings and no sort file. Gamma has
// no index, so it gets product files and a family key without index paths. Delta's index image is
// not written, though its .idx and leaves are and its key still names the image.
std::vector<FamilySpec> MapProductSet::DefaultFamilies()
{
    FamilySpec alpha;
    alpha.id = 0x0002;
    alpha.key = "Alpha";
    alpha.productIds = {0x20001, 0x20002};
    alpha.index = mdrtest::SmallIndex();
    alpha.sortCodePage = 1250;
    alpha.leaves = {{0x20001, 1234, false}, {0x20001, 123456789, true}};
    alpha.strayRecords = {{0x00299999, 0x20001, 4242}};

    FamilySpec beta;
    beta.id = 0x0003;
    beta.key = "Beta";
    beta.productIds = {0x30001};
    beta.index = mdrtest::SmallIndex();
    beta.index->strings = mdrtest::Strings::Absent;
    beta.withSort = false;
    beta.leaves = {{0x30001, 77, false}, {0x30001, 78, true}};

    FamilySpec gamma;
    gamma.id = 0x0004;
    gamma.key = "Gamma";
    gamma.productIds = {0x40001};

    FamilySpec delta;
    delta.id = 0x0005;
    delta.key = "Delta";
    delta.productIds = {0x50001};
    delta.index = mdrtest::SmallIndex();
    delta.mdrFileMissing = true;
    delta.leaves = {{0x50001, 5001, false}, {0x50001, 5002, false}};
    return {alpha, beta, gamma, delta};
}

fs::path MapProductSet::ProductFolder(std::uint32_t productId) const { return Root() / ("product-" + Hex(productId)); }

fs::path MapProductSet::LeafImagePath(const LeafPlacement& leaf) const
{
    return (leaf.inUpdates ? UpdatesFolder(leaf.productId) : ProductFolder(leaf.productId)) / LeafImageName(leaf.leafId);
}

fs::path MapProductSet::UpdatesFolder(std::uint32_t productId) const
{
    return InstallDir() / "Updates" / std::to_string(productId);
}

fs::path MapProductSet::MdrImagePath(std::uint16_t familyId) const { return Root() / ("family-" + Hex(familyId) + ".img"); }

fs::path MapProductSet::IdxPath(std::uint16_t familyId) const { return Root() / ("family-" + Hex(familyId) + ".idx"); }

std::string MapProductSet::IndexName(std::uint16_t familyId) { return "FAM" + Hex(familyId); }

// T, the low byte of the family id as two hex digits, then the map number in at least five digits:
// family 2, map 1 gives T0200001.
std::string MapProductSet::TileName(std::uint16_t familyId, std::uint32_t map)
{
    char text[16];
    std::snprintf(text, sizeof text, "T%02X%05u", static_cast<unsigned>(familyId & 0xFF), static_cast<unsigned>(map));
    return text;
}

// Linear search by id; an id not among the families throws invalid_argument.
const FamilySpec& MapProductSet::Family(std::uint16_t familyId) const
{
    for (const FamilySpec& family : m_families)
        if (family.id == familyId)
            return family;
    throw std::invalid_argument("no such family");
}

void MapProductSet::Build(const std::vector<FamilySpec>& families)
{
    HiveText hive;
    trovista::AddRoot(hive, Text(InstallDir()));
    for (const FamilySpec& family : families) {
        // Each map's leaf image: a decoy tile first, then the map's tile.
        std::vector<tiletest::Files> leafFiles;
        // Families without an index get no tiles, so leafFiles stays empty and their products list
        // only their own leaf.
        if (family.index) {
            const std::map<std::uint32_t, tiletest::TileSpec> tiles = mdrtest::BuildMdrTiles(*family.index);
            // Maps are numbered from 1 and match family.leaves by position. tiles.at throws when
            // the index builds fewer tiles than there are leaves.
            for (std::uint32_t map = 1; map <= family.leaves.size(); ++map) {
                tiletest::TileSpec tile = tiles.at(map);
                tile.name = TileName(family.id, map);
                tiletest::Files files = tiletest::BuildTile(tile);
                // The decoy's name differs only in its first letter, A instead of T, e.g.
                // A0200001, and its files are merged into the map's files.
                const tiletest::Files decoy = tiletest::BuildTile(DecoyTile("A" + TileName(family.id, map).substr(1)));
                files.insert(decoy.begin(), decoy.end());
                leafFiles.push_back(std::move(files));
            }
        }
        // Products: a product file each, in the product's own folder, listing a leaf of its own
        // and the leaves of the family's maps that are the product's, with their sub-files.
        for (std::size_t i = 0; i < family.productIds.size(); ++i) {
            const std::uint32_t productId = family.productIds[i];
            fs::create_directories(ProductFolder(productId));
            // Both folders are made for every product, even one that has no leaf in updates.
            fs::create_directories(UpdatesFolder(productId));
            tdbfile::Header header;
            header.productId = productId;
            header.name = family.key + " Roads " + std::to_string(i + 1);
            const fs::path file = Root() / ("product-" + Hex(productId) + ".tdb");
            tdbfile::ProductFileWriter writer;
            // Each product file starts with its header and its own leaf with id 1, ahead of any
            // map leaf.
            writer.Add(header).Add(tdbfile::LeafOf(1, 0, "Leaf of " + header.name, {1000, 24}));
            for (std::size_t map = 0; map < leafFiles.size(); ++map) {
                const LeafPlacement& placement = family.leaves[map];
                // Only maps placed on this product are listed, so alpha's second product gets
                // none.
                if (placement.productId != productId)
                    continue;
                tdbfile::Leaf leaf = tdbfile::LeafOf(placement.leafId, 0, "Map " + std::to_string(map + 1), {});
                leaf.part1 = std::make_pair(std::array<std::uint8_t, 2>{1, 2}, std::uint32_t{7});
                leaf.names.emplace();
                // sizes and names are pushed together, so the nth size belongs to the nth name.
                for (const auto& [name, bytes] : leafFiles[map]) {
                    leaf.sizes.push_back(static_cast<std::uint32_t>(bytes.size()));
                    leaf.names->push_back(name);
                }
                writer.Add(leaf);
            }
            writer.Signature().WriteTo(file);
            trovista::ProductKey key;
            key.tdb = Text(file);
            key.loc = Text(ProductFolder(productId));
            trovista::AddFamilyProduct(hive, family.key, "Product" + Hex(productId), key);
        }

        trovista::FamilyKey familyKey;
        familyKey.id = trovista::FamilyId(family.id);
        if (family.index) {
            familyKey.mdr = Text(MdrImagePath(family.id));
            familyKey.idx = Text(IdxPath(family.id));
            // Filled by BuildMdr for every family with an index, whether or not the image is then
            // written.
            mdrtest::MdrLayout& layout = m_layouts[family.id];
            const std::vector<std::uint8_t> mdr = mdrtest::BuildMdr(*family.index, &layout);
            if (!family.mdrFileMissing) {
                tiletest::Files files;
                files[IndexName(family.id) + ".MDR"] = mdr;
                // A given sort file is used as it is; otherwise one is built and patched. withSort
                // false writes no .SRT at all.
                if (family.withSort && family.sortFile) {
                    files[IndexName(family.id) + ".SRT"] = *family.sortFile;
                } else if (family.withSort) {
                    mdrtest::MdrSpec sortSpec = *family.index;
                    std::vector<std::uint8_t> srt = mdrtest::ByteOrderSrt(sortSpec);
                    // The description's code page (offset 6 of the description at its base).
                    const std::uint32_t base = std::uint32_t{srt[29 + 8]} | std::uint32_t{srt[29 + 9]} << 8 |
                                               std::uint32_t{srt[29 + 10]} << 16 | std::uint32_t{srt[29 + 11]} << 24;
                    // The base is read as a little-endian u32 from srt[37..40]. The code page goes
                    // at base+6 as a little-endian u16, so 1250 (0x04E2) writes E2 then 04.
                    srt[base + 6] = static_cast<std::uint8_t>(family.sortCodePage);
                    srt[base + 7] = static_cast<std::uint8_t>(family.sortCodePage >> 8);
                    files[IndexName(family.id) + ".SRT"] = srt;
                }
                tiletest::WriteImage(MdrImagePath(family.id).string(), files);
            }
            IdxFile idx;
            for (std::uint32_t map = 1; map <= family.leaves.size(); ++map) {
                const LeafPlacement& leaf = family.leaves[map - 1];
                // Each leaf image goes to its product or updates folder, as inUpdates says. Its
                // record pairs the index's map id at the same position with that leaf.
                tiletest::WriteImage(LeafImagePath(leaf).string(), leafFiles[map - 1]);
                idx.records.push_back({family.index->mapIds.at(map - 1), leaf.productId, leaf.leafId});
            }
            // Each stray record gets a decoy-only image in its product's folder, so the leaf it
            // names exists but holds no map the index lists.
            for (const IdxRecord& stray : family.strayRecords) {
                const tiletest::Files decoy = tiletest::BuildTile(DecoyTile("STRAY001"));
                tiletest::WriteImage((ProductFolder(stray.productId) / LeafImageName(stray.leafId)).string(), decoy);
                idx.records.push_back(stray);
            }
            // Sorted by map id, so stray records fall into map-id order among the family's own.
            std::sort(idx.records.begin(), idx.records.end(),
                      [](const IdxRecord& a, const IdxRecord& b) { return a.mapId < b.mapId; });
            WriteIdx(IdxPath(family.id), idx);
        }
        // Added for every family, with or without index paths.
        trovista::AddFamily(hive, family.key, familyKey);
    }
    // Written once, after every family is in the hive.
    m_registry.WriteHive(hive.Text(), "HKEY_LOCAL_MACHINE");
}

} // namespace test
