// Names of the program's code page sent to a data card and received back, through the device,
// its dialog and worker, against the simulated programmer: every text of the page comes back as
// it was; a name that is no text of the page (which only a table of one can hold) comes back cut
// to its valid start, or given a free name, without a message. The program links this with the
// code page it is run under.

#include "afx/AFX_MessageBoxTypes.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_DataCardProgrammer.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringResource.h"
#include "tests/adm/ADM_TestDatabase.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/DcpRig.h"
#include "tests/support/RecordingProgressView.h"
#include "tests/support/Sandbox.h"
#include "tui/TUI_ProgressView.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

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

    test::DcpRig_t rig{{0x98, 0xEA, 1, true}};
    test::Journal_t seen;
    tui::ViewFactory_t oldView;
    tui::MessageBoxView_t oldBox;
    std::unique_ptr<gdx::DataCardProgrammer_t> owned = std::make_unique<gdx::DataCardProgrammer_t>("Card", rig.Name());
    gdx::DataCardProgrammer_t& device = *owned;
};

TEST_F(DcpCodePage, TextsOfTheCodePageComeBackFromTheCardAsTheyWere)
{
    const auto rows = test::CodePageTexts(glo::SystemLocale().CodePage().Number());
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
    for (const test::CodePageText_t& row : test::CodePageTexts(glo::SystemLocale().CodePage().Number())) {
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

} // namespace
