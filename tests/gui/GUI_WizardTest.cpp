// The wizard as the program runs it: app::Application_t without arguments, as main starts it,
// against simulated receivers registered as serial ports (and on USB for the preselection), the
// user's part played by a script of steps. Every page, the About box, the question and the
// transfer window are kept as pictures under <build>/screenshots/wizard/.

#include "tests/gui/GUI_Support.h"

#include "afx/qt/AFX_FileDialog.h"
#include "afx/qt/AFX_FolderBrowser.h"
#include "afx/qt/AFX_Guard.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "app/Application.h"
#include "app/Registry.h"
#include "app/qt/AboutDialog.h"
#include "bio/BIO_ImageFileName.h"
#include "app/qt/FinishPage.h"
#include "app/qt/HelpWindow.h"
#include "app/qt/QtUserInterface.h"
#include "app/qt/SendOrReceivePage.h"
#include "app/qt/TransferImagePage.h"
#include "app/qt/UnitSelectionPage.h"
#include "app/qt/WelcomePage.h"
#include "app/qt/WizardFrame.h"
#include "err/ERR_LogFile.h"
#include "gdx/GDX_Settings.h"
#include "gdx/qt/GDX_DeviceDialog.h"
#include "glo/GLO_StringResource.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Images.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Screen.h"
#include "sim/receiver/SIM_Transport.h"
#include "sim/receiver/SIM_UsbTransport.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/HostFiles.h"
#include "tests/support/LockHolder.h"
#include "tests/support/SimImageReceiver.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/UsbSimFolder.h"
#include "tui/TUI_ProgressDlg.h"
#include "win/WIN_RegKey.h"
#include "win/WIN_Utilities.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;

// The text of a string resource.
std::string Text(std::uint32_t id)
{
    return glo::StringResource_t(id, GLO_HERE).GetText();
}

// A string resource with its one argument put in.
std::string Format(std::uint32_t id, const std::string& argument)
{
    return glo::StringResource_t(id, GLO_HERE).Format(argument, GLO_HERE);
}

// A receiver on a pseudo-terminal: image slots, and a screen when it has one.
class SerialSim_t {
public:
    // Builds a receiver with the given model, product number and protocol list, its image slots,
    // and an optional screen. The receiver is started on a new pseudo-terminal whose slave path
    // becomes the port. The screen's handler, if any, goes first, then the application's, then the
    // images'.
    SerialSim_t(const std::string& model, std::uint16_t product, const std::string& protocols, sim::ImagesSetup_t images,
                std::optional<sim::ScreenSetup_t> screen = std::nullopt)
        : m_model(model)
    {
        sim::ApplicationSetup_t setup;
        // The version string is derived from the model, for example "Trail Unit Software Version
        // 3.20".
        setup.product = {product, 320, {model + " Software Version 3.20"}};
        setup.protocols = protocols;
        m_application = std::make_unique<sim::Application_t>(setup);
        m_images = std::make_unique<sim::Images_t>(std::move(images));
        sim::Scenario_t scenario;
        if (screen) {
            m_screenSetup = *screen;
            m_screen = std::make_unique<sim::Screen_t>(*screen);
            scenario.handlers.push_back(m_screen->Handler());
        }
        scenario.handlers.push_back(m_application->Handler());
        scenario.handlers.push_back(m_images->Handler());
        // Paced as a real line, so that the transfer window stays long enough to be seen.
        scenario.faults.lineRate = true;
        auto transport = std::make_unique<sim::PtyTransport_t>();
        m_port = transport->SlavePath();
        m_receiver = std::make_unique<sim::Receiver_t>(std::move(scenario), std::move(transport));
        m_receiver->Start();
    }
    // The receiver, which runs the handlers, is let go before the objects those handlers belong
    // to.
    ~SerialSim_t() { m_receiver.reset(); }

    // The name discovery gives a receiver without a unit name.
    std::string Name() const { return m_model + " (" + m_port + ")"; }
    // The pseudo-terminal's path. The test registers it as a serial port and Name() includes it.
    const std::string& Port() const noexcept { return m_port; }
    // The simulated image store. Tests read slots from it and check what a send left in them.
    sim::Images_t& Images() noexcept { return *m_images; }
    const sim::ScreenSetup_t& ScreenSetup() const noexcept { return m_screenSetup; }
    // Gives tests the running receiver so they can power it off and reset it.
    sim::Receiver_t& Receiver() noexcept { return *m_receiver; }

private:
    // The model name used to build Name().
    std::string m_model;
    // The pseudo-terminal slave path the receiver answers on.
    std::string m_port;
    // The simulated application, whose handler answers in the scenario.
    std::unique_ptr<sim::Application_t> m_application;
    // The image store whose handler serves image transfers.
    std::unique_ptr<sim::Images_t> m_images;
    // Null for a receiver without a screen.
    std::unique_ptr<sim::Screen_t> m_screen;
    // A copy of the screen setup, so a test can build the reference bitmap of a capture.
    sim::ScreenSetup_t m_screenSetup;
    // Owns the scenario and the transport; the destructor resets it first.
    std::unique_ptr<sim::Receiver_t> m_receiver;
};

// A receiver on the simulated USB layer.
class UsbSim_t {
public:
    // A receiver with a fixed product and the given unit id on a simulated USB socket. The same id
    // goes both in the application's answer and in the USB setup, so discovery by id finds this
    // unit.
    UsbSim_t(const std::string& socket, std::uint32_t unitId, const std::string& protocols, sim::ImagesSetup_t images)
    {
        sim::ApplicationSetup_t setup;
        // A product the program's table adds no capability to.
        setup.product = {250, 320, {"Trail Unit Software Version 3.20"}};
        setup.protocols = protocols;
        setup.unitId = unitId;
        m_application = std::make_unique<sim::Application_t>(setup);
        m_images = std::make_unique<sim::Images_t>(std::move(images));
        sim::Scenario_t scenario;
        scenario.handlers.push_back(m_application->Handler());
        scenario.handlers.push_back(m_images->Handler());
        sim::UsbSetup_t usb;
        usb.unitId = unitId;
        m_transport = std::make_unique<sim::UsbTransport_t>(socket, usb, std::move(scenario));
        m_transport->Start();
    }
    // The transport, which runs the scenario, goes before the application and images its handlers
    // use.
    ~UsbSim_t() { m_transport.reset(); }

private:
    // The simulated application, which answers with the unit id set in the constructor.
    std::unique_ptr<sim::Application_t> m_application;
    // The image slots this unit offers.
    std::unique_ptr<sim::Images_t> m_images;
    // Owns the socket side and runs the scenario.
    std::unique_ptr<sim::UsbTransport_t> m_transport;
};

// The screen-only list is the image list without A903, A907 and D908. The USB case "no data type
// 8" drops only A903.
const std::string kImageProtocols = "P000 L001 A010 A903 A907 D908 T001";
const std::string kScreenOnlyProtocols = "P000 L001 A010 T001";

// Sets the transparent colour of a slot's definition.
void Transparent(sim::ImageSlot_t& slot, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    // Bytes 10 and 12 to 14 of the definition: a one at 10, then the red, green and blue values in
    // that order.
    slot.definition[10] = 1;
    slot.definition[12] = red;
    slot.definition[13] = green;
    slot.definition[14] = blue;
}

// The demonstration slots and a third waypoint symbol, whose name holds a byte code page 1252
// leaves unassigned; the two first symbols share their transparent colour, the custom image has
// another.
sim::ImagesSetup_t ImageReceiverSlots()
{
    // The demonstration slots, plus a buoy with handle 6, 12 rows and 20 columns, in category 1.
    // The buoy is never given a colour.
    sim::ImagesSetup_t setup = sim::DemoImages();
    // The byte 81 in the name is listed by the wizard as the UTF-8 pair C2 81 and dropped from the
    // file name, so its file is Buy.bmp.
    sim::ImageSlot_t buoy = test::EightBitSlot(6, 12, 20, "Bu\x81y");
    buoy.category = 1;
    setup.slots.push_back(buoy);
    for (sim::ImageSlot_t& slot : setup.slots) {
        // Slots 1 and 2 get (255, 0, 255) and slot 5 gets (0, 160, 0). Each other slot keeps its
        // definition as it was made.
        if (slot.handle == 1 || slot.handle == 2)
            Transparent(slot, 255, 0, 255);
        if (slot.handle == 5)
            Transparent(slot, 0, 160, 0);
    }
    return setup;
}

// The pixels of the bitmap the slot should produce, without its header.
std::vector<std::uint8_t> ReferencePixels(const sim::ImageSlot_t& slot)
{
    std::vector<std::uint8_t> info, pixels;
    sim::Images_t::ReferenceBitmap(slot, info, pixels);
    return pixels;
}

// The pixels read back from a bitmap file on disk, for comparison with ReferencePixels.
std::vector<unsigned char> FilePixels(const fs::path& path)
{
    std::vector<unsigned char> info, pixels;
    win::ReadBitmapFile(path.string(), info, pixels);
    return pixels;
}

// Each test runs the whole program, with a script of steps standing in for the user. The helpers
// below find the wizard and its controls, and press, choose and type the way a person would.
class WizardTest : public testing::Test {
protected:
    // Every Application_t built in the test uses this fixture's Qt interface. The log file is
    // removed so that Run's check for no log sees only this test's errors.
    void SetUp() override
    {
        app::SetUserInterface(&m_userInterface);
        fs::remove(err::LogFilePath());
    }
    // The interface pointer is cleared and the extra port list is emptied, so the next test
    // discovers no receiver left over from this one.
    void TearDown() override
    {
        app::SetUserInterface(nullptr);
        RegisterPorts({});
    }

