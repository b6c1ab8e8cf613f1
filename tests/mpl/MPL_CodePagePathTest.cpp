// Map images, their media and index files under names of the program's code page (1252 here):
// a name becomes the file system's UTF-8 where it becomes a path, and a path comes back as the
// same text where it enters a message or a prompt. Installed map products in a folder named in
// the code page are found through the registry's texts under 1252 and, in a second run, 932.

#include "dsk/DSK_Exception.h"
#include "dsk/DSK_Media.h"
#include "dsk/DSK_MediaResolver.h"
#include "glo/GLO_StringConv.h"
#include "mpl/MPL_DiskImage.h"
#include "mpl/MPL_Exception.h"
#include "mpl/MPL_FileMedia.h"
#include "mpl/MPL_MapDirectory.h"
#include "mpl/MPL_MapIndex.h"
#include "mpl/MPL_Utilities.h"
#include "tdb/TDB_Exception.h"
#include "tdb/TDB_ProductDir.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/HostFiles.h"
#include "tests/support/MapProductSet.h"
#include "tests/tdb/TDB_InstalledProducts.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TileBuilder.h"
#include "thr/THR_Event.h"
#include "win/WIN_Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The names of the entries of a folder, as the file system holds them.
std::vector<std::string> NamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().native());
    return names;
}

class CancellingPrompter : public dsk::MediaPrompterIntf_t {
public:
    int Prompt(const std::string&, const std::string& mediaName) override
    {
        shown.push_back(mediaName);
        return Cancelled;
    }
    std::vector<std::string> shown;
};

class CodePagePaths : public ::testing::TestWithParam<test::CodePageText_t> {
protected:
    const test::TempFolder scratch{"mpl-code-page"};
    // The folder named by the text, made where the text becomes a path.
    const fs::path folder = scratch.Path() / glo::TextPath(GetParam().text);
    // How the scratch folder reads in a message (plain ASCII).
    const std::string scratchText = scratch.Path().string();
    thr::Event_t never{true, false};
};

TEST_P(CodePagePaths, AnImageAndItsIndexLiveUnderTheUtf8NameAndMessagesShowTheText)
{
    const test::CodePageText_t& row = GetParam();
    ASSERT_EQ(glo::SystemLocale().CodePage().Number(), 1252u);
    fs::create_directory(folder);
    EXPECT_EQ(NamesIn(scratch.Path()), std::vector<std::string>{row.utf8});
    const std::string folderText = scratchText + "/" + row.text;

    tiletest::WriteImage((scratch.Path() / row.utf8 / "maps.img").string(), {{"11111111.TRE", {1, 2, 3}}});
    const mpl::DiskImage_t image(folder / "maps.img", true, never, 8);
    EXPECT_EQ(image.GetMapNames(), std::vector<std::string>{"11111111"});
    EXPECT_EQ(image.GetMedium()->GetName(), folderText + "/maps.img");
    EXPECT_EQ(image.GetMedium()->GetPath(), folder / "maps.img");

    try {
        const mpl::DiskImage_t missing(folder / "missing.img", true, never, 8);
        ADD_FAILURE() << "a missing image opened";
    } catch (const win::FileNotFound_t& failure) {
        EXPECT_EQ(failure.GetFileName(), folder / "missing.img");
        EXPECT_EQ(failure.GetMessage(), folderText + "/missing.img");
    }

    // An index file of another kind names itself in the failure.
    test::WriteHostFile(scratch.Path() / row.utf8 / "family.idx", std::string(20, 'x'));
    try {
        const mpl::MapIndex_t index(folder / "family.idx");
        ADD_FAILURE() << "a bad index was read";
    } catch (const mpl::MapException_t& failure) {
        EXPECT_NE(failure.GetMessage().find("Index file: " + folderText + "/family.idx\n"), std::string::npos)
            << failure.GetMessage();
    }
    try {
        const mpl::MapIndex_t index(folder / "none.idx");
        ADD_FAILURE() << "a missing index was read";
    } catch (const win::FileNotFound_t& failure) {
        EXPECT_EQ(failure.GetFileName(), folder / "none.idx");
        EXPECT_EQ(failure.GetMessage(), folderText + "/none.idx");
    }
}

