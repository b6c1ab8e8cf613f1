// The Pocket PC handheld's storage-location panel against the simulated handheld: its table,
// the remembered location selected, the selection signal, the list switched off and on, the
// three failure messages (the third also for a list too long to fetch), and the panel in the
// device selection dialog as discovery finds it.

#include "tests/gui/GUI_Support.h"

#include "afx/qt/AFX_InitControlMember.h"
#include "gdx/GDX_FindDevices.h"
#include "gdx/GDX_PocketPD.h"
#include "gdx/GDX_Settings.h"
#include "gdx/qt/GDX_DeviceDialog.h"
#include "gdx/qt/GDX_QtPanels.h"
#include "glo/GLO_StringResource.h"
#include "ppd/qt/PPD_SettingsDialog.h"
#include "tests/support/HandheldSim.h"
#include "tui/TUI_ProgressView.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Unformatted text of a string resource.
std::string Text(std::uint32_t id) { return glo::StringResource_t(id, GLO_HERE).GetText(); }

// Fields are |-separated, and the last two are the name and the path; as the test's expectations
// show, a location's room is its third field plus its fourth: Tiny 600+100=700 bytes, Main Memory
// 2,500,000, Storage Card 30,000,000.
const char* const kLocations = "1|0|600|100|Tiny|\\Tiny\n"
                               "1|0|2000000|500000|Main Memory|\\Main\n"
                               "1|0|30000000|0|Storage Card|\\Storage Card\n";

// SetUp swaps the message box view for one that records each text and answers 1, keeping the
// previous view for TearDown to put back; TearDown also requires every session of the simulated
// handheld to have ended, and prints its counts when one has not.
class PpdPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        gdx::InstallQtUserInterface();
        m_previousBox = tui::SetMessageBoxView([this](const std::string& text, std::uint32_t, std::uint32_t) {
            m_messages.push_back(text);
            return 1;
        });
        m_host.resize(360, 200);
        m_handheld.Put("locations", kLocations);
    }
    void TearDown() override
    {
        tui::SetMessageBoxView(m_previousBox);
        EXPECT_TRUE(m_handheld.AllEnded()) << m_handheld.Get("counts");
    }
    // Both columns' texts; the row must exist, since a missing item would be dereferenced.
    static std::vector<std::string> Row(QTableWidget& list, int row)
    {
        return {list.item(row, 0)->text().toStdString(), list.item(row, 1)->text().toStdString()};
    }

    test::HandheldSim m_handheld;
    QDialog m_host;
    std::vector<std::string> m_messages;
    tui::MessageBoxView_t m_previousBox;
};

