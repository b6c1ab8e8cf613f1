#pragma once
// Installed map products for the map-index tests, in a temporary folder: the machine hive with
// the product and family keys, the product files, each product's folder and the "Updates"
// folder of the desktop mapping product holding leaf images, each family's map-directory image
// (its ".MDR" and, when asked, ".SRT") and its index file. Written from the formats' tables
// with the test writers; nothing here uses the program's readers.
//
// The registry and product directory are process-wide: a test program builds one set before
// anything reads them (a global test environment) and keeps it to the end.

#include "tests/support/MdrBuilder.h"
#include "tests/support/RegistryFolder.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test {

// ---- Index files ----

struct IdxRecord {
    std::uint32_t mapId = 0;
    std::uint32_t productId = 0;
    std::uint32_t leafId = 0;
};

struct IdxFile {
    std::uint32_t magic = 0x7864694D; // "Midx"
    std::uint16_t unused = 0;
    std::uint32_t recordSize = 12;
    std::optional<std::uint32_t> count; // default: the records given
    std::vector<IdxRecord> records;
    std::size_t partialRecord = 0; // bytes of one more record, cut short
};

std::string IdxBytes(const IdxFile& file);
void WriteIdx(const std::filesystem::path& path, const IdxFile& file);

// ---- The product set ----

// Where a map of an index lives: its product, its leaf and whether the leaf's image is in the
// product's folder or only in the "Updates" folder.
struct LeafPlacement {
    std::uint32_t productId = 0;
    std::uint32_t leafId = 0;
    bool inUpdates = false;
};

struct FamilySpec {
    std::uint16_t id = 0;
    std::string key;                       // the family key's name
    std::vector<std::uint32_t> productIds; // its products, the first named like the family
    std::optional<mdrtest::MdrSpec> index; // none: no "MDR" and no "IDX"
    bool withSort = true;                  // the index's ".SRT" beside its ".MDR"
    std::uint16_t sortCodePage = 1252;
    // The ".SRT" written instead of the byte-order one (its code page as it stands).
    std::optional<std::vector<std::uint8_t>> sortFile;
    bool mdrFileMissing = false;           // "MDR" names a file that is not there
    std::vector<LeafPlacement> leaves;     // per map of the index, in map-list order
    // Further index-file records whose leaf image, in the product's folder, holds no tile of
    // that map id.
    std::vector<IdxRecord> strayRecords;
};

class MapProductSet {
public:
    // Two families by default: Alpha (0x0002, products 0x20001 and 0x20002, the small index with
    // strings and its sort file, the first map's leaf 1234 in the product folder, the second's
    // 123456789 only in "Updates"), Beta (0x0003, product 0x30001, the small index without
    // strings and without a sort file, leaf 77 in the product folder, 78 only in "Updates"); then Gamma
    // (0x0004, product 0x40001) without a map directory and Delta (0x0005, product 0x50001) whose
    // MDR image is missing.
    MapProductSet();
    explicit MapProductSet(std::vector<FamilySpec> families);
    // The set in a folder named by a text of the program's code page: on disk the folder is
    // `folderUtf8` (the text's UTF-8, as the caller's table has it), in the registry every path
    // under it is written with `folderText`.
    MapProductSet(std::vector<FamilySpec> families, const std::string& folderText, const std::string& folderUtf8);
    MapProductSet(const MapProductSet&) = delete;
    MapProductSet& operator=(const MapProductSet&) = delete;

    static std::vector<FamilySpec> DefaultFamilies();
    // A family with the small index whose one product (id << 16 | 1) holds two maps, numbered
    // 100 * id + 1 and + 2, each in a leaf image of that number in the product's folder.
    static FamilySpec TwoMapFamily(std::uint16_t id, const std::string& key);

    const std::filesystem::path& Root() const { return m_base; }
    // A path under Root() as the registry has it.
    std::string Text(const std::filesystem::path& path) const;
    std::filesystem::path InstallDir() const { return Root() / "Trovista"; }
    std::filesystem::path ProductFolder(std::uint32_t productId) const;
    std::filesystem::path UpdatesFolder(std::uint32_t productId) const;
    // The leaf's image, where the placement puts it.
    std::filesystem::path LeafImagePath(const LeafPlacement& leaf) const;
    std::filesystem::path MdrImagePath(std::uint16_t familyId) const;
    std::filesystem::path IdxPath(std::uint16_t familyId) const;
    const FamilySpec& Family(std::uint16_t familyId) const;
    // The layout of a family's index as built.
    const mdrtest::MdrLayout& Layout(std::uint16_t familyId) const { return m_layouts.at(familyId); }
    // The index stem inside the family's MDR image.
    static std::string IndexName(std::uint16_t familyId);
    // The tile name of map n (1-based) of a family's index.
    static std::string TileName(std::uint16_t familyId, std::uint32_t map);

private:
    void Build(const std::vector<FamilySpec>& families);

    TempFolder m_root{"picora-products"};
    std::filesystem::path m_base = m_root.Path();
    std::string m_baseText = m_root.Path().string();
    RegistryFolder m_registry;
    std::vector<FamilySpec> m_families;
    std::map<std::uint16_t, mdrtest::MdrLayout> m_layouts;
};

} // namespace test
