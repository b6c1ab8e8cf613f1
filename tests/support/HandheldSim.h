#pragma once
// The simulated Pocket PC handheld as a process of its own (bin/picora-handheld), with its
// state folder in a private temporary folder and PICORA_PPD_SIM naming its socket while the
// object lives. The state files are those sim/handheld/SIM_Handheld.h describes.

#include "tests/support/Eventually.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

extern char** environ;

namespace test {

class HandheldSim {
public:
    HandheldSim() : m_folder("picora-handheld")
    {
        std::filesystem::create_directories(State());
        const std::string program = Program();
        const std::string socket = (m_folder / "socket").string();
        const std::string state = State().string();
        const char* argv[] = {program.c_str(), "--socket", socket.c_str(), "--state", state.c_str(), nullptr};
        if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            throw std::runtime_error("cannot start " + program);
        // The handheld writes its counts once it listens.
        if (!Eventually([this] { return std::filesystem::exists(State() / "counts"); }, std::chrono::seconds(30))) {
            Stop();
            throw std::runtime_error(program + " never began to listen");
        }
        ::setenv("PICORA_PPD_SIM", socket.c_str(), 1);
    }
    HandheldSim(const HandheldSim&) = delete;
    HandheldSim& operator=(const HandheldSim&) = delete;
    ~HandheldSim()
    {
        ::unsetenv("PICORA_PPD_SIM");
        Stop();
    }

    // The handheld's program, built beside the tests.
    static std::string Program()
    {
        const char* bin = std::getenv("PICORA_BIN_DIR");
        return std::string(bin != nullptr ? bin : ".") + "/picora-handheld";
    }

    std::filesystem::path State() const { return m_folder / "state"; }

    void Put(const std::string& file, const std::string& text) const { WriteHostFile(State() / file, text); }
    std::string Get(const std::string& file) const { return ReadHostFile(State() / file); }
    void Config(const std::string& lines) const { Put("config", lines); }

    // The connection counts once every connection the program closed has ended on the
    // handheld's side too.
    std::map<std::string, int> Counts() const
    {
        // Bounded, so that a connection left open fails the test instead of hanging it.
        std::map<std::string, int> counts;
        Eventually(
            [&] {
                counts.clear();
                std::istringstream in(Get("counts"));
                std::string key;
                int value = 0;
                while (in >> key >> value)
                    counts[key] = value;
                return counts["open"] == 0;
            },
            std::chrono::seconds(10));
        return counts;
    }
    // Every connection started was ended, none dropped.
    bool AllEnded() const
    {
        auto counts = Counts();
        return counts["started"] == counts["ended"] && counts["dropped"] == 0;
    }

private:
    void Stop()
    {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }

    TempFolder m_folder;
    pid_t m_pid = 0;
};

} // namespace test
