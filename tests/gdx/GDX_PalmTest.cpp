// The Palm handheld over a Palm desktop tree: its data types by the conduits installed, the
// install locations its panel lists, the unit id from the status document, the receive of the
// track conduit's data file, and the hand-over of a built image to the install queues.

#include "dio/DIO_Exception.h"
#include "doc/DOC_FileHeader.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_MapBuilder.h"
#include "gdx/GDX_Palm.h"
#include "gdx/GDX_PalmXferThread.h"
#include "gdx/GDX_Settings.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "plm/PLM_Exception.h"
#include "plm/PLM_Libraries.h"
#include "tests/gdx/GDX_MediaProducts.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/HostFiles.h"
#include "tests/support/ImageFiles.h"
#include "tests/gdb/GDB_RecordFiles.h"
#include "tests/support/PalmDesktopTree.h"
#include "tests/support/RaisedAt.h"
#include "tests/support/RecordingProgressView.h"
#include "tests/support/Room.h"
#include "win/WIN_SmartTempFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Reads string resource id's text, so expectations compare against whatever the resources hold
// rather than a copy of the wording.
std::string Text(std::uint32_t id) { return glo::StringResource_t(id, GLO_HERE).GetText(); }

// A message box view that records each text and its type and always answers OK; ShowAsync and
// ShowCaptioned go through Show, so the caption is dropped and every kind of box lands in the same
// two vectors.
class Boxes_t : public tui::MessageBoxIntf_t {
public:
    int Show(const std::string& text, std::uint32_t type, std::uint32_t) override
    {
        shown.push_back(text);
        types.push_back(type);
        return tui::IdOk;
    }
    void ShowAsync(const std::string& text, std::uint32_t type, std::uint32_t helpId) override { Show(text, type, helpId); }
    int ShowCaptioned(const std::string&, const std::string& text, std::uint32_t type, std::uint32_t helpId) override
    {
        return Show(text, type, helpId);
    }
    // Parallel to types: entry i of each comes from the same call, which is why a test can clear
    // them separately only between cases.
    std::vector<std::string> shown;
    std::vector<std::uint32_t> types;
};

// A panel that keeps what the device gave it and plays the user's choice.
class FakePanel_t : public gdx::PalmPanel_t {
public:
    // Keeps the choices the device built, so a test can check the entries and the selected index
    // it was given.
    explicit FakePanel_t(gdx::PalmLocations_t choices) : choices(std::move(choices)) {}
    // No real widget is made.
    QWidget* Widget() override { return nullptr; }
    // Empty until a test sets choice, so the device sees no selection.
    glo::Optional_t<std::string> Selection() const override { return choice; }
    gdx::PalmLocations_t choices;
    glo::Optional_t<std::string> choice;
};

class PalmDevice : public testing::Test {
protected:
    // The second name, "AnnA", is the one the tree uses for the user's folders: the status
    // document and both install queues are found under it.
    void SetUp() override
    {
        tree.AddUser(0, 7001, "Ann", "AnnA");
        // Every message box the device shows is recorded in boxes and answered OK, so no dialog
        // blocks a test; the previous view is kept for TearDown.
        oldBox = tui::SetMessageBoxView([this](const std::string& text, std::uint32_t, std::uint32_t) {
            boxes.push_back(text);
            return tui::IdOk;
        });
    }
    void TearDown() override { tui::SetMessageBoxView(oldBox); }

    // Each call makes a fresh Palm_t for user "Ann", so tests can compare two devices or see state
    // that outlives one.
    std::unique_ptr<gdx::Palm_t> Device() { return std::make_unique<gdx::Palm_t>("Ann"); }

    // The registry is the program's own (GDX_RemovableMediaTest.cpp).
    test::PalmDesktopTree_t tree;
    std::vector<std::string> boxes;
    tui::MessageBoxView_t oldBox;
};

