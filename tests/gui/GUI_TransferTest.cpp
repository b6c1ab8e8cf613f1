// The image transfer dialogs in their Qt windows against the simulated receiver, and the serial
// receiver's rate panel: what the user sees from the first block to the end, Cancel in the
// middle of a paced read, a write whose pre-check fails, and the rate the panel chooses.

#include "tests/gui/GUI_Support.h"

#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_MessageBox.h"
#include "bio/BIO_GpsScreenShotThread.h"
#include "bio/BIO_SerialGpsXferThread.h"
#include "gdx/GDX_SerialGps.h"
#include "gdx/GDX_Settings.h"
#include "gdx/qt/GDX_QtPanels.h"
#include "glo/GLO_StringResource.h"
#include "sim/receiver/SIM_Screen.h"
#include "tests/support/HostFiles.h"
#include "tests/support/SimImageReceiver.h"
#include "tui/qt/TUI_QtProgressView.h"
#include "win/WIN_Utilities.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>


namespace {

namespace fs = std::filesystem;

// The Qt view, watched: the positions it was given and the captions of its Cancel button.
struct Watch_t {
    // Every position the view was given, in call order; the tests read the last one as the
    // position the bar ended at.
    std::vector<std::uint32_t> positions;
    // Every caption set on the Cancel button, in call order, so a test can check the final
    // caption.
    std::vector<std::string> captions;
    // Name of the picture to take when a caption is set while the window is visible; empty means
    // no picture is taken.
    std::string doneScreenshot;
};

// A Qt progress view that passes each call to the base view first and then records it in the
// fixture's Watch_t. SetUp installs it through the view factory, so every progress dialog a test
// opens gets one.
class WatchedView_t : public tui::QtProgressView_t {
public:
    WatchedView_t(const tui::ViewSpec_t& spec, Watch_t& watch) : tui::QtProgressView_t(spec), m_watch(watch) {}
    // The base view is updated before the position is recorded, so a test that sees a new position
    // also sees the window showing it.
    void SetPos(std::uint32_t position) override
    {
        tui::QtProgressView_t::SetPos(position);
        m_watch.positions.push_back(position);
    }
    // Records the caption. If a picture name is set and the window is visible, it also takes the
    // picture at this moment. This is the point the read test treats as the end of the transfer.
    void SetCancelCaption(const std::string& caption) override
    {
        tui::QtProgressView_t::SetCancelCaption(caption);
        m_watch.captions.push_back(caption);
        // Skipped while no name is set, and while the window is hidden, for example before the
        // dialog is shown.
        if (!m_watch.doneScreenshot.empty() && Window().isVisible())
            gui::SaveScreenshot(Window(), m_watch.doneScreenshot);
    }

private:
    // Refers to the fixture's m_watch. The fixture outlives every view it makes, and TearDown
    // clears the factory.
    Watch_t& m_watch;
};

// An eight-bit image slot with the given handle, size in rows and width, and name, for the
// simulated receiver.
sim::ImageSlot_t Slot(std::uint16_t handle, int rows, int width, const std::string& name)
{
    return test::EightBitSlot(handle, rows, width, name);
}

// The entry a transfer dialog is given for the slot, so the dialog and the simulator agree on the
// image.
bio::ImageEntry_t Entry(const sim::ImageSlot_t& slot)
{
    return test::EntryOf(slot);
}

// A several-image dialog that tells whether its worker is still held.
class XferDialog_t : public bio::SerialGpsXferDialog_t {
public:
    using bio::SerialGpsXferDialog_t::SerialGpsXferDialog_t;
    // True while the dialog still holds a worker thread object. After Cancel the test expects it
    // to have been let go.
    bool WorkerHeld() const { return m_thread != nullptr; }
};

// Starts a simulated receiver for each test and routes every progress view through WatchedView_t,
// so a test can see what the user saw.
class TransferTest : public testing::Test {
protected:
    // The factory lambda captures this, so each view records into this test's m_watch. Each test
    // also gets a fresh folder named "images" for the transferred files.
    void SetUp() override
    {
        tui::InstallQtViews();
        tui::SetViewFactory([this](const tui::ViewSpec_t& spec) -> std::unique_ptr<tui::ProgressView_t> {
            return std::make_unique<WatchedView_t>(spec, m_watch);
        });
        m_folder = gui::NewFolder("images");
    }
    // The receiver is stopped first. Then each factory is replaced by an empty one, so the next
    // test starts without the views, message box or panels set here or by a test.
    void TearDown() override
    {
        m_sim.reset();
        tui::SetViewFactory(tui::ViewFactory_t());
        tui::SetMessageBoxView(tui::MessageBoxView_t());
        gdx::SetPanelFactory(gdx::PanelFactory_t());
    }

