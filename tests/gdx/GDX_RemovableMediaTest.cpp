// The removable drive: its image found whatever the case, the capacity, the send's copy onto the
// drive (replacing the image whole, never leaving a file cut short under its name, a cancel that
// keeps the old image) and the receive of the data file out of the image behind its dialog.
// Temporary folders serve as drives; free space and the volume test come through the seam.

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_MapBuilder.h"
#include "gdx/GDX_RemovableMedia.h"
#include "gdx/GDX_RemovableMediaXferThread.h"
#include "gdx/GDX_SizeMessage.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "mpl/MPL_FileMedia.h"
#include "os/OS_System.h"
#include "tests/gdb/GDB_RecordFiles.h"
#include "tests/gdx/GDX_MediaProducts.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/FailingSystem.h"
#include "tests/support/HostFiles.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/OutsidePaths.h"
#include "tests/support/RecordingProgressView.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TempFolder.h"
#include "thr/THR_Event.h"
#include "thr/THR_Progress.h"
#include "win/WIN_Disk.h"
#include "win/WIN_SmartTempFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

// One registry for the whole program, with the installed map products: the settings records are
// built once per process, so a registry folder that went with an earlier test would be gone for
// a later one. The program's temporary folder, where the hand-over stages its files, is the
// process's own, never the user's in the shared temporary folder.
class ProductsEnvironment_t : public testing::Environment {
public:
    void SetUp() override
    {
        test::Sandbox("picora-gdx-media");
        mediatest::Products();
    }
};
[[maybe_unused]] testing::Environment* const g_products = testing::AddGlobalTestEnvironment(new ProductsEnvironment_t);

using Monitor_t = gdx::RemovableMediaProgressThread_t;

// Free space of the test's choosing and a volume test that can fail; counts the tests.
class FakeVolumes_t : public win::Volumes_t {
public:
    win::DiskSpace_t GetDiskSpace(const std::filesystem::path& folder) override
    {
        if (missing)
            throw win::Error_t("FakeVolumes", 1, ENOENT);
        // Outside the drive (the desktop's temporary folder) when one is named.
        if (!drive.empty() && folder.native().rfind(drive, 0) != 0)
            return {desktopFree, desktopFree};
        return {free.load(), free.load()};
    }
    void TestVolumeLock(const std::filesystem::path&) override
    {
        ++lockTests;
        if (lockFails)
            throw win::Error_t("FakeVolumes", 2, EBUSY);
    }

    std::atomic<std::uint64_t> free{std::uint64_t{1} << 30};
    std::atomic<bool> lockFails{false};
    std::atomic<bool> missing{false};
    std::atomic<int> lockTests{0};
    std::string drive;
    std::uint64_t desktopFree = std::uint64_t{1} << 30;
};

std::string Pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 4096) & 0xFF);
    return bytes;
}

// Every entry below the folder, relative, sorted.
std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

class RemovableDrive : public testing::Test {
public:
    std::string Drive() const { return drive.Path().string(); }
    // A built image on the desktop.
    std::string Built(const std::string& bytes)
    {
        const fs::path path = desktop / "built.img";
        test::WriteHostFile(path, bytes);
        return path.string();
    }
    void Copy(const std::string& built)
    {
        gdx::removable::PrepareFolder(Drive());
        gdx::removable::CopyImage(built, gdx::RemovableMediaImagePath(Drive()), Drive(), progress, abort);
    }

    test::TempFolder drive{"picora-drive"};
    test::TempFolder desktop{"picora-desktop"};
    FakeVolumes_t volumes;
    win::VolumesOverride_t seam{volumes};
    gdx::removable::Progress_t progress{0, Monitor_t::PhaseStart};
    thr::Event_t abort{true, false};
};

TEST_F(RemovableDrive, ImagePathFollowsTheCaseFoundOnTheDrive)
{
    EXPECT_EQ(gdx::RemovableMediaImagePath(Drive()), Drive() + "/korvel/ztilesup.img");
    fs::create_directories(drive / "KORVEL");
    test::WriteHostFile(drive / "KORVEL" / "ZTileSup.IMG", "x");
    EXPECT_EQ(gdx::RemovableMediaImagePath(Drive() + "/"), Drive() + "/KORVEL/ZTileSup.IMG");
    // The exact name wins over another spelling.
    fs::create_directories(drive / "korvel");
    EXPECT_EQ(gdx::RemovableMediaFolder(Drive()), Drive() + "/korvel");
}

