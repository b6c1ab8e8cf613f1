/*
 * Checks programs before they run and launches them without a shell, keeping a list of the
 * children it started. CheckStartable stats the program and then its folder, and returns the first
 * problem as an errno value with a message. StartProgram holds s_childrenLock while it reaps
 * recorded children that have ended. It then spawns the new program with a null-terminated
 * argument vector and records the child's id.
 */
#include "win/WIN_Process.h"

#include "glo/GLO_StringConv.h"
#include "os/OS_System.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>

namespace win {

namespace {

// These guard the list of started children, which StartProgram may reach from several threads.
std::mutex s_childrenLock;
std::vector<pid_t> s_children;

bool WritableByOthers(const struct stat& status)
{
    return (status.st_mode & S_IWOTH) != 0;
}

} // namespace

int CheckStartable(const std::filesystem::path& path, std::string& problem)
{
    os::System_t& system = os::System();
    const std::string name = glo::PathText(path);
    struct stat status {};
    if (system.Stat(path.c_str(), &status) != 0) {
        const int code = errno;
        problem = name + ": " + os::ErrorText(code);
        return code;
    }
    if (!S_ISREG(status.st_mode) || (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
        problem = name + ": not an executable file";
        return EACCES;
    }
    // Root and the effective user count as trusted owners. A 0775 file passes when owned by the
    // running user; owned by another user, its group-write bit fails it.
    const bool foreignOwner = status.st_uid != system.EffectiveUser() && status.st_uid != 0;
    if (WritableByOthers(status) || (foreignOwner && (status.st_mode & S_IWGRP) != 0)) {
        problem = name + ": writable by other users";
        return EACCES;
    }
    // A bare name such as "tool" has no parent, so the current folder is checked.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    struct stat folderStatus {};
    // Mode 1777 passes because of the sticky bit, while 0777 fails. A folder that cannot be
    // stat'ed is not reported.
    if (system.Stat(folder.c_str(), &folderStatus) == 0 && WritableByOthers(folderStatus) &&
        (folderStatus.st_mode & S_ISVTX) == 0) {
        problem = glo::PathText(folder) + ": folder writable by other users";
        return EACCES;
    }
    problem.clear();
    return 0;
}

int StartProgram(const std::filesystem::path& path, const std::vector<std::string>& arguments)
{
    const std::lock_guard<std::mutex> hold(s_childrenLock);
    // With WNOHANG, a zero result means the child still runs and stays listed. Any other result
    // removes it.
    std::erase_if(s_children, [](pid_t child) {
        int status = 0;
        return os::System().WaitChild(child, &status, WNOHANG) != 0;
    });
    // The copies give Spawn the mutable char pointers it takes without touching the caller's
    // strings.
    std::vector<std::string> texts = arguments;
    std::vector<char*> vector;
    for (std::string& text : texts)
        vector.push_back(text.data());
    // The vector must end with a null pointer.
    vector.push_back(nullptr);
    pid_t child = 0;
    const int result = os::System().Spawn(&child, path.c_str(), vector.data());
    if (result == 0)
        s_children.push_back(child);
    return result;
}

} // namespace win