    // Builds and starts the simulator. Setting paced turns on the line-rate fault, so a transfer
    // takes real-line time. A non-zero screenProduct adds a screen, whose handler goes first in
    // the list, and becomes the product number; otherwise the product is 250.
    void Start(std::vector<sim::ImageSlot_t> slots, bool paced = false, std::uint16_t screenProduct = 0)
    {
        sim::Faults_t faults;
        faults.lineRate = paced;
        std::vector<sim::FrameHandler_t> first;
        if (screenProduct != 0) {
            // Four bits per pixel over 22 columns is 88 bits, which is the 11 bytes per row set
            // below.
            m_screenSetup.product = screenProduct;
            m_screenSetup.bits = 4;
            m_screenSetup.width = 22;
            m_screenSetup.height = 14;
            m_screenSetup.bytesPerRow = 11;
            // An identity remap for all 16 values a four-bit pixel can hold.
            for (std::uint8_t i = 0; i < 16; ++i)
                m_screenSetup.remap[i] = i;
            // The picture is put on the setup before the screen is made from it. The capture test
            // later builds its reference bitmap from the same m_screenSetup.
            sim::Screen_t::ShowPicture(m_screenSetup, sim::Screen_t::Picture(m_screenSetup, "HI"));
            m_screen = std::make_unique<sim::Screen_t>(m_screenSetup);
            first.push_back(m_screen->Handler());
        }
        m_sim = std::make_unique<test::SimImageReceiver_t>(std::move(slots), faults, std::move(first),
                                                           screenProduct != 0 ? screenProduct : 250);
        m_sim->Start();
        // These point into m_sim and stay valid only until TearDown resets it.
        m_port = m_sim->Port();
        m_receiver = &m_sim->Receiver();
        m_images = &m_sim->Images();
    }

    // The open transfer dialog's window, or null while none is shown.
    static QWidget* Dialog() { return gui::FindDialog(tui::TransferDialogTemplate); }
    static std::string Text(std::uint32_t id) { return glo::StringResource_t(id, GLO_HERE).GetText(); }