TEST_F(RemovableDrive, CapacityIsTheImageOnTheDrivePlusItsFreeSpace)
{
    gdx::RemovableMedia_t device(Drive(), "Card reader");
    volumes.free = 10u << 20;
    // No "korvel" folder: no image, not a failure.
    EXPECT_EQ(device.GetMapCapacity(), 10u << 20);
    test::WriteHostFile(drive / "Korvel" / "ZTILESUP.IMG", std::string(40u << 20, '\0'));
    EXPECT_EQ(device.GetMapCapacity(), 50u << 20);
    volumes.free = std::uint64_t{6} << 30;
    EXPECT_EQ(device.GetMapCapacity(), (std::uint64_t{6} << 30) + (40u << 20)) << "formed in 64 bits";
    volumes.missing = true;
    EXPECT_THROW(device.GetMapCapacity(), glo::CommunicationsError_t);
    EXPECT_EQ(device.GetDataTypes(), (std::set<int>{0, 4, 23}));
    EXPECT_EQ(device.GetName(), "Card reader");
}

TEST_F(RemovableDrive, RoomIsFreePlusOldAndCappedAt32Bits)
{
    EXPECT_EQ(gdx::removable::Available(Drive(), 0), std::uint64_t{1} << 30);
    volumes.free = std::uint64_t{5} << 30;
    EXPECT_EQ(gdx::removable::Available(Drive(), 7), (std::uint64_t{5} << 30) + 7);
    EXPECT_EQ(gdx::removable::CappedRoom(std::uint64_t{5} << 30), 0xFFFFFFFFu) << "not the low 32 bits";
    EXPECT_EQ(gdx::removable::CappedRoom(0x100000000u), 0xFFFFFFFFu);
    EXPECT_EQ(gdx::removable::CappedRoom(0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(gdx::removable::CappedRoom(12345), 12345u);
    EXPECT_EQ(dsk::ComputeGeometry(gdx::removable::CappedRoom(std::uint64_t{5} << 30)),
              dsk::ComputeGeometry(0xFFFFFFFFu));
}

TEST_F(RemovableDrive, SendToAnEmptyDriveMakesTheFolderAndTheImage)
{
    const std::string image = Pattern(3 * 1048576 + 17, 1);
    Copy(Built(image));
    EXPECT_EQ(test::ReadHostFile(drive / "korvel" / "ztilesup.img"), image);
    EXPECT_EQ(Listing(drive.Path()), (std::vector<std::string>{"korvel", "korvel/ztilesup.img"}));
    EXPECT_EQ(progress.GetPhase(), Monitor_t::PhaseSecure);
    EXPECT_EQ(volumes.lockTests, 1);
    // A second send finds the folder there.
    const std::string again = Pattern(1048576, 2);
    Copy(Built(again));
    EXPECT_EQ(test::ReadHostFile(drive / "korvel" / "ztilesup.img"), again) << "an image of exactly one chunk";
}

TEST_F(RemovableDrive, AnImageInAnotherCaseIsReplacedUnderItsOwnName)
{
    test::WriteHostFile(drive / "KORVEL" / "ZTILESUP.IMG", Pattern(5000, 9));
    const std::string image = Pattern(70000, 3);
    Copy(Built(image));
    EXPECT_EQ(test::ReadHostFile(drive / "KORVEL" / "ZTILESUP.IMG"), image);
    EXPECT_EQ(Listing(drive.Path()), (std::vector<std::string>{"KORVEL", "KORVEL/ZTILESUP.IMG"}));
}

TEST_F(RemovableDrive, OldImageGoesFirstOnlyWhenTheNewOneFitsInItsRoomAlone)
{
    const std::string old = Pattern(200000, 4);
    test::WriteHostFile(drive / "korvel" / "ztilesup.img", old);
    const std::string image = Pattern(250000, 5);
    // Fits in neither: refused, the old image kept.
    volumes.free = 49999;
    try {
        Copy(Built(image));
        ADD_FAILURE() << "an image with no room was copied";
    } catch (const gdx::RemovableMediaDeviceError_t& failure) {
        EXPECT_EQ(failure.GetCode(), static_cast<std::uint32_t>(ENOSPC));
    }
    EXPECT_EQ(test::ReadHostFile(drive / "korvel" / "ztilesup.img"), old);
    // Free + old is exactly enough: the old image is deleted first (the drive would otherwise
    // run out of room), then the new one copied.
    volumes.free = 50000;
    Copy(Built(image));
    EXPECT_EQ(test::ReadHostFile(drive / "korvel" / "ztilesup.img"), image);
    EXPECT_EQ(Listing(drive.Path()), (std::vector<std::string>{"korvel", "korvel/ztilesup.img"}));
}

TEST_F(RemovableDrive, CancelDuringTheCopyKeepsTheOldImageAndLeavesNoStrayFile)
{
    const std::string old = Pattern(123457, 6);
    test::WriteHostFile(drive / "korvel" / "ztilesup.img", old);
    abort.Set(); // seen after the first chunk
    EXPECT_THROW(Copy(Built(Pattern(3 * 1048576, 7))), glo::Terminate_t);
    EXPECT_EQ(test::ReadHostFile(drive / "korvel" / "ztilesup.img"), old);
    EXPECT_EQ(Listing(drive.Path()), (std::vector<std::string>{"korvel", "korvel/ztilesup.img"}));
    EXPECT_EQ(progress.GetPhase(), Monitor_t::PhaseSecure) << "the drive is secured, the done phase never set";
    EXPECT_EQ(volumes.lockTests, 1);
}

TEST_F(RemovableDrive, TheWaitForAnUnlockableDriveEndsAtOnceOnCancel)
{
    volumes.lockFails = true;
    abort.Set();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Copy(Built(Pattern(2 * 1048576 + 1, 8))), glo::Terminate_t);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "not the 20 s wait";
    EXPECT_EQ(Listing(drive.Path()), (std::vector<std::string>{"korvel"}));
}

TEST_F(RemovableDrive, AFailureDuringTheCopyKeepsTheOldImageAndLeavesNoStrayFile)
{
    const std::string old = Pattern(99999, 10);
    test::WriteHostFile(drive / "korvel" / "ztilesup.img", old);
    const std::string built = Built(Pattern(3 * 1048576 + 5, 11));
    struct Case_t {
        test::FailingSystem_t::Call call;
        unsigned nth;
    };
    for (const Case_t& c : {Case_t{test::FailingSystem_t::Call::CopyFileRange, 2},
                            Case_t{test::FailingSystem_t::Call::FSync, 1},
                            Case_t{test::FailingSystem_t::Call::Rename, 1}}) {
        test::FailingSystem_t fail(c.call, c.nth, EIO);
        EXPECT_THROW(Copy(built), win::FileError_t);
        EXPECT_TRUE(fail.Failed());
        EXPECT_EQ(test::ReadHostFile(drive / "korvel" / "ztilesup.img"), old);
        EXPECT_EQ(Listing(drive.Path()), (std::vector<std::string>{"korvel", "korvel/ztilesup.img"}));
        EXPECT_NE(progress.GetPhase(), Monitor_t::PhaseSecure) << "a failed copy goes no further";
    }
    // A kernel that will not copy between the two files: the bytes go through a buffer.
    test::FailingSystem_t refuse(test::FailingSystem_t::Call::CopyFileRange, 1, EXDEV);
    Copy(built);
    EXPECT_EQ(test::ReadHostFile(drive / "korvel" / "ztilesup.img"), test::ReadHostFile(built));
}

TEST_F(RemovableDrive, AnImageBeyond4GiBIsRefusedBeforeTheDriveIsTouched)
{
    const fs::path built = desktop / "sparse.img";
    std::ofstream(built, std::ios::binary).close();
    fs::resize_file(built, 0x100000001u);
    test::WriteHostFile(drive / "korvel" / "ztilesup.img", "old");
    EXPECT_THROW(Copy(built.string()), glo::OutOfRange_t);
    EXPECT_EQ(test::ReadHostFile(drive / "korvel" / "ztilesup.img"), "old");
    EXPECT_EQ(Listing(drive.Path()), (std::vector<std::string>{"korvel", "korvel/ztilesup.img"}));
}

TEST_F(RemovableDrive, AFolderThatCannotBeMadeIsADriveFailure)
{
    test::WriteHostFile(drive / "korvel", "a file where the folder belongs");
    EXPECT_NO_THROW(gdx::removable::PrepareFolder(Drive())) << "something named korvel is there";
    EXPECT_THROW(gdx::removable::PrepareFolder(Drive() + "/gone"), gdx::RemovableMediaDeviceError_t);
}

// ---- The receive behind its dialog ---------------------------------------------------------

test::Journal_t* g_seen = nullptr;


using gdbtest::DataFile;

class RemovableReceive : public RemovableDrive {
public:
    void SetUp() override
    {
        g_seen = &seen;
        oldView = tui::SetViewFactory([] { return std::make_unique<test::ClosingProgressView_t>(*g_seen); });
        oldBox = tui::SetMessageBoxView([this](const std::string& text, std::uint32_t, std::uint32_t) {
            seen.AddBox(text);
            return tui::IdOk;
        });
    }
    void TearDown() override
    {
        tui::SetViewFactory(oldView);
        tui::SetMessageBoxView(oldBox);
        g_seen = nullptr;
    }

    // A map image on the drive holding these files in one partition.
    void PutImage(const std::vector<std::pair<std::string, std::string>>& files)
    {
        const fs::path path = drive / "korvel" / "ztilesup.img";
        fs::create_directories(path.parent_path());
        thr::Event_t never(true, false);
        mpl::FileMedia_t media(path.string(), false, "", nullptr, never);
        dsk::Disk_t disk(media, 32, dsk::ComputeGeometry(std::uint64_t{8} << 20), false);
        std::vector<std::uint32_t> sizes;
        for (const auto& file : files)
            sizes.push_back(static_cast<std::uint32_t>(file.second.size()));
        const dsk::PartitionParams_t params(sizes, std::uint8_t{2});
        dsk::PrivPartition_t& partition =
            disk.CreatePartition("DATA", dsk::SectorCount_t(params.totalBlocks, params.blockExponent));
        partition.FormatForFiles(sizes);
        test::WriteImageFiles(partition, files);
        disk.Close();
    }

    std::string Text(std::uint32_t id) { return glo::StringResource_t(id, GLO_HERE).GetText(); }

    test::Journal_t seen;
    tui::ViewFactory_t oldView;
    tui::MessageBoxView_t oldBox;
    // Devices may raise from their destructors; the fixture's may not.
    std::unique_ptr<gdx::RemovableMedia_t> owned = std::make_unique<gdx::RemovableMedia_t>(Drive(), "Card reader");
    gdx::RemovableMedia_t& device = *owned;
};

TEST_F(RemovableReceive, TheDataFileFillsTheDatabase)
{
    PutImage({{"OTHER.DAT", "x"}, {"TROVISTA.TVA", DataFile("TVA_maps_volume_products.TVA")}});
    const gdb::Database_t* database = device.Receive({0});
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->GetMaps().size(), 2u);
    EXPECT_TRUE(seen.Boxes().empty());
    EXPECT_TRUE(seen.Has("title " + Text(5732)));
    EXPECT_TRUE(seen.Has("5882 " + Text(5786)));
    EXPECT_TRUE(seen.Has("5883 " + Text(5713))) << "the receive's final text";
    // A second receive replaces the database.
    EXPECT_EQ(device.Receive({0})->GetMaps().size(), 2u);
}

