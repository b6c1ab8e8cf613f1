#include "app/qt/QtUserInterface.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/qt/AFX_Guard.h"
#include "afx/qt/AFX_MessageBox.h"
#include "app/Application.h"
#include "app/qt/WizardFrame.h"
#include "gdx/qt/GDX_QtPanels.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "os/OS_RegistryStore.h"
#include "os/OS_Tasks.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace app {

namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt ends the process when it cannot open the display: the user hears why, and the exit code is
// the program's failure. Qt's messages are Qt's own texts, not the program's: they reach the
// terminal as the UTF-8 they are, with no character lost to the code page.
void OnQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const QByteArray utf8 = message.toUtf8();
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", utf8.constData());
        return;
    }
    std::fprintf(stderr, "%s\n%s\n", NoDisplayMessage, utf8.constData());
    std::fflush(stderr);
    std::_Exit(1);
}

void ShowUnkeptSettings(os::Unkept_t why, const std::filesystem::path& place, int code)
{
    std::string text;
    switch (why) {
    case os::Unkept_t::FolderNotWritable:
        text = glo::StringResource_t(UnkeptSettingsString, GLO_HERE).Format({glo::PathText(place), os::ErrorText(code)}, GLO_HERE);
        break;
    case os::Unkept_t::FileInUse:
        text = glo::StringResource_t(SettingsInUseString, GLO_HERE).Format(glo::PathText(place), GLO_HERE);
        break;
    case os::Unkept_t::FileDamaged:
        text = glo::StringResource_t(DamagedSettingsString, GLO_HERE).Format({glo::PathText(place), os::ErrorText(code)}, GLO_HERE);
        break;
    case os::Unkept_t::NotAFile:
        text = glo::StringResource_t(SettingsNotAFileString, GLO_HERE).Format(glo::PathText(place), GLO_HERE);
        break;
    case os::Unkept_t::AnotherUsersFile:
        text = glo::StringResource_t(SettingsOfAnotherUserString, GLO_HERE).Format(glo::PathText(place), GLO_HERE);
        break;
    case os::Unkept_t::AnotherUsersLink:
        text = glo::StringResource_t(SettingsLinkOfAnotherUserString, GLO_HERE).Format(glo::PathText(place), GLO_HERE);
        break;
    }
    afx::ShowMessageBox(text, afx::MbOk | afx::MbIconWarning, 0);
}

} // namespace

QtUserInterface_t::QtUserInterface_t(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

QtUserInterface_t::~QtUserInterface_t() = default;

bool QtUserInterface_t::Start()
{
    if (QApplication::instance() == nullptr) {
        if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
            std::fprintf(stderr, "%s\n", NoDisplayMessage);
            return false;
        }
        const QtMessageHandler previous = qInstallMessageHandler(OnQtMessage);
        m_application = std::make_unique<QApplication>(m_argc, m_argv);
        qInstallMessageHandler(previous);
    }
    gdx::InstallQtUserInterface();
    return true;
}

void QtUserInterface_t::RunWizard(Application_t& application)
{
    // Settings the wizard cannot keep (a folder the user may not write, a file another program
    // keeps locked, a damaged file that cannot be put aside, a named pipe or a device in the
    // file's place, a link to another user's file, another user's link in a shared folder) are
    // said once, over the wizard, which goes on with them in memory: with a listener the store
    // keeps a change the locked file refuses. The store tells it under its lock and from any
    // thread: the box waits for the loop.
    os::RegistryStore_t& store = os::RegistryStore_t::Instance();
    store.SetUnkeptListener([](os::Unkept_t why, const std::filesystem::path& place, int code) {
        QMetaObject::invokeMethod(
            qApp, [why, place, code] { afx::Guard([&] { ShowUnkeptSettings(why, place, code); }); }, Qt::QueuedConnection);
    });
    struct Unlisten_t {
        os::RegistryStore_t& store;
        ~Unlisten_t() { store.SetUnkeptListener(nullptr); }
    } unlisten{store};
    WizardFrame_t frame(application.GetCommandLineInfo());
    frame.DoModal();
}

} // namespace app
