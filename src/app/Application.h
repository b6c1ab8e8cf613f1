#pragma once
// The application object: start-up in the order the program needs it, the command-line
// transfer, and the exit code.

#include "app/CommandLineInfo.h"
#include "glo/GLO_Optional.h"
#include "thr/THR_Event.h"

#include <memory>
#include <string>

namespace gdx {
class Device_t;
}

namespace app {

// The one message built into the executable, shown when the language module cannot be used.
inline constexpr const char* LanguageModuleMessage =
    "Incorrect or missing language dll file. Please reinstall Picora_LANG.dll.";
// Said when this build has no user interface for the wizard.
inline constexpr const char* NoWizardMessage =
    "Picora: this build has no wizard; use the command line (Picora /? shows how).";

class Application_t {
public:
    Application_t(int argc, const char* const* argv);
    virtual ~Application_t();
    Application_t(const Application_t&) = delete;
    Application_t& operator=(const Application_t&) = delete;

    // Start-up; never enters a message loop, so it always returns false.
    virtual bool InitInstance();
    // The process exit code: the command-line transfer's result when one ran, else the
    // framework's code (1 after a failed start, 0 otherwise).
    virtual int ExitInstance();

    // InitInstance, then ExitInstance.
    int Run();

    const CommandLineInfo_t& GetCommandLineInfo() const noexcept { return m_commandLine; }

    // The unattended transfer of the command line; sets the transfer result: true once the
    // transfer is done, false when the run was interrupted before.
    void RunCommandLineTransfer();
    // The first receiver of the chosen kind, or null after its message (or, without one, once
    // the run has been interrupted).
    std::unique_ptr<gdx::Device_t> CreateCommandLineDevice();

private:
    // Without arguments, or with a unit id, the wizard runs.
    bool IsWizardMode() const;
    // False (after its message) when the wizard cannot run.
    bool StartUserInterface();
    // The language-module step; false (after the built-in message) when the module is missing,
    // damaged or of another version.
    bool LoadLanguageModuleStep();
    // Start-up from the code page on, then the wizard or the command-line run.
    void PrepareAndRun();
    // The steps that run inside the catch ladder.
    void StartUp();

    int m_argc;
    const char* const* m_argv;
    CommandLineInfo_t m_commandLine;
    glo::Optional_t<bool> m_transferResult;
    int m_frameworkExitCode = 0;
    // Set by Ctrl-C, the terminal closing or a plain kill during a command-line run.
    thr::Event_t m_interrupted{true, false};
};

} // namespace app