TEST_F(RemovableReceive, ADamagedDataFileRemovesTheMapsWithoutAFailure)
{
    PutImage({{"TROVISTA.TVA", DataFile("TVA_last_record_cut.TVA")}});
    const gdb::Database_t* database = device.Receive({0});
    ASSERT_NE(database, nullptr);
    EXPECT_TRUE(database->GetMaps().empty());
    EXPECT_TRUE(seen.Boxes().empty());
}

TEST_F(RemovableReceive, WhatTheDriveLacksIsAMessageAndAnIncompleteTransfer)
{
    struct Case_t {
        const char* name;
        std::function<void(RemovableReceive&)> drive;
        std::string message;
    };
    const std::string noImage = Text(5770);
    const Case_t cases[] = {
        {"no image", [](RemovableReceive&) {}, noImage},
        {"no korvel folder but a file", [](RemovableReceive& t) { test::WriteHostFile(t.drive / "ztilesup.img", "x"); }, noImage},
        {"not an image", [](RemovableReceive& t) { test::WriteHostFile(t.drive / "korvel" / "ztilesup.img", Pattern(4096, 1)); },
         noImage},
        {"an image cut short",
         [](RemovableReceive& t) {
             t.PutImage({{"TROVISTA.TVA", DataFile("TVA_maps_volume_products.TVA")}});
             fs::resize_file(t.drive / "korvel" / "ztilesup.img", 1024);
         },
         noImage},
        {"no data file", [](RemovableReceive& t) { t.PutImage({{"OTHER.DAT", "x"}}); },
         glo::StringResource_t(5762, GLO_HERE).Format(Text(5766), GLO_HERE)},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(drive / "korvel");
        fs::remove_all(drive / "ztilesup.img");
        seen.Clear();
        c.drive(*this);
        EXPECT_THROW(device.Receive({0}), gdx::IncompleteTransfer_t);
        EXPECT_EQ(seen.Boxes(), std::vector<std::string>{c.message});
    }
}