TEST_F(PalmDevice, DataTypesFollowTheConduitsInstalled)
{
    struct Case_t {
        std::vector<const char*> creators;
        std::set<int> types;
    };
    // Each case starts from no conduits, because the folder is removed first, so installs don't
    // accumulate; e.g. UOST with dovK gives 0, 8 and 9 from UOST plus 16 and 17, which dovK adds
    // only alongside UOST.
    const Case_t cases[] = {
        {{}, {0}},
        {{"OTRK"}, {0, 7}},
        {{"OFLT"}, {0, 15}},
        {{"dovK"}, {0}}, // the region transfer needs the status conduit
        {{"UOST"}, {0, 8, 9}},
        {{"UOST", "dovK"}, {0, 8, 9, 16, 17}},
        {{"OTRK", "OFLT", "UOST", "dovK"}, {0, 7, 8, 9, 15, 16, 17}},
    };
    const auto device = Device();
    // The name is text 8402 with the user in parentheses.
    EXPECT_EQ(device->GetName(), Text(8402) + " (Ann)");
    for (const Case_t& c : cases) {
        tree.Remove("Conduits");
        std::string named;
        for (const char* creator : c.creators) {
            tree.AddConduit(creator, "Folder", "File");
            named += std::string(creator) + " ";
        }
        // The same device reports each new conduit set, so the types are worked out on each call
        // even though the set object is shared.
        EXPECT_EQ(device->GetDataTypes(), c.types) << named;
    }
    EXPECT_EQ(&device->GetDataTypes(), &Device()->GetDataTypes()) << "one set for the process";
    // A selection holding type 0 has settings; the track type 7 alone has none.
    EXPECT_TRUE(device->HasSettings({4, 0}));
    EXPECT_FALSE(device->HasSettings({7}));
    // Without the conduit manager library the device cannot read conduits at all, which is a
    // PalmMissing_t rather than an empty set.
    tree.Remove("CondMgr.dll");
    EXPECT_THROW(device->GetDataTypes(), plm::PalmMissing_t);
}

TEST_F(PalmDevice, LocationsListTheHandheldThenTheCardsAndSelectTheRememberedOneIgnoringCase)
{
    const plm::CardList_t cards{{"Maps", 12}, {"Backup", 3}};
    struct Case_t {
        const char* remembered;
        std::size_t selected;
    };
    // The handheld comes first, then cards sorted by name; the remembered name matches a whole
    // entry ignoring case: "maps" selects 2, while "Map" is only a prefix and, like an empty or
    // vanished name, falls back to 0, the handheld.
    const Case_t cases[] = {{"maps", 2}, {"BACKUP", 1}, {"Backup", 1}, {"Gone", 0}, {"", 0}, {"Map", 0}};
    for (const Case_t& c : cases) {
        const gdx::PalmLocations_t choices = gdx::PalmLocationChoices(cards, c.remembered);
        EXPECT_EQ(choices.entries, (std::vector<std::string>{Text(8116), "Backup", "Maps"}));
        EXPECT_EQ(choices.selected, c.selected) << c.remembered;
    }
    // With no cards the handheld is the only entry.
    EXPECT_EQ(gdx::PalmLocationChoices({}, Text(8116)).entries, std::vector<std::string>{Text(8116)});
}

TEST_F(PalmDevice, ThePanelIsMadeOnceFromTheUsersCardsAndTheRememberedLocation)
{
    // Only the sdig cards reach the panel: the pose card named Emulator is absent from the entries
    // checked below.
    tree.AddCard(0, 0, 100, "sdig", "Maps");
    tree.AddCard(0, 1, 101, "pose", "Emulator");
    tree.AddCard(0, 2, 102, "sdig", "Backup");
    gdx::GetSettings().PalmLocation.Set("mApS");
    std::vector<FakePanel_t*> made;
    // Every panel the device asks for is captured here; the previous factory is restored at the
    // end.
    const gdx::PalmPanelFactory_t old = gdx::SetPalmPanelFactory([&](const gdx::PalmLocations_t& choices, QWidget*) {
        auto panel = std::make_unique<FakePanel_t>(choices);
        made.push_back(panel.get());
        return panel;
    });
    const auto device = Device();
    // The track type alone has no settings panel, so asking for one fails an assertion.
    EXPECT_THROW(device->GetSettingsPanel({7}, nullptr), glo::Assert_t);
    device->GetSettingsPanel({0}, nullptr);
    device->GetSettingsPanel({0, 7}, nullptr);
    // Two requests for selections holding type 0 still make one panel.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->choices.entries, (std::vector<std::string>{Text(8116), "Backup", "Maps"}));
    EXPECT_EQ(made[0]->choices.selected, 2u);
    gdx::SetPalmPanelFactory(old);
    // The settings live for the whole process, so the remembered location is cleared for later
    // tests.
    gdx::GetSettings().PalmLocation.Set("");
}

