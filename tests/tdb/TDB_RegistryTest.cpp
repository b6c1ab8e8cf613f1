// The record of installed map products in the machine hive: building the process-wide record,
// the product scan and the family table. Each case runs in a process of its own.

#include "tdb/TDB_Exception.h"
#include "tdb/TDB_Registry.h"
#include "tests/tdb/TDB_InstalledProducts.h"
#include "win/WIN_Exception.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tdbtest;

// Keeps the order in which the registry returns its entries, so the tests can check the order of
// the scan.
std::vector<std::string> TdbPaths(const std::vector<tdb::ProductEntry_t>& entries)
{
    std::vector<std::string> paths;
    for (const tdb::ProductEntry_t& entry : entries)
        paths.push_back(entry.tdb.GetValue());
    return paths;
}

// Returns the source file of a thrown Failure, or "" when call returns normally; exceptions of any
// other type propagate.
template <class Failure, class Call>
std::string FailureSource(Call call)
{
    try {
        call();
    } catch (const Failure& failure) {
        return failure.GetSourceFile();
    }
    return "";
}

using RegistryRecord = InstalledProducts;

// B is added before A, yet the entries come back as /a.tdb then /b.tdb.
TEST_F(RegistryRecord, WithoutFamiliesOnlyTheProductsKeyIsScanned)
{
    test::HiveText hive = Record();
    AddProduct(hive, "B", KeyFor("/b.tdb"));
    AddProduct(hive, "A", KeyFor("/a.tdb"));
    Write(hive);
    InOwnProcess([] {
        tdb::Registry_t& registry = tdb::Registry_t::Instance();
        // Instance returns the same object on every call within a process.
        EXPECT_EQ(&registry, &tdb::Registry_t::Instance());
        EXPECT_EQ(TdbPaths(registry.GetProducts()), (std::vector<std::string>{"/a.tdb", "/b.tdb"}));
        EXPECT_TRUE(registry.GetFamilies().empty());
        // The second call asks again, and with no families key it is still empty.
        EXPECT_TRUE(registry.GetFamilies().empty());
        EXPECT_EQ(registry.installDir.GetValue(), "/opt/trovista");
    });
}

TEST_F(RegistryRecord, ProductKeysAreReadWithAllTheirValues)
{
    test::HiveText hive;
    AddRoot(hive); // without "InstallDir"
    ProductKey full = KeyFor("/full.tdb");
    full.bmap = "BASE01";
    full.loc = "/maps/full";
    full.notice = "Licensed \"as is\" \\ no warranty";
    // A one-byte Partial Install of 2 reads as true.
    full.partialInstall = std::vector<std::uint8_t>{2};
    // The logos keep the order in which they were written; they are not sorted.
    full.startupLogos = std::vector<std::string>{"logo-b.bmp", "logo-a.bmp", "logo-c.bmp"};
    full.aboutLogos = std::vector<std::string>{"about.bmp"};
    AddProduct(hive, "Full", full);
    ProductKey bare = KeyFor("/bare.tdb");
    // A logos key with no logos in it still yields empty lists.
    bare.logosKey = true;
    AddProduct(hive, "Pbare", bare);
    ProductKey aboutOnly = KeyFor("/about.tdb");
    aboutOnly.aboutLogos = std::vector<std::string>{"only.bmp"};
    AddFamily(hive, "Fam", FamilyKey{FamilyId(3), std::nullopt, std::nullopt, std::nullopt});
    AddFamilyProduct(hive, "Fam", "InFamily", aboutOnly);
    Write(hive);
    InOwnProcess([] {
        const tdb::Registry_t& registry = tdb::Registry_t::Instance();
        EXPECT_FALSE(registry.installDir.GetOptional());
        const std::vector<tdb::ProductEntry_t> entries = registry.GetProducts();
        ASSERT_EQ(entries.size(), 3u);
        const tdb::ProductEntry_t& f = entries[0];
        EXPECT_EQ(f.tdb.GetValue(), "/full.tdb");
        EXPECT_EQ(f.bmap.GetValue(), "BASE01");
        EXPECT_EQ(f.loc.GetValue(), "/maps/full");
        EXPECT_EQ(f.notice.GetValue(), "Licensed \"as is\" \\ no warranty");
        EXPECT_TRUE(f.partialInstall.GetValue());
        EXPECT_EQ(f.startupLogos, (std::vector<std::string>{"logo-b.bmp", "logo-a.bmp", "logo-c.bmp"}));
        EXPECT_EQ(f.aboutLogos, (std::vector<std::string>{"about.bmp"}));

        const tdb::ProductEntry_t& b = entries[1];
        EXPECT_FALSE(b.notice.GetOptional());
        EXPECT_FALSE(b.partialInstall.GetOptional());
        EXPECT_TRUE(b.startupLogos.empty());
        EXPECT_TRUE(b.aboutLogos.empty());

        // A product below a family key is read the same way, after those of "Products".
        const tdb::ProductEntry_t& a = entries[2];
        EXPECT_EQ(a.tdb.GetValue(), "/about.tdb");
        EXPECT_TRUE(a.startupLogos.empty());
        EXPECT_EQ(a.aboutLogos, (std::vector<std::string>{"only.bmp"}));
    });
}

