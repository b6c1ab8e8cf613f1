// The product directory built from the registry record and the product files. Each case runs
// in a process of its own.

#include "glo/GLO_StringResource.h"
#include "tdb/TDB_Exception.h"
#include "tdb/TDB_LeafRegion.h"
#include "tdb/TDB_ProductDir.h"
#include "tests/support/HostFiles.h"
#include "tests/support/OutsidePaths.h"
#include "tests/tdb/TDB_InstalledProducts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace tdbtest;
using tdb::ProductDir_t;

// Product ids in the directory's iteration order; the tests expect them ascending, with the empty
// product 0 first.
std::vector<std::uint32_t> Ids(const ProductDir_t& dir)
{
    std::vector<std::uint32_t> ids;
    for (const auto& [id, product] : dir.GetProducts())
        ids.push_back(id);
    return ids;
}

// The source file of the failure the build raises, checking its class.
template <class Failure>
std::string BuildFailure()
{
    // Only the named failure class is caught: any other exception escapes and fails the test, and
    // a build that succeeds returns "built".
    try {
        ProductDir_t::Instance();
    } catch (const Failure& failure) {
        return failure.GetSourceFile();
    }
    return "built";
}

using ProductDirectory = InstalledProducts;

TEST_F(ProductDirectory, OneProductBesideTheEmptyProduct)
{
    test::HiveText hive = Record();
    // Every optional field of the key is set, so each one can be checked in the built product.
    ProductKey key = KeyFor(WriteProductFile("ROADS.TDB", 0x20001));
    key.bmap = "ROADBASE";
    key.loc = "/maps/roads";
    key.notice = "Licensed";
    key.partialInstall = std::vector<std::uint8_t>{1};
    key.startupLogos = std::vector<std::string>{"s.bmp"};
    AddProduct(hive, "Roads", key);
    Write(hive);
    InOwnProcess([&] {
        const ProductDir_t& dir = ProductDir_t::Instance();
        // A second Instance call returns the same object instead of building again.
        EXPECT_EQ(&dir, &ProductDir_t::Instance());
        // Id 0 is the empty product the directory adds itself, and currentProductId starts on it.
        EXPECT_EQ(Ids(dir), (std::vector<std::uint32_t>{0, 0x20001}));
        EXPECT_EQ(dir.currentProductId, 0u);

        const tdb::Product_t& empty = dir.GetProduct(0);
        // The empty product takes its name from string resource 1 and has no product file.
        EXPECT_EQ(empty.name, glo::StringResource_t(1, GLO_HERE).GetText());
        EXPECT_TRUE(empty.tdbPath.empty());

        const tdb::Product_t& roads = dir.GetProduct(0x20001);
        EXPECT_EQ(roads.name, "Test Roads");
        EXPECT_EQ(roads.GetLocation(), "/maps/roads");
        EXPECT_EQ(roads.baseMap, "ROADBASE");
        EXPECT_EQ(roads.GetTdbPath(), key.tdb.value());
        EXPECT_EQ(roads.notice, "Licensed");
        // The one-byte partial-install value {1} becomes the number 1.
        EXPECT_EQ(roads.partialInstall, 1);
        EXPECT_EQ(roads.startupLogos, (std::vector<std::string>{"s.bmp"}));
        // Family 2 is the upper 16 bits of 0x20001.
        EXPECT_EQ(tdb::FamilyIdOf(roads.productId), 2);
        // The cast throws if region 1 is not a leaf; its 1024 bytes are the whole data size of the
        // product's regions.
        const auto& leaf = dynamic_cast<const tdb::LeafRegion_t&>(*roads.regionDir.GetRegion(1));
        EXPECT_EQ(leaf.totalSize, 1024u);
        EXPECT_EQ(roads.regionDir.GetDataSize(), 1024u);

        try {
            // Id 5 is absent, so GetProduct throws ProductNotFound_t with the id in its message.
            dir.GetProduct(5);
            ADD_FAILURE() << "found";
        } catch (const ProductDir_t::ProductNotFound_t& failure) {
            EXPECT_EQ(failure.GetMessage(), "Product 5 not found.\n");
            EXPECT_STREQ(failure.GetSourceFile(), "TDB_ProductDir.cpp");
        }
    });
}

