// The chosen maps of a database grouped by family through each family's index file, and the
// family's index image opened, each by the file the registry's text names. The program links
// this with the code page it is run under.

#include "gdx/GDX_FamilyMaps.h"
#include "gdx/GDX_IndexBuilder.h"

#include "dio/DIO_Exception.h"
#include "gdb/GDB_Database.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "mpl/MPL_Exception.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/HostFiles.h"
#include "tests/support/MapProductSet.h"
#include "tests/support/RegistryFixture.h"
#include "thr/THR_Event.h"
#include "win/WIN_Exception.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace test::trovista;

// The family of the n-th text of the run's code page (0x10 + n): its "IDX" and "MDR" are
// the text and an extension in the files' folder.
std::uint16_t TextFamily(std::size_t n) { return static_cast<std::uint16_t>(0x10 + n); }

// Families 2 and 3 with index files, 4 without, and one for each text of the run's code page;
// the registry of the program, written before anything reads it.
class FamilyMaps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TheFixture(); }

    struct Fixture;
    static const Fixture& TheFixture()
    {
        static const Fixture fixture;
        return fixture;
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
            // A text that names a file exactly has it under its UTF-8 name; beside one that names
            // none lie the files that its characters, made up where they fail, would name.
            for (std::size_t n = 0; n < rows.size(); ++n) {
                const test::CodePageText_t& row = rows[n];
                const std::uint16_t id = TextFamily(n);
                test::IdxFile index;
                index.records = {{300u + id, std::uint32_t{id} << 16 | 1, 5}};
                FamilyKey family;
                family.id = FamilyId(id);
                family.idx = files.Path().string() + "/" + row.text + ".idx";
                family.mdr = files.Path().string() + "/" + row.text + ".img";
                if (test::IsValid(row)) {
                    test::WriteIdx(files / (row.utf8 + ".idx"), index);
                } else {
                    test::WriteIdx(glo::TextPath(*family.idx), index);
                    test::WriteHostFile(glo::TextPath(*family.mdr), "another file");
                }
                AddFamily(hive, std::string("Text") + row.name, family);
            }
            registry.WriteHive(hive.Text(), "HKEY_LOCAL_MACHINE");
        }
        const std::vector<test::CodePageText_t> rows = test::CodePageTexts(glo::SystemLocale().CodePage().Number());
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

// The index file and the index image of a family are the files its registry texts name exactly:
// a text of the code page names its UTF-8 name, and one that names no file (cut inside a lead
// byte) is not looked in, whatever file lies at a name made up from it.
TEST_F(FamilyMaps, IndexFilesAreTheFilesTheirTextsNameExactly)
{
    const Fixture& fixture = TheFixture();
    ASSERT_FALSE(fixture.rows.empty());
    for (std::size_t n = 0; n < fixture.rows.size(); ++n) {
        const test::CodePageText_t& row = fixture.rows[n];
        SCOPED_TRACE(row.name);
        const std::uint16_t id = TextFamily(n);
        const std::string folderText = fixture.files.Path().string() + "/";
        gdb::Database_t database(gdb::Name_t("Chosen"), 10);
        database.InsertMap(MapOf(std::uint32_t{id} << 16 | 1, 5));
        database.EndTransaction();
        thr::Event_t never(true, false);
        if (test::IsValid(row)) {
            EXPECT_EQ(gdx::GroupMapsByFamily(database, never), (gdx::FamilyMaps_t{{id, {300u + id}}}));
            try {
                gdx::OpenFamilyIndex(id, never, GLO_HERE, GLO_HERE);
                ADD_FAILURE() << "an image that is not there was opened";
            } catch (const win::FileNotFound_t& failure) {
                EXPECT_EQ(failure.GetFileName(), fixture.files / (row.utf8 + ".img"));
            }
            continue;
        }
        try {
            gdx::GroupMapsByFamily(database, never);
            ADD_FAILURE() << "an index file of another name was read";
        } catch (const mpl::MapException_t& failure) {
            EXPECT_NE(failure.GetMessage().find("Index file: " + folderText + row.text + ".idx\n"), std::string::npos)
                << failure.GetMessage();
        }
        try {
            gdx::OpenFamilyIndex(id, never, GLO_HERE, GLO_HERE);
            ADD_FAILURE() << "an image of another name was opened";
        } catch (const mpl::MapException_t& failure) {
            EXPECT_NE(failure.GetMessage().find("Mdr file name: " + folderText + row.text + ".img\n"),
                      std::string::npos)
                << failure.GetMessage();
        } catch (const glo::Exception_t& failure) {
            ADD_FAILURE() << "an image of another name was opened: " << failure.GetSourceFile() << ", "
                          << failure.GetLine();
        }
    }
}

} // namespace