// ---- Sends through the device ----------------------------------------------------------------

class RemovableSend : public RemovableReceive {
public:
    void SetUp() override
    {
        RemovableReceive::SetUp();
        volumes.drive = Drive();
    }

    gdb::Database_t database{"Unit", 10};
};

// The builder's own prompts would be shown here; a selection without maps has none.
class NoBoxes_t : public tui::MessageBoxIntf_t {
public:
    int Show(const std::string&, std::uint32_t, std::uint32_t) override
    {
        ADD_FAILURE() << "a message";
        return tui::IdOk;
    }
    void ShowAsync(const std::string& text, std::uint32_t type, std::uint32_t helpId) override { Show(text, type, helpId); }
    int ShowCaptioned(const std::string&, const std::string& text, std::uint32_t type, std::uint32_t helpId) override
    {
        return Show(text, type, helpId);
    }
};

TEST_F(RemovableSend, AnEmptyDriveGetsTheImageBuiltForTheSelection)
{
    device.Send(database, {0});
    EXPECT_TRUE(seen.Boxes().empty());
    EXPECT_TRUE(seen.Has("title " + Text(5731)));
    EXPECT_EQ(Listing(drive.Path()), (std::vector<std::string>{"korvel", "korvel/ztilesup.img"}));

    // The image the builder makes of the same selection, built here.
    const fs::path built = desktop / "built.img";
    const win::SmartTempFile_t dataFile(desktop.Path().string(), "doc", 0);
    thr::Event_t never(true, false);
    thr::Progress_t progress;
    NoBoxes_t box;
    gdx::MapBuilder_t::BuildImageFile(built.string(), 0xFFFFFFFFu, never, box, database, {}, dataFile.GetName(),
                                      progress, true);
    const auto files = test::ImageFiles(drive / "korvel" / "ztilesup.img");
    EXPECT_EQ(files, test::ImageFiles(built));
    EXPECT_EQ(files.count("TROVISTA.TVA"), 1u);
}

