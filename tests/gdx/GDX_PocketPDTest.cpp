// The Pocket PC device against the simulated handheld, with a panel of the test's own in place
// of the user interface's: its data types, unit id, map requests, the location list switched on
// and off, the capacity of the chosen location and a map send without a location.

#include "gdx/GDX_PocketPD.h"
#include "gdx/GDX_Settings.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringResource.h"
#include "ppd/PPD_Exception.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/HandheldSim.h"
#include "tests/support/Sandbox.h"
#include "tui/TUI_ProgressView.h"

#include <gtest/gtest.h>

namespace {

// Shared record between the fixture and every fake panel it builds. Enable calls are appended in
// order. The chosen location is what GetChosenLocation returns. The map mode and remembered name
// are the last ones the factory was given.
struct PanelLog_t {
    std::vector<bool> enables;
    glo::Optional_t<ppd::OrbyStorageLocation_t> chosen;
    bool mapMode = false;
    std::string remembered;
};

// Stands in for the user interface's panel. It holds only a pointer to the fixture's log, so that
// log must outlive every panel the factory makes.
class FakePanel_t : public gdx::PpdPanel_t {
public:
    explicit FakePanel_t(PanelLog_t& log) : m_log(&log) {}
    QWidget* Widget() override { return nullptr; }
    // Each call is appended, not just the latest state, so tests can check which switches happened
    // and in what order.
    void Enable(bool enable) override { m_log->enables.push_back(enable); }
    glo::Optional_t<ppd::OrbyStorageLocation_t> GetChosenLocation() const override { return m_log->chosen; }

private:
    PanelLog_t* m_log;
};

class PocketPD : public ::testing::Test {
protected:
    // The settings are the process's: one registry for the program.
    // The program's sandbox, named by a text of the code page whichever suite makes it.
    static void SetUpTestSuite()
    {
        test::Sandbox("picora-discovery " + test::FolderText(glo::SystemLocale().CodePage().Number()).utf8);
    }

    void SetUp() override
    {
        // The lambda captures this, so the previous factory is kept here and put back in TearDown
        // before the fixture goes away.
        m_previous = gdx::SetPpdPanelFactory([this](bool mapMode, const std::string& remembered, QWidget*) {
            m_log.mapMode = mapMode;
            m_log.remembered = remembered;
            return std::make_unique<FakePanel_t>(m_log);
        });
        // Every message box is recorded instead of shown and answered with 1, so tests can compare
        // the exact texts.
        m_previousBox = tui::SetMessageBoxView([this](const std::string& text, std::uint32_t, std::uint32_t) {
            m_messages.push_back(text);
            return 1;
        });
    }
    void TearDown() override
    {
        gdx::SetPpdPanelFactory(m_previous);
        tui::SetMessageBoxView(m_previousBox);
        // Every session the device opened with the simulated handheld must have ended; the counts
        // go into the failure output.
        EXPECT_TRUE(m_handheld.AllEnded()) << m_handheld.Get("counts");
    }

