#include "err/ERR_LaunchErrorReporter.h"

#include "err/ERR_FatalDialog.h"

#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringResource.h"
#include "os/OS_System.h"
#include "win/WIN_Exception.h"
#include "win/WIN_RegKey.h"
#include "win/WIN_ResourceModule.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace err {

const std::string ErrorReporterName = "ErrorReporter";
const std::string ErrorReporterFileName = ErrorReporterName;

namespace {

std::mutex s_childrenLock;
std::vector<pid_t> s_children;

// Reporters that have ended are collected so that none stays behind as a zombie.
void ReapEndedReporters()
{
    const std::lock_guard<std::mutex> hold(s_childrenLock);
    std::erase_if(s_children, [](pid_t child) {
        int status = 0;
        return os::System().WaitChild(child, &status, WNOHANG) != 0;
    });
}

std::string BesideExecutable()
{
    return win::ExecutableDirectory() + ErrorReporterFileName;
}

bool WritableByOthers(const struct stat& status)
{
    return (status.st_mode & S_IWOTH) != 0;
}

// The reporter runs with the user's rights: a program, or a folder holding it, that another
// user could change must not be started.
void VerifyStartable(const std::string& path)
{
    struct stat status {};
    if (os::System().Stat(path.c_str(), &status) != 0)
        throw ErrorReporterLaunchFailureException_t(GLO_UNIT("ERR_LaunchErrorReporter", 60), errno < 33 ? errno : 0,
                                                    path + ": " + os::ErrorText(errno));
    if (!S_ISREG(status.st_mode) || (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
        throw ErrorReporterLaunchFailureException_t(GLO_UNIT("ERR_LaunchErrorReporter", 60), EACCES,
                                                    path + ": not an executable file");
    const bool foreignOwner = status.st_uid != ::geteuid() && status.st_uid != 0;
    if (WritableByOthers(status) || (foreignOwner && (status.st_mode & S_IWGRP) != 0))
        throw ErrorReporterLaunchFailureException_t(GLO_UNIT("ERR_LaunchErrorReporter", 60), EACCES,
                                                    path + ": writable by other users");
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    struct stat folderStatus {};
    if (os::System().Stat(folder.c_str(), &folderStatus) == 0 && WritableByOthers(folderStatus) &&
        (folderStatus.st_mode & S_ISVTX) == 0)
        throw ErrorReporterLaunchFailureException_t(GLO_UNIT("ERR_LaunchErrorReporter", 60), EACCES,
                                                    folder + ": folder writable by other users");
}

} // namespace

ErrorReporterLaunchFailureException_t::ErrorReporterLaunchFailureException_t(const char* sourceFile, int line,
                                                                             std::uint32_t code,
                                                                             const std::string& message)
    : glo::Exception_t(sourceFile, line, message), m_code(code)
{
    glo::Verify(code < 33, GLO_UNIT("ERR_LaunchErrorReporter", 49));
}

std::string ErrorReporterPath()
{
    const win::RegKey_t key(win::CompanyMachineKey(), ErrorReporterName);
    if (!key.ValueExists("InstallDir"))
        throw win::RegError_t(GLO_UNIT("ERR_ErrorReporterSupported", 39), "InstallDir", 2);
    std::string folder;
    key.QueryString("InstallDir", folder);
    return folder + "/" + ErrorReporterFileName;
}

bool ErrorReporterSupported()
{
    if (glo::GetApplicationInfo().GetProductName() == ErrorReporterName)
        return false;
    try {
        ErrorReporterPath();
        return true;
    } catch (const win::RegError_t&) {
        struct stat status {};
        return os::System().Stat(BesideExecutable().c_str(), &status) == 0;
    }
}

void LaunchErrorReporter(int mode, const std::string& applicationName)
{
    glo::Verify(mode != 2 && ErrorReporterSupported(), GLO_UNIT("ERR_LaunchErrorReporter", 31));
    std::string program;
    try {
        program = ErrorReporterPath();
    } catch (const win::RegError_t&) {
        program = BesideExecutable();
    }
    VerifyStartable(program);
    ReapEndedReporters();

    std::string modeText = std::to_string(mode);
    std::string modeSwitch = "/Mode";
    std::string nameSwitch = "/AppName";
    std::string name = applicationName;
    char* arguments[] = {program.data(), modeSwitch.data(), modeText.data(), nameSwitch.data(), name.data(), nullptr};
    pid_t child = 0;
    const int result = os::System().Spawn(&child, program.c_str(), arguments);
    if (result != 0)
        throw ErrorReporterLaunchFailureException_t(GLO_UNIT("ERR_LaunchErrorReporter", 60), result < 33 ? result : 0,
                                                    program + ": " + os::ErrorText(result));
    const std::lock_guard<std::mutex> hold(s_childrenLock);
    s_children.push_back(child);
}

void StartErrorReporter()
{
    const std::string& name = glo::GetApplicationInfo().GetProductName();
    if (!ErrorReporterSupported())
        return;
    try {
        LaunchErrorReporter(ReporterModeStartUp, name);
    } catch (const ErrorReporterLaunchFailureException_t&) {
        ShowMessage(glo::StringResource_t(5602, GLO_UNIT("ERR_FatalDialog", 66)).Format(name, GLO_UNIT("ERR_FatalDialog", 67)));
    }
}

} // namespace err
