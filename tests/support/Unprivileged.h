#pragma once
// Runs a piece of a test as a user without privileges. CI runs as root, which passes every
// permission check and holds capabilities (opening a terminal another opened exclusively, writing
// a folder of another user) that a person at the machine never has: the roads a user takes are
// tried once this way. As root the piece runs in a child process that has dropped to the user
// "nobody" (65534) for good; as anyone else it runs in a child process as that user.
//
// Whatever the child needs must be open to that user: a folder made by root for it is handed
// over with GiveToUnprivileged, and the child gets the environment of the test as it is.

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test {

inline constexpr uid_t kUnprivilegedId = 65534;

inline bool RunningAsRoot() { return ::geteuid() == 0; }

// The user the unprivileged child runs as: nobody under root, the user itself otherwise.
inline uid_t UnprivilegedUser() { return RunningAsRoot() ? kUnprivilegedId : ::geteuid(); }
inline gid_t UnprivilegedGroup() { return RunningAsRoot() ? kUnprivilegedId : ::getegid(); }

// Makes a path (and, for a folder, all below it) belong to the unprivileged user, so that the
// child may use it as its own.
inline void GiveToUnprivileged(const std::filesystem::path& path)
{
    if (!RunningAsRoot())
        return;
    namespace fs = std::filesystem;
    static_cast<void>(::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId));
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(path, error)))
        for (const auto& entry : fs::recursive_directory_iterator(path, error))
            static_cast<void>(::lchown(entry.path().c_str(), kUnprivilegedId, kUnprivilegedId));
}

namespace detail {

// In the child: gives up root for good. Ends the child with 125 when it cannot.
inline void DropPrivileges()
{
    if (!RunningAsRoot())
        return;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
        ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 || ::setuid(0) == 0) {
        std::fprintf(stderr, "cannot drop privileges: %d\n", errno);
        ::_exit(125);
    }
}

inline int WaitFor(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Runs piece in a child process, as the unprivileged user where `drop`, and returns what it
// returned.
inline int RunChild(const std::function<int()>& piece, bool drop)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (drop)
            DropPrivileges();
        int result = 126;
        try {
            result = piece();
        } catch (...) {
            result = 126;
        }
        std::fflush(nullptr);
        ::_exit(result);
    }
    return WaitFor(child);
}

// In a child: starts the program with the settings added to the environment; 127 when it cannot.
inline int Exec(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& settings)
{
    for (const auto& setting : settings)
        ::putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return 127;
}

} // namespace detail

// Runs piece in a child process as the unprivileged user and returns what it returned (its exit
// status), 128 + the signal when it died of one, 125 when it could not drop its privileges. The
// child ends with _exit: it runs no destructor of the test's objects and flushes standard output
// and error first. Call it before the test starts threads of its own.
inline int RunUnprivileged(const std::function<int()>& piece) { return detail::RunChild(piece, true); }

// Runs a program with its arguments as the unprivileged user, with the test's environment plus
// the given NAME=value settings; returns its exit status as RunUnprivileged does (127 when it
// could not be started).
inline int RunProgramUnprivileged(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& settings = {})
{
    return RunUnprivileged([&] { return detail::Exec(program, arguments, settings); });
}

// The same as this process's own user (root stays root): a run with a fresh process's state.
inline int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& settings = {})
{
    return detail::RunChild([&] { return detail::Exec(program, arguments, settings); }, false);
}

} // namespace test
