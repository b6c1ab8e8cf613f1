// picora-sim as a person runs it from a terminal: stopped with Ctrl-Z and then killed, or left
// stopped when its terminal closes, it ends once it is continued, and takes its port out of the
// registry (on USB its socket out of its folder), so that no later search meets a port that is
// gone. A request that came while it was stopped is taken by whichever of its threads runs first
// on the continue, so each case is tried several times.

#include "tests/support/SimProgram.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// picora-sim with the options given; the first line it prints (its port or socket) is read.
class Simulator_t {
public:
    explicit Simulator_t(const std::vector<std::string>& args) : m_program(PICORA_SIM_PATH, args, SIGKILL) {}

    const std::string& Printed() const { return m_program.Printed(); }

    // Stopped as by Ctrl-Z (SIGSTOP: the terminal's own SIGTSTP is dropped for a process group
    // that no job-control shell started), then sent `signal`, then continued.
    bool StopSignalContinue(int signal) const
    {
        const pid_t pid = m_program.Pid();
        int status = 0;
        if (::kill(pid, SIGSTOP) != 0 || ::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status))
            return false;
        return ::kill(pid, signal) == 0 && ::kill(pid, SIGCONT) == 0;
    }

    // Whether it ended, with exit code 0, within two seconds.
    bool EndedWell()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int status = 0;
        while (::waitpid(m_program.Pid(), &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_program.Ended();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    test::SimProgram_t m_program;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SimPrograms, AStoppedSimulatorEndsOnKillOrItsTerminalClosingAndLeavesNothingBehind)
{
    const test::TempFolder folder("picora-sim-stop");
    ::setenv("PICORA_REGISTRY_DIR", folder.Path().c_str(), 1);
    const fs::path registry = folder / "HKEY_LOCAL_MACHINE.reg";
    struct Case_t {
        const char* name;
        bool usb;
        int signal;
    };
    const Case_t cases[] = {
        {"serial, killed", false, SIGTERM},
        {"serial, its terminal closed", false, SIGHUP},
        {"USB, killed", true, SIGTERM},
        {"USB, its terminal closed", true, SIGHUP},
    };
    constexpr int tries = 8;
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        int ended = 0, left = 0;
        for (int i = 0; i < tries; ++i) {
            const std::string socket = (folder / "receiver.sock").string();
            Simulator_t simulator(c.usb ? std::vector<std::string>{"--quiet", "--usb", socket}
                                        : std::vector<std::string>{"--quiet", "--register"});
            const std::string& printed = simulator.Printed();
            ASSERT_FALSE(printed.empty());
            const std::string entry = "\"" + printed + "\"=";
            if (c.usb)
                ASSERT_TRUE(fs::exists(socket));
            else
                ASSERT_NE(ReadFile(registry).find(entry), std::string::npos) << ReadFile(registry);
            ASSERT_TRUE(simulator.StopSignalContinue(c.signal));
            if (!simulator.EndedWell())
                continue;
            ++ended;
            if (c.usb ? !fs::exists(socket) : ReadFile(registry).find(entry) == std::string::npos)
                ++left;
        }
        EXPECT_EQ(ended, tries) << "tries that ended";
        EXPECT_EQ(left, tries) << "tries that left nothing behind";
    }
}

} // namespace
