#pragma once
// The application object: start-up in the order the program needs it, and the exit code.

#include "glo/GLO_Optional.h"

#include <string>

namespace app {

// The one message built into the executable, shown when the language module cannot be used.
inline constexpr const char* LanguageModuleMessage =
    "Incorrect or missing language dll file. Please reinstall Picora_LANG.dll.";

class Application_t {
public:
    Application_t();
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

private:
    // The language-module step; false (after the built-in message) when the module is missing,
    // damaged or of another version.
    bool LoadLanguageModuleStep();
    // The steps that run inside the catch ladder.
    void StartUp();
    void ReportFatal(const char* sourceFile, int line, const std::string& message);

    glo::Optional_t<bool> m_transferResult;
    int m_frameworkExitCode = 0;
};

} // namespace app