    Watch_t m_watch;
    fs::path m_folder;
    sim::ScreenSetup_t m_screenSetup;
    std::unique_ptr<sim::Screen_t> m_screen;
    std::unique_ptr<test::SimImageReceiver_t> m_sim;
    sim::Receiver_t* m_receiver = nullptr;
    sim::Images_t* m_images = nullptr;
    std::string m_port;
};

// Reads three images of different sizes, one with a name outside ASCII. It checks the bar's last
// position, the final caption of Cancel, and every written file's pixels.
TEST_F(TransferTest, AThreeImageReadEndsTheBarAt100AndTheDialogWithOk)
{
    // The second name holds the single byte E9. Its file is expected under the two-byte UTF-8 form
    // C3 A9, so the name is converted before it becomes a file name.
    const std::vector<sim::ImageSlot_t> slots{Slot(1, 40, 60, "Splash"), Slot(2, 20, 30, "Caf\xe9"),
                                              Slot(3, 10, 12, "Icon")};
    Start(slots);
    // Set before DoModal, so the caption change at the end of the transfer is photographed.
    m_watch.doneScreenshot = "transfer_read_done";
    bool sawWindow = false;
    // Registered before DoModal, because DoModal does not return until the dialog ends. It fires
    // once the dialog exists and has shown a first position.
    gui::When([&] { return Dialog() != nullptr && !m_watch.positions.empty(); },
              [&] {
                  sawWindow = true;
                  gui::SaveScreenshot(*Dialog(), "transfer_read_progress");
              });
    XferDialog_t dialog(bio::XferRead, {Entry(slots[0]), Entry(slots[1]), Entry(slots[2])}, m_folder.string(),
                        m_port, 9600);
    // A read that completes ends the modal dialog with IdOk.
    EXPECT_EQ(dialog.DoModal(), tui::IdOk);
    EXPECT_TRUE(sawWindow);
    ASSERT_FALSE(m_watch.positions.empty());
    EXPECT_EQ(m_watch.positions.back(), 100u);
    ASSERT_FALSE(m_watch.captions.empty());
    EXPECT_EQ(m_watch.captions.back(), Text(5885)) << "Cancel has become the close button";
    for (const auto& slot : slots) {
        std::vector<std::uint8_t> info, pixels;
        sim::Images_t::ReferenceBitmap(slot, info, pixels);
        // Maps each slot to the file the dialog should have written: the converted name for the
        // non-ASCII slot, and name plus ".bmp" for the others.
        const fs::path file = m_folder / (slot.name == "Caf\xe9" ? "Caf\xc3\xa9.bmp" : slot.name + ".bmp");
        std::vector<unsigned char> readInfo, readPixels;
        win::ReadBitmapFile(file.string(), readInfo, readPixels);
        EXPECT_EQ(readPixels, pixels) << file;
    }
}

// Cancels a 64 by 64 image read at line pace, once the bar has moved. Nothing may stay behind: no
// worker and no file, partial or temporary.
TEST_F(TransferTest, CancelDuringAPacedReadLeavesNoFileAndNoWorker)
{
    const std::vector<sim::ImageSlot_t> slots{Slot(4, 64, 64, "Large")};
    Start(slots, true);
    bool clicked = false;
    // The check waits for a position above 0, so the click lands mid-transfer and not before the
    // first block. The limit of 60000 is longer because the line is paced.
    gui::When([&] { return Dialog() != nullptr && !m_watch.positions.empty() && m_watch.positions.back() > 0; },
              [&] {
                  clicked = true;
                  gui::SaveScreenshot(*Dialog(), "transfer_paced_read");
                  // Clicks the Cancel control as a user would, instead of calling the dialog
                  // directly.
                  QTest::mouseClick(&afx::GetDlgItem(*Dialog(), tui::ItemCancel), Qt::LeftButton);
              },
              60000);
    XferDialog_t dialog(bio::XferRead, {Entry(slots[0])}, m_folder.string(), m_port, 9600);
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    EXPECT_TRUE(clicked);
    EXPECT_LT(m_watch.positions.back(), 100u) << "cancelled in the middle";
    EXPECT_FALSE(dialog.WorkerHeld()) << "the worker was stopped and joined";
    EXPECT_TRUE(fs::is_empty(m_folder)) << "no partial file, no temporary file";
}

// The slot "Missing" has no file in the fresh folder, so the write's pre-check fails before
// anything is sent.
TEST_F(TransferTest, AFailedWritePreCheckShowsItsMessageAndTheDialogEndsWithCancel)
{
    const std::vector<sim::ImageSlot_t> slots{Slot(5, 4, 4, "Missing")};
    Start(slots);
    QString message;
    // The message box is modal during DoModal. This reads its text and presses OK, which lets the
    // dialog end.
    gui::When([] { return gui::FindMessageBox() != nullptr; },
              [&] {
                  QWidget& box = *gui::FindMessageBox();
                  message = static_cast<QMessageBox&>(box).text();
                  gui::SaveScreenshot(box, "transfer_write_precheck");
                  gui::ClickMessageBoxButton(box, afx::IdOk);
              });
    XferDialog_t dialog(bio::XferWrite, {Entry(slots[0])}, m_folder.string(), m_port, 9600);
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    // The message must name the full path of the file that is not there.
    EXPECT_NE(message.indexOf(QString::fromStdString((m_folder / "Missing.bmp").string())), -1) << message.toStdString();
    EXPECT_EQ(m_images->Opens(), 0u) << "nothing was sent";
}

// With no image slots and screen product 111, the dialog reads the simulated screen into info and
// pixels. The result must equal the reference bitmap built from the same setup.
TEST_F(TransferTest, AScreenCaptureEndsWithOkAndTheReceiversPicture)
{
    Start({}, false, 111);
    std::vector<std::uint8_t> info, pixels;
    bio::SerialGpsScreenShotDialog_t dialog(info, pixels, m_port, 9600);
    EXPECT_EQ(dialog.DoModal(), tui::IdOk);
    std::vector<std::uint8_t> referenceInfo, referencePixels;
    sim::Screen_t::ReferenceBitmap(m_screenSetup, {}, referenceInfo, referencePixels);
    EXPECT_EQ(pixels, referencePixels);
}

// Adds a device record for the receiver on the fixture's port, and a reader for the stored
// settings file.
class RatePanelTest : public TransferTest {
protected:
    // Product 250 with version 300 and the protocols A10, A907 and D908, on the port the simulator
    // opened.
    ioa::DeviceRecord_t Record() const
    {
        ioa::DeviceRecord_t record;
        record.portName = m_port;
        record.displayName = "Boat";
        record.protocols = ioa::Protocols_t({{'A', 10}, {'A', 907}, {'D', 908}});
        record.productData = ioa::ProductData_t(250, 300, {"Unit Software Version 3.00"});
        return record;
    }
    // The text of HKEY_CURRENT_USER.reg in the folder named by the registry-folder environment
    // variable, as written by the settings code.
    static std::string Hive()
    {
        return test::ReadHostFile(fs::path(std::getenv("PICORA_REGISTRY_DIR")) / "HKEY_CURRENT_USER.reg");
    }
    // The panel's rate control, reached by its control id and used as a combo box.
    static QComboBox& Combo(QWidget& panel) { return static_cast<QComboBox&>(afx::GetDlgItem(panel, 8410)); }
};

// The panel offers five fixed rates and selects the stored one only when the text matches exactly.
// "57600" selects index 1 and "9600" index 4. "4800", which is not offered, the empty string and
// "57600 " with a trailing space all fall back to index 0, which is "115200".
TEST_F(RatePanelTest, ThePanelListsFiveRatesAndSelectsTheStoredOne)
{
    gdx::InstallQtPanels();
    Start({});
    struct Case_t {
        const char* stored;
        int selected;
    };
    const Case_t cases[] = {{"57600", 1}, {"9600", 4}, {"4800", 0}, {"", 0}, {"57600 ", 0}};
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.stored);
        // The stored rate is set before the device is made, so each case's panel starts from that
        // case's value.
        gdx::GetSettings().SerialBaudRate.Set(c.stored);
        // A new parent and device for each case, so each panel is built anew from the stored
        // value.
        QWidget parent;
        gdx::SerialGps_t device(Record());
        // Settings-panel types {11} give a panel, which must be parented to the widget passed in.
        QWidget* panel = device.GetSettingsPanel({11}, &parent);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->parentWidget(), &parent);
        QComboBox& combo = Combo(*panel);
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        EXPECT_EQ(items, QStringList({"115200", "57600", "38400", "19200", "9600"}));
        EXPECT_EQ(combo.currentIndex(), c.selected);
        // A second request, with another type list, gives back the same panel object.
        EXPECT_EQ(device.GetSettingsPanel({12}, &parent), panel) << "the panel is made once";
        // A picture is taken only once, for the 57600 case. The layout sizes the panel inside the
        // parent before the shot.
        if (c.selected == 1) {
            auto* layout = new QVBoxLayout(&parent);
            layout->addWidget(panel);
            parent.resize(320, 60);
            gui::SaveScreenshot(parent, "serial_rate_panel");
        }
    }
    // Types {1, 5} are outside what this device has settings for, and the request must raise
    // glo::Assert_t.
    gdx::SerialGps_t device(Record());
    QWidget parent;
    EXPECT_THROW(device.GetSettingsPanel({1, 5}, &parent), glo::Assert_t) << "no settings for these types";
}

