/*
 * Provides the default System_t, whose methods pass their arguments unchanged to the POSIX or
 * Linux call of the same purpose. It also chooses between that object and an installed test
 * double, and builds the helpers declared in OS_Tasks.h. s_current holds the double or null.
 * System() reads it on each call, and SystemOverride_t swaps a double in and puts the previous
 * value back when it ends. The helpers that touch files go through System(), so a double reaches
 * their failure paths too. UserName and ErrorText call the system directly.
 */
#include "os/OS_System.h"

#include "os/OS_Descriptor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

// Passed to posix_spawn so a child gets this process's environment.
extern char** environ;

namespace os {

// OS_Tasks.h and OS_AtomicFile.h spell these in the standard library's types.
static_assert(std::is_same_v<mode_t, unsigned>);
static_assert(std::is_same_v<off_t, std::int64_t>);

namespace {

System_t& RealSystem() noexcept
{
    // Never destroyed: threads may still call it while the process ends.
    static System_t* real = new System_t;
    return *real;
}

// Null means the real system; only SystemOverride_t writes it.
std::atomic<System_t*> s_current{nullptr};

} // namespace

// Each forwarder returns the call's own result and leaves its errno as set.
int System_t::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int System_t::Close(int descriptor) { return ::close(descriptor); }
ssize_t System_t::Read(int descriptor, void* buffer, std::size_t n) { return ::read(descriptor, buffer, n); }
ssize_t System_t::Write(int descriptor, const void* data, std::size_t n) { return ::write(descriptor, data, n); }
ssize_t System_t::PRead(int descriptor, void* buffer, std::size_t n, off_t offset)
{
    return ::pread(descriptor, buffer, n, offset);
}
ssize_t System_t::PWrite(int descriptor, const void* data, std::size_t n, off_t offset)
{
    return ::pwrite(descriptor, data, n, offset);
}
ssize_t System_t::PWriteV(int descriptor, const iovec* pieces, int count, off_t offset)
{
    return ::pwritev(descriptor, pieces, count, offset);
}
int System_t::FStat(int descriptor, struct stat* info) { return ::fstat(descriptor, info); }
int System_t::Stat(const char* path, struct stat* info) { return ::stat(path, info); }
int System_t::LStat(const char* path, struct stat* info) { return ::lstat(path, info); }
int System_t::FSync(int descriptor) { return ::fsync(descriptor); }
int System_t::FStatVfs(int descriptor, struct statvfs* info) { return ::fstatvfs(descriptor, info); }

ssize_t System_t::CopyFileRange(int from, int to, std::size_t n)
{
    // Null offsets make the copy use and advance both descriptors' file positions.
    return ::copy_file_range(from, nullptr, to, nullptr, n, 0);
}
int System_t::FTruncate(int descriptor, off_t length) { return ::ftruncate(descriptor, length); }
int System_t::FAllocate(int descriptor, int mode, off_t offset, off_t length)
{
    return ::fallocate(descriptor, mode, offset, length);
}
int System_t::Fcntl(int descriptor, int command, int argument) { return ::fcntl(descriptor, command, argument); }
int System_t::FChmod(int descriptor, mode_t mode) { return ::fchmod(descriptor, mode); }
int System_t::FChown(int descriptor, uid_t owner, gid_t group) { return ::fchown(descriptor, owner, group); }
int System_t::Chmod(const char* path, mode_t mode) { return ::chmod(path, mode); }

ssize_t System_t::FGetXattr(int descriptor, const char* name, void* value, std::size_t size)
{
    const ssize_t got = ::fgetxattr(descriptor, name, value, size);
    // The /proc route is tried only for EBADF, the refusal an O_PATH descriptor gets.
    if (got >= 0 || errno != EBADF)
        return got;
    // An O_PATH descriptor's attributes are read through its entry in /proc, which leads to the
    // very file it holds, whatever has become of its path since.
    const int flags = ::fcntl(descriptor, F_GETFL);
    // fcntl may have changed errno, so a descriptor that is not O_PATH gets the first call's EBADF
    // back.
    if (flags < 0 || (flags & O_PATH) == 0) {
        errno = EBADF;
        return -1;
    }
    const std::string entry = "/proc/self/fd/" + std::to_string(descriptor);
    // getxattr, not lgetxattr, so the /proc link is followed to the open file instead of being
    // read as a link.
    const ssize_t read = ::getxattr(entry.c_str(), name, value, size);
    // No /proc: the kernel's own answer.
    if (read < 0 && errno == ENOENT)
        errno = EBADF;
    return read;
}
int System_t::FSetXattr(int descriptor, const char* name, const void* value, std::size_t size, int flags)
{
    return ::fsetxattr(descriptor, name, value, size, flags);
}
int System_t::Flock(int descriptor, int operation) { return ::flock(descriptor, operation); }
int System_t::Rename(const char* from, const char* to) { return ::rename(from, to); }
int System_t::RenameNoReplace(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int System_t::Unlink(const char* path) { return ::unlink(path); }
int System_t::MakeFolder(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int System_t::RemoveFolder(const char* path) { return ::rmdir(path); }
DIR* System_t::OpenFolder(const char* path) { return ::opendir(path); }
dirent* System_t::ReadFolder(DIR* folder) { return ::readdir(folder); }
int System_t::CloseFolder(DIR* folder) { return ::closedir(folder); }
ssize_t System_t::ReadLink(const char* path, char* buffer, std::size_t size) { return ::readlink(path, buffer, size); }
int System_t::OpenAt(int folder, const char* name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); }
ssize_t System_t::ReadLinkAt(int folder, const char* name, char* buffer, std::size_t size)
{
    return ::readlinkat(folder, name, buffer, size);
}
int System_t::RenameAt(int fromFolder, const char* from, int toFolder, const char* to)
{
    return ::renameat(fromFolder, from, toFolder, to);
}
int System_t::RenameAtNoReplace(int fromFolder, const char* from, int toFolder, const char* to)
{
    return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
}
int System_t::UnlinkAt(int folder, const char* name, int flags) { return ::unlinkat(folder, name, flags); }
int System_t::MakeFolderAt(int folder, const char* name, mode_t mode) { return ::mkdirat(folder, name, mode); }
int System_t::FChownAt(int folder, const char* name, uid_t owner, gid_t group, int flags)
{
    return ::fchownat(folder, name, owner, group, flags);
}

mode_t System_t::Umask()
{
    // umask() reads the mask only by setting it, and a file another thread makes meanwhile
    // would get the wrong one: the kernel shows it in the process's status instead.
    const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (status >= 0) {
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        // Reads to end of file; an interrupted read is tried again.
        while ((got = ::read(status, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        ::close(status);
        // The leading newline matches the key only at a line start. For "\nUmask:\t0022", strtoul
        // skips the tab and reads octal 022 (decimal 18).
        constexpr std::string_view key = "\nUmask:";
        if (const std::size_t at = text.find(key); at != std::string::npos)
            return static_cast<mode_t>(std::strtoul(text.c_str() + at + key.size(), nullptr, 8) & 0777);
    }
    // A kernel without the line (before 4.7), or no /proc.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}
int System_t::Poll(pollfd* descriptors, nfds_t count, int timeout) { return ::poll(descriptors, count, timeout); }
int System_t::Ioctl(int descriptor, unsigned long request, void* argument)
{
    return ::ioctl(descriptor, request, argument);
}
int System_t::Spawn(pid_t* child, const char* path, char* const arguments[])
{
    // Null file actions and attributes: the child inherits each descriptor not marked
    // close-on-exec.
    return ::posix_spawn(child, path, nullptr, nullptr, arguments, environ);
}
pid_t System_t::WaitChild(pid_t child, int* status, int options) { return ::waitpid(child, status, options); }
uid_t System_t::EffectiveUser() { return ::geteuid(); }
int System_t::IsTerminal(int descriptor) { return ::isatty(descriptor); }
int System_t::Uname(struct utsname* names) { return ::uname(names); }
long System_t::SysConf(int name) { return ::sysconf(name); }

System_t& System() noexcept
{
    // Acquire pairs with the override's exchange and store, so a double installed before the
    // threads started is seen whole.
    System_t* current = s_current.load(std::memory_order_acquire);
    return current != nullptr ? *current : RealSystem();
}

SystemOverride_t::SystemOverride_t(System_t& replacement) noexcept
    : m_previous(s_current.exchange(&replacement, std::memory_order_acq_rel))
{
}

// Restores the value seen at construction, so nested overrides must end in reverse order.
SystemOverride_t::~SystemOverride_t() { s_current.store(m_previous, std::memory_order_release); }

int OpenRegularFile(const std::filesystem::path& path, int flags, unsigned mode)
{
    System_t& system = System();
    const bool follow = (flags & O_NOFOLLOW) == 0;
    // A device is not even opened: opening one can have effects of its own.
    struct stat info {};
    // With O_NOFOLLOW the link itself is looked at and let through, so open reports ELOOP for it.
    // A missing name gives found != 0 and goes on to the open, which O_CREAT may satisfy.
    const int found = follow ? system.Stat(path.c_str(), &info) : system.LStat(path.c_str(), &info);
    if (found == 0 && !S_ISREG(info.st_mode) && !(S_ISLNK(info.st_mode) && !follow)) {
        errno = NotARegularFile;
        return -1;
    }
    int descriptor = -1;
    do
        descriptor = system.Open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        // A pipe without a reader, or a socket, that took the name since the look above.
        const int code = errno;
        if ((code == ENXIO || code == ENODEV) && system.Stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            errno = NotARegularFile;
        else
            errno = code;
        return -1;
    }
    // The name may have changed hands since the look above; what counts is what was opened.
    Descriptor_t opened(descriptor);
    int code = 0;
    if (system.FStat(descriptor, &info) != 0)
        code = errno;
    else if (!S_ISREG(info.st_mode))
        code = NotARegularFile;
    else if (const int status = system.Fcntl(descriptor, F_GETFL, 0);
             status < 0 || system.Fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0)
        code = errno;
    if (code != 0) {
        // errno is set after Close so the close cannot overwrite the code.
        opened.Close();
        errno = code;
        return -1;
    }
    return opened.Release();
}

int ListFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& names)
{
    // On failure to open, `names` stays empty; on a read failure it keeps the entries read so far,
    // in readdir's order.
    names.clear();
    System_t& system = System();
    DIR* const listing = system.OpenFolder(folder.c_str());
    if (listing == nullptr)
        return errno;
    int code = 0;
    for (;;) {
        // Zeroed so the end (null with errno 0) can be told from a failure.
        errno = 0;
        const dirent* entry = system.ReadFolder(listing);
        if (entry == nullptr) {
            code = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // The result is that of the reading, whatever closing gives.
    system.CloseFolder(listing);
    return code;
}

// Returns unlink's 0 or -1 with errno, not an errno value as ListFolder does; likewise the next
// two.
int RemoveFile(const std::filesystem::path& path) { return System().Unlink(path.c_str()); }

int RemoveEmptyFolder(const std::filesystem::path& folder) { return System().RemoveFolder(folder.c_str()); }

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return System().RenameNoReplace(from.c_str(), to.c_str());
}

std::string UserName()
{
    // The environment's USER wins; otherwise the password database entry of the real user id. An
    // entry too large for the buffer makes getpwuid_r fail, and the result is empty.
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0')
        return user;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return {};
}

std::string ErrorText(long long code)
{
    // The program's own codes come first; the rest go to strerrordesc_np, which takes an int and
    // gives null for an unknown code.
    if (code == NotARegularFile)
        return "Not a regular file";
    if (code == LockedByAnother)
        return "Locked by another process";
    if (code == MadeByAnotherUser)
        return "Made by another user in a shared folder";
    // A code outside int, such as 1LL << 40, becomes "Unknown error 1099511627776".
    if (code >= INT_MIN && code <= INT_MAX)
        if (const char* description = ::strerrordesc_np(static_cast<int>(code)))
            return description;
    return "Unknown error " + std::to_string(code);
}

} // namespace os