TEST_F(PalmDevice, UnitIdComesFromTheUsersStatusDocument)
{
    tree.AddConduit("UOST", "PdaStatus", "Status.xml");
    const auto device = Device();
    // The conduit is installed but its file is not written yet.
    EXPECT_THROW(device->GetUnitId(), glo::CommunicationsError_t) << "no status file yet";
    tree.Write("Palm/AnnA/PdaStatus/Status.xml",
               "<p:PdaStatus xmlns:p=\"http://schemas.korvel.com/xmlschemas/PdaStatus/v1\"><p:ProtocolCapabilities/>"
               "<p:ProductData><p:ProductId>4</p:ProductId><p:SoftwareVersion>3</p:SoftwareVersion>"
               "<p:ProductDescription>Nav Software 1</p:ProductDescription></p:ProductData>"
               "<p:UnitId>4294967295</p:UnitId></p:PdaStatus>");
    // The largest 32-bit value is read whole.
    EXPECT_EQ(device->GetUnitId(), 4294967295u);
    // A truncated document is a communications error, not a zero id.
    tree.Write("Palm/AnnA/PdaStatus/Status.xml", "<p:PdaStatus");
    EXPECT_THROW(device->GetUnitId(), glo::CommunicationsError_t);
    tree.Remove("Conduits");
    EXPECT_THROW(device->GetUnitId(), glo::CommunicationsError_t) << "no status conduit: the folder query fails";
    tree.Remove("CondMgr.dll");
    EXPECT_THROW(device->GetUnitId(), glo::CommunicationsError_t) << "no Palm desktop";
}

TEST_F(PalmDevice, ReceiveMergesTheTrackConduitsDataFile)
{
    gdb::Database_t source("Unit", 15);
    gdbtest::FillEveryKind(source, {"HOME", "CAMP", "PEAK", "TRIP", "LOG", "North"});
    const auto device = Device();
    // The conduit's setting names the file as a text of the program, here in folders named by
    // every text of the code page.
    std::vector<fs::path> files = {tree.Root() / "ann.trk"};
    // Each folder is created under its UTF-8 name; the path handed to the device is built from the
    // program text, so receiving proves the two name the same folder.
    for (const test::CodePageText_t& row : test::CodePageTexts(1252)) {
        fs::create_directory(tree.Root() / row.utf8);
        files.push_back(tree.Root() / glo::TextPath(row.text) / "ann.trk");
    }
    for (const fs::path& file : files) {
        SCOPED_TRACE(file);
        test::WriteHostFile(file, gdbtest::RecordFile(source));
        // The setting holds the file as a program text.
        tree.SetSetting(0, "TrackConduit", "FileName", glo::PathText(file));
        const gdb::Database_t* received = device->Receive({7});
        ASSERT_NE(received, nullptr);
        EXPECT_EQ(received->GetWaypoints().size(), source.GetWaypoints().size());
        EXPECT_EQ(received->GetTracks().size(), source.GetTracks().size());
        EXPECT_EQ(received->GetMaps().size(), 2u);
        EXPECT_TRUE(boxes.empty());
        // Removed so the next path's file is the only one the setting can reach.
        fs::remove(file);
    }
}

TEST_F(PalmDevice, ReceiveRefusesNewerFilesAndTellsWhenNothingCameIn)
{
    gdb::Database_t source("Unit", 15);
    gdbtest::FillEveryKind(source, {"HOME", "CAMP", "PEAK", "TRIP", "LOG", "North"});
    doc::FileHeader_t newer = doc::CurrentFileHeader();
    newer.SetFormatVersion(103);
    const std::string good = gdbtest::RecordFile(source);
    // The message when nothing came in: resource 5762 formatted with text 5769.
    const std::string nothing = glo::StringResource_t(5762, GLO_HERE).Format(Text(5769), GLO_HERE);
    struct Case_t {
        const char* name;
        std::string bytes; // of the data file; "-" for no FileName setting
        std::string message;
    };
    // A newer format version (103) or a file that is not a data file gets message 8408 with the
    // product name; a missing setting, a truncated file or a header without records all get the
    // nothing-came-in message.
    const Case_t cases[] = {
        {"newer format", gdbtest::RecordFile(source, newer),
         glo::StringResource_t(8408, GLO_HERE).Format(glo::GetApplicationInfo().GetProductName(), GLO_HERE)},
        {"no setting", "-", nothing},
        {"damaged", good.substr(0, good.size() - 3), nothing},
        {"header only", good.substr(0, good.size() - gdbtest::RecordsOf(source, doc::CurrentFileHeader()).size()), nothing},
        {"not a data file", "GIF89a", glo::StringResource_t(8408, GLO_HERE).Format(glo::GetApplicationInfo().GetProductName(), GLO_HERE)},
    };
    const auto device = Device();
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // Settings are removed first, so the "-" case really has no FileName setting left over
        // from the case before.
        tree.Remove("Users/0/Settings");
        if (c.bytes != "-") {
            test::WriteHostFile(tree.Root() / "ann.trk", c.bytes);
            tree.SetSetting(0, "TrackConduit", "FileName", glo::PathText(tree.Root() / "ann.trk"));
        }
        // Every case throws and shows exactly one box.
        EXPECT_THROW(device->Receive({7}), gdx::IncompleteTransfer_t);
        EXPECT_EQ(boxes, std::vector<std::string>{c.message});
    }
    // A file named but not there is no file.
    boxes.clear();
    // A named file that does not exist is treated like no file at all.
    tree.SetSetting(0, "TrackConduit", "FileName", glo::PathText(tree.Root() / "gone.trk"));
    EXPECT_THROW(device->Receive({7}), gdx::IncompleteTransfer_t);
    EXPECT_EQ(boxes, std::vector<std::string>{nothing});
}

