// The device selection dialog with devices of its own making: what it shows before and after its
// first scan, the devices it offers and preselects, the settings panel with the dialog's height,
// the listeners, the refresh with its two messages, Enter on its button, and the save dialog's
// filter text.

#include "tests/gui/GUI_Support.h"

#include "afx/qt/AFX_FileDialog.h"
#include "win/WIN_Drives.h"
#include "gdx/GDX_FindDevices.h"
#include "gdx/GDX_Palm.h"
#include "gdx/GDX_RemovableMedia.h"
#include "tests/support/PalmDesktopTree.h"
#include "gdx/GDX_DeviceProxy.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/TempFolder.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "gdx/GDX_Settings.h"
#include "gdx/qt/GDX_DeviceDialog.h"
#include "gdx/qt/GDX_QtPanels.h"
#include "glo/GLO_StringResource.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

// A device of the test: a name (or a failure to tell it), data types, and a panel of a height.
class FakeDevice_t : public gdx::Device_t {
public:
    // Height 0 means the device has no settings panel. With nameFails set, GetName throws instead
    // of answering, which the dialog must survive by leaving the device out.
    FakeDevice_t(std::string name, std::set<int> types, int panelHeight = 0, bool nameFails = false)
        : m_name(std::move(name)), m_types(std::move(types)), m_panelHeight(panelHeight), m_nameFails(nameFails)
    {
    }
    // The panel is parented to a dialog widget, which may already have destroyed it; QPointer then
    // reads null, and deleting null does nothing.
    ~FakeDevice_t() override { delete m_panel.data(); }

    const std::string& GetName() const override
    {
        // This throw is what the first test relies on: the device "Gone" matches the requested
        // types but must not appear in the list.
        if (m_nameFails)
            throw glo::CommunicationsError_t("Fake", 1, "the handheld is gone");
        return m_name;
    }
    const std::set<int>& GetDataTypes() const override { return m_types; }
    // The requested types are ignored; only a positive panel height decides whether the dialog
    // reserves room for a panel.
    bool HasSettings(const std::set<int>&) const override { return m_panelHeight > 0; }
    QWidget* GetSettingsPanel(const std::set<int>&, QWidget* parent) override
    {
        // The panel is built once, on the first request, and later requests get the same widget
        // whatever parent they pass. panelsMade counts these builds, so a test can show that
        // re-choosing a device reuses its panel.
        if (m_panel.isNull()) {
            m_panel = new QWidget(parent);
            // The object name lets the test find the panel among the dialog's children by
            // findChild.
            m_panel->setObjectName(QString::fromStdString(m_name + " panel"));
            m_panel->setAutoFillBackground(true);
            m_panel->setStyleSheet(QStringLiteral("background: #c8dcf0"));
            // The panel's height is what the dialog is expected to grow by when the panel is
            // shown, for example 60 for "Boat".
            m_panel->resize(300, m_panelHeight);
            ++panelsMade;
        }
        return m_panel.data();
    }

    // This counter is shared by every instance and is never reset, so tests compare it before and
    // after a step rather than against a fixed number.
    static inline int panelsMade = 0;

private:
    std::string m_name;
    std::set<int> m_types;
    int m_panelHeight;
    bool m_nameFails;
    // A guarded pointer, so a panel destroyed with its parent is seen as gone and gets rebuilt on
    // the next request.
    QPointer<QWidget> m_panel;
};

using Scan_t = std::function<void(gdx::DeviceVector_t&)>;

// The dialog with discovery replaced by the test's scans, which it counts.
class TestDeviceDialog_t : public gdx::DeviceDialog_t {
public:
    TestDeviceDialog_t(const std::set<int>& requested, std::vector<Scan_t> scans)
        : gdx::DeviceDialog_t(requested), m_scans(std::move(scans))
    {
    }
    // Holds one entry per Discover call, in call order, so its size counts scans and its values
    // tell which scans were quick.
    std::vector<bool> quickScans;

protected:
    // Each call uses the scan whose index matches the call's position, and calls past the end
    // reuse the last scan. With scans {first, onlyOthers, nothing}, calls 1, 2 and 3 use them in
    // order, and a fourth call uses nothing again.
    void Discover(gdx::DeviceVector_t& devices, bool quick) override
    {
        quickScans.push_back(quick);
        const std::size_t scan = std::min(quickScans.size() - 1, m_scans.size() - 1);
        m_scans[scan](devices);
    }

private:
    std::vector<Scan_t> m_scans;
};

