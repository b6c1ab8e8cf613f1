#pragma once
// The external error reporter: where it is and how it is started.

#include "glo/GLO_Exception.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace err {

// The reporter's name, also the name of its registry key, and its program file name.
extern const std::string ErrorReporterName;
extern const std::string ErrorReporterFileName;

// The reporter could not be started; the code says why (an errno value below 33).
class ErrorReporterLaunchFailureException_t : public glo::Exception_t {
public:
    // Verifies that the code is below 33 ("ERR_LaunchErrorReporter", 49).
    ErrorReporterLaunchFailureException_t(const char* sourceFile, int line, std::uint32_t code,
                                          const std::string& message);
    std::uint32_t GetCode() const noexcept { return m_code; }

private:
    std::uint32_t m_code;
};

// Reporter modes: a fatal error has just been written to the log; the application has started.
inline constexpr int ReporterModeFatalError = 0;
inline constexpr int ReporterModeStartUp = 1;

// Whether the reporter can be started: never for the reporter itself; yes when the registry
// names its folder; otherwise whether it lies beside the executable.
bool ErrorReporterSupported();
// HKLM Software\Korvel\ErrorReporter "InstallDir" + "/" + the program file name; raises
// win::RegError_t when that is not configured.
std::filesystem::path ErrorReporterPath();
// Starts the reporter with the arguments /Mode <mode> /AppName <name>, without a shell and
// without waiting for it. Only a regular executable file that others cannot change is
// started; anything else, and a failed start, raise ErrorReporterLaunchFailureException_t.
void LaunchErrorReporter(int mode, const std::string& applicationName);
// At start-up: the reporter in mode 1 when it can be started; a failed start shows string 5602.
void StartErrorReporter();

} // namespace err