TEST_F(RemovableSend, TheSelectedMapsGoOntoTheDriveWithTheirSubFiles)
{
    database.InsertMap(mediatest::MapOf(1));
    database.InsertMap(mediatest::MapOf(2));
    database.EndTransaction();
    device.Send(database, {0});
    EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
    mediatest::ExpectBothMaps(test::ImageFiles(drive / "korvel" / "ztilesup.img"));
}

// A drive whose label holds a name of the code page: the image goes under the label's UTF-8
// name, and what was sent there is received back from it.
class RemovableNamedDrive : public RemovableSend, public testing::WithParamInterface<test::CodePageText_t> {};

TEST_P(RemovableNamedDrive, SendAndReceiveUnderTheLabelsUtf8Name)
{
    const test::CodePageText_t& row = GetParam();
    const fs::path named = drive.Path() / glo::TextPath(row.text);
    fs::create_directory(named);
    volumes.drive = named.string();
    ASSERT_EQ(glo::PathText(named), Drive() + "/" + row.text);
    database.InsertMap(mediatest::MapOf(1));
    database.InsertMap(mediatest::MapOf(2));
    database.EndTransaction();

    gdx::RemovableMedia_t card(named, "Card reader");
    card.Send(database, {0});
    EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
    EXPECT_EQ(Listing(drive.Path()),
              (std::vector<std::string>{row.utf8, row.utf8 + "/korvel", row.utf8 + "/korvel/ztilesup.img"}));
    EXPECT_EQ(card.GetMapCapacity(), fs::file_size(drive.Path() / row.utf8 / "korvel" / "ztilesup.img") + volumes.free);

    const gdb::Database_t* received = card.Receive({0});
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->GetMaps().size(), 2u);
    EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
}

INSTANTIATE_TEST_SUITE_P(Texts, RemovableNamedDrive, testing::ValuesIn(test::CodePageTexts(1252)),
                         [](const testing::TestParamInfo<test::CodePageText_t>& info) { return info.param.name; });