// Four family keys give a table of two entries: the two keys with id 7 merge into one, and
// "Globora v3.02" is left out.
TEST_F(RegistryRecord, TheFamilyTable)
{
    test::HiveText hive = Record();
    AddFamily(hive, "A First", FamilyKey{FamilyId(7), std::nullopt, "/mdr/first.img", "/mdr/first.idx"});
    AddFamily(hive, "B Plain", FamilyKey{FamilyId(0x1234), std::nullopt, std::nullopt, std::nullopt});
    AddFamily(hive, "C Second", FamilyKey{FamilyId(7), std::nullopt, "/mdr/second.img", "/mdr/second.idx"});
    AddFamily(hive, "Globora v3.02", FamilyKey{FamilyId(9), std::nullopt, "/g.img", "/g.idx"});
    AddFamilyProduct(hive, "Globora v3.02", "World", KeyFor("/globora.tdb"));
    Write(hive);
    InOwnProcess([] {
        const tdb::Registry_t& registry = tdb::Registry_t::Instance();
        const tdb::FamilyTable_t& families = registry.GetFamilies();
        // GetFamilies returns a reference to the same table each time.
        EXPECT_EQ(&families, &registry.GetFamilies());
        ASSERT_EQ(families.size(), 2u);
        // The later key of two with one id wins.
        EXPECT_EQ(families.at(7).mdrPath.Get(), "/mdr/second.img");
        EXPECT_EQ(families.at(7).idxPath.Get(), "/mdr/second.idx");
        EXPECT_EQ(families.at(0x1234).familyId, 0x1234);
        EXPECT_FALSE(families.at(0x1234).mdrPath);
        EXPECT_FALSE(families.at(0x1234).idxPath);
        // Left out of the table; its products are still products.
        EXPECT_EQ(families.count(9), 0u);
        EXPECT_EQ(TdbPaths(registry.GetProducts()), (std::vector<std::string>{"/globora.tdb"}));
    });

    // Only the name in its exact case is left out.
    test::HiveText other = Record();
    AddFamily(other, "globora v3.02", FamilyKey{FamilyId(10), std::nullopt, std::nullopt, std::nullopt});
    Write(other);
    InOwnProcess([] { EXPECT_EQ(tdb::Registry_t::Instance().GetFamilies().count(10), 1u); });
}

// One parameter set: a family key that makes the scan throw, and which exception type is expected.
struct BadFamily {
    const char* name;
    FamilyKey key;
    bool wrongType; // win::RegError_t rather than tdb::BadProductInstallation_t
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const BadFamily& c, std::ostream* out)
{
    *out << c.name;
}

class BadFamilies : public InstalledProducts, public ::testing::WithParamInterface<BadFamily> {};

// The scan fails; a later call scans again (and fails again), never serving the entries of the
// keys before the bad one; once the hive is mended the next call fills the table.
TEST_P(BadFamilies, AFailedScanLeavesTheTableEmptyAndIsScannedAgain)
{
    const BadFamily& bad = GetParam();
    test::HiveText hive = Record();
    AddFamily(hive, "A Good", FamilyKey{FamilyId(1), std::nullopt, std::nullopt, std::nullopt});
    AddFamily(hive, "B Bad", bad.key);
    Write(hive);

    test::HiveText mended = Record();
    AddFamily(mended, "A Good", FamilyKey{FamilyId(1), std::nullopt, std::nullopt, std::nullopt});
    AddFamily(mended, "B Bad", FamilyKey{FamilyId(2), std::nullopt, "/b.img", "/b.idx"});
    InOwnProcess([&] {
        const tdb::Registry_t& registry = tdb::Registry_t::Instance();
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Both attempts must throw, so a failed scan is not kept as an empty or partial table.
            if (bad.wrongType) {
                EXPECT_THROW(registry.GetFamilies(), win::RegError_t);
            } else {
                EXPECT_EQ(FailureSource<tdb::BadProductInstallation_t>([&] { registry.GetFamilies(); }),
                          "TDB_Registry.cpp");
            }
        }
        // The hive is rewritten inside the same process, so the next call must read the hive
        // again.
        Write(mended);
        // Ids 1 and 2, from "A Good" and the mended "B Bad".
        EXPECT_EQ(registry.GetFamilies().size(), 2u);
        EXPECT_EQ(registry.GetFamilies().at(2).idxPath.Get(), "/b.idx");
    });
}

