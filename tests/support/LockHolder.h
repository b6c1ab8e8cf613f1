#pragma once
// Another process holding an exclusive lock (flock) on a file, as a second program holds the lock
// of a settings file (a Picora stopped in a debugger, flock(1)): taken before the constructor
// returns and kept until Release or the object's end. The file is made when missing; a file the
// test process may open is enough, whoever owns it.
//
// The child only opens, locks, says so and waits for the test's end of a pipe to close: calls a
// child of a process with threads may make.

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& file)
    {
        const std::string path = file.string();
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe for the lock holder");
        if (::pipe2(m_release, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            throw std::runtime_error("no pipe for the lock holder");
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(m_release[1]);
            char byte = 'x';
            const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1)
                ::_exit(1);
            while (::read(m_release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_release[0]);
        char byte = 0;
        const bool held = m_child > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (!held) {
            Release();
            throw std::runtime_error("no other process could lock " + path);
        }
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Lets the lock go; it is free when this returns.
    void Release()
    {
        if (m_release[1] >= 0)
            ::close(m_release[1]);
        m_release[1] = -1;
        if (m_child > 0) {
            int status = 0;
            while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
            }
        }
        m_child = -1;
    }

private:
    pid_t m_child = -1;
    int m_release[2] = {-1, -1};
};

} // namespace test
