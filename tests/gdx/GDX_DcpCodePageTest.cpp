// Names of the program's code page sent to a data card and received back, through the device,
// its dialog and worker, against the simulated programmer: every text of the page comes back as
// it was; a name that is no text of the page (which only a table of one can hold) comes back cut
// to its valid start, or given a free name, without a message. A work file named by a text of
// the page lies under its UTF-8 name. The program runs these under each code page it is tried
// with.

#include "afx/AFX_MessageBoxTypes.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_DataCardProgrammer.h"
#include "gdx/GDX_DcpXferDialog.h"
#include "gdx/GDX_Device.h"
#include "gdx/GDX_TransferKinds.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "tests/adm/ADM_TestDatabase.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/DcpRig.h"
#include "tests/support/HostFiles.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/RecordingProgressView.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TempFolder.h"
#include "tui/TUI_ProgressView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

namespace {

namespace fs = std::filesystem;

std::uint32_t CodePage() { return glo::SystemLocale().CodePage().Number(); }

// Waypoints, routes and tracks.
const std::set<int> kUserData{1, 2, 3};

test::Journal_t* g_seen = nullptr;

class DcpCodePage : public testing::Test {
protected:
    void SetUp() override
    {
        test::Sandbox("picora-dcp-codepage");
        g_seen = &seen;
        oldView = tui::SetViewFactory([] { return std::make_unique<test::ClosingProgressView_t>(*g_seen); });
        oldBox = tui::SetMessageBoxView([this](const std::string& text, std::uint32_t type, std::uint32_t) {
            seen.AddBox(text);
            return (type & 0xF) == 0x4 ? afx::IdYes : tui::IdOk;
        });
    }
    void TearDown() override
    {
        tui::SetViewFactory(oldView);
        tui::SetMessageBoxView(oldBox);
        g_seen = nullptr;
    }

    // The database sent, then what a receive gives back.
    const gdb::Database_t* SendThenReceive(gdb::Database_t& sent)
    {
        device.Send(sent, kUserData);
        EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
        const gdb::Database_t* received = device.Receive(kUserData);
        EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
        return received;
    }

    // The device's transfer dialog run modally as the device runs it, with a work file of the
    // test's choosing.
    int RunDialog(int direction, const fs::path& workFile, gdb::Database_t& database, const std::set<int>& kinds)
    {
        gdx::DcpXferDialog_t dialog(direction, workFile, database, "Card", rig.Name(), kinds);
        return dialog.DoModal();
    }

    test::DcpRig_t rig{{0x98, 0xEA, 1, true}};
    test::Journal_t seen;
    tui::ViewFactory_t oldView;
    tui::MessageBoxView_t oldBox;
    std::unique_ptr<gdx::DataCardProgrammer_t> owned = std::make_unique<gdx::DataCardProgrammer_t>("Card", rig.Name());
    gdx::DataCardProgrammer_t& device = *owned;
};

TEST_F(DcpCodePage, TextsOfTheCodePageComeBackFromTheCardAsTheyWere)
{
    const auto rows = test::CodePageTexts(CodePage());
    ASSERT_FALSE(rows.empty());
    gdb::Database_t sent(gdb::Name_t("Sent"), 15);
    sent.InsertWaypoint(admtest::Key("Dock"), admtest::Point(0x100000, 0x100000, ""));
    std::int32_t number = 0;
    for (const test::CodePageText_t& row : rows) {
        if (!test::IsValid(row))
            continue;
        ++number;
        sent.InsertWaypoint(admtest::Key(row.text), admtest::Point(number * 0x10000, 0, row.text));
        sent.InsertRoute(gdb::RouteId_t(gdb::Name_t(row.text), 0),
                         admtest::RouteThrough(sent, {admtest::Key(row.text), admtest::Key("Dock")}));
        sent.InsertTrack(gdb::TrackId_t(gdb::Name_t(row.text)), admtest::TrackOf(number + 1, true, gdb::Color_t{1}));
    }
    sent.EndTransaction();
    const gdb::Database_t* received = SendThenReceive(sent);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(gdbtest::ShowAll(*received), gdbtest::ShowAll(sent));
}

TEST_F(DcpCodePage, ANameNoTextOfTheCodePageComesBackCutOrFreelyNamed)
{
    for (const test::CodePageText_t& row : test::CodePageTexts(CodePage())) {
        if (test::IsValid(row))
            continue;
        SCOPED_TRACE(row.name);
        seen.Clear();
        gdb::Database_t sent(gdb::Name_t("Sent"), 15);
        sent.InsertWaypoint(admtest::Key(row.text), admtest::Point(0x100000, 0x100000, ""));
        sent.InsertTrack(gdb::TrackId_t(gdb::Name_t(row.text)), admtest::TrackOf(3, true, gdb::Color_t{1}));
        sent.EndTransaction();
        const gdb::Database_t* received = SendThenReceive(sent);
        ASSERT_NE(received, nullptr);
        ASSERT_EQ(received->GetWaypoints().size(), 1u);
        const std::string waypoint = received->GetWaypoints().begin()->first.GetName().GetText();
        ASSERT_EQ(received->GetTracks().size(), 1u);
        const std::string track = received->GetTracks().begin()->first.GetText();
        if (row.validPrefix.empty()) {
            // No rule can save the name: a generated one, and the unnamed track's text.
            EXPECT_TRUE(waypoint.size() >= 3 && waypoint.substr(waypoint.size() - 3) == "001") << waypoint;
            EXPECT_EQ(track, glo::StringResource_t(7576, GLO_HERE).GetText());
        } else {
            EXPECT_EQ(waypoint, row.validPrefix);
            EXPECT_EQ(track, row.validPrefix);
        }
    }
}

// The map image is built in the work file and the card's data file comes back into it: named by
// a text of the code page, the file lies under the text's UTF-8 name.
TEST_F(DcpCodePage, AWorkFileNamedByATextOfTheCodePageLiesUnderItsUtf8Name)
{
    const test::TempFolder folder("picora-dcp-work");
    gdb::Database_t sent(gdb::Name_t("Sent"), 15);
    sent.InsertWaypoint(admtest::Key("Dock"), admtest::Point(0x100000, 0x100000, ""));
    sent.EndTransaction();
    const std::set<int> kinds{gdx::KindMaps, gdx::KindWaypoints};
    for (const test::CodePageText_t& row : test::CodePageTexts(CodePage())) {
        if (!test::IsValid(row))
            continue;
        SCOPED_TRACE(row.name);
        const fs::path workFile = folder.Path() / glo::TextPath(row.text);
        ASSERT_EQ(RunDialog(0, workFile, sent, kinds), tui::IdOk);
        const auto image = test::ImageFiles(folder / row.utf8);
        ASSERT_EQ(image.count("TROVISTA.TVA"), 1u) << testing::PrintToString(image);
        fs::remove(folder / row.utf8);

        gdb::Database_t received(gdb::Name_t("In"), 15);
        ASSERT_EQ(RunDialog(1, workFile, received, kinds), tui::IdOk);
        EXPECT_EQ(test::ReadHostFile(folder / row.utf8), image.at("TROVISTA.TVA"));
        EXPECT_EQ(received.GetWaypoints().size(), 1u);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
        fs::remove(folder / row.utf8);
        EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
    }
}

} // namespace