TEST_F(RemovableSend, TheMapsMustFitInTheFreeSpaceAndTheImageReplaced)
{
    const std::string old = Pattern(1000, 8);
    test::WriteHostFile(drive / "korvel" / "ztilesup.img", old);
    const win::SmartTempFile_t dataFile(desktop.Path().string(), "doc", 0);
    const std::uint32_t maps = gdx::MapBuilder_t::EstimateMapsSize(database, dataFile.GetName());
    const std::uint32_t estimate = gdx::MapBuilder_t::EstimateImageSize(database, dataFile.GetName(), true);
    ASSERT_GT(maps, old.size());

    // One byte short: the size message, the old image kept.
    volumes.free = maps - old.size() - 1;
    EXPECT_THROW(device.Send(database, {0}), gdx::IncompleteTransfer_t);
    EXPECT_EQ(seen.Boxes(), std::vector<std::string>{gdx::FormatSizeMessage(estimate, maps - 1)});
    EXPECT_EQ(test::ReadHostFile(drive / "korvel" / "ztilesup.img"), old);
    EXPECT_EQ(Listing(drive.Path()), (std::vector<std::string>{"korvel", "korvel/ztilesup.img"}));

    // Free and old together exactly: the image is replaced.
    seen.Clear();
    volumes.free = maps - old.size();
    device.Send(database, {0});
    EXPECT_TRUE(seen.Boxes().empty());
    EXPECT_EQ(test::ImageFiles(drive / "korvel" / "ztilesup.img").count("TROVISTA.TVA"), 1u);

    // Too little room on the desktop for the image built there.
    seen.Clear();
    volumes.desktopFree = estimate - 1;
    EXPECT_THROW(device.Send(database, {0}), gdx::IncompleteTransfer_t);
    EXPECT_EQ(seen.Boxes(), std::vector<std::string>{glo::StringResource_t(5747, GLO_HERE)
                                                         .Format(glo::PathText(win::ApplicationTempFolder()), GLO_HERE)});
}

TEST_F(RemovableSend, WhatIsNoFileInTheImagesPlaceIsRefusedAtOnceOnEveryRoad)
{
    // A pipe there would hold each road in its open for ever, with Cancel unable to end it.
    const fs::path image = drive / "korvel" / "ztilesup.img";
    const std::string noFile = Text(8426) + os::ErrorText(os::NotARegularFile);
    for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
        SCOPED_TRACE(test::NameOf(kind));
        if (kind == test::OutsideKind_t::RegularFile)
            PutImage({{"TROVISTA.TVA", DataFile("TVA_maps_volume_products.TVA")}});
        else
            test::MakeOutside(kind, image);
        const std::uint64_t imageSize = kind == test::OutsideKind_t::RegularFile ? fs::file_size(image) : 0;
        volumes.free = 10u << 20;

        // The capacity query.
        if (test::IsRefusedKind(kind))
            EXPECT_THROW(device.GetMapCapacity(), glo::CommunicationsError_t);
        else
            EXPECT_EQ(device.GetMapCapacity(), (10u << 20) + imageSize);

        // The receive: the drive holds no image it can read.
        seen.Clear();
        if (kind == test::OutsideKind_t::RegularFile) {
            EXPECT_EQ(device.Receive({0})->GetMaps().size(), 2u);
            EXPECT_TRUE(seen.Boxes().empty());
        } else {
            EXPECT_THROW(device.Receive({0}), gdx::IncompleteTransfer_t);
            EXPECT_EQ(seen.Boxes(), std::vector<std::string>{Text(5770)});
        }

        // The send: what is no file is told and left where it is; a file gives way to the new
        // image, and a dangling link leads it to where it points, as an editor's save does.
        seen.Clear();
        if (test::IsRefusedKind(kind)) {
            EXPECT_THROW(device.Send(database, {0}), gdx::IncompleteTransfer_t);
            EXPECT_EQ(seen.Boxes(), std::vector<std::string>{noFile});
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(image)));
        } else {
            device.Send(database, {0});
            EXPECT_TRUE(seen.Boxes().empty());
            EXPECT_TRUE(fs::is_regular_file(fs::status(image)));
            EXPECT_EQ(fs::is_symlink(image), kind == test::OutsideKind_t::DanglingLink) << "a link stays";
        }
        test::RemoveOutside(image);
    }
}

} // namespace