// Records the dialog's selection at every notification, so the test can check both the count and
// the order of changes.
struct Listener_t : gdx::DeviceDialogListener_t {
    explicit Listener_t(gdx::DeviceDialog_t& dialog) : dialog(dialog) {}
    void OnDeviceChanged() override { seen.push_back(dialog.GetSelectedDevice()); }
    gdx::DeviceDialog_t& dialog;
    std::vector<gdx::Device_t*> seen;
};

class DeviceDialogTest : public testing::Test {
protected:
    // LastDevice is stored in lower case while the device is named "Boat", so the preselection
    // test also proves that the lookup ignores letter case.
    void SetUp() override
    {
        gdx::InstallQtUserInterface();
        m_host.resize(520, 320);
        gdx::GetSettings().LastDevice.Set("boat");
    }
    // Clears the remembered device so it cannot carry over into the next test.
    void TearDown() override { gdx::GetSettings().LastDevice.Set(""); }

    // Opens the dialog in the host and waits for its first scan.
    void Open(TestDeviceDialog_t& dialog)
    {
        dialog.SetHost(&m_host);
        dialog.Create();
        dialog.move(10, 10);
        m_host.show();
        dialog.show();
        // Before the first scan, the list and Refresh stay disabled. The scan is started by a
        // timer, so it has not happened by the time show() returns.
        EXPECT_FALSE(List(dialog).isEnabled());
        EXPECT_FALSE(Refresh(dialog).isEnabled());
        EXPECT_FALSE(dialog.HasScanned()) << "the scan waits for the timer";
        // The height before any scan and any panel is the baseline that the panel tests measure
        // growth and shrinking against.
        m_initialHeight = dialog.height();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.HasScanned(); }, 10000));
    }
    // Controls are looked up by their dialog item IDs and cast to the Qt widget type that the
    // dialog is expected to use.
    static QComboBox& List(gdx::DeviceDialog_t& d) { return static_cast<QComboBox&>(afx::GetDlgItem(d, gdx::ItemDeviceList)); }
    static QPushButton& Refresh(gdx::DeviceDialog_t& d) { return static_cast<QPushButton&>(afx::GetDlgItem(d, gdx::ItemRefresh)); }
    static std::vector<std::string> Items(gdx::DeviceDialog_t& d)
    {
        std::vector<std::string> items;
        for (int i = 0; i < List(d).count(); ++i)
            items.push_back(List(d).itemText(i).toStdString());
        return items;
    }
    // Chooses the item as the user does.
    static void Choose(gdx::DeviceDialog_t& d, int index)
    {
        // setCurrentIndex alone does not emit QComboBox::activated, which Qt reserves for user
        // choices, so the signal is emitted by hand to mimic the user.
        List(d).setCurrentIndex(index);
        Q_EMIT List(d).activated(index);
    }

    QDialog m_host;
    int m_initialHeight = 0;
};

// The makers are copied into the scan, so it outlives its argument; each call builds fresh device
// objects.
Scan_t Devices(std::vector<std::function<gdx::Device_t*()>> makers)
{
    return [makers](gdx::DeviceVector_t& devices) {
        for (const auto& make : makers)
            devices.push_back(make());
    };
}

