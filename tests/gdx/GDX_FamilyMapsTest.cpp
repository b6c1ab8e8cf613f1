// The chosen maps of a database grouped by family through each family's index file.

#include "gdx/GDX_FamilyMaps.h"

#include "dio/DIO_Exception.h"
#include "gdb/GDB_Database.h"
#include "glo/GLO_Exception.h"
#include "tests/support/MapProductSet.h"
#include "tests/support/RegistryFixture.h"
#include "thr/THR_Event.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace test::trovista;

// Families 2 and 3 with index files, 4 without; the registry of the program, written before
// anything reads it.
class FamilyMaps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const Fixture fixture;
        (void)fixture;
    }

    struct Fixture {
        Fixture()
        {
            test::IdxFile alpha;
            // Map (leaf 5, product 0x20001) twice in the index.
            alpha.records = {{100, 0x20001, 5}, {101, 0x20002, 5}, {102, 0x20001, 6}, {103, 0x20001, 5}};
            test::WriteIdx(files / "alpha.idx", alpha);
            test::IdxFile beta;
            beta.records = {{200, 0x30001, 5}, {201, 0x30001, 9}};
            test::WriteIdx(files / "beta.idx", beta);
            test::HiveText hive;
            AddRoot(hive);
            FamilyKey a;
            a.id = FamilyId(2);
            a.mdr = (files / "alpha.img").string(); // the index file is read only beside one
            a.idx = (files / "alpha.idx").string();
            AddFamily(hive, "Alpha", a);
            FamilyKey b;
            b.id = FamilyId(3);
            b.mdr = (files / "beta.img").string();
            b.idx = (files / "beta.idx").string();
            AddFamily(hive, "Beta", b);
            FamilyKey c;
            c.id = FamilyId(4);
            AddFamily(hive, "Gamma", c);
            registry.WriteHive(hive.Text(), "HKEY_LOCAL_MACHINE");
        }
        test::TempFolder files;
        test::RegistryFolder registry;
    };
};

gdb::Map_t MapOf(std::uint32_t productId, std::uint32_t leafId) { return gdb::Map_t(leafId, "Map", productId, "", ""); }

TEST_F(FamilyMaps, GroupsTheChosenMapsByFamily)
{
    using Result = gdx::FamilyMaps_t;
    const struct {
        const char* name;
        std::vector<gdb::Map_t> maps;
        Result expected;
    } rows[] = {
        {"no maps", {}, {}},
        {"family 0 contributes nothing", {MapOf(0x0001, 5), MapOf(0x0000, 6)}, {}},
        {"a family without an index file", {MapOf(0x40001, 5)}, {}},
        {"two records of one map, in index order", {MapOf(0x20001, 5)}, {{2, {100, 103}}}},
        {"two families",
         {MapOf(0x20001, 6), MapOf(0x20002, 5), MapOf(0x30001, 9), MapOf(0x30001, 5), MapOf(0x20001, 77)},
         {{2, {102, 101}}, {3, {200, 201}}}},
        {"a family between maps of family 0", {MapOf(0x0001, 1), MapOf(0x30001, 5), MapOf(0x40001, 5)}, {{3, {200}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        gdb::Database_t database(gdb::Name_t("Chosen"), 10);
        for (const gdb::Map_t& map : row.maps)
            database.InsertMap(map);
        database.EndTransaction();
        thr::Event_t never(true, false);
        EXPECT_EQ(gdx::GroupMapsByFamily(database, never), row.expected);
    }
}

TEST_F(FamilyMaps, CancelAndUnknownFamilies)
{
    thr::Event_t cancel(true, true);
    gdb::Database_t empty(gdb::Name_t("Empty"), 10);
    EXPECT_TRUE(gdx::GroupMapsByFamily(empty, cancel).empty()) << "no map, no poll";

    gdb::Database_t database(gdb::Name_t("Chosen"), 10);
    database.InsertMap(MapOf(0x20001, 5));
    database.EndTransaction();
    EXPECT_THROW(gdx::GroupMapsByFamily(database, cancel), dio::ExitThread_t);

    gdb::Database_t unknown(gdb::Name_t("Unknown"), 10);
    unknown.InsertMap(MapOf(0x90001, 5));
    unknown.EndTransaction();
    thr::Event_t never(true, false);
    EXPECT_THROW(gdx::GroupMapsByFamily(unknown, never), glo::Assert_t);
}

} // namespace
