// The real Picora, run by root, reads an image from the simulated receiver into a path in a
// shared folder (1777) where another user put a link to a file of root's own: the read is
// refused with the reason, and root's file and the link stay as they were.

#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The simulated receiver, started with its folder; it prints its port and serves until SIGTERM.
class Receiver_t {
public:
    // Starts the receiver and reads its port from its first line of output. If the pipe cannot be
    // made, the port stays empty, which the test checks before going on.
    explicit Receiver_t(const fs::path& folder)
    {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0)
            return;
        m_pid = ::fork();
        // In the child, standard output goes to the pipe so the parent gets the printed port.
        // Standard error goes to receiver.err, which the test prints if no port arrives.
        if (m_pid == 0) {
            ::dup2(ends[1], STDOUT_FILENO);
            const std::string errors = (folder / "receiver.err").string();
            std::freopen(errors.c_str(), "w", stderr);
            ::execl(E2E_RECEIVER, E2E_RECEIVER, folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[1]);
        // Collects one byte at a time until a newline, the pipe's end, or 20 seconds with no byte.
        // For example, "5000\n" gives the port "5000".
        for (char c = 0;;) {
            pollfd ready{ends[0], POLLIN, 0};
            if (::poll(&ready, 1, 20000) <= 0 || ::read(ends[0], &c, 1) != 1 || c == '\n')
                break;
            m_port += c;
        }
        ::close(ends[0]);
    }
    ~Receiver_t()
    {
        // There is no child to stop when the pipe or the fork failed.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // Waits again if a signal interrupts the wait, so the receiver is reaped before the test's
        // folder goes.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Receiver_t(const Receiver_t&) = delete;
    Receiver_t& operator=(const Receiver_t&) = delete;

    const std::string& Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    std::string m_port;
};

TEST(SharedFolderEndToEnd, RootsReadRefusesAnotherUsersLinkInASharedFolder)
{
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "another user's link can only be made as root";
    const test::TempFolder temp{"picora-shared", "/tmp"};
    const fs::path dir = temp.Path();
    // 0755 lets the unprivileged user pass through to the shared folder.
    fs::permissions(dir, fs::perms(0755));
    for (const char* name : {"registry", "tmp", "config"})
        fs::create_directory(dir / name);
    ::setenv("PICORA_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

    fs::create_directory(dir / "private");
    // 0700 means only root can reach own.bmp.
    fs::permissions(dir / "private", fs::perms(0700));
    test::WriteHostFile(dir / "private" / "own.bmp", std::string("root's own file"));
    fs::create_directory(dir / "shared");
    // 01777 lets any user make entries here, but the sticky bit lets only their owner remove them.
    fs::permissions(dir / "shared", fs::perms(01777));
    // The unprivileged user makes the link, so it belongs to another user inside the sticky
    // folder. The link points at root's file.
    ASSERT_EQ(test::RunUnprivileged([&] {
                  std::error_code error;
                  fs::create_symlink(dir / "private" / "own.bmp", dir / "shared" / "x.bmp", error);
                  return error ? 1 : 0;
              }),
              0);

    const Receiver_t receiver(dir);
    ASSERT_FALSE(receiver.Port().empty()) << test::ReadHostFile(dir / "receiver.err");
    // Paths are single-quoted for the shell, and standard input is /dev/null so the program cannot
    // wait on the terminal.
    const std::string command = std::string("'") + PICORA_EXECUTABLE + "' /serial /handle:3 '/read:" +
                                (dir / "shared" / "x.bmp").string() + "' >'" + (dir / "out").string() + "' 2>'" +
                                (dir / "err").string() + "' </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const std::string errors = test::ReadHostFile(dir / "err");
    EXPECT_EQ(WEXITSTATUS(status), 1) << errors;
    EXPECT_NE(errors.find("Made by another user in a shared folder"), std::string::npos) << errors;
    EXPECT_TRUE(test::ReadHostFile(dir / "private" / "own.bmp") == "root's own file") << "root's file was replaced";
    EXPECT_EQ(fs::read_symlink(dir / "shared" / "x.bmp"), dir / "private" / "own.bmp");
    // Only own.bmp is in the private folder: the refused read wrote nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "private"), fs::directory_iterator()), 1);
}

} // namespace