// A removable drive the desktop mounts under the medium's label: the prompt for it, and the
// failure when the user declines, show the label as the text it is.
TEST_P(CodePagePaths, TheDriveAskedForIsShownAsText)
{
    const test::CodePageText_t& row = GetParam();
    test::WriteHostFile(scratch.Path() / "mounts", "/dev/sda1 / ext4 rw 0 0\n");
    test::WriteHostFile(scratch.Path() / "fstab", "");
    fs::create_directory(scratch.Path() / "sys");
    dsk::SystemMediaEnvironment_t system(scratch.Path() / "mounts", scratch.Path() / "fstab", scratch.Path() / "sys",
                                         "ann");
    CancellingPrompter prompter;
    const fs::path image = fs::path("/media/ann") / glo::TextPath(row.text) / "maps.img";
    try {
        mpl::FileMedia_t media(image, true, "Insert %s", &prompter, never, &system);
        ADD_FAILURE() << "an image on no medium opened";
    } catch (const dsk::MediaUnavailable_t& failure) {
        EXPECT_EQ(failure.GetDriveName(), "/media/ann/" + row.text);
    }
    EXPECT_EQ(prompter.shown, std::vector<std::string>{"/media/ann/" + row.text});
}

INSTANTIATE_TEST_SUITE_P(Texts, CodePagePaths, ::testing::ValuesIn(test::CodePageTexts(1252)),
                         [](const ::testing::TestParamInfo<test::CodePageText_t>& info) { return info.param.name; });

// The installed products in a folder named by a text of the code page: the machine hive holds
// every folder and file as that text, the files lie under its UTF-8 name. The product directory
// reads the product files, the map directory opens the family's index, and a map is found in
// the product's folder and another in the "Updates" folder of InstallDir. A text that names no
// folder exactly (cut inside a lead byte) is a broken InstallDir: no products are installed, and
// no folder of another name is looked in. Each row runs in a process of its own: the registry
// record and the product directory are process-wide.
TEST(ProductFolders, AreFoundByTheirTextAndTheirMapsRead)
{
    const std::vector<test::CodePageText_t> rows = test::CodePageTexts(glo::SystemLocale().CodePage().Number());
    ASSERT_FALSE(rows.empty());
    for (const test::CodePageText_t& row : rows) {
        SCOPED_TRACE(row.name);
        tdbtest::InOwnProcess([&] {
            const test::MapProductSet products(test::MapProductSet::DefaultFamilies(), row.text, row.utf8);
            if (!test::IsValid(row)) {
                try {
                    tdb::ProductDir_t::Instance();
                    ADD_FAILURE() << "a folder of another name was taken";
                } catch (const tdb::NoProductsInstalled_t& failure) {
                    EXPECT_EQ(failure.GetLine(), 293) << "the text is refused as the value it is";
                }
                return;
            }
            tdb::ProductDir_t& productDir = tdb::ProductDir_t::Instance();
            const tdb::Product_t& product = productDir.GetProduct(0x20001);
            EXPECT_EQ(product.GetLocation(), products.Text(products.ProductFolder(0x20001)));
            EXPECT_EQ(product.GetTdbPath(), products.Root() / "product-20001.tdb");
            EXPECT_EQ(product.name, "Alpha Roads 1");

            productDir.currentProductId = 0x20001;
            ASSERT_TRUE(mpl::MapDirectory_t::Instance().IsOpen());
            const mdrtest::MdrSpec& spec = *products.Family(2).index;
            for (std::uint32_t map = 1; map <= 2; ++map) {
                SCOPED_TRACE(map); // the first in the product's folder, the second only in "Updates"
                const mpl::Map_t tile = mpl::OpenMapById(spec.mapIds[map - 1]);
                EXPECT_EQ(std::string(tile.GetTile().map_name), test::MapProductSet::TileName(2, map));
            }
            const std::vector<std::string> names = mpl::OpenProductImage(0x20001, mpl::LeafImageName(1234)).GetMapNames();
            EXPECT_NE(std::find(names.begin(), names.end(), test::MapProductSet::TileName(2, 1)), names.end());

            // A leaf in neither folder: the failure lists both folders as the registry's texts.
            try {
                mpl::OpenProductImage(0x20001, "99999999");
                ADD_FAILURE() << "an image in no folder was opened";
            } catch (const mpl::MapException_t& failure) {
                const std::string list = "Path list (2):\n" + products.Text(products.ProductFolder(0x20001)) + "\n" +
                                         products.Text(products.UpdatesFolder(0x20001)) + "\n";
                EXPECT_NE(failure.GetMessage().find(list), std::string::npos) << failure.GetMessage();
            }
        });
    }
}

} // namespace