    // The receivers' ports as the user's extra serial ports.
    static void RegisterPorts(const std::vector<std::string>& ports)
    {
        // A registry export in REGEDIT4 form. Each port becomes a value name with empty data under
        // the key of extra serial ports.
        std::string hive = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Korvel\\SerialPortSpecification]\n";
        for (const std::string& port : ports)
            hive += "\"" + port + "\"=\"\"\n";
        // The hive is written beside the target and renamed over it. The file then changes in one
        // step, and a reader never meets it half-written.
        const fs::path target = gui::Sandbox() / "registry" / "HKEY_LOCAL_MACHINE.reg";
        const fs::path aside = target.string() + ".new";
        std::ofstream(aside, std::ios::binary | std::ios::trunc) << hive;
        fs::rename(aside, target);
    }

    // The program as main runs it; the script drives the wizard meanwhile.
    int Run(gui::Script_t& script, std::vector<std::string> arguments = {})
    {
        // argv holds pointers into arguments, which lives until Run returns, so they stay valid
        // for the whole run.
        arguments.insert(arguments.begin(), "Picora");
        std::vector<const char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(a.c_str());
        // The application is made before the script starts, and Run blocks until the wizard ends.
        // The steps meanwhile act on its windows.
        app::Application_t application(static_cast<int>(argv.size()), argv.data());
        script.Start();
        const int code = application.Run();
        // A script that did not reach its end means the wizard closed early. The name of the step
        // still waiting is reported.
        EXPECT_TRUE(script.Done()) << "the wizard ended before the step \"" << script.Current() << "\"";
        // Any log written means an error was reported during the run. Its content is shown with
        // the failure.
        EXPECT_FALSE(fs::exists(err::LogFilePath())) << test::ReadHostFile(err::LogFilePath());
        return code;
    }

    // Null when no wizard frame is open, or when the dialog with that template is not a
    // WizardFrame_t.
    static app::WizardFrame_t* Frame()
    {
        return dynamic_cast<app::WizardFrame_t*>(gui::FindDialog(app::WizardFrameTemplate));
    }
    static app::WizardSheet_t& Sheet() { return Frame()->GetSheet(); }
    // True only when the frame is the application's active modal widget, and its active page has
    // the template and is visible. While a message box or file dialog sits on top, the frame is
    // not the active modal widget, so a step waiting on a page cannot fire under them.
    static bool OnPage(std::uint32_t templateId)
    {
        app::WizardFrame_t* frame = Frame();
        if (frame == nullptr || QApplication::activeModalWidget() != frame)
            return false;
        const app::PropertyPage_t* page = frame->GetSheet().GetActivePage();
        return page != nullptr && page->GetTemplateId() == templateId && page->isVisible();
    }
    // A control of the sheet itself, such as Next, Back, Finish, Help or Cancel, by id.
    static QPushButton& Button(unsigned id) { return static_cast<QPushButton&>(afx::GetDlgItem(Sheet(), id)); }
    // A control of the active page by id. Call it only while a page is active.
    template <class T>
    static T& Item(unsigned id)
    {
        return static_cast<T&>(afx::GetDlgItem(*Sheet().GetActivePage(), id));
    }
    // The receiver chooser embedded in the unit selection page.
    static gdx::DeviceDialog_t& DeviceDialog() { return Sheet().GetUnitSelectionPage().GetDeviceDialog(); }
    // The text of the given column for every row. In these tests column 1 holds the image name and
    // column 0 its colour.
    static std::vector<std::string> Rows(int column)
    {
        std::vector<std::string> rows;
        auto& list = Item<QTreeWidget>(app::ItemImageList);
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            rows.push_back(list.topLevelItem(i)->text(column).toStdString());
        return rows;
    }
    // The entries of the category combo box, in the order shown.
    static std::vector<std::string> Categories()
    {
        std::vector<std::string> entries;
        auto& combo = Item<QComboBox>(app::ItemCategory);
        for (int i = 0; i < combo.count(); ++i)
            entries.push_back(combo.itemText(i).toStdString());
        return entries;
    }
    // QComboBox::setCurrentIndex does not emit activated, which is sent only for a user's choice.
    // The signal is emitted by hand so the page reacts as it would to the user. The ASSERT returns
    // early when the name is missing.
    static void ChooseCategory(const std::string& name)
    {
        auto& combo = Item<QComboBox>(app::ItemCategory);
        const int index = combo.findText(QString::fromStdString(name));
        ASSERT_GE(index, 0) << name;
        combo.setCurrentIndex(index);
        Q_EMIT combo.activated(index);
    }
    // Same as ChooseCategory, for the receiver list inside the device dialog.
    static void ChooseDevice(const std::string& name)
    {
        auto& combo = static_cast<QComboBox&>(afx::GetDlgItem(DeviceDialog(), gdx::ItemDeviceList));
        const int index = combo.findText(QString::fromStdString(name));
        ASSERT_GE(index, 0) << name;
        combo.setCurrentIndex(index);
        Q_EMIT combo.activated(index);
    }
    // Pictures of the wizard go to the screenshot folder's "wizard" subfolder under the given
    // name.
    static void Shoot(const std::string& name)
    {
        gui::SaveScreenshot(*Frame(), "wizard/" + name);
    }
    // The open file dialog with that object name, or null if that window is missing or is not a
    // QFileDialog.
    static QFileDialog* FileDialog(const char* name)
    {
        return qobject_cast<QFileDialog*>(gui::FindWindowNamed(name));
    }
    static void AcceptFile(const char* name, const fs::path& path)
    {
        QFileDialog* dialog = FileDialog(name);
        ASSERT_NE(dialog, nullptr);
        // A folder is chosen by going into it; a file by its name in its folder.
        if (dialog->fileMode() == QFileDialog::Directory) {
            dialog->setDirectory(QString::fromStdString(path.string()));
        } else {
            dialog->selectFile(QString::fromStdString(path.string()));
            // What the user types; the selection alone can be lost while the folder loads.
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(QString::fromStdString(path.string()));
        }
        // QFileDialog overrides accept in its protected section. The call goes through QDialog,
        // where accept is public, and still reaches the file dialog's own accept.
        static_cast<QDialog*>(dialog)->accept();
    }

    // A key as the person presses it: to the control with the keyboard focus of the window, once
    // the window is the active one.
    static void Press(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A key sent before the window is active could go to another window. The ASSERT ends the
        // helper if it never becomes active.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
        QWidget* focus = QApplication::focusWidget();
        // If no control has focus, the key goes to the window itself.
        QTest::keyClick(focus != nullptr ? focus : &window, static_cast<Qt::Key>(key), modifiers);
    }
    // Alt and the underlined letter of every visible control of the window that has one (buttons,
    // and labels that lead to a control), with the controls' texts.
    static std::map<std::string, std::vector<std::string>> Mnemonics(QWidget& window)
    {
        std::map<std::string, std::vector<std::string>> keys;
        for (QWidget* control : window.findChildren<QWidget*>()) {
            if (!control->isVisible() || control->window() != &window)
                continue;
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                text = button->text();
            else if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && label->buddy() != nullptr)
                text = label->text();
            const QKeySequence key = QKeySequence::mnemonic(text);
            if (!key.isEmpty())
                keys[key.toString().toStdString()].push_back(text.toStdString());
        }
        return keys;
    }
    // Each key must belong to one control only. For example, if "&Next" and "&New" are both
    // visible, Alt+N maps to two texts and the failure names both.
    static void ExpectUniqueMnemonics(const std::string& page)
    {
        for (const auto& [key, controls] : Mnemonics(*Frame())) {
            std::string texts;
            for (const std::string& text : controls)
                texts += " \"" + text + "\"";
            EXPECT_EQ(controls.size(), 1u) << page << ": " << key << " is" << texts;
        }
    }
    static app::HelpWindow_t* Help()
    {
        return dynamic_cast<app::HelpWindow_t*>(gui::FindDialog(app::HelpWindowTemplate));
    }
    // F1, then the Help button, open the help at the page's topic; Escape closes it.
    static void ExpectHelpOf(std::uint32_t page, const std::string& shot)
    {
        // Press activates the frame first, so F1 reaches the wizard and not the last window used.
        Press(*Frame(), Qt::Key_F1);
        ASSERT_NE(Help(), nullptr) << "F1 on page " << page;
        EXPECT_EQ(Help()->GetTopic(), page);
        auto& text = static_cast<QTextBrowser&>(afx::GetDlgItem(*Help(), app::ItemHelpText));
        // More than 200 characters shows that the topic's text loaded, not just an empty browser.
        EXPECT_GT(text.toPlainText().size(), 200) << "the topic of page " << page;
        gui::SaveScreenshot(*Help(), "wizard/help_" + shot);
        Press(*Help(), Qt::Key_Escape);
        // On failure the message names the focused widget's class and the active window's class,
        // to show where Escape went.
        EXPECT_EQ(Help(), nullptr) << "Escape closes the help" << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " active " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
        Button(app::WizardSheet_t::IdHelp).click();
        ASSERT_NE(Help(), nullptr) << "the Help button on page " << page;
        EXPECT_EQ(Help()->GetTopic(), page);
        // After the help closes, the frame is activated again and the test waits for it, so the
        // next Press reaches the wizard.
        Help()->close();
        Frame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == Frame(); }));
    }
    // The folder browser must be open. It is brought to the front and the test waits until it is
    // the active window.
    static void ActivateBrowser()
    {
        QWidget* browser = FileDialog(afx::FolderBrowserName);
        browser->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == browser; }));
    }
    static QLineEdit& BrowserNameField()
    {
        // Qt's own file dialog names its file name field "fileNameEdit". The field is assumed to
        // exist.
        return *FileDialog(afx::FolderBrowserName)->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }
    // What the person types into the browser's name field, then Enter.
    static void TypeIntoBrowser(const std::string& text)
    {
        // Selecting all text first makes the typed path replace whatever the field held. Return
        // then confirms it as a person would.
        QLineEdit& field = BrowserNameField();
        ActivateBrowser();
        field.setFocus();
        ASSERT_TRUE(field.hasFocus());
        field.selectAll();
        QTest::keyClicks(&field, QString::fromStdString(text));
        QTest::keyClick(&field, Qt::Key_Return);
    }
    // Sorted, so the list can be compared with an expected list whatever order the directory
    // gives.
    static std::vector<std::string> FilesIn(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // QtUserInterface_t takes the argument count and vector. These members are declared before
    // m_userInterface, so they are set up before it is made from them.
    int m_argc = 1;
    char m_arg0[8] = "Picora";
    // Null-terminated, as an argv must be.
    char* m_argv[2] = {m_arg0, nullptr};
    app::QtUserInterface_t m_userInterface{m_argc, m_argv};
};