// An mdr path without an idx path and a missing id both throw BadProductInstallation_t; an id
// stored as a DWORD or as three bytes throws win::RegError_t.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFamilies,
    ::testing::Values(BadFamily{"MdrWithoutIdx", FamilyKey{FamilyId(2), std::nullopt, "/b.img", std::nullopt}, false},
                      BadFamily{"NoId", FamilyKey{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, false},
                      BadFamily{"IdAsDword", FamilyKey{std::nullopt, 2u, std::nullopt, std::nullopt}, true},
                      BadFamily{"IdOfThreeBytes", FamilyKey{std::vector<std::uint8_t>{2, 0, 0}, std::nullopt, std::nullopt, std::nullopt}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryRecord, IncompleteOrMistypedProductKeysFailTheScan)
{
    struct Case {
        const char* what;
        ProductKey key;
        bool wrongType;
    };
    std::vector<Case> cases;
    // Each pass resets one required value: 0 resets tdb, 1 resets bmap and 2 resets loc.
    for (int missing = 0; missing < 3; ++missing) {
        ProductKey key = KeyFor("/p.tdb");
        (missing == 0 ? key.tdb : missing == 1 ? key.bmap : key.loc).reset();
        cases.push_back({"a required value missing", key, false});
    }
    ProductKey partial = KeyFor("/p.tdb");
    partial.partialInstall = std::vector<std::uint8_t>{1, 0};
    cases.push_back({"Partial Install of two bytes", partial, true});
    for (const Case& c : cases) {
        test::HiveText hive = Record();
        // The good key comes before the bad one, so a scan that succeeds up to the bad key must
        // still throw.
        AddProduct(hive, "Good", KeyFor("/good.tdb"));
        AddProduct(hive, "Later", c.key);
        Write(hive);
        InOwnProcess([&] {
            const tdb::Registry_t& registry = tdb::Registry_t::Instance();
            if (c.wrongType)
                EXPECT_THROW(registry.GetProducts(), win::RegError_t) << c.what;
            else
                EXPECT_EQ(FailureSource<tdb::BadProductInstallation_t>([&] { registry.GetProducts(); }),
                          "TDB_Registry.cpp")
                    << c.what;
        });
    }

    // A TDB value stored as binary instead of a string throws a registry error, not a product
    // error.
    test::HiveText hive = Record();
    hive.Binary(ProductsKey + "\\Typed", "TDB", {1, 2});
    hive.String(ProductsKey + "\\Typed", "Bmap", "B").String(ProductsKey + "\\Typed", "Loc", "L");
    Write(hive);
    InOwnProcess([] { EXPECT_THROW(tdb::Registry_t::Instance().GetProducts(), win::RegError_t); });
}

TEST_F(RegistryRecord, AMissingRecordIsNoProductsInstalledAndIsBuiltOnceMended)
{
    // Each hive lacks one part of the path down to the products key; "no hive" removes the hive
    // file altogether.
    const std::vector<std::pair<const char*, test::HiveText>> broken = {
        {"no hive", test::HiveText()},
        {"no maker's key", test::HiveText().Key("Software\\Other")},
        {"no Trovista", test::HiveText().Key("Software\\Korvel\\Picora")},
        {"no Products", test::HiveText().Key(RootKey).Key(FamiliesKey)},
    };
    for (const auto& [what, hive] : broken) {
        if (std::string(what) == "no hive")
            std::filesystem::remove(registry.HiveFile("HKEY_LOCAL_MACHINE"));
        else
            Write(hive);
        // The init-capture copies what, because a structured binding cannot be captured by name
        // before C++20.
        InOwnProcess([&, what = what] {
            // Two attempts: the failure to build the record is not remembered, so each call tries
            // again.
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    tdb::Registry_t::Instance();
                    ADD_FAILURE() << what << " built";
                } catch (const tdb::NoProductsInstalled_t& failure) {
                    // Where the registry failed, not here.
                    EXPECT_STREQ(failure.GetSourceFile(), "WIN_RegKey") << what;
                    EXPECT_TRUE(failure.GetMessage().empty());
                }
            }
            test::HiveText mended = Record();
            AddProduct(mended, "P", KeyFor("/p.tdb"));
            Write(mended);
            // After the hive is mended, Instance in the same process builds the record.
            EXPECT_EQ(TdbPaths(tdb::Registry_t::Instance().GetProducts()), (std::vector<std::string>{"/p.tdb"}));
        });
    }
}

} // namespace