TEST_F(ProductDirectory, AFileDeclaringId0TakesThePlaceOfTheEmptyProduct)
{
    test::HiveText hive = Record();
    // A file declaring id 0 replaces the built-in empty product under the same id, so the
    // directory still lists only two ids.
    AddProduct(hive, "Zero", KeyFor(WriteProductFile("ZERO.TDB", 0)));
    // A family key with every optional field empty still lets its product in.
    AddFamily(hive, "Fam", FamilyKey{FamilyId(3), std::nullopt, std::nullopt, std::nullopt});
    AddFamilyProduct(hive, "Fam", "Three", KeyFor(WriteProductFile("THREE.TDB", 0x30001)));
    Write(hive);
    InOwnProcess([] {
        const ProductDir_t& dir = ProductDir_t::Instance();
        EXPECT_EQ(Ids(dir), (std::vector<std::uint32_t>{0, 0x30001}));
        EXPECT_EQ(dir.GetProduct(0).name, "Test Roads");
        EXPECT_EQ(dir.currentProductId, 0u);
    });
}

TEST_F(ProductDirectory, TwoKeysOfOneFileFailTheBuildAndLeaveNoDirectory)
{
    const std::string path = WriteProductFile("SAME.TDB", 0x20001);
    test::HiveText twice = Record();
    AddProduct(twice, "First", KeyFor(path));
    AddProduct(twice, "Second", KeyFor(path));
    Write(twice);
    test::HiveText once = Record();
    AddProduct(once, "First", KeyFor(path));
    InOwnProcess([&] {
        // Two keys naming one file fail in the directory. The second call fails the same way, so
        // the first call left no half-built directory to return.
        EXPECT_EQ(BuildFailure<glo::Exception_t>(), "TDB_ProductDir.cpp");
        EXPECT_EQ(BuildFailure<glo::Exception_t>(), "TDB_ProductDir.cpp"); // nothing was kept
        // After the registry is rewritten with one key, the next Instance call builds afresh.
        Write(once);
        EXPECT_EQ(Ids(ProductDir_t::Instance()), (std::vector<std::uint32_t>{0, 0x20001}));
    });
}

TEST_F(ProductDirectory, BuildFailures)
{
    // A header with no family fields is read as legacy, and its family version then comes from the
    // file date; a date in 2000 makes the read fail.
    Header legacy = PlainHeader(0x60001);
    legacy.name = "Korvel Terrain East";
    legacy.family.reset();
    const fs::path legacyPath = files / "LEGACY.TDB";
    ProductFileWriter().Add(legacy).WriteTo(legacyPath);
    SetModificationTime(legacyPath, 946684800); // 2000

    std::string damaged = WriteProductFile("DAMAGED.TDB", 0x40001, 400);
    {
        // Writes a signed format-400 file, then flips the low bit of byte 4, so the file no longer
        // holds what was signed; this overwrites the file WriteProductFile made at that path.
        std::string bytes = ProductFileWriter().Add(PlainHeader(0x40001, 400)).Signature().Bytes();
        bytes[4] ^= 1;
        test::WriteHostFile(damaged, bytes);
    }
    const fs::path unsigned400 = files / "UNSIGNED.TDB";
    ProductFileWriter().Add(PlainHeader(0x40002, 400)).WriteTo(unsigned400);
    const fs::path future = files / "FUTURE.TDB";
    ProductFileWriter().Add(PlainHeader(0x40003, 500)).WriteTo(future);
    const fs::path notProduct = files / "NOTES.TXT";
    test::WriteHostFile(notProduct, "plain text");
    // What is no file in a product file's place is refused at once: a pipe would be waited on.
    std::map<test::OutsideKind_t, std::string> outside;
    // Each special kind gets its own path, numbered by its enum value.
    for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
        outside[kind] = (files / ("OUTSIDE" + std::to_string(static_cast<int>(kind)) + ".TDB")).string();
        test::MakeOutside(kind, outside[kind]);
    }
    using Kind = test::OutsideKind_t;

    struct Case {
        const char* what;
        std::string path;
        std::function<std::string()> failure;
    };
    // Each case pairs the bad path with a call that catches only the expected class and returns
    // its source file.
    const std::vector<Case> cases = {
        {"missing file", (files / "MISSING.TDB").string(), BuildFailure<ProductDir_t::TdbFileError_t>},
        {"a folder", outside[Kind::Folder], BuildFailure<ProductDir_t::TdbFileError_t>},
        {"a named pipe", outside[Kind::NamedPipe], BuildFailure<ProductDir_t::TdbFileError_t>},
        {"a character device", outside[Kind::CharacterDevice], BuildFailure<ProductDir_t::TdbFileError_t>},
        {"a socket", outside[Kind::Socket], BuildFailure<ProductDir_t::TdbFileError_t>},
        {"a dangling link", outside[Kind::DanglingLink], BuildFailure<ProductDir_t::TdbFileError_t>},
        {"damaged file", damaged, BuildFailure<ProductDir_t::TdbFileError_t>},
        {"signature missing", unsigned400.string(), BuildFailure<glo::Assert_t>},
        {"format 500", future.string(), BuildFailure<tdb::Product_t::UnsupportedFormatVersion_t>},
        {"not a product file", notProduct.string(), BuildFailure<glo::Exception_t>},
        {"legacy file of 2000", legacyPath.string(), BuildFailure<glo::Exception_t>},
    };
    // Source files matching the cases by index: the first eight fail in the directory code, the
    // last three in the product reader.
    const std::vector<std::string> sources = {"TDB_ProductDir.cpp", "TDB_ProductDir.cpp", "TDB_ProductDir.cpp", "TDB_ProductDir.cpp",
                                              "TDB_ProductDir.cpp", "TDB_ProductDir.cpp", "TDB_ProductDir.cpp", "TDB_ProductDir.cpp",
                                              "TDB_Product.cpp", "TDB_Product.cpp", "TDB_Product.cpp"};
    const std::string good = WriteProductFile("GOOD.TDB", 0x20001);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        test::HiveText hive = Record();
        // A good product sits beside each bad one, so the mended rebuild listing only {0, 0x20001}
        // shows that nothing of the failed build survives.
        AddProduct(hive, "A Good", KeyFor(good));
        AddProduct(hive, "B Bad", KeyFor(cases[i].path));
        Write(hive);
        test::HiveText mended = Record();
        AddProduct(mended, "A Good", KeyFor(good));
        // Each case runs in a fresh process, so the directory is unbuilt when the failure is
        // provoked.
        InOwnProcess([&] {
            EXPECT_EQ(cases[i].failure(), sources[i]) << cases[i].what;
            Write(mended);
            EXPECT_EQ(Ids(ProductDir_t::Instance()), (std::vector<std::uint32_t>{0, 0x20001})) << cases[i].what;
        });
    }
}