TEST_F(DeviceDialogTest, OffersMatchingDevicesPreselectsTheLastAndShowsItsPanel)
{
    const Scan_t scan = Devices({
        [] { return new FakeDevice_t("Drive", {0, 4, 23}); },
        [] { return new FakeDevice_t("Trail", {11}); },
        [] { return new FakeDevice_t("Gone", {11, 12}, 0, true); },
        [] { return new FakeDevice_t("Boat", {8, 11}, 60); },
        [] { return new FakeDevice_t("Screen only", {12}); },
    });
    // Requested types {11, 12}: "Drive" shares none of them, and "Gone" matches but cannot tell
    // its name. That leaves Trail, Boat and Screen only, in scan order.
    TestDeviceDialog_t dialog({11, 12}, {scan});
    Open(dialog);
    const int initialHeight = m_initialHeight;
    // The first scan, which starts when the dialog opens, is a quick one.
    EXPECT_EQ(dialog.quickScans, std::vector<bool>{true});
    // The drive is not offered; the handheld that cannot tell its name is left out.
    EXPECT_EQ(Items(dialog), (std::vector<std::string>{"Trail", "Boat", "Screen only"}));
    EXPECT_TRUE(List(dialog).isEnabled());
    EXPECT_TRUE(Refresh(dialog).isEnabled());
    // "LastDevice" is found whatever its letter case, and its panel shown below the list.
    ASSERT_NE(dialog.GetSelectedDevice(), nullptr);
    EXPECT_EQ(dialog.GetSelectedDevice()->GetName(), "Boat");
    QWidget* panel = dialog.findChild<QWidget*>(QStringLiteral("Boat panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    const QWidget& placeholder = afx::GetDlgItem(dialog, gdx::ItemPanelPlaceholder);
    EXPECT_EQ(panel->y(), placeholder.y() + placeholder.height());
    // The dialog grows by the panel's height plus the placeholder's. With a placeholder 10 high,
    // Boat's 60-high panel adds 70.
    EXPECT_EQ(dialog.height(), initialHeight + 60 + placeholder.height());
    const QWidget& frame = afx::GetDlgItem(dialog, gdx::ItemDeviceFrame);
    // QRect::bottom() is top + height - 1, so a frame that reaches the dialog's lower edge has its
    // bottom one less than the height.
    EXPECT_EQ(frame.geometry().bottom(), dialog.height() - 1) << "the frame grows with the dialog";
    gui::SaveScreenshot(m_host, "device_dialog_with_panel");

    Listener_t listener(dialog);
    dialog.AddListener(&listener);
    // AddListener reports the current selection at once, so seen starts with Boat. The two choices
    // below add Trail and then Boat.
    ASSERT_EQ(listener.seen.size(), 1u) << "a new listener hears of the selection at once";

    // A device without settings: the panel goes and the dialog shrinks back.
    Choose(dialog, 0);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(dialog.height(), initialHeight);
    EXPECT_EQ(frame.geometry().bottom(), initialHeight - 1);
    // The same panel again, not a second one.
    const int made = FakeDevice_t::panelsMade;
    Choose(dialog, 1);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(FakeDevice_t::panelsMade, made);
    ASSERT_EQ(listener.seen.size(), 3u);
    EXPECT_EQ(listener.seen[1]->GetName(), "Trail");
    EXPECT_EQ(listener.seen[2]->GetName(), "Boat");

    // The saved name is the device's own, "Boat", not the lower-case text that selected it.
    dialog.SaveSelection();
    EXPECT_EQ(gdx::GetSettings().LastDevice.GetValue(), "Boat");
    dialog.RemoveListener(&listener);
    Choose(dialog, 2);
    // After RemoveListener, further choices leave the record unchanged at three entries.
    EXPECT_EQ(listener.seen.size(), 3u);
}

// Handhelds that status files describe, named in each text of the code page.
TEST_F(DeviceDialogTest, StatusFileDevicesAreListedByTheirNames)
{
    test::TempFolder folder("picora-dialog-status");
    const auto rows = test::CodePageTexts(1252);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::filesystem::path path = folder / ("status" + std::to_string(i) + ".xml");
        // Binary mode writes the UTF-8 bytes of each name unaltered into the status file.
        std::ofstream(path, std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:PdaStatus "
               "xmlns:p=\"http://schemas.korvel.com/xmlschemas/PdaStatus/v1\"><p:ProtocolCapabilities/>"
               "<p:ProductData><p:ProductId>4</p:ProductId><p:SoftwareVersion>3</p:SoftwareVersion>"
               "<p:ProductDescription>Trailrunner Software</p:ProductDescription></p:ProductData>"
               "<p:UnitId>1</p:UnitId><p:DisplayName>"
            << rows[i].utf8 << "</p:DisplayName></p:PdaStatus>";
        paths.push_back(path.string());
    }
    // The scan holds paths by reference; paths lives until the end of the test, after the dialog
    // is gone.
    const Scan_t scan = [&paths](gdx::DeviceVector_t& devices) {
        for (const std::string& path : paths)
            devices.push_back(new gdx::DeviceProxy_t(path));
    };
    TestDeviceDialog_t dialog({8}, {scan});
    Open(dialog);
    std::vector<std::string> names;
    for (const test::CodePageText_t& row : rows)
        names.push_back(row.utf8);
    EXPECT_EQ(Items(dialog), names);
    gui::SaveScreenshot(m_host, "device_dialog_status_files");
}

TEST_F(DeviceDialogTest, ARefreshScansInFullAndTellsWhyTheListStaysEmpty)
{
    // No listed device has this name, so the first item, Trail, is preselected.
    gdx::GetSettings().LastDevice.Set("nothing of that name");
    const Scan_t first = Devices({[] { return new FakeDevice_t("Trail", {11}); },
                                  [] { return new FakeDevice_t("Wake", {11}); }});
    const Scan_t onlyOthers = Devices({[] { return new FakeDevice_t("Drive", {0, 4, 23}); }});
    const Scan_t nothing = [](gdx::DeviceVector_t&) {};
    // The opening scan uses first, and the two refreshes use onlyOthers and then nothing. The
    // check at the end shows that both refreshes scan in full.
    TestDeviceDialog_t dialog({11, 12}, {first, onlyOthers, nothing});
    Open(dialog);
    // No "LastDevice" in the list: the first item.
    EXPECT_EQ(dialog.GetSelectedDevice()->GetName(), "Trail");

    struct Case_t {
        const char* name;
        std::uint32_t message;
        std::size_t devices;
    };
    // The first refresh finds only "Drive", which the dialog keeps (Devices() has 1) but does not
    // offer, and message 8411 explains this. The second finds nothing at all, so Devices() is
    // empty and message 8410 is shown.
    for (const Case_t c : {Case_t{"only devices of other kinds", 8411, 1}, Case_t{"no device", 8410, 0}}) {
        std::string shown;
        // The handler is armed before the click that makes the message box appear.
        gui::When([] { return gui::FindMessageBox() != nullptr; },
                  [&] {
                      shown = gui::MessageBoxText();
                      gui::SaveScreenshot(*gui::FindMessageBox(), std::string("device_dialog_") + std::to_string(c.message));
                      gui::ClickMessageBoxButton(*gui::FindMessageBox(), afx::IdOk);
                  });
        Refresh(dialog).click();
        EXPECT_EQ(shown, glo::StringResource_t(c.message, GLO_HERE).GetText()) << c.name;
        EXPECT_EQ(dialog.Devices().size(), c.devices) << c.name;
        EXPECT_FALSE(List(dialog).isEnabled()) << c.name;
        EXPECT_EQ(dialog.GetSelectedDevice(), nullptr) << c.name;
    }
    EXPECT_EQ(dialog.quickScans, (std::vector<bool>{true, false, false}));
}

TEST_F(DeviceDialogTest, EnterOnTheFocusedButtonClicksIt)
{
    const Scan_t scan = Devices({[] { return new FakeDevice_t("Trail", {11}); }});
    TestDeviceDialog_t dialog({11}, {scan});
    Open(dialog);
    // The host must be the active window for the key events below to reach the focused button.
    m_host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host));
    Refresh(dialog).setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Refresh(dialog).hasFocus(); }, 5000));
    QTest::keyClick(&Refresh(dialog), Qt::Key_Return);
    // A second entry in quickScans shows that Enter on the focused Refresh started one more scan.
    EXPECT_EQ(dialog.quickScans.size(), 2u) << "Enter on Refresh scanned again";
    // With the focus in the list, Enter is not the dialog's.
    List(dialog).setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return List(dialog).hasFocus(); }, 5000));
    QTest::keyClick(&List(dialog), Qt::Key_Return);
    // Enter on the list must not trigger the dialog's default button, so no scan is added.
    EXPECT_EQ(dialog.quickScans.size(), 2u);
}

