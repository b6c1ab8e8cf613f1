#pragma once
// A simulator program (picora-sim) started by a test: it prints the port or socket it serves as
// its first line once it serves it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace test {

// Starts `program` with `arguments` (after its name) in the test's environment and returns the
// first line it prints on standard output (empty when none comes within ten seconds); `pid` gets
// the process, -1 when it could not be started.
inline std::string StartSimProgram(const char* program, const std::vector<std::string>& arguments, pid_t& pid)
{
    pid = -1;
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c = 0;
    pollfd item{out[0], POLLIN, 0};
    while (pid > 0 && ::poll(&item, 1, 10000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    return line;
}

// A simulator program for the test's lifetime: started with its arguments, ended with `endSignal`
// (and waited for) unless the test has seen it end (Ended).
class SimProgram_t {
public:
    SimProgram_t(const char* program, const std::vector<std::string>& arguments, int endSignal)
        : m_endSignal(endSignal), m_printed(StartSimProgram(program, arguments, m_pid))
    {
    }
    ~SimProgram_t()
    {
        if (m_pid > 0) {
            ::kill(m_pid, m_endSignal);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    SimProgram_t(const SimProgram_t&) = delete;
    SimProgram_t& operator=(const SimProgram_t&) = delete;

    pid_t Pid() const noexcept { return m_pid; }
    // The first line it printed: its port or socket.
    const std::string& Printed() const noexcept { return m_printed; }
    // The test has waited for its end.
    void Ended() noexcept { m_pid = -1; }

private:
    pid_t m_pid = -1;
    int m_endSignal;
    std::string m_printed;
};

} // namespace test
