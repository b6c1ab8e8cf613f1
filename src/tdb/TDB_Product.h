#pragma once
// One installed map product: what its registry key says and what its product file says.
//
// A product file is a sequence of old-form records (u8 type, u16 body length, body; numbers
// little-endian, texts zero-terminated). The first is the header 'P':
//   u32 product id (upper 16 bits: the family id) | u16 format version (major x 100 + minor)
//   | name | [u16 family version | family name]
// then up to eight optional groups, each read when the body still has a byte where it begins:
//   1: 6 bytes ext1, u32 (dropped)          5: u32 ext5
//   2: u8 ext2                              6: u8 ext6
//   3: 3 bytes ext3, i32 x 4 bounds          7: 2 bytes ext7
//      (north-east lat, lon; south-west)    8: u32 ext8a, u32 ext8b (0: none)
//   4: u32 code page
// After it: 'B'/'L' regions (TDB_RegionDir.h), 'C'/'D' notices (TDB_Copyright.h), 'R'/'S'
// names (TDB_RegionNames.h, TDB_SubRegionNames.h), 'T' signature (TDB_Signature.h), the last
// record of a signed file. Records of other types are dropped.

#include "geo/GEO_Box.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_Optional.h"
#include "tdb/TDB_Copyright.h"
#include "tdb/TDB_RegionDir.h"
#include "tdb/TDB_RegionNames.h"
#include "tdb/TDB_Signature.h"
#include "tdb/TDB_SubRegionNames.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tdb {

class Product_t {
public:
    // Format major version above this: not read.
    static constexpr std::uint16_t HighestMajorVersion = 4;

    class UnsupportedFormatVersion_t : public glo::Exception_t {
    public:
        UnsupportedFormatVersion_t(const char* sourceFile, int line) : glo::Exception_t(sourceFile, line) {}
    };

    // As the registry key describes it, the header fields still empty.
    Product_t(std::string location, std::string baseMap, std::filesystem::path tdbPath, std::string notice,
              std::vector<std::string> startupLogos, std::vector<std::string> aboutLogos, bool partialInstall);
    // The empty product of that id, named by string resource 1.
    explicit Product_t(std::uint32_t productId);
    // A product moves with its regions: no two products own the same regions.
    Product_t(Product_t&&) noexcept = default;
    Product_t& operator=(Product_t&&) noexcept = default;
    Product_t(const Product_t&) = delete;
    Product_t& operator=(const Product_t&) = delete;
    ~Product_t() = default;

    // Reads the product file from its start to its end. Failures: glo::Exception_t
    // ("TDB_Product") for a first record that is not a whole 'P', a header cut before its name,
    // regions or notices given twice; UnsupportedFormatVersion_t; glo::Assert_t when a header
    // without family fields has no legacy row or file date; those of the record readers.
    void Read(bin::istream& file);

    std::string GetLocation() const { return location; }
    const std::filesystem::path& GetTdbPath() const { return tdbPath; }

    friend bool operator<(const Product_t& a, const Product_t& b) { return a.productId < b.productId; }

    std::string location;
    std::string baseMap;
    std::filesystem::path tdbPath; // the product file
    std::vector<std::string> startupLogos;
    std::vector<std::string> aboutLogos;
    std::string notice;
    std::uint32_t productId = 0;
    std::uint16_t formatVersion = 0;
    std::string name;
    RegionDir_t regionDir;
    std::string familyName;
    std::uint16_t familyVersion = 0;
    Copyright_t notices;
    // ext1[0] non-zero makes the signature block compulsory.
    std::array<std::uint8_t, 6> ext1 = {0, 32, 1, 1, 1, 0};
    RegionNames_t regionNames;
    SubRegionNames_t subRegionNames;
    Signature_t signature;
    std::uint8_t ext2 = 0;
    std::uint8_t partialInstall = 0;
    // ext3[2] non-zero: the map builders leave the product's ".NOD" sub-files out.
    std::array<std::uint8_t, 3> ext3 = {0, 0, 0};
    geo::Box_t bounds;
    std::uint32_t codePage = 1252;
    std::uint32_t ext5 = 10000;
    std::uint8_t ext6 = 1;
    std::array<std::uint8_t, 2> ext7 = {0, 0};
    glo::Optional_t<std::uint32_t> ext8a;
    glo::Optional_t<std::uint32_t> ext8b;

private:
    void ReadHeader(bin::istream& header);
    void ApplyLegacyFamily();
};

// The family id of a product id: its upper 16 bits.
constexpr std::uint16_t FamilyIdOf(std::uint32_t productId) noexcept
{
    return static_cast<std::uint16_t>(productId >> 16);
}

} // namespace tdb