TEST_F(DeviceDialogTest, AskingForMapsListsTheMapCapableKindsWithTheirPanels)
{
    namespace fs = std::filesystem;
    // The maker's mark of Palm support, a Palm desktop with one user and a card, a removable drive.
    const fs::path machineHive = gui::Sandbox() / "registry" / "HKEY_LOCAL_MACHINE.reg";
    // The hive is written to a side file and then renamed over the original, so it is replaced in
    // one step.
    std::ofstream(machineHive.string() + ".new") << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Korvel\\uOrby]\n";
    fs::rename(machineHive.string() + ".new", machineHive);
    test::PalmDesktopTree_t palm;
    palm.AddUser(0, 11, "Ann", "Ann");
    palm.AddCard(0, 0, 3, "sdig", "Card A");
    // Stored in lower case, while the card is named "Card A", so the chosen location shows that
    // matching ignores letter case.
    gdx::GetSettings().PalmLocation.Set("card a");
    test::TempFolder drives("picora-dialog-drives");
    // This fake sysfs marks sdb as removable, and the mounts file places it at /media/ann/card.
    // That mount point ends the drive's listed name.
    fs::create_directories(drives / "sys/class/block/sdb");
    std::ofstream((drives / "sys/class/block/sdb/removable").string()) << "1\n";
    std::ofstream((drives / "mounts").string()) << "/dev/sdb /media/ann/card vfat rw 0 0\n";
    const win::DriveTable_t environment((drives / "mounts").string(), (drives / "fstab").string(),
                                        (drives / "sys").string(), (drives / "labels").string());
    gdx::DiscoverySources_t sources;
    sources.drives = &environment;
    // No serial ports, so discovery can find only the Palm desktop user and the drive.
    sources.serialPorts = [] { return std::vector<std::string>{}; };
    const Scan_t scan = [&](gdx::DeviceVector_t& devices) { gdx::FindDevices(devices, true, sources); };

    TestDeviceDialog_t dialog({0}, {scan});
    Open(dialog);
    const std::string palmName = glo::StringResource_t(8402, GLO_HERE).GetText() + " (Ann)";
    const std::string driveName = glo::StringResource_t(4123, GLO_HERE).GetText() + " (/media/ann/card)";
    EXPECT_EQ(Items(dialog), (std::vector<std::string>{palmName, driveName}));
    // The Palm handheld's install locations, the remembered card chosen whatever its letter case.
    Choose(dialog, 0);
    auto* locations = dialog.findChild<QListWidget*>(QString::number(gdx::PalmLocationList));
    ASSERT_NE(locations, nullptr);
    EXPECT_TRUE(locations->isVisible());
    // Two install locations: the entry from string resource 8116 first, then the card.
    ASSERT_EQ(locations->count(), 2);
    EXPECT_EQ(locations->item(0)->text().toStdString(), glo::StringResource_t(8116, GLO_HERE).GetText());
    EXPECT_EQ(locations->currentItem()->text(), QStringLiteral("Card A"));
    EXPECT_GT(dialog.height(), m_initialHeight);
    gui::SaveScreenshot(m_host, "device_dialog_maps");
    // A drive has no panel.
    Choose(dialog, 1);
    EXPECT_FALSE(locations->isVisible());
    EXPECT_EQ(dialog.height(), m_initialHeight);

    // Restores the remembered location and an empty hive, so later tests see no Palm support.
    gdx::GetSettings().PalmLocation.Set("");
    std::ofstream(machineHive.string() + ".new") << "REGEDIT4\n";
    fs::rename(machineHive.string() + ".new", machineHive);
}

TEST(FileDialogTest, FilterTextsBecomeQtFilters)
{
    struct Case_t {
        std::string framework;
        QString qt;
    };
    // Framework filters are description|pattern pairs ended by "||". "*.*" becomes "*", and
    // semicolon-separated patterns join with spaces in parentheses after a description that lacks
    // them. A description without a pattern yields nothing.
    const Case_t cases[] = {
        {"Bitmap files (*.bmp)|*.bmp|All files (*.*)|*.*||", "Bitmap files (*.bmp);;All files (*)"},
        {"Pictures|*.bmp;*.dib||", "Pictures (*.bmp *.dib)"},
        {"Maps (*.img)|*.img|", "Maps (*.img)"},
        {"", ""},
        {"Lonely", ""},
    };
    for (const Case_t& c : cases)
        EXPECT_EQ(afx::FileFilterToQt(c.framework), c.qt) << c.framework;
    EXPECT_EQ(afx::FileFilterToQt(glo::StringResource_t(2020, GLO_HERE).GetText()),
              QStringLiteral("Bitmap files (*.bmp);;All files (*)"));
}

} // namespace
