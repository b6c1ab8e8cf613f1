/*
 * Finds and starts the external error reporter. ErrorReporterSupported and LaunchErrorReporter
 * resolve the program the same way: first the registry's InstallDir value, then, when that lookup
 * raises win::RegError_t, the reporter file beside the executable. LaunchErrorReporter checks
 * support again, verifies that the resolved program may be started, and starts it with /Mode and
 * /AppName. Every failed start becomes ErrorReporterLaunchFailureException_t, which
 * StartErrorReporter turns into message 5602.
 */
#include "err/ERR_LaunchErrorReporter.h"

#include "err/ERR_FatalDialog.h"

#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "os/OS_Tasks.h"
#include "win/WIN_Exception.h"
#include "win/WIN_File.h"
#include "win/WIN_Process.h"
#include "win/WIN_RegKey.h"
#include "win/WIN_RegValue.h"
#include "win/WIN_ResourceModule.h"

#include <cerrno>

namespace err {

const std::string ErrorReporterName = "ErrorReporter";
const std::string ErrorReporterFileName = ErrorReporterName;

namespace {

std::filesystem::path BesideExecutable()
{
    return win::ExecutableDirectory() / glo::TextPath(ErrorReporterFileName);
}

// The reporter runs with the user's rights: a program, or a folder holding it, that another
// user could change must not be started.
void VerifyStartable(const std::filesystem::path& path)
{
    std::string problem;
    // A nonzero code means the program must not be started, and problem holds the reason. Codes of
    // 33 or more are passed on as 0, because the exception accepts only codes below 33.
    if (const int code = win::CheckStartable(path, problem))
        throw ErrorReporterLaunchFailureException_t(GLO_UNIT("ERR_LaunchErrorReporter", 60), code < 33 ? code : 0, problem);
}

} // namespace

ErrorReporterLaunchFailureException_t::ErrorReporterLaunchFailureException_t(const char* sourceFile, int line,
                                                                             std::uint32_t code,
                                                                             const std::string& message)
    : glo::Exception_t(sourceFile, line, message), m_code(code)
{
    // Callers clamp their codes before they get here; a code of 33 or more fails this check.
    glo::Verify(code < 33, GLO_UNIT("ERR_LaunchErrorReporter", 49));
}

std::filesystem::path ErrorReporterPath()
{
    const win::RegKey_t key(win::CompanyMachineKey(), ErrorReporterName);
    if (!key.ValueExists("InstallDir"))
        throw win::RegError_t(GLO_UNIT("ERR_ErrorReporterSupported", 39), "InstallDir", 2);
    // A text that names no folder exactly fails as a value of another type does.
    const win::ConstRegValue_t<std::filesystem::path> folder(key, "InstallDir");
    return folder.GetValue() / glo::TextPath(ErrorReporterFileName);
}

bool ErrorReporterSupported()
{
    // A program whose product name is the reporter's own never starts the reporter.
    if (glo::GetApplicationInfo().GetProductName() == ErrorReporterName)
        return false;
    try {
        // This only checks that the registry names a folder; the file in it is not checked for
        // existence, unlike the fallback beside the executable.
        ErrorReporterPath();
        return true;
    } catch (const win::RegError_t&) {
        return win::PathExists(BesideExecutable(), true);
    }
}

void LaunchErrorReporter(int mode, const std::string& applicationName)
{
    glo::Verify(mode != 2 && ErrorReporterSupported(), GLO_UNIT("ERR_LaunchErrorReporter", 31));
    std::filesystem::path program;
    try {
        program = ErrorReporterPath();
    } catch (const win::RegError_t&) {
        program = BesideExecutable();
    }
    VerifyStartable(program);
    // The first argument is the program path itself.
    const int result =
        win::StartProgram(program, {program.native(), "/Mode", std::to_string(mode), "/AppName", applicationName});
    // The nonzero result is clamped as in VerifyStartable, and its full text goes into the
    // message.
    if (result != 0)
        throw ErrorReporterLaunchFailureException_t(GLO_UNIT("ERR_LaunchErrorReporter", 60), result < 33 ? result : 0,
                                                    glo::PathText(program) + ": " + os::ErrorText(result));
}

void StartErrorReporter()
{
    const std::string& name = glo::GetApplicationInfo().GetProductName();
    if (!ErrorReporterSupported())
        return;
    try {
        // Only a failed start becomes a message; any other exception, such as a failed Verify,
        // passes to the caller.
        LaunchErrorReporter(ReporterModeStartUp, name);
    } catch (const ErrorReporterLaunchFailureException_t&) {
        ShowMessage(glo::StringResource_t(5602, GLO_UNIT("ERR_FatalDialog", 66)).Format(name, GLO_UNIT("ERR_FatalDialog", 67)));
    }
}

} // namespace err
