#pragma once
// The system calls of the platform layers behind one replaceable object. Every file, folder,
// descriptor and process call of win::, thr::, spo::, the registry store and the stand-ins goes
// through System(), so that a test can install a double that fails the call it picks (the Nth
// write, a rename, an fsync) and reach each failure path of the layers above once for all.
//
// Each call keeps its POSIX contract: the same arguments, -1 (or a null pointer) and errno on
// failure. The default object makes the real call; EINTR is left to the callers, as it is now.

#include <cstddef>
#include <dirent.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <vector>

namespace os {

class System_t {
public:
    virtual ~System_t() = default;

    virtual int Open(const char* path, int flags, mode_t mode);
    virtual int Close(int descriptor);
    virtual ssize_t Read(int descriptor, void* buffer, std::size_t n);
    virtual ssize_t Write(int descriptor, const void* data, std::size_t n);
    virtual ssize_t PRead(int descriptor, void* buffer, std::size_t n, off_t offset);
    virtual ssize_t PWrite(int descriptor, const void* data, std::size_t n, off_t offset);
    virtual int FStat(int descriptor, struct stat* info);
    virtual int Stat(const char* path, struct stat* info);
    virtual int LStat(const char* path, struct stat* info);
    virtual int FSync(int descriptor);
    // Up to n bytes from one file's position to the other's, inside the kernel.
    virtual ssize_t CopyFileRange(int from, int to, std::size_t n);
    virtual int FTruncate(int descriptor, off_t length);
    // fcntl with an int argument (F_GETFL, F_SETFL).
    virtual int Fcntl(int descriptor, int command, int argument);
    virtual int FChmod(int descriptor, mode_t mode);
    virtual int Chmod(const char* path, mode_t mode);
    virtual int Flock(int descriptor, int operation);
    virtual int Rename(const char* from, const char* to);
    // Fails with EEXIST when `to` exists.
    virtual int RenameNoReplace(const char* from, const char* to);
    virtual int Unlink(const char* path);
    virtual int MakeFolder(const char* path, mode_t mode);
    virtual int RemoveFolder(const char* path);
    virtual DIR* OpenFolder(const char* path);
    // The next entry, or null at the end (errno unchanged) or on failure (errno set).
    virtual dirent* ReadFolder(DIR* folder);
    virtual int CloseFolder(DIR* folder);
    virtual ssize_t ReadLink(const char* path, char* buffer, std::size_t size);
    virtual int Poll(pollfd* descriptors, nfds_t count, int timeout);
    // A device request with a pointer argument (or none); the serial port's terminal settings,
    // modem lines, queues and counters.
    virtual int Ioctl(int descriptor, unsigned long request, void* argument);
    // Starts a program with an argument vector and this process's environment, no shell; the
    // result is posix_spawn's: 0 or an errno value.
    virtual int Spawn(pid_t* child, const char* path, char* const arguments[]);
    virtual pid_t WaitChild(pid_t child, int* status, int options);
    virtual uid_t EffectiveUser();
    // isatty's contract: 1 for a terminal, else 0 with errno.
    virtual int IsTerminal(int descriptor);
    virtual int Uname(struct utsname* names);
    // sysconf's contract: -1 for a value the system does not know.
    virtual long SysConf(int name);
};

// The object every platform layer calls.
System_t& System() noexcept;

// Puts a test double in place for its own lifetime. Installed before and removed after the
// threads that use it; overrides nest.
class SystemOverride_t {
public:
    explicit SystemOverride_t(System_t& replacement) noexcept;
    ~SystemOverride_t();
    SystemOverride_t(const SystemOverride_t&) = delete;
    SystemOverride_t& operator=(const SystemOverride_t&) = delete;

private:
    System_t* m_previous;
};

// What OpenRegularFile leaves in errno for a path that names something other than a regular
// file: a folder, a named pipe, a device or a socket. Outside the range of errno's own values;
// ErrorText names it.
inline constexpr int NotARegularFile = 0x10000;

// The one way to open a file that comes from outside the program (a user's, a drive's, a
// device's) so that nothing put in its place can stall the program: the open never blocks and
// never takes a controlling terminal, the descriptor is closed on exec, the type is known before
// a byte is read, and anything but a regular file is refused at once, before it is opened
// where that can be seen. Only a regular file goes on, and then its reads block as usual.
// `flags` holds the access mode and any creation flags (O_RDONLY for readers); a link as the
// last component is followed unless O_NOFOLLOW is among them. Returns the descriptor, or -1
// with errno (NotARegularFile for a refusal); each caller raises its own failure.
int OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode = 0);

// The one way the platform layers list a folder: the names in it but "." and "..", in the
// system's order, read through System(). Returns 0, or the errno of the open or of a read, with
// the names that came before a failed read.
int ListFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& names);

// The user's login name: $USER, else the password database's entry for the user; empty when
// neither has one.
std::string UserName();

// The English description of an errno value whatever the process locale, from no shared
// buffer (safe on any thread): "No such file or directory", or "Unknown error N". The one
// errno-to-text of the program; wider codes (a system error code kept unsigned) fit too.
std::string ErrorText(long long code);

} // namespace os
