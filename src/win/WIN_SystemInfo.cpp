/*
 * Reads what the system reports about itself: kernel names from uname, the distribution name and
 * processor model from key-value text files, processor and memory counts from sysconf, and the
 * terminal state of the standard streams. Every call goes through os::System(). Failures of uname,
 * sysconf and ioctl turn into empty texts or zero rather than errors. One shared flag records
 * whether a progress line on standard error is still open; MarkErrorLineOpen sets it and
 * EndErrorLine clears it.
 */
#include "win/WIN_SystemInfo.h"

#include "glo/GLO_StringConv.h"
#include "os/OS_System.h"
#include "win/WIN_FileStream.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace win {

namespace {

// Atomic, so a progress drawer and another thread that prints can mark and end the line without a
// data race.
std::atomic<bool> g_errorLineOpen{false};

// The value of `key` in a "key: value" or key=value line file of the system, as a text of the
// program; empty when absent.
std::string FindValue(const std::string& path, const std::string& key, char separator)
{
    FileInputStream_t file(path);
    std::string line;
    // Bounded: a system file is small; stop after a reasonable number of lines.
    for (int count = 0; count < 4096 && std::getline(file, line); ++count) {
        const auto at = line.find(separator);
        if (at == std::string::npos)
            continue;
        std::string name = line.substr(0, at);
        // Trailing blanks are trimmed from the name, so "model name\t: X" matches the key "model
        // name".
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        if (name != key)
            continue;
        std::string value = line.substr(at + 1);
        // Only blanks and quotes at both ends are stripped: PRETTY_NAME="Example OS 1" gives
        // Example OS 1, and a value made only of blanks or quotes gives empty text.
        const auto begin = value.find_first_not_of(" \t\"");
        const auto end = value.find_last_not_of(" \t\"");
        return begin == std::string::npos ? std::string() : glo::FromUtf8(value.substr(begin, end - begin + 1));
    }
    return {};
}

struct utsname Uname()
{
    struct utsname names {};
    // On failure the zeroed struct is returned, so every field reads as an empty string.
    if (os::System().Uname(&names) != 0)
        return {};
    return names;
}

} // namespace

VersionInfo_t GetVersionInfo()
{
    const struct utsname names = Uname();
    return {glo::FromUtf8(names.sysname), glo::FromUtf8(names.release), glo::FromUtf8(names.machine),
            FindValue("/etc/os-release", "PRETTY_NAME", '=')};
}

SystemInfo_t GetSystemInfo()
{
    SystemInfo_t info;
    info.processorModel = FindValue("/proc/cpuinfo", "model name", ':');
    if (info.processorModel.empty())
        info.processorModel = FindValue("/proc/cpuinfo", "Model", ':');
    info.machine = glo::FromUtf8(Uname().machine);
    // SysConf gives -1 when the count is unknown, which is clamped to 0.
    info.processorCount = std::max(0L, os::System().SysConf(_SC_NPROCESSORS_ONLN));
    return info;
}

std::uint64_t TotalPhysicalMemory()
{
    os::System_t& system = os::System();
    const long pages = system.SysConf(_SC_PHYS_PAGES);
    const long pageSize = system.SysConf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    const auto count = static_cast<std::uint64_t>(pages);
    const auto size = static_cast<std::uint64_t>(pageSize);
    // Saturates at the largest value instead of wrapping when pages × page size exceeds 64 bits.
    return count > std::numeric_limits<std::uint64_t>::max() / size ? std::numeric_limits<std::uint64_t>::max()
                                                                    : count * size;
}

int StandardDescriptor(StandardStream_t stream) noexcept
{
    return stream == StandardStream_t::Input    ? STDIN_FILENO
           : stream == StandardStream_t::Output ? STDOUT_FILENO
                                                : STDERR_FILENO;
}

bool IsTerminal(StandardStream_t stream)
{
    // Only a result of exactly 1 counts as a terminal.
    return os::System().IsTerminal(StandardDescriptor(stream)) == 1;
}

unsigned TerminalColumns(StandardStream_t stream)
{
    winsize size{};
    // Any ioctl failure, for example on a pipe, reports 0 columns.
    if (os::System().Ioctl(StandardDescriptor(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

void MarkErrorLineOpen() noexcept
{
    g_errorLineOpen = true;
}

bool EndErrorLine()
{
    // exchange reads and clears the flag in one step, so two callers cannot both write the line
    // end.
    if (!g_errorLineOpen.exchange(false))
        return false;
    std::fputs("\n", stderr);
    std::fflush(stderr);
    return true;
}

long ReadStandardInput(void* buffer, std::size_t size)
{
    return static_cast<long>(os::System().Read(STDIN_FILENO, buffer, size));
}

} // namespace win