TEST_F(PpdPanelTest, ListsTheLocationsWithRoomAndSelectsTheRememberedOne)
{
    // Built with "Storage Card" as the remembered name; the list stays disabled and empty, with
    // nothing chosen, until Enable(true).
    ppd::SettingsDialog_t panel(gdx::PocketPD_t::PanelTemplate, true, "Storage Card");
    panel.CreateChild(&m_host);
    m_host.show();
    QTableWidget& list = *panel.List();
    EXPECT_EQ(afx::GetControlId(list).Get(), ppd::SettingsDialog_t::LocationList);
    EXPECT_EQ(list.horizontalHeaderItem(1)->text().toStdString(), Text(8211));
    EXPECT_FALSE(list.isEnabled());
    EXPECT_FALSE(panel.GetChosenLocation().IsSet());

    int changes = 0;
    QObject::connect(&panel, &ppd::SettingsDialog_t::ItemChanged, [&] { ++changes; });
    panel.Enable(true);
    // Room is shown in 1,048,576-byte units: 2,500,000 gives "2.38" and 30,000,000 gives "28.6".
    ASSERT_EQ(list.rowCount(), 2) << "700 bytes is below a kilobyte";
    EXPECT_TRUE(list.isEnabled());
    EXPECT_EQ(Row(list, 0), (std::vector<std::string>{"Main Memory", glo::StringResource_t(8218, GLO_HERE).Format("2.38", GLO_HERE)}));
    EXPECT_EQ(Row(list, 1), (std::vector<std::string>{"Storage Card", glo::StringResource_t(8218, GLO_HERE).Format("28.6", GLO_HERE)}));
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_EQ(panel.GetChosenLocation().Get().GetName(), L"Storage Card");
    gui::SaveScreenshot(m_host, "ppd_panel");

    // Clicks the middle of row 0's first cell.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0, 0)).center());
    EXPECT_GT(changes, 0);
    EXPECT_EQ(panel.GetChosenLocation().Get().GetName(), L"Main Memory");

    // Switched off, the locations are forgotten; switched on, they are read again.
    panel.Enable(false);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_FALSE(list.isEnabled());
    EXPECT_FALSE(panel.GetChosenLocation().IsSet());
    // The "started" count shows whether Enable(true) made a new connection to read the locations.
    const int started = m_handheld.Counts()["started"];
    m_handheld.Put("locations", "1|0|5000|0|Other|\\Other\n");
    panel.Enable(true);
    EXPECT_GT(m_handheld.Counts()["started"], started);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(Row(list, 0)[0], "Other");
    EXPECT_EQ(list.currentRow(), 0) << "no row of the remembered name: the first";
    // Enabled again without switching off: the same locations, not read again.
    const int after = m_handheld.Counts()["started"];
    panel.Enable(true);
    EXPECT_EQ(m_handheld.Counts()["started"], after);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(PpdPanelTest, AFailingHandheldIsNamedAndTheListStaysEmpty)
{
    struct Case {
        const char* config;
        std::string message;
        std::string locations = kLocations;
    };
    // More locations than the largest answer the handheld may give.
    std::string tooMany;
    for (int i = 0; i < 129; ++i)
        tooMany += "1|0|5000|0|Card " + std::to_string(i) + "|\\Card " + std::to_string(i) + "\n";
    // One failure per case: a refused connection gives 8214, formatted with 8220; a handheld
    // reporting version 120 gives 8215; a failing location call and the overlong list both give
    // 8216.
    const Case cases[] = {
        {"connect refuse\n", glo::StringResource_t(8214, GLO_HERE).Format(Text(8220), GLO_HERE)},
        {"version 120\ndescription Trail Pilot\n",
         glo::StringResource_t(8215, GLO_HERE).Format(std::vector<std::string>{"Trail Pilot", "Picora"}, GLO_HERE)},
        {"description Trail Pilot\nfail GetStorageLocations 1064\n",
         glo::StringResource_t(8216, GLO_HERE).Format("Trail Pilot", GLO_HERE)},
        {"description Trail Pilot\n", glo::StringResource_t(8216, GLO_HERE).Format("Trail Pilot", GLO_HERE), tooMany},
    };
    int shot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        m_handheld.Config(c.config);
        m_handheld.Put("locations", c.locations);
        m_messages.clear();
        ppd::SettingsDialog_t panel(gdx::PocketPD_t::PanelTemplate, false, "");
        panel.CreateChild(&m_host);
        m_host.show();
        // A failed load must report exactly one message.
        EXPECT_FALSE(panel.LoadLocations());
        EXPECT_EQ(m_messages, std::vector<std::string>{c.message});
        // FillList after the failure must leave the list empty and disabled, with header 8213 in
        // place of 8211.
        panel.FillList();
        EXPECT_EQ(panel.List()->rowCount(), 0);
        EXPECT_FALSE(panel.List()->isEnabled());
        EXPECT_EQ(panel.List()->horizontalHeaderItem(1)->text().toStdString(), Text(8213));
        // Only the first case, the refused connection, is saved as a screenshot.
        if (shot++ == 0)
            gui::SaveScreenshot(m_host, "ppd_panel_no_connection");
    }
}

TEST_F(PpdPanelTest, TheDeviceDialogShowsThePanelOfTheHandheldItFound)
{
    namespace fs = std::filesystem;
    // The hive is written to a ".new" file that is then renamed over the old one, so a reader
    // never sees a half-written file.
    const fs::path machineHive = gui::Sandbox() / "registry" / "HKEY_LOCAL_MACHINE.reg";
    std::ofstream(machineHive.string() + ".new") << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Korvel\\cfOrby]\n";
    fs::rename(machineHive.string() + ".new", machineHive);
    m_handheld.Config("description Trail Pilot\n");
    // With "Main Memory" remembered, the panel must select row 0: the Tiny location is left out,
    // so Main Memory comes first.
    gdx::GetSettings().PpdLocation.Set("Main Memory");
    {
        gdx::DeviceDialog_t dialog({0});
        dialog.SetHost(&m_host);
        dialog.Create();
        m_host.resize(520, 320);
        m_host.show();
        dialog.show();
        // Waits up to 20,000 ms for discovery to finish.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.HasScanned(); }, 20000));
        auto* device = dynamic_cast<gdx::PocketPD_t*>(dialog.GetSelectedDevice());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetName(), "Trail Pilot");
        auto* list = dialog.findChild<QTableWidget*>(QString::number(ppd::SettingsDialog_t::LocationList));
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isVisible());
        ASSERT_EQ(list->rowCount(), 2);
        EXPECT_EQ(list->currentRow(), 0);
        // The map capacity is the chosen location's room: 2,000,000 plus 500,000.
        EXPECT_EQ(device->GetMapCapacity(), 2500000u);
        gui::SaveScreenshot(m_host, "device_dialog_pocket_pc");
    }
    gdx::GetSettings().PpdLocation.Set("");
    // The hive is put back with only its header line.
    std::ofstream(machineHive.string() + ".new") << "REGEDIT4\n";
    fs::rename(machineHive.string() + ".new", machineHive);
}

} // namespace