    test::HandheldSim m_handheld;
    PanelLog_t m_log;
    std::vector<std::string> m_messages;
    gdx::PpdPanelFactory_t m_previous;
    tui::MessageBoxView_t m_previousBox;
};

TEST_F(PocketPD, DataTypesAndUnitIdComeFromTheHandheld)
{
    gdx::PocketPD_t device("Trail Pilot");
    m_handheld.Config("connect refuse\n");
    EXPECT_THROW(device.GetDataTypes(), ppd::InitializationError_t);
    EXPECT_THROW(device.GetUnitId(), ppd::InitializationError_t);
    // The same device object is asked again after it failed, which shows that a refused connection
    // is not kept.
    m_handheld.Config("unit-id 77\n");
    EXPECT_EQ(device.GetDataTypes(), (std::set<int>{0, 1, 3, 4, 5, 7, 8, 9, 23})) << "a failure leaves it to try again";
    EXPECT_EQ(device.GetUnitId(), 77u);
}

TEST_F(PocketPD, EveryTypeThatMovesMapsAsksForALocation)
{
    gdx::PocketPD_t device("Trail Pilot");
    for (const int type : {0, 4, 23}) {
        // Type 1 alone needs no settings, so pairing it with each map type shows that one such
        // type is enough for the whole set.
        EXPECT_TRUE(device.HasSettings({type, 1})) << type;
        EXPECT_TRUE(device.HasSettingsForType(type)) << type;
    }
    for (const int type : {1, 3, 5, 7, 8, 9}) {
        EXPECT_FALSE(device.HasSettings({type})) << type;
        EXPECT_FALSE(device.HasSettingsForType(type)) << type;
    }
    // Asking for a panel when no type needs a location trips an assertion instead of returning
    // null.
    EXPECT_THROW(device.GetSettingsPanel({1}, nullptr), glo::Assert_t);
    EXPECT_EQ(device.GetMapCapacity(), 0u) << "no panel yet";
    // With no map type there is nothing to choose, so the location stays unset and no message is
    // shown.
    EXPECT_FALSE(device.ChooseLocation({1, 3}).IsSet()) << "waypoints and tracks need no location";
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(PocketPD, TheLocationListIsSwitchedOnAndOffWithTheMapRequest)
{
    // The stored location name reaches the factory as the remembered value checked below.
    gdx::GetSettings().PpdLocation.Set("Card");
    gdx::PocketPD_t device("Trail Pilot");
    device.GetSettingsPanel({23}, nullptr);
    EXPECT_TRUE(m_log.mapMode);
    EXPECT_EQ(m_log.remembered, "Card");
    EXPECT_THROW(gdx::PocketPD_t("other").UpdateSettingsPanel({0}, nullptr), glo::Assert_t) << "no panel";

    // Trace of the calls that follow: {23} and {0, 1} still need a location, so nothing is added.
    // {1} switches the list off (false). {3} still needs none, so nothing is added. {4} needs a
    // location again (true).
    EXPECT_EQ(m_log.enables, std::vector<bool>{true}) << "a new panel lists the locations at once";
    device.UpdateSettingsPanel({23}, nullptr);
    device.UpdateSettingsPanel({0, 1}, nullptr); // still maps: nothing
    device.UpdateSettingsPanel({1}, nullptr);
    device.UpdateSettingsPanel({3}, nullptr);
    device.UpdateSettingsPanel({4}, nullptr);
    EXPECT_EQ(m_log.enables, (std::vector<bool>{true, false, true}));
}

TEST_F(PocketPD, CapacityAndLocationOfAMapSend)
{
    gdx::PocketPD_t device("Trail Pilot");
    device.GetSettingsPanel({0}, nullptr);
    EXPECT_EQ(device.GetMapCapacity(), 0u) << "no location";
    // The unchanged enable count on the next line is what shows no second panel was built, since
    // each new panel enables at once.
    EXPECT_EQ(device.GetSettingsPanel({0}, nullptr), nullptr) << "the same panel, not another";
    EXPECT_EQ(m_log.enables.size(), 1u);
    // A map type with nothing chosen on the panel throws IncompleteTransfer_t after one message
    // naming the device.
    try {
        device.ChooseLocation({0});
        FAIL();
    } catch (const gdx::IncompleteTransfer_t&) {
    }
    EXPECT_EQ(m_messages,
              std::vector<std::string>{glo::StringResource_t(8409, GLO_HERE).Format("Trail Pilot", GLO_HERE)});

    // The two sizes 0xFFFFFFF0 and 0x20 add up to 0x100000010. Kept to 32 bits, the sum would wrap
    // to 0x10.
    m_log.chosen = ppd::OrbyStorageLocation_t(0, 1, 0xFFFFFFF0, 0x20, L"Storage Card", L"\\Storage Card");
    EXPECT_EQ(device.GetMapCapacity(), 0x100000010ull) << "summed past 32 bits";
    const auto location = device.ChooseLocation({4});
    ASSERT_TRUE(location.IsSet());
    EXPECT_EQ(location.Get().GetName(), L"Storage Card");
    // The chosen location's name is stored, and it becomes the remembered value the next panel is
    // given.
    EXPECT_EQ(gdx::GetSettings().PpdLocation.GetValue(), "Storage Card");
}

} // namespace