TEST_F(ProductDirectory, WithoutProductsThereIsNoDirectory)
{
    Write(Record()); // "Products" without a product key
    InOwnProcess([&] {
        // An empty product list throws NoProductsInstalled_t from the directory itself, and that
        // failure does not block a later build once a product is written.
        EXPECT_EQ(BuildFailure<tdb::NoProductsInstalled_t>(), "TDB_ProductDir.cpp");
        test::HiveText one = Record();
        AddProduct(one, "P", KeyFor(WriteProductFile("P.TDB", 0x20001)));
        Write(one);
        EXPECT_EQ(Ids(ProductDir_t::Instance()), (std::vector<std::uint32_t>{0, 0x20001}));
    });
}

TEST_F(ProductDirectory, AFailedFirstBuildIsRepeatedOnceTheRegistryIsMended)
{
    // Only the program's key exists, without the record. The same failure class then comes from
    // the registry key reader, named "WIN_RegKey".
    Write(test::HiveText().Key("Software\\Korvel\\Picora"));
    test::HiveText mended = Record();
    AddProduct(mended, "P", KeyFor(WriteProductFile("P.TDB", 0x20001)));
    InOwnProcess([&] {
        EXPECT_EQ(BuildFailure<tdb::NoProductsInstalled_t>(), "WIN_RegKey");
        Write(mended);
        EXPECT_EQ(Ids(ProductDir_t::Instance()), (std::vector<std::uint32_t>{0, 0x20001}));
    });
}

TEST_F(ProductDirectory, AnIncompleteProductKeyFailsTheBuild)
{
    test::HiveText hive = Record();
    ProductKey noLoc = KeyFor(WriteProductFile("P.TDB", 0x20001));
    // Dropping loc leaves the key incomplete, and the registry reader rejects it.
    noLoc.loc.reset();
    AddProduct(hive, "P", noLoc);
    Write(hive);
    InOwnProcess([] { EXPECT_EQ(BuildFailure<tdb::BadProductInstallation_t>(), "TDB_Registry.cpp"); });
}

} // namespace
