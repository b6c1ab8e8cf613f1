#pragma once
// The system calls of the platform layers behind one replaceable object. Every file, folder,
// descriptor and process call of win::, thr::, spo::, the registry store and the stand-ins goes
// through System(), so that a test can install a double that fails the call it picks (the Nth
// write, a rename, an fsync) and reach each failure path of the layers above once for all.
//
// Each call keeps its POSIX contract: the same arguments, -1 (or a null pointer) and errno on
// failure. The default object makes the real call; EINTR is left to the callers, as it is now.
//
// The seam and its POSIX types are for the platform layer alone. What it offers the modules
// above (opening a file from outside, listing a folder, removing a file, the errno text, ...)
// is in OS_Tasks.h, which includes no system header; this header brings it along.

#include "os/OS_Tasks.h"

#include <cstddef>
#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>

struct iovec;
struct statvfs;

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
    // pwritev's contract: the pieces one after the other from the offset, in one call.
    virtual ssize_t PWriteV(int descriptor, const iovec* pieces, int count, off_t offset);
    virtual int FStat(int descriptor, struct stat* info);
    virtual int Stat(const char* path, struct stat* info);
    virtual int LStat(const char* path, struct stat* info);
    virtual int FSync(int descriptor);
    // fstatvfs's contract: the file system's blocks, among them those free to a user (f_bavail).
    virtual int FStatVfs(int descriptor, struct statvfs* info);
    // Up to n bytes from one file's position to the other's, inside the kernel.
    virtual ssize_t CopyFileRange(int from, int to, std::size_t n);
    virtual int FTruncate(int descriptor, off_t length);
    // fallocate's contract: reserves the blocks of a range (mode 0 also lengthens the file).
    virtual int FAllocate(int descriptor, int mode, off_t offset, off_t length);
    // fcntl with an int argument (F_GETFL, F_SETFL).
    virtual int Fcntl(int descriptor, int command, int argument);
    virtual int FChmod(int descriptor, mode_t mode);
    // fchown's contract: -1 leaves the owner or the group as it is.
    virtual int FChown(int descriptor, uid_t owner, gid_t group);
    virtual int Chmod(const char* path, mode_t mode);
    // fgetxattr's contract, also for a descriptor opened with O_PATH (a folder held only to be
    // walked), which the kernel's own call refuses.
    virtual ssize_t FGetXattr(int descriptor, const char* name, void* value, std::size_t size);
    virtual int FSetXattr(int descriptor, const char* name, const void* value, std::size_t size, int flags);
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
    // The calls relative to an open folder (or AT_FDCWD): what was looked at in that folder is
    // what the next call reaches, whatever is done meanwhile to the path that led to it.
    virtual int OpenAt(int folder, const char* name, int flags, mode_t mode);
    virtual ssize_t ReadLinkAt(int folder, const char* name, char* buffer, std::size_t size);
    virtual int RenameAt(int fromFolder, const char* from, int toFolder, const char* to);
    // Fails with EEXIST when `to` exists (EINVAL where the file system cannot tell).
    virtual int RenameAtNoReplace(int fromFolder, const char* from, int toFolder, const char* to);
    virtual int UnlinkAt(int folder, const char* name, int flags);
    virtual int MakeFolderAt(int folder, const char* name, mode_t mode);
    // fchownat's contract: with AT_EMPTY_PATH and "" the descriptor itself, also one opened
    // with O_PATH.
    virtual int FChownAt(int folder, const char* name, uid_t owner, gid_t group, int flags);
    // The file mode creation mask, read without changing it.
    virtual mode_t Umask();
    virtual int Poll(pollfd* descriptors, nfds_t count, int timeout);
    // A device request with a pointer argument (or none); the serial port's terminal settings,
    // modem lines, queues and counters, and a terminal's window size.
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

} // namespace os
