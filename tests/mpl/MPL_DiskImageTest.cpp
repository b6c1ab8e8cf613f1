// Map images and their listings, the map layer's failures with the current product's line,
// and the default prompt for a missing medium.

#include "dsk/DSK_Exception.h"
#include "mpl/MPL_DiskImage.h"
#include "mpl/MPL_Exception.h"
#include "mpl/MPL_MapVolume.h"
#include "mpl/MPL_MediaPrompter.h"
#include "tests/mdb/MDB_TestTiles.h"
#include "tests/support/RegistryFolder.h"
#include "tui/TUI_ProgressView.h"
#include "win/WIN_Exception.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using mdbtest::ScratchFolder;

// Content for every file put into these images; the listings below are checked only by file name.
const std::vector<std::uint8_t> kSome = {1, 2, 3};

// A registry of no installed products: no current product can be named.
const test::RegistryFolder kNoProducts;

// The map list is built from the stems of the image's files: 11111111 appears once although it has
// both a .TRE and an .RGN file, the list is sorted, and README.TXT adds nothing.
TEST(DiskImage, ListsMapsIndexesAndSortFilesByStem)
{
    const std::string path = mdbtest::WriteImage({{"22222222.TRE", kSome},
                                                  {"11111111.RGN", kSome},
                                                  {"11111111.TRE", kSome},
                                                  {"README.TXT", kSome}},
                                                 "two-maps.img");
    // An event made unset and never set, so nothing cuts an open short; the event made already set
    // further down shows the other case.
    thr::Event_t never(true, false);
    const mpl::DiskImage_t image(path, true, never, 8);
    EXPECT_TRUE(image.IsOpened());
    EXPECT_NE(image.GetPartition(), nullptr);
    EXPECT_EQ(image.GetMapNames(), (std::vector<std::string>{"11111111", "22222222"}));
    EXPECT_TRUE(image.GetMdrNames().empty());
    EXPECT_TRUE(image.GetSortNames().empty());

    // An image of index and sort files only: FAMILY.MDR lists as an index, and both .SRT files
    // list as sort names.
    const mpl::DiskImage_t index(mdbtest::WriteImage({{"FAMILY.MDR", kSome}, {"FAMILY.SRT", kSome}, {"OTHER.SRT", kSome}}),
                                 true, never, 8);
    EXPECT_EQ(index.GetMdrNames(), std::vector<std::string>{"FAMILY"});
    EXPECT_EQ(index.GetSortNames(), (std::vector<std::string>{"FAMILY", "OTHER"}));
    // Asking for maps in an image without any throws, and the message names the image by its
    // medium. The product line reads unknown because the registry records no products.
    try {
        (void)index.GetMapNames();
        ADD_FAILURE() << "an image without maps listed some";
    } catch (const mpl::MapException_t& e) {
        EXPECT_EQ(e.GetMessage(), "No maps found in image.\nImage: " + index.GetMedium()->GetName() +
                                      "\nCurrent Product: unknown\n");
    }
}

// Copies of an image share one disk, and a volume built from a copy keeps that disk open after
// every image object is gone.
TEST(DiskImage, CopiesShareTheImageAndKeepItOpen)
{
    thr::Event_t never(true, false);
    mpl::MapVolume_t volume;
    {
        const mpl::DiskImage_t image(mdbtest::WriteImage(tiletest::BuildTile(tiletest::SmallTile())), true, never, 8);
        mpl::DiskImage_t copy;
        EXPECT_FALSE(copy.IsOpened());
        copy = image;
        EXPECT_EQ(copy.GetDisk(), image.GetDisk());
        volume = mpl::MapVolume_t(copy);
        copy = mpl::DiskImage_t(); // releasing one copy leaves the others
    }
    EXPECT_TRUE(volume.IsOpened());
    MDB_map_info_type tile;
    // The tile written above still opens through the volume once the image and its copy are out of
    // scope.
    EXPECT_EQ(MDB_open_map(&tile, "12345678", nullptr, volume), MDB_OK);
}

