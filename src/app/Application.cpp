#include "app/Application.h"

#include "app/UserInterface.h"

#include "err/ERR_FatalDialog.h"
#include "err/ERR_LaunchErrorReporter.h"
#include "gdx/GDX_Device.h"
#include "gdx/GDX_SerialGps.h"
#include "gdx/GDX_UsbGps.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "ioa/IOA_SerialDiscovery.h"
#include "iou/IOU_Utilities.h"
#include "spo/SPO_Exception.h"
#include "thr/THR_Interrupt.h"
#include "tui/TUI_ProgressDlgIntf.h"
#include "tui/TUI_ProgressView.h"
#include "win/WIN_Exception.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <utility>

namespace app {

namespace {

// The data type of image transfers.
constexpr int ImageTransferType = 11;

// A message box of the terminal program: its text on standard error, no waiting for a key.
void ShowMessage(const std::string& text)
{
    tui::ShowMessageBox(text, tui::MbOk, 0);
}

// The usage alone is what the user asked for: it goes to standard output.
void ShowUsage(const std::string& text)
{
    std::cout << glo::ToTerminal(text) << std::endl;
}

} // namespace

namespace {
UserInterface_t* g_userInterface = nullptr;
} // namespace

UserInterface_t* SetUserInterface(UserInterface_t* userInterface)
{
    return std::exchange(g_userInterface, userInterface);
}

UserInterface_t* GetUserInterface()
{
    return g_userInterface;
}

Application_t::Application_t(int argc, const char* const* argv) : m_argc(argc), m_argv(argv)
{
}

Application_t::~Application_t() = default;

int Application_t::Run()
{
    InitInstance();
    return ExitInstance();
}

bool Application_t::InitInstance()
{
    // A terminal program from its first step to its last: Ctrl-C, the terminal closing and a
    // plain kill cancel the run (exit code 1) instead of ending the process where it stands,
    // which could leave a port exclusive for good. The command line is plain ASCII switches, so
    // reading it needs no code page.
    std::optional<thr::InterruptGuard_t> interrupts;
    if (!IsWizardMode())
        interrupts.emplace(m_interrupted);
    PrepareAndRun();
    // The run's result is settled. A request from here until the process ends (the guard gone,
    // the libraries unloading) could only end it by the signal, a done transfer with it.
    if (interrupts)
        thr::IgnoreStopRequests();
    return false;
}

void Application_t::PrepareAndRun()
{
    // The program's code page is settled before any text is converted, the language module's
    // path included: a setting that names none the program can use ends it here, in either mode.
    if (const std::string problem = glo::CodePageSettingProblem(); !problem.empty()) {
        std::cerr << problem << std::endl;
        m_frameworkExitCode = 1;
        return;
    }
    glo::SystemLocale();
    // In wizard mode the user interface exists before start-up may show a message, the
    // language module's own included.
    if (IsWizardMode() && !StartUserInterface())
        return;
    // The language-module step lies outside the catch ladder: its failure makes no report.
    if (!LoadLanguageModuleStep())
        return;

    try {
        StartUp();
    } catch (const win::StructuredException_t& fault) {
        err::FatalDialog_t report(GLO_UNIT("Application", 122), fault);
        m_frameworkExitCode = 1;
    } catch (const glo::Exception_t& failure) {
        err::FatalDialog_t report(failure);
        m_frameworkExitCode = 1;
    } catch (const std::exception& failure) {
        err::FatalDialog_t report(GLO_UNIT("Application", 130), failure);
        m_frameworkExitCode = 1;
    } catch (...) {
        err::FatalDialog_t report(glo::Exception_t(GLO_UNIT("Application", 134)));
        m_frameworkExitCode = 1;
    }
}

int Application_t::ExitInstance()
{
    if (m_transferResult)
        return m_transferResult.Get() ? 0 : 1;
    return m_frameworkExitCode;
}

bool Application_t::LoadLanguageModuleStep()
{
    try {
        glo::LanguageModuleHandle();
        return true;
    } catch (const win::Error_t&) {
        tui::ShowMessageBox(LanguageModuleMessage, tui::MbOk, 0);
        m_frameworkExitCode = 1;
        return false;
    }
}

bool Application_t::IsWizardMode() const
{
    // The command line is read again at its own step; reading it changes nothing else.
    CommandLineInfo_t line;
    line.ParseCommandLine(m_argc, m_argv);
    return !line.anyArgument || line.usbUnitId;
}

bool Application_t::StartUserInterface()
{
    UserInterface_t* userInterface = GetUserInterface();
    if (userInterface == nullptr) {
        std::cerr << NoWizardMessage << std::endl;
        m_frameworkExitCode = 1;
        return false;
    }
    if (!userInterface->Start()) {
        m_frameworkExitCode = 1;
        return false;
    }
    return true;
}

void Application_t::StartUp()
{
    win::InstallSeTranslator();

    // Multi-byte walks and name comparisons work in the system's code page from here on.
    glo::SetCurrentLocale(glo::SystemLocale().Name());

    const glo::ApplicationInfo_t& info = glo::GetApplicationInfo();
    if (info.GetBuildType() == "Release" && !glo::IsReleaseBuilder(info))
        throw glo::Assert_t(GLO_UNIT("Application", 81));

    // The registry root is the maker's key "Software\Korvel\" wherever the program keeps its
    // settings (win::ApplicationSettingsKey).

    err::StartErrorReporter();

    m_commandLine.ParseCommandLine(m_argc, m_argv);

    if (m_commandLine.anyArgument && !m_commandLine.usbUnitId) {
        // A terminal program from here on: reports and messages go to standard error.
        err::SetCommandLineMode(true);
        RunCommandLineTransfer();
        return;
    }
    GetUserInterface()->RunWizard(*this);
}

void Application_t::RunCommandLineTransfer()
{
    m_transferResult = false;
    if (m_interrupted.IsSet())
        return;
    const CommandLineInfo_t& line = m_commandLine;
    const auto errorText = [] {
        ShowMessage(glo::StringResource_t(2029, GLO_HERE).GetText() + "\n\n" + CommandLineUsage());
    };
    if (line.badCommandLine) {
        errorText();
        return;
    }
    if (line.helpRequested) {
        ShowUsage(CommandLineUsage());
        m_transferResult = true;
        return;
    }
    if (!line.xferMethod || !line.imageHandle || !line.xferDirection || line.fileName.empty()) {
        errorText();
        return;
    }

    std::unique_ptr<gdx::Device_t> device = CreateCommandLineDevice();
    if (!device || m_interrupted.IsSet())
        return;
    if (device->GetDataTypes().count(ImageTransferType) == 0) {
        ShowMessage(glo::StringResource_t(2032, GLO_HERE));
        return;
    }
    try {
        const std::vector<bio::ImageEntry_t> images = device->GetImageList();
        if (m_interrupted.IsSet())
            return;
        const bio::ImageEntry_t* image = nullptr;
        for (const bio::ImageEntry_t& entry : images)
            if (entry.handle == line.GetImageHandle()) {
                image = &entry;
                break;
            }
        if (image == nullptr) {
            ShowMessage(glo::StringResource_t(2033, GLO_HERE).Format(std::to_string(line.GetImageHandle()), GLO_HERE));
            return;
        }
        if (line.GetXferDirection() == bio::XferWrite && image->readOnly) {
            ShowMessage(glo::StringResource_t(2034, GLO_HERE));
            return;
        }
        if (line.GetXferDirection() == bio::XferWrite)
            device->WriteImage(*image, line.fileName);
        else
            device->ReadImage(*image, line.fileName);
        // Done once the bitmap is saved or the slot written, whatever request came after that.
        m_transferResult = true;
    } catch (const gdx::IncompleteTransfer_t&) {
        // Cancelled, or the worker has shown its failure already.
    } catch (const glo::Terminate_t&) {
        // A wait of the image list that the request to stop ended: cancelled as a transfer is.
        if (!m_interrupted.IsSet())
            throw;
    } catch (const spo::CommFileError_t& failure) {
        // Another program took the port after the search had found the receiver there: the
        // user can act on that, it is no fault of the program.
        const auto* serial = dynamic_cast<const gdx::SerialGps_t*>(device.get());
        if (!failure.IsBusy() || serial == nullptr)
            throw;
        ShowMessage(glo::StringResource_t(2042, GLO_HERE).Format(serial->GetPortName(), GLO_HERE));
    }
}

std::unique_ptr<gdx::Device_t> Application_t::CreateCommandLineDevice()
{
    if (m_interrupted.IsSet())
        return nullptr;
    if (m_commandLine.xferMethod.Get() == CommandLineInfo_t::Usb) {
        // Ordered by unit id: the lowest is used. Failures of the enumeration reach the caller.
        const std::map<std::uint32_t, ioa::DeviceRecord_t> receivers = iou::EnumerateReceivers({}, &m_interrupted);
        if (m_interrupted.IsSet())
            return nullptr;
        if (receivers.empty()) {
            ShowMessage(glo::StringResource_t(2030, GLO_HERE));
            return nullptr;
        }
        auto receiver = std::make_unique<gdx::UsbGps_t>(receivers.begin()->second);
        receiver->SetStopEvent(m_interrupted);
        return receiver;
    }
    ios::SerialDiscovery_t discovery(true);
    discovery.Start();
    // The probes' own waits end with the discovery's stop; this one ends with the interrupt.
    const std::vector<ioa::DeviceRecord_t> found = discovery.Wait(&m_interrupted);
    if (m_interrupted.IsSet())
        return nullptr;
    if (found.empty()) {
        ShowMessage(glo::StringResource_t(2031, GLO_HERE));
        return nullptr;
    }
    auto receiver = std::make_unique<gdx::SerialGps_t>(found.front());
    receiver->SetStopEvent(m_interrupted);
    return receiver;
}

} // namespace app