TEST_F(WizardTest, ReceiveSendAndCaptureEndToEnd)
{
    // One receiver with image slots and product 250. The other has product 118, only the screen
    // protocols and the demonstration screen.
    SerialSim_t images("Trail Unit", 250, kImageProtocols, ImageReceiverSlots());
    SerialSim_t screen("Pocket Unit", 118, kScreenOnlyProtocols, sim::ImagesSetup_t{}, sim::DemoScreen(118));
    RegisterPorts({images.Port(), screen.Port()});
    // Makes the images receiver the preselected choice, and receiving the starting direction.
    gdx::GetSettings().LastDevice.Set(images.Name());
    app::GetRegistry().XferDirection.Set(app::Registry_t::Receive);

    // The receive folder holds two of the three files already.
    const fs::path received = gui::NewFolder("received");
    // Only these two of the three files exist beforehand, so the overwrite question lists exactly
    // these two.
    std::ofstream(received / "Flag.bmp") << "old flag";
    std::ofstream(received / "Anchor.bmp") << "old anchor";
    // The bitmaps to send: the slots' own pictures with every byte inverted.
    const fs::path outgoing = gui::NewFolder("outgoing");
    std::map<std::uint16_t, std::vector<unsigned char>> sent;
    for (const auto& [handle, name] : {std::pair<std::uint16_t, const char*>{1, "Flag"}, {2, "Anchor"}}) {
        std::vector<std::uint8_t> info, pixels;
        sim::Images_t::ReferenceBitmap(images.Images().Slot(handle), info, pixels);
        // Every byte of the reference pixels is inverted. After a send, the slot must hold these
        // pixels rather than its own.
        for (auto& b : pixels)
            b = static_cast<std::uint8_t>(~b);
        win::WriteBitmapFile((outgoing / (std::string(name) + ".bmp")).string(), info, pixels);
        sent[handle] = pixels;
    }
    const fs::path captures = gui::NewFolder("captures");
    // Set by the condition of the step that waits for the finish page. The transfer window exists
    // only while that wait lasts.
    bool transferWindowSeen = false;

    gui::Script_t script;
    // Each Step pairs a name, a condition and an action. The step after a click waits for the
    // window that click should bring.
    script
        .Step("the welcome page", [] { return OnPage(app::WelcomePageTemplate); },
              [] {
                  EXPECT_TRUE(Button(app::WizardSheet_t::IdNext).isEnabled());
                  EXPECT_FALSE(Button(app::WizardSheet_t::IdBack).isEnabled());
                  Shoot("welcome");
                  Button(app::AboutCommand).click();
              })
        .Step("the About box", [] { return gui::FindDialog(app::AboutDialogTemplate) != nullptr; },
              [] {
                  QWidget& about = *gui::FindDialog(app::AboutDialogTemplate);
                  // The version label must read resource 2026 formatted with the program name and
                  // "2.3". The build label must be empty.
                  EXPECT_EQ(static_cast<QLabel&>(afx::GetDlgItem(about, app::ItemAboutVersion)).text().toStdString(),
                            glo::StringResource_t(2026, GLO_HERE).Format(std::vector<std::string>{"Picora", "2.3"}, GLO_HERE));
                  EXPECT_EQ(static_cast<QLabel&>(afx::GetDlgItem(about, app::ItemAboutBuild)).text(), QString());
                  gui::SaveScreenshot(about, "wizard/about");
                  static_cast<QPushButton&>(afx::GetDlgItem(about, afx::IdOk)).click();
              })
        .Step("back from the About box", [] { return OnPage(app::WelcomePageTemplate); },
              [] { Button(app::WizardSheet_t::IdNext).click(); })
        .Step("the receivers listed", [] { return OnPage(app::UnitSelectionPageTemplate) && DeviceDialog().HasScanned(); },
              [&] {
                  auto& combo = static_cast<QComboBox&>(afx::GetDlgItem(DeviceDialog(), gdx::ItemDeviceList));
                  EXPECT_NE(combo.findText(QString::fromStdString(screen.Name())), -1);
                  EXPECT_EQ(combo.currentText().toStdString(), images.Name()) << "\"LastDevice\" preselected";
                  // The serial rate panel, found by its object name inside the device dialog.
                  QWidget* panel = DeviceDialog().findChild<QWidget*>(QStringLiteral("template8409"));
                  ASSERT_NE(panel, nullptr);
                  EXPECT_TRUE(panel->isVisible()) << "the serial receiver's rate panel";
                  EXPECT_TRUE(Button(app::WizardSheet_t::IdNext).isEnabled());
                  EXPECT_TRUE(Button(app::WizardSheet_t::IdBack).isEnabled());
                  Shoot("unit_selection");
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("send or receive", [] { return OnPage(app::SendOrReceivePageTemplate); },
              [] {
                  EXPECT_TRUE(Item<QRadioButton>(app::ItemReceive).isChecked());
                  EXPECT_TRUE(Item<QRadioButton>(app::ItemSend).isEnabled());
                  EXPECT_EQ(Item<QLabel>(app::ItemDirectionText).text().toStdString(), Text(2040));
                  Shoot("send_or_receive");
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("the images to receive", [] { return OnPage(app::TransferImagePageTemplate); },
              [] {
                  // Receiving shows resource 2016 above the list. Sending, later, shows 2015.
                  EXPECT_EQ(Item<QLabel>(app::ItemTransferText).text().toStdString(), Text(2016));
                  // Receiving lists the read-only image's category too.
                  EXPECT_EQ(Categories(), (std::vector<std::string>{"Waypoint symbols", "Splash screens", "Custom"}));
                  EXPECT_EQ(Rows(1), (std::vector<std::string>{"Flag", "Anchor", "Bu\xc2\x81y"}));
                  // Flag and Anchor show their colour as text. The buoy, whose definition
                  // Transparent never touched, shows resource 2027 instead.
                  EXPECT_EQ(Rows(0), (std::vector<std::string>{"(255, 0, 255)", "(255, 0, 255)", Text(2027)}));
                  auto& list = Item<QTreeWidget>(app::ItemImageList);
                  // The name column, logical index 1, is moved to visual position 0.
                  EXPECT_EQ(list.header()->visualIndex(1), 0) << "the name is shown first";
                  // Equal cache keys mean both rows share one icon object for the shared colour.
                  EXPECT_EQ(list.topLevelItem(0)->icon(0).cacheKey(), list.topLevelItem(1)->icon(0).cacheKey())
                      << "one colour, one swatch";
                  EXPECT_NE(list.topLevelItem(0)->icon(0).cacheKey(), list.topLevelItem(2)->icon(0).cacheKey());
                  Item<QPushButton>(app::ItemSelectAll).click();
                  Shoot("transfer_receive");
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("the folder to receive into", [] { return FileDialog(afx::FolderBrowserName) != nullptr; },
              [&] { AcceptFile(afx::FolderBrowserName, received); })
        .Step("the question", [] { return gui::FindMessageBox() != nullptr; },
              [&] {
                  // The question joins the folder message 2035, a blank line, the names that
                  // already exist, another blank line, and resource 2037. The buoy has no file
                  // yet, so it is not listed.
                  EXPECT_EQ(gui::MessageBoxText(), Format(2035, received.string()) + "\n\nFlag.bmp\nAnchor.bmp\n\n" + Text(2037));
                  gui::SaveScreenshot(*gui::FindMessageBox(), "wizard/question");
                  gui::ClickMessageBoxButton(*gui::FindMessageBox(), afx::IdNo);
              })
        .Step("No changes nothing", [] { return OnPage(app::TransferImagePageTemplate) && gui::FindMessageBox() == nullptr; },
              [&] {
                  EXPECT_EQ(test::ReadHostFile(received / "Flag.bmp"), "old flag");
                  // Still only the two old files: No wrote nothing.
                  EXPECT_EQ(std::distance(fs::directory_iterator(received), fs::directory_iterator()), 2);
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("the folder again", [] { return FileDialog(afx::FolderBrowserName) != nullptr; },
              [&] { AcceptFile(afx::FolderBrowserName, received); })
        .Step("the question again", [] { return gui::FindMessageBox() != nullptr; },
              [] { gui::ClickMessageBoxButton(*gui::FindMessageBox(), afx::IdYes); })
        .Step("the received images",
              [&] {
                  // The window once its bar has moved.
                  if (QWidget* window = gui::FindDialog(tui::TransferDialogTemplate); window != nullptr && !transferWindowSeen) {
                      const auto* bar = window->findChild<QProgressBar*>();
                      if (bar != nullptr && bar->value() > bar->minimum()) {
                          gui::SaveScreenshot(*window, "wizard/transfer_window");
                          transferWindowSeen = true;
                      }
                  }
                  return OnPage(app::FinishPageTemplate);
              },
              [&] {
                  EXPECT_TRUE(transferWindowSeen);
                  EXPECT_EQ(Item<QLabel>(app::ItemFinishText).text().toStdString(), Format(2038, received.string()));
                  auto& files = Item<QListWidget>(app::ItemFinishList);
                  ASSERT_EQ(files.count(), 3);
                  EXPECT_EQ(files.item(0)->text(), "Flag.bmp");
                  // The buoy's name loses the byte 81 in its file name.
                  EXPECT_EQ(files.item(2)->text(), "Buy.bmp");
                  EXPECT_FALSE(Item<afx::BitmapViewer_t>(app::ItemPreview).isVisible());
                  // The control character 0x81 stands for never reaches the file system.
                  const std::string buoy = bio::ImageFileName(test::EntryOf(images.Images().Slot(6))).string();
                  EXPECT_EQ(buoy.find('\x81'), std::string::npos);
                  for (const auto& [handle, name] : {std::pair<std::uint16_t, std::string>{1, "Flag"}, {2, "Anchor"}, {6, buoy}})
                      EXPECT_EQ(FilePixels(received / (name + ".bmp")), ReferencePixels(images.Images().Slot(handle))) << name;
                  EXPECT_EQ(std::distance(fs::directory_iterator(received), fs::directory_iterator()), 3)
                      << "every file in the chosen folder";
                  // On the finish page Cancel is disabled and Finish replaces Next. Back leaves
                  // the page, and Cancel is enabled again there.
                  EXPECT_FALSE(Button(afx::IdCancel).isEnabled());
                  EXPECT_TRUE(Button(app::WizardSheet_t::IdFinish).isVisible());
                  EXPECT_FALSE(Button(app::WizardSheet_t::IdNext).isVisible());
                  Shoot("finish_receive");
                  Button(app::WizardSheet_t::IdBack).click();
              })
        .Step("Back from the finish page", [] { return OnPage(app::TransferImagePageTemplate); },
              [] {
                  EXPECT_TRUE(Button(afx::IdCancel).isEnabled());
                  Button(app::WizardSheet_t::IdBack).click();
              })
        .Step("send this time", [] { return OnPage(app::SendOrReceivePageTemplate); },
              [] {
                  Item<QRadioButton>(app::ItemSend).setChecked(true);
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("the images to send", [] { return OnPage(app::TransferImagePageTemplate); },
              [] {
                  EXPECT_EQ(Item<QLabel>(app::ItemTransferText).text().toStdString(), Text(2015));
                  // While sending, the splash category lists only "Splash".
                  ChooseCategory("Splash screens");
                  EXPECT_EQ(Rows(1), std::vector<std::string>{"Splash"}) << "the read-only logo is not listed";
                  ChooseCategory("Waypoint symbols");
                  auto& list = Item<QTreeWidget>(app::ItemImageList);
                  // The first two waypoint rows are Flag and Anchor, the images whose inverted
                  // bitmaps are in outgoing.
                  list.topLevelItem(0)->setSelected(true);
                  list.topLevelItem(1)->setSelected(true);
                  Shoot("transfer_send");
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("the folder to send from", [] { return FileDialog(afx::FolderBrowserName) != nullptr; },
              [&] { AcceptFile(afx::FolderBrowserName, outgoing); })
        .Step("the images sent", [] { return OnPage(app::FinishPageTemplate); },
              [&] {
                  // After a send, the finish page shows no text, no file list and no preview.
                  EXPECT_FALSE(Item<QLabel>(app::ItemFinishText).isVisible());
                  EXPECT_FALSE(Item<QListWidget>(app::ItemFinishList).isVisible());
                  EXPECT_FALSE(Item<afx::BitmapViewer_t>(app::ItemPreview).isVisible());
                  // Each slot sent must now hold the inverted pixels written to its file.
                  for (const auto& [handle, pixels] : sent)
                      EXPECT_EQ(ReferencePixels(images.Images().Slot(handle)), pixels) << "slot " << handle;
                  // The simulated image store must have found no protocol rule broken during the
                  // send.
                  EXPECT_TRUE(images.Images().Violations().empty());
                  Shoot("finish_send");
                  Button(app::WizardSheet_t::IdBack).click();
              })
        .Step("back to the images", [] { return OnPage(app::TransferImagePageTemplate); },
              [] { Button(app::WizardSheet_t::IdBack).click(); })
        .Step("back to the direction", [] { return OnPage(app::SendOrReceivePageTemplate); },
              [] { Button(app::WizardSheet_t::IdBack).click(); })
        .Step("back to the receivers", [] { return OnPage(app::UnitSelectionPageTemplate); },
              [&] {
                  // The second receiver has only the screen protocols, which changes what the next
                  // page offers.
                  ChooseDevice(screen.Name());
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("a receiver that only captures its screen", [] { return OnPage(app::SendOrReceivePageTemplate); },
              [] {
                  // Send is disabled and Receive is forced. The page explains this with resource
                  // 2039, where the image receiver showed 2040.
                  EXPECT_FALSE(Item<QRadioButton>(app::ItemSend).isEnabled());
                  EXPECT_TRUE(Item<QRadioButton>(app::ItemReceive).isChecked());
                  EXPECT_EQ(Item<QLabel>(app::ItemDirectionText).text().toStdString(), Text(2039));
                  Shoot("send_or_receive_screen_only");
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("its one row", [] { return OnPage(app::TransferImagePageTemplate); },
              [] {
                  // A screen-only receiver lists a single category and a single row, both labelled
                  // with resource 2021.
                  EXPECT_EQ(Categories(), std::vector<std::string>{Text(2021)});
                  EXPECT_EQ(Rows(0), std::vector<std::string>{Text(2027)});
                  EXPECT_EQ(Rows(1), std::vector<std::string>{Text(2021)});
                  Shoot("transfer_screen");
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("the save dialog", [] { return FileDialog(afx::SaveFileDialogName) != nullptr; },
              [&] { AcceptFile(afx::SaveFileDialogName, captures / "screen"); })
        .Step("the capture", [] { return OnPage(app::FinishPageTemplate); },
              [&] {
                  const fs::path file = captures / "screen.bmp";
                  EXPECT_EQ(Item<QLabel>(app::ItemFinishText).text().toStdString(), Format(2041, file.string()));
                  auto& preview = Item<afx::BitmapViewer_t>(app::ItemPreview);
                  EXPECT_TRUE(preview.isVisible());
                  EXPECT_TRUE(preview.HasBitmap());
                  EXPECT_FALSE(Item<QListWidget>(app::ItemFinishList).isVisible());
                  std::vector<std::uint8_t> info, pixels;
                  // The screen setup is the one the receiver was built with, so the reference
                  // matches what it sent.
                  sim::Screen_t::ReferenceBitmap(screen.ScreenSetup(), {}, info, pixels);
                  EXPECT_EQ(FilePixels(file), pixels);
                  Shoot("finish_capture");
                  Button(app::WizardSheet_t::IdFinish).click();
              });

    EXPECT_EQ(Run(script), 0);
    // What the wizard keeps for the next run.
    EXPECT_EQ(app::Registry_t().XferDirection.GetValue(), app::Registry_t::Receive);
    EXPECT_EQ(app::Registry_t().DefaultDirectory.GetValue(), outgoing.string());
    const std::string hive = test::ReadHostFile(gui::Sandbox() / "registry" / "HKEY_CURRENT_USER.reg");
    EXPECT_NE(hive.find("\"LastDevice\"=\"" + screen.Name() + "\""), std::string::npos) << hive;
    // Receive is stored as the four bytes 00,00,00,00. In kSendHive, Send is 01,00,00,00.
    EXPECT_NE(hive.find("\"XferDirection\"=hex:00,00,00,00"), std::string::npos) << hive;
}

// Twelve images of one category and one of category 0.
sim::ImagesSetup_t ManyImages()
{
    // Category 0 "Start" holds the slot "Opening" with handle 20 and 16 rows by 24 columns.
    // Category 1 "Many" holds Pic1 to Pic12.
    sim::ImagesSetup_t setup;
    setup.categories = {{0, "Start"}, {1, "Many"}};
    for (std::uint16_t handle = 1; handle <= 12; ++handle)
        setup.slots.push_back(test::EightBitSlot(handle, 4, 8, "Pic" + std::to_string(handle)));
    sim::ImageSlot_t first = test::EightBitSlot(20, 16, 24, "Opening");
    first.category = 0;
    setup.slots.push_back(first);
    return setup;
}

// One image whose orientation the program does not know.
sim::ImagesSetup_t OddImage()
{
    sim::ImagesSetup_t setup;
    setup.categories = {{1, "Odd"}};
    sim::ImageSlot_t slot = test::EightBitSlot(1, 4, 8, "Twisted");
    // Byte 2 of the definition is set to 9, a value the wizard cannot handle.
    slot.definition[2] = 9;
    setup.slots.push_back(slot);
    return setup;
}

// Covers the transfer page's edge cases: a receiver with no images, an image the program cannot
// handle, no selection, a long overwrite list, a capture from category 0, and a receiver that
// stops answering and comes back.
TEST_F(WizardTest, TheTransferPagesEdges)
{
    SerialSim_t receiver("Trail Unit", 250, kImageProtocols, ManyImages());
    SerialSim_t empty("Empty Unit", 250, kImageProtocols, sim::ImagesSetup_t{});
    SerialSim_t odd("Odd Unit", 250, kImageProtocols, OddImage());
    RegisterPorts({receiver.Port(), empty.Port(), odd.Port()});
    app::GetRegistry().XferDirection.Set(app::Registry_t::Receive);
    // No folder of that name: the browser starts at home.
    app::GetRegistry().DefaultDirectory.Set("/" + std::string(5000, 'd'));
    const fs::path folder = gui::NewFolder("many");
    // Pic1 to Pic11 exist, so selecting all twelve meets eleven existing files.
    for (int handle = 1; handle <= 11; ++handle)
        std::ofstream(folder / ("Pic" + std::to_string(handle) + ".bmp")) << "old";
    const fs::path captures = gui::NewFolder("first");
    QString browserStart;

    gui::Script_t script;
    script.Step("the welcome page", [] { return OnPage(app::WelcomePageTemplate); },
                [] { Button(app::WizardSheet_t::IdNext).click(); })
        .Step("a receiver without images", [] { return OnPage(app::UnitSelectionPageTemplate) && DeviceDialog().HasScanned(); },
              [&] {
                  // The empty unit has no image slots. Next brings message 2017 and leaves the
                  // page in place.
                  ChooseDevice(empty.Name());
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("no images", [] { return gui::FindMessageBox() != nullptr; },
              [] {
                  EXPECT_EQ(gui::MessageBoxText(), Text(2017));
                  gui::ClickMessageBoxButton(*gui::FindMessageBox(), afx::IdOk);
              })
        .Step("a receiver with an image of another kind",
              [] { return OnPage(app::UnitSelectionPageTemplate) && gui::FindMessageBox() == nullptr; },
              [&] {
                  // The odd unit's one image has the unknown byte 9. Message 8610 names the
                  // program.
                  ChooseDevice(odd.Name());
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("an image the program cannot handle", [] { return gui::FindMessageBox() != nullptr; },
              [] {
                  EXPECT_EQ(gui::MessageBoxText(), Format(8610, "Picora"));
                  gui::ClickMessageBoxButton(*gui::FindMessageBox(), afx::IdOk);
              })
        .Step("the receiver", [] { return OnPage(app::UnitSelectionPageTemplate) && gui::FindMessageBox() == nullptr; },
              [&] {
                  ChooseDevice(receiver.Name());
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("receive", [] { return OnPage(app::SendOrReceivePageTemplate); },
              [] { Button(app::WizardSheet_t::IdNext).click(); })
        .Step("Enter in the list is Next", [] { return OnPage(app::TransferImagePageTemplate); },
              [] {
                  // Categories by id: category 0 first.
                  EXPECT_EQ(Categories(), (std::vector<std::string>{"Start", "Many"}));
                  ChooseCategory("Many");
                  EXPECT_EQ(Rows(1).size(), 12u);
                  auto& list = Item<QTreeWidget>(app::ItemImageList);
                  // With no row selected, Return in the list acts as Next and reports message
                  // 2018.
                  list.clearSelection();
                  Frame()->activateWindow();
                  list.setFocus();
                  QTest::keyClick(&list, Qt::Key_Return);
              })
        .Step("no image selected", [] { return gui::FindMessageBox() != nullptr; },
              [] {
                  EXPECT_EQ(gui::MessageBoxText(), Text(2018));
                  gui::ClickMessageBoxButton(*gui::FindMessageBox(), afx::IdOk);
              })
        .Step("all twelve", [] { return OnPage(app::TransferImagePageTemplate) && gui::FindMessageBox() == nullptr; },
              [] {
                  Item<QPushButton>(app::ItemSelectAll).click();
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("the browser at home", [] { return FileDialog(afx::FolderBrowserName) != nullptr; },
              [&] {
                  // The browser's starting folder is recorded now and checked against the home
                  // folder after the run.
                  browserStart = FileDialog(afx::FolderBrowserName)->directory().absolutePath();
                  AcceptFile(afx::FolderBrowserName, folder);
              })
        .Step("ten names and one more", [] { return gui::FindMessageBox() != nullptr; },
              [&] {
                  std::string names;
                  // Eleven names exist, but the question lists only the first ten. The remaining
                  // one is counted by resource 2036 with "1".
                  for (int handle = 1; handle <= 10; ++handle)
                      names += "Pic" + std::to_string(handle) + ".bmp\n";
                  EXPECT_EQ(gui::MessageBoxText(), Format(2035, folder.string()) + "\n\n" + names + Format(2036, "1") + "\n\n" +
                                                       Text(2037));
                  // No leaves the eleven old files, and Pic12 is never written.
                  gui::ClickMessageBoxButton(*gui::FindMessageBox(), afx::IdNo);
              })
        .Step("category 0 is a capture", [] { return OnPage(app::TransferImagePageTemplate) && gui::FindMessageBox() == nullptr; },
              [] {
                  // Category 0 is received as a single capture into a file chosen in the save
                  // dialog, not into a folder.
                  ChooseCategory("Start");
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("the save dialog", [] { return FileDialog(afx::SaveFileDialogName) != nullptr; },
              [&] { AcceptFile(afx::SaveFileDialogName, captures / "opening.bmp"); })
        .Step("the first image in the file", [] { return OnPage(app::FinishPageTemplate); },
              [&] {
                  EXPECT_EQ(FilePixels(captures / "opening.bmp"), ReferencePixels(receiver.Images().Slot(20)));
                  EXPECT_TRUE(Item<afx::BitmapViewer_t>(app::ItemPreview).isVisible());
                  Button(app::WizardSheet_t::IdBack).click();
              })
        .Step("back", [] { return OnPage(app::TransferImagePageTemplate); },
              [] { Button(app::WizardSheet_t::IdBack).click(); })
        .Step("back again", [] { return OnPage(app::SendOrReceivePageTemplate); },
              [] { Button(app::WizardSheet_t::IdBack).click(); })
        .Step("the receiver dies", [] { return OnPage(app::UnitSelectionPageTemplate); },
              [&] {
                  // The unit stops answering, and Next reports message 5793 instead of moving on.
                  receiver.Receiver().PowerOff();
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("it does not answer", [] { return gui::FindMessageBox() != nullptr; },
              [] {
                  EXPECT_EQ(gui::MessageBoxText(), Text(5793));
                  gui::ClickMessageBoxButton(*gui::FindMessageBox(), afx::IdOk);
              })
        .Step("the wizard goes on", [] { return OnPage(app::UnitSelectionPageTemplate) && gui::FindMessageBox() == nullptr; },
              [&] {
                  // After Reset the unit answers again, and the same Next reaches the direction
                  // page.
                  receiver.Receiver().Reset();
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("and the receiver is back", [] { return OnPage(app::SendOrReceivePageTemplate); },
              [] { Button(afx::IdCancel).click(); });

    EXPECT_EQ(Run(script), 0);
    EXPECT_EQ(browserStart, QDir::homePath());
    EXPECT_EQ(test::ReadHostFile(folder / "Pic1.bmp"), "old") << "No replaces nothing";
    EXPECT_FALSE(fs::exists(folder / "Pic12.bmp"));
}

// A category named with each text of the code page lists its image, whose name is that text too,
// and the image is received into its file.
TEST_F(WizardTest, CategoriesNamedInTheCodePageListAndTransferTheirImages)
{
    // One row for each text of code page 1252. Each row has the raw code page text, its UTF-8 form
    // and a name for messages.
    const auto rows = test::CodePageTexts(1252);
    sim::ImagesSetup_t setup;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Category ids start at 1, with the slot handle 10 above the row's index.
        const auto id = static_cast<std::uint8_t>(i + 1);
        setup.categories.emplace_back(id, rows[i].text);
        // The unassigned bytes leave no mark in a file name: a number keeps the files apart.
        sim::ImageSlot_t slot =
            test::EightBitSlot(static_cast<std::uint16_t>(10 + i), 8, 12, rows[i].text + " " + std::to_string(i));
        slot.category = id;
        setup.slots.push_back(slot);
    }
    SerialSim_t receiver("Text Unit", 250, kImageProtocols, setup);
    RegisterPorts({receiver.Port()});
    app::GetRegistry().XferDirection.Set(app::Registry_t::Receive);
    const fs::path folder = gui::NewFolder("code-page");

    gui::Script_t script;
    script.Step("the welcome page", [] { return OnPage(app::WelcomePageTemplate); },
                [] { Button(app::WizardSheet_t::IdNext).click(); })
        .Step("the receiver", [] { return OnPage(app::UnitSelectionPageTemplate) && DeviceDialog().HasScanned(); },
              [&] {
                  ChooseDevice(receiver.Name());
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("receive", [] { return OnPage(app::SendOrReceivePageTemplate); },
              [] { Button(app::WizardSheet_t::IdNext).click(); })
        .Step("every category by its name", [] { return OnPage(app::TransferImagePageTemplate); },
              [&] {
                  std::vector<std::string> names;
                  for (const test::CodePageText_t& row : rows)
                      names.push_back(row.utf8);
                  EXPECT_EQ(Categories(), names);
                  Shoot("code_page_categories");
              });
    // Three steps per category are appended to the same script before Run. The lambdas take row by
    // reference into rows, which lives until Run returns.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const test::CodePageText_t& row = rows[i];
        script
            .Step(std::string("the category ") + row.name,
                  [] { return OnPage(app::TransferImagePageTemplate) && gui::FindMessageBox() == nullptr; },
                  [&row, i] {
                      // The list shows the UTF-8 form, so the category is chosen by it.
                      ChooseCategory(row.utf8);
                      EXPECT_EQ(Rows(1), std::vector<std::string>{row.utf8 + " " + std::to_string(i)}) << row.name;
                      Item<QPushButton>(app::ItemSelectAll).click();
                      Button(app::WizardSheet_t::IdNext).click();
                  })
            .Step(std::string("the folder for ") + row.name, [] { return FileDialog(afx::FolderBrowserName) != nullptr; },
                  [&] { AcceptFile(afx::FolderBrowserName, folder); })
            .Step(std::string("received ") + row.name, [] { return OnPage(app::FinishPageTemplate); },
                  [&, i] {
                      // The expected file name comes from the same function the program uses, so
                      // unassigned bytes are dropped the same way.
                      const std::string file = bio::ImageFileName(test::EntryOf(receiver.Images().Slot(static_cast<std::uint16_t>(10 + i)))).string();
                      EXPECT_EQ(FilePixels(folder / (file + ".bmp")), ReferencePixels(receiver.Images().Slot(static_cast<std::uint16_t>(10 + i))));
                      // Back to the transfer page, where the next category's step waits.
                      Button(app::WizardSheet_t::IdBack).click();
                  });
    }
    // After the last category, Cancel ends the run.
    script.Step("done", [] { return OnPage(app::TransferImagePageTemplate); }, [] { Button(afx::IdCancel).click(); });
    EXPECT_EQ(Run(script), 0);
    // Each image wrote its own file, so the folder holds as many files as there are rows.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(rows.size()))
        << "one file for each image";
}

TEST_F(WizardTest, AUsbUnitIdPreselectsItsReceiver)
{
    sim::ImagesSetup_t none;
    struct Case_t {
        const char* name;
        const char* unitId;
        std::string protocols;
        bool images;
        std::uint32_t firstPage;
    };
    // Only unit id 7 with images and A903 is preselected. The wizard then starts at the direction
    // page with three pages. An unknown id, an empty image list, or a list without A903 starts at
    // the welcome page.
    const Case_t cases[] = {
        {"the receiver of that id", "7", kImageProtocols, true, app::SendOrReceivePageTemplate},
        {"an id no receiver has", "8", kImageProtocols, true, app::WelcomePageTemplate},
        {"an empty image list", "7", kImageProtocols, false, app::WelcomePageTemplate},
        {"no data type 8", "7", "P000 L001 A010 A907 D908 T001", true, app::WelcomePageTemplate},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder of sockets for each case. Unit 3 is always present on "a", so the id, not
        // the count, chooses the receiver.
        test::UsbSimFolder_t usb;
        UsbSim_t other(usb.Socket("a"), 3, kImageProtocols, sim::DemoImages());
        UsbSim_t receiver(usb.Socket("b"), 7, c.protocols, c.images ? sim::DemoImages() : sim::ImagesSetup_t{});
        gui::Script_t script;
        script.Step("the first page", [&] { return OnPage(c.firstPage); },
                    [&] {
                        // Whatever page comes first is index 0, with only Next enabled.
                        EXPECT_EQ(Sheet().GetActiveIndex(), 0);
                        EXPECT_TRUE(Button(app::WizardSheet_t::IdNext).isEnabled());
                        EXPECT_FALSE(Button(app::WizardSheet_t::IdBack).isEnabled()) << "Next only";
                        if (c.firstPage == app::SendOrReceivePageTemplate) {
                            EXPECT_EQ(Sheet().GetPageCount(), 3);
                            Shoot("preselected");
                        }
                        Button(afx::IdCancel).click();
                    });
        // The unit id is passed on the command line, after the program name that Run adds.
        EXPECT_EQ(Run(script, {"/UsbUnitId", c.unitId}), 0);
    }
}

TEST_F(WizardTest, AFailingHandlerEndsTheWizardInTheReport)
{
    // No extra ports, so discovery has nothing to find while the wizard fails.
    RegisterPorts({});
    gui::Script_t script;
    script.Step("the welcome page", [] { return OnPage(app::WelcomePageTemplate); },
                // What any handler of the wizard does with a failure: it never crosses Qt's loop.
                [] { afx::Guard([] { throw glo::Assert_t("WizardHandler", 77); }); })
        .Step("the fallback error dialog", [] { return gui::FindDialog(5609) != nullptr; },
              [] {
                  EXPECT_EQ(Frame(), nullptr) << "the wizard ended first";
                  static_cast<QPushButton&>(afx::GetDlgItem(*gui::FindDialog(5609), afx::IdOk)).click();
              });
    // Built directly rather than through Run. Here the run must return 1 and leave a log, and Run
    // would count a log as a failure.
    std::vector<const char*> argv{"Picora"};
    app::Application_t application(1, argv.data());
    script.Start();
    EXPECT_EQ(application.Run(), 1);
    EXPECT_TRUE(script.Done()) << script.Current();
    const std::string log = test::ReadHostFile(err::LogFilePath());
    // The log records the assertion's source name in upper case, WIZARDHANDLER, and its line
    // number 77.
    EXPECT_NE(log.find("<SourceFileName>WIZARDHANDLER</SourceFileName>"), std::string::npos) << log;
    EXPECT_NE(log.find("<SourceFileLine>77</SourceFileLine>"), std::string::npos) << log;
}

TEST_F(WizardTest, ATypedNewFolderIsWhereTheImagesGoAndEnterFinishes)
{
    SerialSim_t images("Trail Unit", 250, kImageProtocols, ImageReceiverSlots());
    RegisterPorts({images.Port()});
    gdx::GetSettings().LastDevice.Set(images.Name());
    app::GetRegistry().XferDirection.Set(app::Registry_t::Receive);
    // The browser opens in the folder around the one the person makes.
    const fs::path around = gui::NewFolder("around");
    app::GetRegistry().DefaultDirectory.Set(around.string());
    const fs::path chosen = around / "Holiday pictures";
    std::optional<int> ended;

    gui::Script_t script;
    script.Step("the welcome page", [] { return OnPage(app::WelcomePageTemplate); },
                [] { Press(*Frame(), Qt::Key_Return); })
        .Step("the receivers listed", [] { return OnPage(app::UnitSelectionPageTemplate) && DeviceDialog().HasScanned(); },
              [] { Press(*Frame(), Qt::Key_Return); })
        .Step("receive", [] { return OnPage(app::SendOrReceivePageTemplate); }, [] { Press(*Frame(), Qt::Key_Return); })
        .Step("the images", [] { return OnPage(app::TransferImagePageTemplate); },
              [] {
                  Item<QPushButton>(app::ItemSelectAll).click();
                  Press(*Frame(), Qt::Key_Return);
              })
        .Step("the path of a folder not yet made", [] { return FileDialog(afx::FolderBrowserName) != nullptr; },
              [&] {
                  EXPECT_EQ(FileDialog(afx::FolderBrowserName)->directory().absolutePath().toStdString(), around.string());
                  // The typed folder does not exist yet, so the browser reports it and stays open.
                  TypeIntoBrowser(chosen.string());
              })
        .Step("it does not exist", [] { return gui::FindMessageBox() != nullptr; },
              [] {
                  EXPECT_NE(gui::MessageBoxText().find("Holiday pictures"), std::string::npos) << gui::MessageBoxText();
                  gui::SaveScreenshot(*gui::FindMessageBox(), "wizard/browser_not_found");
                  // The message box is accepted directly, which closes it as OK does.
                  static_cast<QMessageBox*>(gui::FindMessageBox())->accept();
              })
        .Step("the browser stays", [] { return FileDialog(afx::FolderBrowserName) != nullptr && gui::FindMessageBox() == nullptr; },
              [] {
                  // Qt's own file dialog names its new-folder button "newFolderButton".
                  auto* make = FileDialog(afx::FolderBrowserName)->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
                  ASSERT_NE(make, nullptr);
                  make->click();
              })
        .Step("the new folder's name", [] {
                  // The name is edited in the list, in a field of its own.
                  for (QLineEdit* field : FileDialog(afx::FolderBrowserName)->findChildren<QLineEdit*>())
                      if (field != &BrowserNameField() && field->isVisible())
                          return true;
                  return false;
              },
              [] {
                  for (QLineEdit* field : FileDialog(afx::FolderBrowserName)->findChildren<QLineEdit*>())
                      if (field != &BrowserNameField() && field->isVisible()) {
                          ActivateBrowser();
                          field->setFocus();
                          field->selectAll();
                          // The default name is replaced with "Holiday pictures", and Return
                          // commits it. The next step waits until the folder exists on disk.
                          QTest::keyClicks(field, QStringLiteral("Holiday pictures"));
                          QTest::keyClick(field, Qt::Key_Return);
                          break;
                      }
              })
        .Step("its path typed again", [&] { return fs::is_directory(chosen); },
              [&] {
                  gui::SaveScreenshot(*FileDialog(afx::FolderBrowserName), "wizard/browser_new_folder");
                  // The same path, now an existing folder, is accepted, and the transfer starts.
                  TypeIntoBrowser(chosen.string());
              })
        .Step("the images in the folder typed", [] { return OnPage(app::FinishPageTemplate); },
              [&] {
                  EXPECT_EQ(Item<QLabel>(app::ItemFinishText).text().toStdString(), Format(2038, chosen.string()));
                  EXPECT_EQ(FilesIn(chosen), (std::vector<std::string>{"Anchor.bmp", "Buy.bmp", "Flag.bmp"}));
                  // The folder made in the list was renamed, not made beside another, so "around"
                  // holds it alone.
                  EXPECT_EQ(FilesIn(around), std::vector<std::string>{"Holiday pictures"}) << "nothing beside it";
                  // A fresh Registry_t shows the typed folder was stored as the next starting
                  // folder.
                  EXPECT_EQ(app::Registry_t().DefaultDirectory.GetValue(), chosen.string());
                  Frame()->activateWindow();
                  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
                  // Focus must not sit on Back, and Finish is the default button, so the Return
                  // below finishes the wizard.
                  EXPECT_NE(QApplication::focusWidget(), &Button(app::WizardSheet_t::IdBack));
                  EXPECT_EQ(Sheet().GetDefaultButton(), &Button(app::WizardSheet_t::IdFinish));
                  // Records the frame's result code, checked after Run against IdOk.
                  QObject::connect(Frame(), &QDialog::finished, [&](int result) { ended = result; });
                  Press(*Frame(), Qt::Key_Return);
              });

    EXPECT_EQ(Run(script), 0);
    EXPECT_EQ(ended, std::optional<int>(afx::IdOk)) << "Enter is Finish after a receive";
}

TEST_F(WizardTest, EveryPageByKeyboardWithItsOwnLettersAndItsHelp)
{
    SerialSim_t images("Trail Unit", 250, kImageProtocols, sim::DemoImages());
    RegisterPorts({images.Port()});
    gdx::GetSettings().LastDevice.Set(images.Name());
    // With Send stored, the direction page should open with Send focused.
    app::GetRegistry().XferDirection.Set(app::Registry_t::Send);
    // The bitmaps to send: the slots' own pictures with every byte inverted.
    const fs::path outgoing = gui::NewFolder("keyboard");
    std::map<std::uint16_t, std::vector<unsigned char>> sent;
    for (const auto& [handle, name] : {std::pair<std::uint16_t, const char*>{1, "Flag"}, {2, "Anchor"}}) {
        std::vector<std::uint8_t> info, pixels;
        sim::Images_t::ReferenceBitmap(images.Images().Slot(handle), info, pixels);
        for (auto& b : pixels)
            b = static_cast<std::uint8_t>(~b);
        win::WriteBitmapFile((outgoing / (std::string(name) + ".bmp")).string(), info, pixels);
        sent[handle] = pixels;
    }
    std::optional<int> ended;

    gui::Script_t script;
    script
        .Step("the welcome page", [] { return OnPage(app::WelcomePageTemplate); },
              [] {
                  ExpectUniqueMnemonics("welcome");
                  ExpectHelpOf(app::WelcomePageTemplate, "welcome");
                  // The contents and a topic it leads to, and back.
                  Press(*Frame(), Qt::Key_F1);
                  ASSERT_NE(Help(), nullptr);
                  // The contents topic must link to the command-line topic through a "help:"
                  // address.
                  static_cast<QPushButton&>(afx::GetDlgItem(*Help(), app::ItemHelpContents)).click();
                  EXPECT_EQ(Help()->GetTopic(), app::HelpContentsTopic);
                  auto& text = static_cast<QTextBrowser&>(afx::GetDlgItem(*Help(), app::ItemHelpText));
                  EXPECT_NE(text.toHtml().indexOf(QStringLiteral("help:%1").arg(app::CommandLineHelpTopic)), -1);
                  gui::SaveScreenshot(*Help(), "wizard/help_contents");
                  // Follows the link as the browser would, by setting its source to the topic's
                  // address.
                  text.setSource(app::HelpTopicUrl(app::CommandLineHelpTopic));
                  EXPECT_EQ(Help()->GetTopic(), app::CommandLineHelpTopic);
                  EXPECT_NE(text.toPlainText().indexOf(QStringLiteral("/handle:")), -1);
                  gui::SaveScreenshot(*Help(), "wizard/help_command_line");
                  auto& back = static_cast<QPushButton&>(afx::GetDlgItem(*Help(), app::ItemHelpBack));
                  ASSERT_TRUE(back.isEnabled());
                  // Back in the help window returns from the command-line topic to the contents.
                  back.click();
                  EXPECT_EQ(Help()->GetTopic(), app::HelpContentsTopic);
                  Help()->close();
                  Press(*Frame(), Qt::Key_Return);
              })
        .Step("the receivers listed", [] { return OnPage(app::UnitSelectionPageTemplate) && DeviceDialog().HasScanned(); },
              [] {
                  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == Frame(); }));
                  // Focus starts on the receiver list only after the scan, which is why the step
                  // waits for HasScanned.
                  EXPECT_EQ(QApplication::focusWidget(), &afx::GetDlgItem(DeviceDialog(), gdx::ItemDeviceList))
                      << "once the search has found the receivers, the keyboard is at their list";
                  ExpectUniqueMnemonics("unit selection");
                  ExpectHelpOf(app::UnitSelectionPageTemplate, "unit_selection");
                  // Alt+D leads to the list of receivers.
                  Press(*Frame(), Qt::Key_D, Qt::AltModifier);
                  EXPECT_EQ(QApplication::focusWidget(), &afx::GetDlgItem(DeviceDialog(), gdx::ItemDeviceList));
                  Press(*Frame(), Qt::Key_Return);
              })
        .Step("send or receive", [] { return OnPage(app::SendOrReceivePageTemplate); },
              [] {
                  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == Frame(); }));
                  EXPECT_EQ(QApplication::focusWidget(), &Item<QRadioButton>(app::ItemSend))
                      << "the page starts at the choice made, not at "
                      << QApplication::focusWidget()->metaObject()->className() << " "
                      << QApplication::focusWidget()->objectName().toStdString();
                  ExpectUniqueMnemonics("send or receive");
                  ExpectHelpOf(app::SendOrReceivePageTemplate, "send_or_receive");
                  // A button's letter presses it, as a click that takes its moment.
                  Press(*Frame(), Qt::Key_R, Qt::AltModifier);
                  EXPECT_TRUE(QTest::qWaitFor([] { return Item<QRadioButton>(app::ItemReceive).isChecked(); }));
                  Press(*Frame(), Qt::Key_S, Qt::AltModifier);
                  EXPECT_TRUE(QTest::qWaitFor([] { return Item<QRadioButton>(app::ItemSend).isChecked(); }));
                  Press(*Frame(), Qt::Key_Return);
              })
        .Step("the images to send", [] { return OnPage(app::TransferImagePageTemplate); },
              [] {
                  ExpectUniqueMnemonics("transfer");
                  ExpectHelpOf(app::TransferImagePageTemplate, "transfer");
                  auto& list = Item<QTreeWidget>(app::ItemImageList);
                  // The two demonstration images the send offers. The selection is cleared so
                  // Alt+A has something to do.
                  ASSERT_EQ(list.topLevelItemCount(), 2);
                  list.clearSelection();
                  Press(*Frame(), Qt::Key_A, Qt::AltModifier);
                  EXPECT_TRUE(QTest::qWaitFor([&] { return list.selectedItems().size() == 2; })) << "Alt+A is Select all";
                  // Alt+A must select all without moving focus to the About command.
                  EXPECT_NE(QApplication::focusWidget(), &afx::GetDlgItem(Sheet(), app::AboutCommand));
                  // Alt+C must move focus to the category combo box.
                  Press(*Frame(), Qt::Key_C, Qt::AltModifier);
                  EXPECT_EQ(QApplication::focusWidget(), &Item<QComboBox>(app::ItemCategory));
                  Press(*Frame(), Qt::Key_Return);
              })
        .Step("the folder to send from", [] { return FileDialog(afx::FolderBrowserName) != nullptr; },
              [&] { TypeIntoBrowser(outgoing.string()); })
        .Step("the images sent", [] { return OnPage(app::FinishPageTemplate); },
              [&] {
                  for (const auto& [handle, pixels] : sent)
                      EXPECT_EQ(ReferencePixels(images.Images().Slot(handle)), pixels) << "slot " << handle;
                  ExpectUniqueMnemonics("finish");
                  ExpectHelpOf(app::FinishPageTemplate, "finish");
                  // The finish page has no control of its own to focus, so focus starts on Finish.
                  EXPECT_EQ(QApplication::focusWidget(), &Button(app::WizardSheet_t::IdFinish))
                      << "a page with nothing to focus starts at its default button";
                  Shoot("finish_send_keyboard");
                  QObject::connect(Frame(), &QDialog::finished, [&](int result) { ended = result; });
                  Press(*Frame(), Qt::Key_Return);
              });

    EXPECT_EQ(Run(script), 0);
    EXPECT_EQ(ended, std::optional<int>(afx::IdOk)) << "Enter is Finish after a send";
}

TEST_F(WizardTest, AFolderThatCannotTakeTheImagesKeepsThePage)
{
    SerialSim_t images("Trail Unit", 250, kImageProtocols, sim::DemoImages());
    RegisterPorts({images.Port()});
    gdx::GetSettings().LastDevice.Set(images.Name());
    app::GetRegistry().XferDirection.Set(app::Registry_t::Receive);
    const fs::path around = gui::NewFolder("gone");
    const fs::path removed = around / "removed";
    // A folder the person may not write into; one of the kernel's for a user who may write
    // everywhere else (whose files the browser may read without waiting).
    const fs::path kernels = "/proc/self/fdinfo";
    fs::path locked = kernels;
    // Root ignores permission bits on ordinary folders, so for root the test uses a kernel folder
    // it cannot write into. For other users it uses a new folder with read and enter rights only.
    if (geteuid() != 0) {
        locked = gui::NewFolder("locked");
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    }
    // Each report must come from the log, with "WIN_" in it. The log is then removed, so the next
    // report is checked on its own and Run's final check finds no log, and the error dialog is
    // closed.
    const auto reported = [](const std::string& step) {
        return std::function<void()>([step] {
            const std::string log = test::ReadHostFile(err::LogFilePath());
            EXPECT_NE(log.find("WIN_"), std::string::npos) << step << ": " << log;
            fs::remove(err::LogFilePath());
            static_cast<QPushButton&>(afx::GetDlgItem(*gui::FindDialog(5609), afx::IdOk)).click();
        });
    };

    gui::Script_t script;
    script.Step("the welcome page", [] { return OnPage(app::WelcomePageTemplate); },
                [] { Button(app::WizardSheet_t::IdNext).click(); })
        .Step("the receivers listed", [] { return OnPage(app::UnitSelectionPageTemplate) && DeviceDialog().HasScanned(); },
              [] { Button(app::WizardSheet_t::IdNext).click(); })
        .Step("receive", [] { return OnPage(app::SendOrReceivePageTemplate); },
              [] { Button(app::WizardSheet_t::IdNext).click(); })
        .Step("the images", [] { return OnPage(app::TransferImagePageTemplate); },
              [] { Button(app::WizardSheet_t::IdNext).click(); })
        .Step("a folder removed once chosen", [] { return FileDialog(afx::FolderBrowserName) != nullptr; },
              [&] {
                  // The folder exists when it is accepted and is gone by the time the images are
                  // written.
                  fs::create_directory(removed);
                  AcceptFile(afx::FolderBrowserName, removed);
                  fs::remove(removed);
              })
        .Step("the report of the removed folder", [] { return gui::FindDialog(5609) != nullptr; }, reported("removed"))
        .Step("the page stays", [] { return OnPage(app::TransferImagePageTemplate) && gui::FindDialog(5609) == nullptr; },
              [&] {
                  // Nothing was written into the parent folder in place of the removed one.
                  EXPECT_TRUE(FilesIn(around).empty()) << "no image lands elsewhere";
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("a folder that may not be written", [] { return FileDialog(afx::FolderBrowserName) != nullptr; },
              [&] { AcceptFile(afx::FolderBrowserName, locked); })
        .Step("the report of the locked folder", [] { return gui::FindDialog(5609) != nullptr; }, reported("locked"))
        .Step("the page stays again", [] { return OnPage(app::TransferImagePageTemplate) && gui::FindDialog(5609) == nullptr; },
              [] { Button(app::WizardSheet_t::IdBack).click(); })
        .Step("send", [] { return OnPage(app::SendOrReceivePageTemplate); },
              [] {
                  Item<QRadioButton>(app::ItemSend).setChecked(true);
                  Button(app::WizardSheet_t::IdNext).click();
              })
        .Step("the images to send", [] { return OnPage(app::TransferImagePageTemplate); },
              [] { Button(app::WizardSheet_t::IdNext).click(); })
        .Step("a folder to send from, removed once chosen", [] { return FileDialog(afx::FolderBrowserName) != nullptr; },
              [&] {
                  fs::create_directory(removed);
                  AcceptFile(afx::FolderBrowserName, removed);
                  fs::remove(removed);
              })
        .Step("the files it lacks", [] { return gui::FindMessageBox() != nullptr; },
              [&] {
                  // Message 8611 names the missing file Flag.bmp, with a tab before its path and a
                  // newline after, followed by resource 2017's neighbour 8617.
                  EXPECT_EQ(gui::MessageBoxText(), Format(8611, "\t" + (removed / "Flag.bmp").string() + "\n") + Text(8617));
                  gui::ClickMessageBoxButton(*gui::FindMessageBox(), afx::IdOk);
              })
        .Step("the page stays after the send", [] { return OnPage(app::TransferImagePageTemplate) && gui::FindMessageBox() == nullptr; },
              [] { Button(afx::IdCancel).click(); });

    EXPECT_EQ(Run(script), 0);
    // No send reached the receiver in a way its image store counts as wrong.
    EXPECT_TRUE(images.Images().Violations().empty());
    // Write rights are given back so the test folder can be removed. The kernel folder is left
    // alone.
    if (locked != kernels)
        fs::permissions(locked, fs::perms::owner_all);
}

// Settings the wizard may not write, as a user meets them, made in `root`: no home (the system
// gives the user nobody /nonexistent), a read-only folder of the user's own, a folder another user
// made; a damaged settings file in a read-only folder, and one whose lock another process holds;
// a named pipe in the settings file's place. The good files hold a direction of Send, which the
// wizard reads; the damaged ones hold it too, before the line that breaks them, and the wizard
// starts from the defaults, as it does with the pipe.
struct UnkeptCase_t {
    // The case name, which also ends the name of the notice's picture.
    std::string name;
    // Each variable with its value, or none to unset it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // The folder the wizard would keep its settings in for this case.
    fs::path folder;
    // Whether the folder is given to the unprivileged user who runs the wizard.
    bool ownFolder;
    // Whether the folder keeps its write rights, set for the folder's owner.
    bool writableFolder;
    std::optional<std::string> hive; // the settings file's text; none: no file
    bool lockHeld;                   // by another process, while the wizard runs
    bool damaged;
    bool pipe; // a named pipe, without a writer, in the file's place
};

// Send is stored as 01,00,00,00, so a wizard that reads this file starts with Send.
const std::string kSendHive = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Korvel\\Picora\\Settings]\n"
                              "\"XferDirection\"=hex:01,00,00,00\n";
// The added line never closes its quote, which breaks the file after the direction line.
const std::string kDamagedHive = kSendHive + "\"LastDevice\"=\"unclosed\n";

// Six cases, all under root except no_home. For example, read_only_folder points XDG_CONFIG_HOME
// at root/config and unsets the registry-folder variable. The settings folder is then derived
// below root/config, owned by the user but read-only.
std::vector<UnkeptCase_t> UnkeptCases(const fs::path& root)
{
    return {
        {"no_home", {{"HOME", "/nonexistent"}, {"XDG_CONFIG_HOME", std::nullopt}, {"PICORA_REGISTRY_DIR", std::nullopt}},
         "/nonexistent/.config/Korvel", false, false, std::nullopt, false, false, false},
        {"read_only_folder", {{"XDG_CONFIG_HOME", (root / "config").string()}, {"PICORA_REGISTRY_DIR", std::nullopt}},
         root / "config" / "Korvel", true, false, kSendHive, false, false, false},
        {"another_users_folder", {{"PICORA_REGISTRY_DIR", (root / "theirs").string()}}, root / "theirs", false, false, kSendHive,
         false, false, false},
        {"damaged_file_in_a_read_only_folder", {{"PICORA_REGISTRY_DIR", (root / "damaged").string()}}, root / "damaged", true,
         false, kDamagedHive, false, true, false},
        {"damaged_file_in_use", {{"PICORA_REGISTRY_DIR", (root / "busy").string()}}, root / "busy", true, true, kDamagedHive,
         true, true, false},
        {"named_pipe", {{"PICORA_REGISTRY_DIR", (root / "pipe").string()}}, root / "pipe", true, true, std::nullopt, false,
         false, true},
    };
}

// What tells this program, run again for one case, that it is that run.
constexpr const char* UnkeptCaseVariable = "PICORA_TEST_UNKEPT_CASE";
// The folder all cases are built in, passed to the run for one case.
constexpr const char* UnkeptRootVariable = "PICORA_TEST_UNKEPT_ROOT";
// Set for the run that plays the user while the settings file is locked.
constexpr const char* InUseVariable = "PICORA_TEST_SETTINGS_IN_USE";
// The user's settings folder that the linked-settings run points the wizard at.
constexpr const char* LinkedSettingsVariable = "PICORA_TEST_LINKED_SETTINGS";
// The string resource id of the notice the linked-settings run expects.
constexpr const char* LinkedNoticeVariable = "PICORA_TEST_LINKED_NOTICE";
// The picture name the linked-settings run saves the notice under.
constexpr const char* LinkedShotVariable = "PICORA_TEST_LINKED_SHOT";

// Runs one test of this program again, as a user without privileges (or, where not `asUser`, as
// this process's user), with the settings given (NAME=value) and a temporary folder of its own in
// `root`; the pictures it keeps, named in `shots`, join this run's. Its exit status.
int RunTestAgain(const fs::path& root, const std::string& test, const std::vector<std::string>& settings,
                 const std::vector<std::string>& shots, bool asUser = true)
{
    // The run's own folder, with a shots subfolder, is given to the unprivileged user when the run
    // is made as that user.
    const fs::path run = root / "run";
    fs::create_directories(run / "shots");
    if (asUser)
        test::GiveToUnprivileged(run);
    std::vector<std::string> all = settings;
    // The temporary folder and the screenshot folder are pointed into the run's folder. The shard
    // variables are forced to one shard, so the filter's single test is not dropped.
    all.insert(all.end(), {"TMPDIR=" + run.string(), "PICORA_SCREENSHOT_DIR=" + (run / "shots").string(),
                           // The one test, whatever shard of the tests this run is.
                           "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"});
    // This test program itself, run again with a filter that selects one test.
    const std::string program = fs::read_symlink("/proc/self/exe");
    const std::vector<std::string> arguments = {"--gtest_filter=WizardTest." + test};
    const int result = asUser ? test::RunProgramUnprivileged(program, arguments, all)
                              : test::RunProgram(program, arguments, all);
    // Each picture the run should have kept is checked, then copied into this run's screenshot
    // folder, replacing any older one.
    for (const std::string& name : shots) {
        const fs::path shot = fs::path("wizard") / (name + ".png");
        EXPECT_TRUE(fs::exists(run / "shots" / shot)) << "the run kept no picture " << name;
        if (!fs::exists(run / "shots" / shot))
            continue;
        fs::create_directories(gui::ScreenshotFolder() / "wizard");
        fs::copy_file(run / "shots" / shot, gui::ScreenshotFolder() / shot, fs::copy_options::overwrite_existing);
    }
    return result;
}

// Lets every user pass through a folder made for a test run again as the user.
void OpenToEveryUser(const fs::path& folder)
{
    // Read and enter rights for group and others, with all rights for the owner, giving 0755.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
}

// Where the wizard may not write its settings, it says so once, over its first page, and goes on
// with what it could read (the defaults, for a damaged file): choices made are kept for the run,
// and nothing is written there. The test runs this program again, as a user without privileges,
// for each case; that run plays the user.
TEST_F(WizardTest, SettingsTheUserMayNotWriteAreSaidOnceAndTheWizardGoesOn)
{
    // The branch taken by the run for one case. It applies the case's environment and plays the
    // user against the settings it finds.
    if (const char* index = std::getenv(UnkeptCaseVariable)) {
        const UnkeptCase_t c = UnkeptCases(std::getenv(UnkeptRootVariable)).at(std::stoul(index));
        for (const auto& [name, value] : c.environment) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // A readable, undamaged file gives Send. Otherwise the defaults give Receive. The choice
        // made later is the opposite, so keeping it for the run shows.
        const app::Registry_t::XferDirection_t read = c.hive && !c.damaged ? app::Registry_t::Send : app::Registry_t::Receive;
        const app::Registry_t::XferDirection_t chosen = read == app::Registry_t::Send ? app::Registry_t::Receive : app::Registry_t::Send;
        const std::string file = (c.folder / "HKEY_CURRENT_USER.reg").string();
        // The pipe case expects the not-a-file notice. A damaged file expects its own notice,
        // naming the lock as the reason when the lock is held and "Permission denied" otherwise.
        // Every other case expects the unkept notice, naming the folder and "Permission denied".
        const std::string notice =
            c.pipe      ? glo::StringResource_t(app::SettingsNotAFileString, GLO_HERE).Format(file, GLO_HERE)
            : c.damaged ? glo::StringResource_t(app::DamagedSettingsString, GLO_HERE)
                              .Format({file, c.lockHeld ? "Locked by another process" : "Permission denied"}, GLO_HERE)
                        : glo::StringResource_t(app::UnkeptSettingsString, GLO_HERE).Format({c.folder.string(), "Permission denied"}, GLO_HERE);
        gui::Script_t script;
        // The notice comes over the visible wizard before any page is used.
        script.Step("the notice", [] { return gui::FindMessageBox() != nullptr; },
                    [&] {
                        EXPECT_EQ(gui::MessageBoxText(), notice);
                        EXPECT_TRUE(Frame() != nullptr && Frame()->isVisible()) << "said over the wizard";
                        gui::SaveScreenshot(*gui::FindMessageBox(), "wizard/unkept_settings_" + c.name);
                        gui::ClickMessageBoxButton(*gui::FindMessageBox(), afx::IdOk);
                    })
            .Step("the welcome page", [] { return OnPage(app::WelcomePageTemplate) && gui::FindMessageBox() == nullptr; },
                  [&] {
                      // The value comes from what could be read. The two settings changed below
                      // must be seen by fresh Registry_t and Settings_t objects too.
                      EXPECT_EQ(app::GetRegistry().XferDirection.GetValue(), read) << "what could be read is used";
                      app::GetRegistry().XferDirection.Set(chosen);
                      gdx::GetSettings().LastDevice.Set("Trail Unit");
                      EXPECT_EQ(app::Registry_t().XferDirection.GetValue(), chosen) << "kept for the run";
                      EXPECT_EQ(gdx::Settings_t(win::ApplicationSettingsKey()).LastDevice.GetValue(), "Trail Unit");
                  })
            .Step("still the welcome page", [] { return OnPage(app::WelcomePageTemplate); },
                  [] {
                      EXPECT_EQ(gui::FindMessageBox(), nullptr) << "said once: " << gui::MessageBoxText();
                      Button(afx::IdCancel).click();
                  });
        EXPECT_EQ(Run(script), 0);
        // The run for one case ends here, without building the cases itself.
        return;
    }

    // In /tmp, which every user may pass through; the run's own folders are given to it.
    const test::TempFolder root("picora-unkept-wizard", "/tmp");
    OpenToEveryUser(root.Path());
    const std::vector<UnkeptCase_t> cases = UnkeptCases(root.Path());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const UnkeptCase_t& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path hive = c.folder / "HKEY_CURRENT_USER.reg";
        std::vector<std::string> files;
        std::optional<test::LockHolder> other;
        if (c.hive) {
            fs::create_directories(c.folder);
            test::WriteHostFile(hive, *c.hive);
            // The file is readable by everyone and writable only by its owner, giving 0644.
            fs::permissions(hive, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
            files.push_back(hive.filename().string());
            if (c.lockHeld) {
                // The lock file is made while the folder may still be written, and is listed as a
                // file expected afterwards.
                test::WriteHostFile(hive.string() + ".lock", "");
                files.push_back(hive.filename().string() + ".lock");
            }
            // Ownership is handed over before the rights are narrowed to 0555 for read-only cases.
            if (c.ownFolder)
                test::GiveToUnprivileged(c.folder);
            if (!c.writableFolder)
                fs::permissions(c.folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
            // The lock is held only once the folder is in its final state, and for the length of
            // the run.
            if (c.lockHeld)
                other.emplace(hive.string() + ".lock");
        }
        if (c.pipe) {
            fs::create_directories(c.folder);
            // The pipe has no writer, so a reader that opened it would wait.
            ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0);
            files.push_back(hive.filename().string());
            test::GiveToUnprivileged(c.folder);
        }
        const int result = RunTestAgain(root.Path(), "SettingsTheUserMayNotWriteAreSaidOnceAndTheWizardGoesOn",
                                         {std::string(UnkeptCaseVariable) + "=" + std::to_string(i),
                                          std::string(UnkeptRootVariable) + "=" + root.Path().string()},
                                         {"unkept_settings_" + c.name});
        // The lock is released once the run has ended, before the folder is checked.
        other.reset();
        EXPECT_EQ(result, 0) << "the run for the case failed (127: it could not be started as the unprivileged user)";
        if (c.hive || c.pipe) {
            // The expected list is already sorted, since "HKEY_CURRENT_USER.reg" sorts before its
            // ".lock", so it matches FilesIn.
            EXPECT_EQ(FilesIn(c.folder), files) << "nothing is written there";
            if (c.hive)
                EXPECT_EQ(test::ReadHostFile(hive), *c.hive);
            else
                EXPECT_TRUE(fs::is_fifo(hive));
            // All rights come back to the owner, so the temporary folder can be removed.
            fs::permissions(c.folder, fs::perms::owner_all);
        } else {
            // For no_home, nothing may have been made under /nonexistent.
            EXPECT_FALSE(fs::exists("/nonexistent")) << "nothing is written there";
        }
    }
}

// Another process holds the lock of the settings file (a second Picora stopped in a debugger,
// flock on HKEY_CURRENT_USER.reg.lock): the wizard reads the stored settings and starts at once,
// for writing back what it read changes nothing; the first choice that changes a setting (the
// receiver chosen) waits for the lock a bounded time, then the wizard says once that the file is
// in use and goes on, every choice kept for the run; the file stays as it was.
TEST_F(WizardTest, ASettingsFileInUseIsSaidOnceAtTheFirstChoiceAndTheWizardGoesOn)
{
    // The unprivileged run. Its sandbox file holds every setting as a last run would leave it, so
    // writing back what was read changes nothing.
    if (std::getenv(InUseVariable) != nullptr) {
        // Everything the wizard keeps, as the last run left it: the direction Send, no receiver.
        const fs::path hive = gui::Sandbox() / "registry" / "HKEY_CURRENT_USER.reg";
        const std::string stored = kSendHive + "\"DefaultDirectory\"=\"\"\n\"LastDevice\"=\"\"\n\"PpcLocation\"=\"\"\n"
                                               "\"PpdLocation\"=\"\"\n\"PalmLocation\"=\"\"\n\"SerialBaudRate\"=\"\"\n"
                                               "\"TurnOff\"=hex:01\n\"RouteCalcData\"=hex:01\n";
        test::WriteHostFile(hive, stored);
        SerialSim_t screen("Pocket Unit", 118, kScreenOnlyProtocols, sim::ImagesSetup_t{}, sim::DemoScreen(118));
        RegisterPorts({screen.Port()});
        // The lock is held for the whole run, from before the wizard starts.
        const test::LockHolder other(hive.string() + ".lock");
        const std::string notice = glo::StringResource_t(app::SettingsInUseString, GLO_HERE).Format(hive.string(), GLO_HERE);

        gui::Script_t script;
        script.Step("the welcome page", [] { return OnPage(app::WelcomePageTemplate); },
                    [] {
                        // Reading at start must not raise the notice.
                        EXPECT_EQ(gui::FindMessageBox(), nullptr) << gui::MessageBoxText();
                        EXPECT_EQ(app::GetRegistry().XferDirection.GetValue(), app::Registry_t::Send) << "the stored direction";
                        Button(app::WizardSheet_t::IdNext).click();
                    })
            .Step("the receiver", [] { return OnPage(app::UnitSelectionPageTemplate) && DeviceDialog().HasScanned(); },
                  [&] {
                      EXPECT_EQ(gui::FindMessageBox(), nullptr) << gui::MessageBoxText();
                      // Choosing this receiver changes LastDevice. After Next, this is the first
                      // change that has to wait for the lock.
                      ChooseDevice(screen.Name());
                      Button(app::WizardSheet_t::IdNext).click();
                  })
            .Step("the notice", [] { return gui::FindMessageBox() != nullptr; },
                  [&] {
                      EXPECT_EQ(gui::MessageBoxText(), notice);
                      gui::SaveScreenshot(*gui::FindMessageBox(), "wizard/settings_in_use");
                      gui::ClickMessageBoxButton(*gui::FindMessageBox(), afx::IdOk);
                  })
            .Step("the direction", [] { return OnPage(app::SendOrReceivePageTemplate) && gui::FindMessageBox() == nullptr; },
                  [] {
                      // The screen-only receiver turns the stored Send into Receive. This change
                      // comes after the notice and must not raise it again.
                      EXPECT_TRUE(Item<QRadioButton>(app::ItemReceive).isChecked()) << "the receiver only captures its screen";
                      Button(app::WizardSheet_t::IdNext).click();
                  })
            .Step("the capture page", [] { return OnPage(app::TransferImagePageTemplate); },
                  [&] {
                      EXPECT_EQ(gui::FindMessageBox(), nullptr) << "said once: " << gui::MessageBoxText();
                      EXPECT_EQ(app::Registry_t().XferDirection.GetValue(), app::Registry_t::Receive) << "kept for the run";
                      EXPECT_EQ(gdx::Settings_t(win::ApplicationSettingsKey()).LastDevice.GetValue(), screen.Name());
                      Shoot("capture_page_settings_in_use");
                      Button(afx::IdCancel).click();
                  });
        EXPECT_EQ(Run(script), 0);
        // The locked file must still hold exactly the text written at the start.
        EXPECT_EQ(test::ReadHostFile(hive), stored) << "the file in use stays as it was";
        return;
    }

    // The outer test runs the case as the unprivileged user, and copies back both pictures it
    // saves.
    const test::TempFolder root("picora-in-use-wizard", "/tmp");
    OpenToEveryUser(root.Path());
    EXPECT_EQ(RunTestAgain(root.Path(), "ASettingsFileInUseIsSaidOnceAtTheFirstChoiceAndTheWizardGoesOn",
                            {std::string(InUseVariable) + "=1"}, {"settings_in_use", "capture_page_settings_in_use"}),
              0)
        << "the run failed (127: it could not be started as the unprivileged user)";
}

// Root's wizard with a user's settings (sudo -E, or PICORA_REGISTRY_DIR in the user's folder)
// whose settings file is a link to root's own private one: it says once that the file leads to a
// file of another user, goes on with the defaults and keeps the choices for the run; the link
// stays, and no file in the user's folder holds what root's file holds. The same where the user's
// settings folder is a link to a folder of root's that every user may write (1777) and the user's
// link to root's file is in there, or where the user's settings file is the user's link into such
// a folder and the user's link to root's file is there, further along the chain: said as another
// user's link.
TEST_F(WizardTest, RootsWizardNeverCarriesItsOwnSettingsThroughAUsersLink)
{
    // The branch for root's rerun. It points the settings folder at the user's folder and expects
    // the notice given by id.
    if (const char* folder = std::getenv(LinkedSettingsVariable)) {
        ::setenv("PICORA_REGISTRY_DIR", folder, 1);
        const std::string file = (fs::path(folder) / "HKEY_CURRENT_USER.reg").string();
        const std::uint32_t id = static_cast<std::uint32_t>(std::stoul(std::getenv(LinkedNoticeVariable)));
        const std::string notice = glo::StringResource_t(id, GLO_HERE).Format(file, GLO_HERE);
        const std::string shot = std::getenv(LinkedShotVariable);
        gui::Script_t script;
        script.Step("the notice", [] { return gui::FindMessageBox() != nullptr; },
                    [&] {
                        EXPECT_EQ(gui::MessageBoxText(), notice);
                        EXPECT_TRUE(Frame() != nullptr && Frame()->isVisible()) << "said over the wizard";
                        gui::SaveScreenshot(*gui::FindMessageBox(), "wizard/" + shot);
                        gui::ClickMessageBoxButton(*gui::FindMessageBox(), afx::IdOk);
                    })
            .Step("the welcome page", [] { return OnPage(app::WelcomePageTemplate) && gui::FindMessageBox() == nullptr; },
                  [] {
                      // Neither Send nor root's receiver name may reach the wizard through the
                      // link.
                      EXPECT_EQ(app::GetRegistry().XferDirection.GetValue(), app::Registry_t::Receive)
                          << "the defaults, not what root's file holds";
                      EXPECT_EQ(gdx::Settings_t(win::ApplicationSettingsKey()).LastDevice.GetValue(), "");
                      app::GetRegistry().XferDirection.Set(app::Registry_t::Send);
                      EXPECT_EQ(app::Registry_t().XferDirection.GetValue(), app::Registry_t::Send) << "kept for the run";
                  })
            .Step("still the welcome page", [] { return OnPage(app::WelcomePageTemplate); },
                  [] {
                      EXPECT_EQ(gui::FindMessageBox(), nullptr) << "said once: " << gui::MessageBoxText();
                      Button(afx::IdCancel).click();
                  });
        EXPECT_EQ(Run(script), 0);
        return;
    }
    // Only root can make a link that is owned by another user and leads to a file only root may
    // read.
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "only root's run is given another user's settings";
    }
    // Where the user's link to root's file lies.
    enum class Way_t {
        UsersFolder,      // in the user's settings folder
        SharedFolder,     // in a folder of root's that every user may write, the user's folder a link to it
        FurtherInSharedFolder, // in such a folder, behind the user's settings file, the user's link to it
    };
    struct Case_t {
        const char* shot;
        std::uint32_t notice;
        Way_t way;
    };
    const Case_t cases[] = {
        {"settings_of_another_user", app::SettingsOfAnotherUserString, Way_t::UsersFolder},
        {"settings_link_of_another_user", app::SettingsLinkOfAnotherUserString, Way_t::SharedFolder},
        {"settings_chain_of_another_user", app::SettingsLinkOfAnotherUserString, Way_t::FurtherInSharedFolder},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.shot);
        const test::TempFolder root("picora-linked-settings", "/tmp");
        OpenToEveryUser(root.Path());
        // Root's folder has rights 0700, and its settings file 0600, holding Send and a receiver
        // name that no other file may contain afterwards.
        const fs::path own = root.Path() / "root";
        const fs::path theirs = root.Path() / "theirs";
        fs::create_directories(own);
        fs::permissions(own, fs::perms::owner_all);
        const fs::path ownHive = own / "HKEY_CURRENT_USER.reg";
        const std::string stored = kSendHive + "\"LastDevice\"=\"Root's own receiver\"\n";
        test::WriteHostFile(ownHive, stored);
        fs::permissions(ownHive, fs::perms::owner_read | fs::perms::owner_write);
        const fs::path shared = root.Path() / "shared";
        if (c.way != Way_t::UsersFolder) {
            fs::create_directories(shared);
            // 01777: everyone may write, and the sticky bit lets only a file's owner remove or
            // rename it.
            fs::permissions(shared, fs::perms(01777));
        }
        // In the shared case, the user's settings folder is itself a link to the shared folder.
        if (c.way == Way_t::SharedFolder)
            fs::create_directory_symlink(shared, theirs);
        else
            fs::create_directories(theirs);
        // Worked chain for the last case: theirs/HKEY_CURRENT_USER.reg leads to shared/settings,
        // which leads to root's file.
        const fs::path link = c.way == Way_t::FurtherInSharedFolder ? shared / "settings" : theirs / "HKEY_CURRENT_USER.reg";
        fs::create_symlink(ownHive, link);
        if (c.way == Way_t::FurtherInSharedFolder)
            fs::create_symlink(link, theirs / "HKEY_CURRENT_USER.reg");
        test::GiveToUnprivileged(theirs);
        if (c.way != Way_t::UsersFolder) {
            // lchown changes the owner of the link itself, not of its target, so the link in the
            // shared folder belongs to the user.
            ASSERT_EQ(::lchown(link.c_str(), test::kUnprivilegedId, test::kUnprivilegedId), 0);
        }

        // Passing false runs the wizard as this process's user, root, with the user's settings
        // folder.
        EXPECT_EQ(RunTestAgain(root.Path(), "RootsWizardNeverCarriesItsOwnSettingsThroughAUsersLink",
                               {std::string(LinkedSettingsVariable) + "=" + theirs.string(),
                                std::string(LinkedNoticeVariable) + "=" + std::to_string(c.notice),
                                std::string(LinkedShotVariable) + "=" + c.shot},
                               {c.shot}, false),
                  0);
        // The link itself is still in place, unresolved and not replaced by a file.
        EXPECT_TRUE(fs::is_symlink(link)) << "the link is left as it is";
        EXPECT_EQ(test::ReadHostFile(ownHive), stored);
        // Looked at without following a link: the system may refuse root to follow the user's
        // link in the shared folder (fs.protected_symlinks).
        for (const fs::path& folder : {theirs, shared}) {
            std::error_code missing;
            // In the UsersFolder case the shared folder was never made. The error_code form then
            // gives an empty walk instead of throwing.
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, missing)) {
                // Only real files are read. symlink_status does not follow links, so root's file,
                // reached only through a link, is never read here.
                if (fs::is_regular_file(entry.symlink_status())) {
                    EXPECT_EQ(test::ReadHostFile(entry.path()).find("Root's own receiver"), std::string::npos)
                        << entry.path();
                }
            }
        }
    }
}

} // namespace
