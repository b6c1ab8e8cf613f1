#pragma once
// The desktop mapping product's record of the installed map products, below the maker's key of
// the local machine:
//
//   Trovista                                      required
//   Trovista\Products                             required; one subkey per product
//     "InstallDir"          REG_SZ                install folder of the desktop mapping product
//   <product key>
//     "TDB"                 REG_SZ, required      path of the product file
//     "Bmap"                REG_SZ, required      the product's base map
//     "Loc"                 REG_SZ, required      the product's folder
//     "Notice"              REG_SZ                notice text
//     "Partial Install"     REG_BINARY, 1 byte    non-zero: installed in part
//     Logos\Startup         subkey of REG_SZ      the start-up logos: the values' data in
//                           values                value index order
//     Logos\About           (the same)            the about logos
//   Trovista\Families                             one subkey per family
//   <family key>
//     "ID"                  REG_BINARY, 2 bytes   the family id, required
//     "MDR"                 REG_SZ                the family's map-directory image
//     "IDX"                 REG_SZ                its index file, required with "MDR"
//     <product key>         subkey                a product of the family
//
// The family key "Globora v3.02" gives no family entry; its products are still products.

#include "glo/GLO_Optional.h"
#include "win/WIN_RegKey.h"
#include "win/WIN_RegValue.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tdb {

// The values of one product key as read.
class ProductEntry_t {
public:
    // Reads the key. A key without "TDB", "Bmap" or "Loc" raises tdb::BadProductInstallation_t
    // ("TDB_ProductDir"); a value of the wrong registry type or size raises win::RegError_t.
    explicit ProductEntry_t(const win::RegKey_t& key);

    win::ConstRegValue_t<std::string> tdb;
    win::ConstRegValue_t<std::string> bmap;
    win::ConstRegValue_t<std::string> loc;
    win::ConstRegValue_t<std::string> notice;
    win::ConstRegValue_t<bool> partialInstall;
    std::vector<std::string> startupLogos;
    std::vector<std::string> aboutLogos;
};

struct FamilyEntry_t {
    std::uint16_t familyId = 0;
    glo::Optional_t<std::string> mdrPath;
    glo::Optional_t<std::string> idxPath;
};

// By family id.
using FamilyTable_t = std::map<std::uint16_t, FamilyEntry_t>;

class Registry_t {
public:
    Registry_t(const Registry_t&) = delete;
    Registry_t& operator=(const Registry_t&) = delete;

    // The process-wide record, built by the first call; two threads asking at once get the one
    // instance. A missing maker's key, "Trovista" or "Products" raises
    // tdb::NoProductsInstalled_t (with the registry failure's source file and line) and leaves
    // nothing: the next call builds again.
    static Registry_t& Instance();

    // Every product key, those under "Products" first, then those of each family, in key index
    // order; read afresh on every call. Failures: tdb::BadProductInstallation_t,
    // win::RegError_t.
    std::vector<ProductEntry_t> GetProducts() const;

    // The process-wide family table. While it is empty it is scanned again on every call; a
    // scan is published only when it completes with at least one entry, so a failed scan
    // (tdb::BadProductInstallation_t, win::RegError_t) leaves the table empty.
    const FamilyTable_t& GetFamilies() const;

private:
    Registry_t();

    win::RegKey_t m_root;
    win::RegKey_t m_products;

public:
    // "InstallDir" of the key "Products", the folder its text names; callers treat its absence
    // as their own failure. A text that names no folder exactly fails the read (win::RegError_t).
    const win::ConstRegValue_t<std::filesystem::path> installDir;

private:
    glo::Optional_t<win::RegKey_t> m_families;
};

} // namespace tdb