// Choosing 38400 in the panel must make the next read switch the line to 38400, never to 115200,
// and store the rate in the settings and their file.
TEST_F(RatePanelTest, TheChosenRateIsNegotiatedByTheNextReadAndStored)
{
    gdx::InstallQtPanels();
    const std::vector<sim::ImageSlot_t> slots{Slot(6, 8, 8, "Rate")};
    Start(slots);
    // Cleared first, so a "38400" found later can only come from the panel choice.
    gdx::GetSettings().SerialBaudRate.Set("");
    QWidget parent;
    gdx::SerialGps_t device(Record());
    QWidget* panel = device.GetSettingsPanel({11}, &parent);
    ASSERT_NE(panel, nullptr);
    // Selects the item by its text, so the test does not depend on where 38400 sits in the list.
    Combo(*panel).setCurrentIndex(Combo(*panel).findText("38400"));
    // The read runs to its end before the transcript is searched.
    device.ReadImage(Entry(slots[0]), (m_folder / "rate.bmp").string());
    EXPECT_GT(m_receiver->Transcript().Count([](const sim::Entry_t& e) { return e.hostRate == 38400; }), 0u)
        << m_receiver->Transcript().ToText();
    EXPECT_EQ(m_receiver->Transcript().Count([](const sim::Entry_t& e) { return e.hostRate == 115200; }), 0u);
    EXPECT_EQ(gdx::GetSettings().SerialBaudRate.GetValue(), "38400");
    EXPECT_NE(Hive().find("\"SerialBaudRate\"=\"38400\""), std::string::npos) << Hive();
}

// Without InstallQtPanels, no panel is made. The rate stays at 115200 even with "9600" stored, and
// the settings file is left byte for byte as it was.
TEST_F(RatePanelTest, WithoutPanelsTheRateIs115200AndNothingIsStored)
{
    Start({});
    gdx::GetSettings().SerialBaudRate.Set("9600");
    const std::string before = Hive();
    QWidget parent;
    gdx::SerialGps_t device(Record());
    EXPECT_EQ(device.GetSettingsPanel({11}, &parent), nullptr);
    EXPECT_EQ(device.GetTransferRate(), 115200u);
    EXPECT_EQ(Hive(), before);
}

} // namespace