// ---- The hand-over of the built image -------------------------------------------------------

class PalmHandOver : public PalmDevice {
protected:
    // One card, id 100, named Maps, is installed, and a 70000-byte image is written where the
    // hand-over expects it.
    void SetUp() override
    {
        PalmDevice::SetUp();
        tree.AddCard(0, 0, 100, "sdig", "Maps");
        image = Image();
        test::WriteHostFile(imagePath, image);
    }
    // Byte i is i*7 plus i/256, truncated to a char, so each 256-byte block differs: byte 0 is 0
    // and byte 256 is 1. A record placed at the wrong offset therefore changes the bytes compared.
    static std::string Image()
    {
        std::string bytes(70000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 256);
        return bytes;
    }

    test::TempFolder desktop{"picora-palm-image"};
    fs::path imagePath = desktop / "tmp0001.tmp";
    std::string image;
    Boxes_t box;
    plm::Libraries_t libraries;
};

TEST_F(PalmHandOver, TheHandheldGetsAPalmDatabaseHoldingTheImage)
{
    // A stale file at the temporary database path must not end up in the queue or survive the
    // hand-over.
    test::WriteHostFile(gdx::palm::PdbPath(), "a leftover of an earlier run");
    gdx::palm::HandOver(imagePath.string(), "Ann", Text(8116), box);
    const std::string pdb = test::ReadHostFile(tree.HandheldQueue("AnnA") / "ZTILESUP.PDB");
    // The image is split into 32768-byte records plus one more: 70000 bytes give 1 + 3 = 4
    // records, so the file is 78 + 32 + 6 + 70000 = 70116 bytes.
    const std::size_t records = 1 + (image.size() + 32767) / 32768;
    ASSERT_EQ(pdb.size(), 78 + 8 * records + 6 + image.size());
    EXPECT_EQ(pdb.substr(0, 8), "ZTILESUP");
    EXPECT_EQ(pdb.substr(78 + 8 * records + 6), image);
    // The temporary database is deleted once it is queued.
    EXPECT_FALSE(fs::exists(gdx::palm::PdbPath())) << "deleted once queued";
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(PalmHandOver, ACardGetsTheImageItself)
{
    // A stale file at the temporary image path must not survive either.
    test::WriteHostFile(gdx::palm::ImgPath(), "a leftover of an earlier run");
    gdx::palm::HandOver(imagePath.string(), "Ann", "Maps", box);
    EXPECT_EQ(test::ReadHostFile(tree.CardQueue("AnnA", 100) / "ZTILESUP.IMG"), image);
    EXPECT_FALSE(fs::exists(gdx::palm::ImgPath()));
    // The image is moved into the card's queue, not copied.
    EXPECT_FALSE(fs::exists(imagePath)) << "moved";
    // Unlike the remembered location, the card name given here must match its case exactly.
    EXPECT_THROW(gdx::palm::HandOver(imagePath.string(), "Ann", "maps", box), plm::Exception_t)
        << "card names count their case";
}

TEST_F(PalmHandOver, QueueFailuresTheUserCanActOnAreMessages)
{
    struct Case_t {
        const char* name;
        const char* codes;
        bool card;
        std::uint32_t message; // 0: the failure passes on
    };
    // Codes 103 are forced for the handheld queue and 118 for the card's; -523 and -504 become
    // messages 8413 and 8423, and any other code, here -11, passes on as it came.
    const Case_t cases[] = {
        {"HandheldUnknownUser", "InstAide 103 -523\n", false, 8413},
        {"HandheldNoRoom", "InstAide 103 -504\n", false, 8423},
        {"HandheldOther", "InstAide 103 -11\n", false, 0},
        {"CardUnknownUser", "InstAide 118 -523\n", true, 8413},
        {"CardNoRoom", "InstAide 118 -504\n", true, 8423},
        {"CardOther", "InstAide 118 -11\n", true, 0},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh each case, since a card hand-over moves the image away.
        test::WriteHostFile(imagePath, image);
        box.shown.clear();
        tree.ForceCodes(c.codes);
        const auto handOver = [&] { gdx::palm::HandOver(imagePath.string(), "Ann", c.card ? "Maps" : Text(8116), box); };
        const std::string file = c.card ? "ZTILESUP.IMG" : "ZTILESUP.PDB";
        if (c.message != 0) {
            EXPECT_THROW(handOver(), dio::ExitThread_t);
            // A failure the user can act on shows one error box naming the product and the queued
            // file, then ends the transfer thread.
            EXPECT_EQ(box.shown, std::vector<std::string>{glo::StringResource_t(c.message, GLO_HERE).Format(
                                     {glo::GetApplicationInfo().GetProductName(), file}, GLO_HERE)});
            EXPECT_EQ(box.types, std::vector<std::uint32_t>(box.shown.size(), tui::MbIconError));
        } else {
            EXPECT_THROW(handOver(), plm::Error_t);
            EXPECT_TRUE(box.shown.empty());
        }
        box.types.clear();
        // The temporary file is gone whether the hand-over succeeded, showed a message or threw.
        EXPECT_FALSE(fs::exists(c.card ? gdx::palm::ImgPath() : gdx::palm::PdbPath())) << "removed in every case";
    }
}

// An image in a folder named by a text of the code page: the folder is that text's UTF-8 on disk,
// and the path reaches the card's queue and the handheld's database untouched; a queue failure
// names the queued file as a text of the program.
TEST_F(PalmHandOver, ImagesInFoldersNamedInTheCodePageAreHandedOver)
{
    for (const test::CodePageText_t& row : test::CodePageTexts(1252)) {
        SCOPED_TRACE(row.name);
        const fs::path folder = desktop.Path() / glo::TextPath(row.text);
        fs::create_directory(folder);
        const fs::path named = folder / "tmp0001.tmp";
        test::WriteHostFile(named, image);
        // The folder made from the program text is the one under the text's UTF-8 name.
        EXPECT_TRUE(fs::exists(desktop / row.utf8 / "tmp0001.tmp"));

        gdx::palm::HandOver(named, "Ann", "Maps", box);
        EXPECT_EQ(test::ReadHostFile(tree.CardQueue("AnnA", 100) / "ZTILESUP.IMG"), image);
        EXPECT_FALSE(fs::exists(named)) << "moved";

        test::WriteHostFile(named, image);
        box.shown.clear();
        // The handheld queue is forced to report -504, so the message must still name ZTILESUP.PDB
        // however the folder is named.
        tree.ForceCodes("InstAide 103 -504\n");
        EXPECT_THROW(gdx::palm::HandOver(named, "Ann", Text(8116), box), dio::ExitThread_t);
        EXPECT_EQ(box.shown, std::vector<std::string>{glo::StringResource_t(8423, GLO_HERE).Format(
                                 {glo::GetApplicationInfo().GetProductName(), "ZTILESUP.PDB"}, GLO_HERE)});
        // Cleared so that the next row's card hand-over succeeds.
        tree.ForceCodes("");
    }
}

TEST_F(PalmHandOver, AnImageTooLargeForAPalmDatabaseLeavesNoFile)
{
    // 65535 * 32768 bytes need 65535 records plus one, i.e. 65536, which does not fit the two-byte
    // record count read back in QueuedImageFiles.
    fs::resize_file(imagePath, std::uint64_t{65535} * 32768);
    // The hand-over refuses the image and leaves no temporary or queued database.
    EXPECT_THROW(gdx::palm::HandOver(imagePath, "Ann", Text(8116), box), glo::OutOfRange_t);
    EXPECT_FALSE(fs::exists(gdx::palm::PdbPath()));
    EXPECT_FALSE(fs::exists(tree.HandheldQueue("AnnA") / "ZTILESUP.PDB"));
}

// ---- A send through the device: the image built for the selection, handed over ---------------

test::Journal_t* g_palmSeen = nullptr;

class PalmSend : public PalmDevice {
protected:
    void SetUp() override
    {
        PalmDevice::SetUp();
        tree.AddCard(0, 0, 100, "sdig", "Maps");
        g_palmSeen = &seen;
        // The factory reaches the journal through g_palmSeen, which is set here and cleared in
        // TearDown, so each progress view records into seen.
        oldView = tui::SetViewFactory([] { return std::make_unique<test::ClosingProgressView_t>(*g_palmSeen); });
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, the base fixture's message box view last.
        tui::SetViewFactory(oldView);
        g_palmSeen = nullptr;
        gdx::SetPalmPanelFactory(oldPanel);
        PalmDevice::TearDown();
    }

    // The files of an image held in memory.
    std::map<std::string, std::string> FilesOf(const std::string& image)
    {
        // Written to scratch because the image files are read from a path on disk.
        const fs::path path = scratch.Path() / "check.img";
        test::WriteHostFile(path, image);
        return test::ImageFiles(path);
    }

    // The files of the image in the Palm database queued for the handheld.
    std::map<std::string, std::string> QueuedImageFiles()
    {
        const std::string pdb = test::ReadHostFile(tree.HandheldQueue("AnnA") / "ZTILESUP.PDB");
        // A file of 78 bytes or fewer has no record list; the test fails and gets an empty map
        // instead of reading past the end.
        if (pdb.size() <= 78u) {
            ADD_FAILURE() << "no Palm database";
            return {};
        }
        // The record count is read as two big-endian bytes, 76 and 77: bytes 0 and 4 give 4
        // records, so the image starts at 78 + 32 + 6 = 116.
        const std::size_t records = (static_cast<std::uint8_t>(pdb[76]) << 8) | static_cast<std::uint8_t>(pdb[77]);
        return FilesOf(pdb.substr(78 + 8 * records + 6));
    }

    test::TempFolder scratch{"picora-palm-send"};
    test::Journal_t seen;
    tui::ViewFactory_t oldView;
    // The panel factory is cleared as the fixture is built, and the old one is kept for TearDown.
    gdx::PalmPanelFactory_t oldPanel = gdx::SetPalmPanelFactory(nullptr);
    gdb::Database_t database{"Unit", 10};
};

TEST_F(PalmSend, TheHandheldAndACardGetTheImageBuiltForTheSelection)
{
    // The handheld: a Palm database whose records hold the image.
    Device()->Send(database, {0});
    EXPECT_TRUE(boxes.empty());
    const auto files = QueuedImageFiles();
    ASSERT_EQ(files.count("TROVISTA.TVA"), 1u);

    // A card chosen on the panel: the image itself.
    FakePanel_t* panel = nullptr;
    // This panel's choice is the card Maps, so the next send from this device goes to the card.
    gdx::SetPalmPanelFactory([&](const gdx::PalmLocations_t& choices, QWidget*) {
        auto made = std::make_unique<FakePanel_t>(choices);
        made->choice = std::string("Maps");
        panel = made.get();
        return made;
    });
    const auto device = Device();
    device->GetSettingsPanel({0}, nullptr);
    ASSERT_NE(panel, nullptr);
    device->Send(database, {0});
    EXPECT_TRUE(boxes.empty());
    // The card gets the same image files as the handheld got.
    EXPECT_EQ(FilesOf(test::ReadHostFile(tree.CardQueue("AnnA", 100) / "ZTILESUP.IMG")), files);
    // The process-wide location is cleared so that later devices start from the handheld.
    gdx::GetSettings().PalmLocation.Set("");
}

// The image and its copy for the synchronisation software lie side by side on the desktop: room
// for twice the estimate is asked before the build, and the built image must fit the room.
TEST_F(PalmSend, TheDesktopMustHoldTheImageTwice)
{
    database.InsertMap(mediatest::MapOf(1));
    database.InsertMap(mediatest::MapOf(2));
    // The transaction is ended before estimating, so the estimate covers both maps.
    database.EndTransaction();
    // The estimate is taken against a temporary data file in the application's temp folder.
    const std::uint32_t estimate = [&] {
        const win::SmartTempFile_t dataFile(win::ApplicationTempFolder(), "doc", 0);
        return gdx::MapBuilder_t::EstimateImageSize(database, dataFile.GetName(), true);
    }();
    // Appending "" gives the folder a trailing separator, as the message names it.
    const std::string noRoom =
        glo::StringResource_t(5747, GLO_HERE).Format(glo::PathText(win::ApplicationTempFolder() / ""), GLO_HERE);
    struct Case_t {
        const char* name;
        std::uint64_t room;
        std::vector<std::string> boxes; // empty: sent
    };
    // With estimate E, room for 2E-1 bytes is refused and room for 2E is sent.
    const Case_t cases[] = {
        {"a byte short of twice the estimate", 2 * std::uint64_t{estimate} - 1, {noRoom}},
        {"twice the estimate", 2 * std::uint64_t{estimate}, {}},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        seen.Clear();
        fs::remove(tree.HandheldQueue("AnnA") / "ZTILESUP.PDB");
        // For this scope, volume queries report exactly c.room free bytes.
        test::Room_t room(c.room);
        const win::VolumesOverride_t seam(room);
        if (c.boxes.empty()) {
            Device()->Send(database, {0});
            mediatest::ExpectBothMaps(QueuedImageFiles());
        } else {
            EXPECT_TRUE(
                test::RaisedAt<gdx::IncompleteTransfer_t>([&] { Device()->Send(database, {0}); }, "GDX_Palm", 156));
            // A refused send queues nothing.
            EXPECT_FALSE(fs::exists(tree.HandheldQueue("AnnA") / "ZTILESUP.PDB"));
        }
        EXPECT_EQ(boxes, c.boxes);
    }
}

// The image is built in a folder named by a text of the code page: it lies under the text's
// UTF-8 name, what goes to the handheld is what was built there, and a folder without room is
// told as the text it is.
TEST_F(PalmSend, AnImageFolderNamedByATextOfTheCodePageIsToldAsThatText)
{
    database.InsertMap(mediatest::MapOf(1));
    database.EndTransaction();
    const std::uint32_t estimate = [&] {
        const win::SmartTempFile_t dataFile(win::ApplicationTempFolder(), "doc", 0);
        return gdx::MapBuilder_t::EstimateImageSize(database, dataFile.GetName(), true);
    }();
    const plm::Libraries_t libraries;
    for (const test::CodePageText_t& row : test::CodePageTexts(1252)) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        const fs::path folder = scratch.Path() / glo::TextPath(row.text);
        fs::create_directory(folder);
        const fs::path imagePath = folder / "tmp0001.tmp";
        {
            // Room one byte short of twice the estimate makes the dialog end without OK.
            test::Room_t room(2 * std::uint64_t{estimate} - 1);
            const win::VolumesOverride_t seam(room);
            gdx::PalmXferDialog_t dialog(imagePath, database, {0}, "Ann", Text(8116));
            EXPECT_NE(dialog.DoModal(), tui::IdOk);
        }
        // The folder is named as a program text, with "/" separators and a trailing one.
        EXPECT_EQ(boxes, std::vector<std::string>{glo::StringResource_t(5747, GLO_HERE).Format(
                             glo::PathText(scratch.Path()) + "/" + row.text + "/", GLO_HERE)});
        // The same dialog outside the room override succeeds.
        gdx::PalmXferDialog_t dialog(imagePath, database, {0}, "Ann", Text(8116));
        ASSERT_EQ(dialog.DoModal(), tui::IdOk);
        // What lies under the UTF-8 name is exactly what was queued.
        EXPECT_EQ(FilesOf(test::ReadHostFile(scratch / row.utf8 / "tmp0001.tmp")), QueuedImageFiles());
        // Both the folder and the queued database are removed, so the next row starts empty.
        fs::remove_all(folder);
        fs::remove(tree.HandheldQueue("AnnA") / "ZTILESUP.PDB");
    }
}

TEST_F(PalmSend, TheHandheldGetsTheSelectedMapsWithTheirSubFiles)
{
    database.InsertMap(mediatest::MapOf(1));
    database.InsertMap(mediatest::MapOf(2));
    database.EndTransaction();
    // The queued image must hold the data file, the family index and every sub-file of both maps.
    Device()->Send(database, {0});
    EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
    mediatest::ExpectBothMaps(QueuedImageFiles());
}

} // namespace