TEST(DiskImage, ImagesThatDoNotOpen)
{
    thr::Event_t never(true, false);
    EXPECT_THROW(mpl::DiskImage_t(ScratchFolder() + "/missing.img", true, never, 8), win::FileNotFound_t);
    const std::string text = ScratchFolder() + "/text.img";
    // 2048 bytes of text make a file that exists and can be read, so only its content can fail the
    // open.
    std::ofstream(text) << std::string(2048, 'x');
    EXPECT_THROW(mpl::DiskImage_t(text, true, never, 8), dsk::BadStream_t);
    // With the event already set, the same text file fails as termination rather than as a bad
    // stream: the event is checked before the content is judged.
    thr::Event_t aborted(true, true);
    EXPECT_THROW(mpl::DiskImage_t(text, true, aborted, 8), glo::Terminate_t);
}

// Each message is the given context, then the current product's line, and for an MDB failure a
// last line with the result code. The sub id is that code as text.
TEST(MapLayerFailures, MessagesEndWithTheCurrentProduct)
{
    const mpl::MdbException_t mdb("MPL_Map.cpp", 7, 2, "Image: 00001234\nMap: 12345678\n");
    EXPECT_EQ(mdb.GetMessage(), "Image: 00001234\nMap: 12345678\nCurrent Product: unknown\nError code: 2\n");
    EXPECT_EQ(mdb.GetSubId(), "2");
    EXPECT_EQ(mdb.GetResultCode(), 2);
    EXPECT_EQ(mdb.GetLine(), 7);
    const mpl::MapException_t map("MPL_Utilities.cpp", 9, "Family id: 3\n");
    EXPECT_EQ(map.GetMessage(), "Family id: 3\nCurrent Product: unknown\n");
    const mpl::Exception_t& base = map;
    const mpl::MapException_t copied(static_cast<const mpl::MapException_t&>(base));
    EXPECT_EQ(copied.GetMessage(), map.GetMessage());
}

TEST(DefaultPrompter, AsksWithTheMediumInTheTextAndReturnsTheButton)
{
    std::vector<std::pair<std::string, std::uint32_t>> shown;
    std::vector<std::string> captions;
    int answer = 2;
    // The view stands in for the message box and returns the one before it, which is put back once
    // both prompts have run.
    const auto previous = tui::SetMessageBoxView([&](const std::string& text, std::uint32_t type, std::uint32_t) {
        shown.push_back({text, type});
        captions.push_back(tui::MessageBoxCaption());
        return answer;
    });
    dsk::MediaPrompter_t& prompter = mpl::DefaultPrompter();
    EXPECT_EQ(&prompter, &mpl::DefaultPrompter());
    // The view's answer 2 comes back as Cancelled. Only the first %s in the template takes the
    // medium's name; the second stays as written.
    EXPECT_EQ(prompter.Prompt("Insert the disk into %s, then %s.", "/media/card"), dsk::MediaPrompterIntf_t::Cancelled);
    answer = 1;
    // A template without %s is shown unchanged, and the view's answer 1 is returned as it is.
    EXPECT_EQ(prompter.Prompt("No drive here.", "/media/card"), 1);
    tui::SetMessageBoxView(previous);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, "Insert the disk into /media/card, then %s.");
    EXPECT_EQ(shown[0].second & 0x0F, 1u);      // OK and Cancel
    EXPECT_EQ(shown[0].second & 0xF0, 0x30u);   // a warning
    EXPECT_NE(shown[0].second & 0x2000, 0u);    // task-modal
    EXPECT_NE(shown[0].second & 0x40000, 0u);   // topmost
    EXPECT_EQ(shown[1].first, "No drive here.");
    EXPECT_EQ(captions, (std::vector<std::string>{"Insert Medium", "Insert Medium"}));
    EXPECT_EQ(tui::MessageBoxCaption(), "") << "the caption is the prompt's alone";
}

} // namespace
