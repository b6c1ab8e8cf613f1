/*
 * Each override first asks Fail whether this call is the one to fail. Only when it is not does the
 * real os::System_t call run, so a failed call has no effect on the system; Close is the
 * exception. Fail counts only the chosen kind, in an atomic counter that Count and Failed read, so
 * calls from several threads each get their own number. The SystemOverride_t member is built from
 * this object, which ties its work to the double's own fields and lifetime.
 */
#pragma once
// A system-call double: fails the Nth call of one kind (with `onward`, that call and every later
// one of the kind) with a chosen errno and passes every other call to the real system. Installed
// for its own lifetime. A call relative to an open folder counts as its plain kind: OpenAt as
// Open, ReadLinkAt as ReadLink, RenameAt as Rename, RenameAtNoReplace as RenameNoReplace,
// UnlinkAt as Unlink, MakeFolderAt as MakeFolder.
//
//   FailingSystem_t fail(FailingSystem_t::Call::Rename, 1, EIO); // the first rename fails

#include "os/OS_System.h"

#include <atomic>
#include <cerrno>

namespace test {

class FailingSystem_t : public os::System_t {
public:
    // A relative variant shares the counter of its plain kind, so an Open followed by an OpenAt
    // makes calls 1 and 2 of Open.
    enum class Call {
        Open, Read, PRead, Write, PWrite, FSync, Close, Rename, Unlink, FTruncate, FStat, MakeFolder, CopyFileRange, Spawn,
        OpenFolder, ReadFolder, ReadLink, RenameNoReplace, RemoveFolder, FGetXattr, FSetXattr, FAllocate,
        PWriteV, FStatVfs
    };

    // nth counts from 1: nth 2 lets the first call of the kind through and fails the second. With
    // nth 0 and onward, every call of the kind fails. With nth 0 and no onward, none fails, since
    // the first call already counts 1.
    FailingSystem_t(Call call, unsigned nth, int error, bool onward = false)
        : m_call(call), m_nth(nth), m_error(error), m_onward(onward), m_override(*this)
    {
    }

    // Calls of the chosen kind made so far.
    unsigned Count() const { return m_count.load(); }
    // True once the Nth call of the kind has been counted. It stays true even when onward is false
    // and later calls pass, and with nth 0 it is true from the start.
    bool Failed() const { return m_count.load() >= m_nth; }

    int Open(const char* path, int flags, mode_t mode) override
    {
        // A failed call returns -1 with errno from Fail and never reaches the real system, so
        // nothing is opened.
        return Fail(Call::Open) ? -1 : os::System_t::Open(path, flags, mode);
    }
    ssize_t Read(int descriptor, void* buffer, std::size_t n) override
    {
        return Fail(Call::Read) ? -1 : os::System_t::Read(descriptor, buffer, n);
    }
    ssize_t PRead(int descriptor, void* buffer, std::size_t n, off_t offset) override
    {
        return Fail(Call::PRead) ? -1 : os::System_t::PRead(descriptor, buffer, n, offset);
    }
    ssize_t Write(int descriptor, const void* data, std::size_t n) override
    {
        return Fail(Call::Write) ? -1 : os::System_t::Write(descriptor, data, n);
    }
    ssize_t PWrite(int descriptor, const void* data, std::size_t n, off_t offset) override
    {
        return Fail(Call::PWrite) ? -1 : os::System_t::PWrite(descriptor, data, n, offset);
    }
    ssize_t PWriteV(int descriptor, const iovec* pieces, int count, off_t offset) override
    {
        return Fail(Call::PWriteV) ? -1 : os::System_t::PWriteV(descriptor, pieces, count, offset);
    }
    int FSync(int descriptor) override { return Fail(Call::FSync) ? -1 : os::System_t::FSync(descriptor); }
    int FStatVfs(int descriptor, struct statvfs* info) override
    {
        return Fail(Call::FStatVfs) ? -1 : os::System_t::FStatVfs(descriptor, info);
    }
    ssize_t CopyFileRange(int from, int to, std::size_t n) override
    {
        return Fail(Call::CopyFileRange) ? -1 : os::System_t::CopyFileRange(from, to, n);
    }
    int Close(int descriptor) override
    {
        // The descriptor is released all the same, as the system does.
        const int result = os::System_t::Close(descriptor);
        // Fail runs after the real close, so a failing Close still leaves the descriptor closed,
        // and errno holds the chosen error rather than the real call's.
        return Fail(Call::Close) ? -1 : result;
    }
    int Rename(const char* from, const char* to) override
    {
        return Fail(Call::Rename) ? -1 : os::System_t::Rename(from, to);
    }
    int Unlink(const char* path) override { return Fail(Call::Unlink) ? -1 : os::System_t::Unlink(path); }
    // Counted as Open, not as a kind of its own.
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override
    {
        return Fail(Call::Open) ? -1 : os::System_t::OpenAt(folder, name, flags, mode);
    }
    ssize_t ReadLinkAt(int folder, const char* name, char* buffer, std::size_t size) override
    {
        return Fail(Call::ReadLink) ? -1 : os::System_t::ReadLinkAt(folder, name, buffer, size);
    }
    int RenameAt(int fromFolder, const char* from, int toFolder, const char* to) override
    {
        return Fail(Call::Rename) ? -1 : os::System_t::RenameAt(fromFolder, from, toFolder, to);
    }
    int UnlinkAt(int folder, const char* name, int flags) override
    {
        return Fail(Call::Unlink) ? -1 : os::System_t::UnlinkAt(folder, name, flags);
    }
    // The plain and relative no-replace renames share one count, kept apart from Rename's.
    int RenameNoReplace(const char* from, const char* to) override
    {
        return Fail(Call::RenameNoReplace) ? -1 : os::System_t::RenameNoReplace(from, to);
    }
    int RenameAtNoReplace(int fromFolder, const char* from, int toFolder, const char* to) override
    {
        return Fail(Call::RenameNoReplace) ? -1 : os::System_t::RenameAtNoReplace(fromFolder, from, toFolder, to);
    }
    int RemoveFolder(const char* path) override
    {
        return Fail(Call::RemoveFolder) ? -1 : os::System_t::RemoveFolder(path);
    }
    int FTruncate(int descriptor, off_t length) override
    {
        return Fail(Call::FTruncate) ? -1 : os::System_t::FTruncate(descriptor, length);
    }
    int FAllocate(int descriptor, int mode, off_t offset, off_t length) override
    {
        return Fail(Call::FAllocate) ? -1 : os::System_t::FAllocate(descriptor, mode, offset, length);
    }
    int FStat(int descriptor, struct stat* info) override
    {
        return Fail(Call::FStat) ? -1 : os::System_t::FStat(descriptor, info);
    }
    ssize_t FGetXattr(int descriptor, const char* name, void* value, std::size_t size) override
    {
        return Fail(Call::FGetXattr) ? -1 : os::System_t::FGetXattr(descriptor, name, value, size);
    }
    int FSetXattr(int descriptor, const char* name, const void* value, std::size_t size, int flags) override
    {
        return Fail(Call::FSetXattr) ? -1 : os::System_t::FSetXattr(descriptor, name, value, size, flags);
    }
    int MakeFolder(const char* path, mode_t mode) override
    {
        return Fail(Call::MakeFolder) ? -1 : os::System_t::MakeFolder(path, mode);
    }
    int MakeFolderAt(int folder, const char* name, mode_t mode) override
    {
        return Fail(Call::MakeFolder) ? -1 : os::System_t::MakeFolderAt(folder, name, mode);
    }
    DIR* OpenFolder(const char* path) override
    {
        // Failure shows here as a null pointer, with errno set, instead of -1.
        return Fail(Call::OpenFolder) ? nullptr : os::System_t::OpenFolder(path);
    }
    dirent* ReadFolder(DIR* folder) override
    {
        return Fail(Call::ReadFolder) ? nullptr : os::System_t::ReadFolder(folder);
    }
    ssize_t ReadLink(const char* path, char* buffer, std::size_t size) override
    {
        return Fail(Call::ReadLink) ? -1 : os::System_t::ReadLink(path, buffer, size);
    }
    // posix_spawn's contract: the error number itself.
    int Spawn(pid_t* child, const char* path, char* const arguments[]) override
    {
        // Fail still sets errno, but the caller gets m_error as the return value; a real spawn
        // result passes through unchanged.
        return Fail(Call::Spawn) ? m_error : os::System_t::Spawn(child, path, arguments);
    }

private:
    // Counts only the chosen kind. It fails when the new number equals m_nth, or exceeds it with
    // m_onward set. With nth 3 and no onward, the kind's calls go pass, pass, fail, pass, pass;
    // with onward, every call from the third fails. errno is written only when failing, so calls
    // that pass leave it to the real system.
    bool Fail(Call call)
    {
        if (call != m_call)
            return false;
        // The atomic pre-increment gives each concurrent caller its own number, so two threads
        // cannot both take the Nth.
        const unsigned n = ++m_count;
        if (n < m_nth || (n > m_nth && !m_onward))
            return false;
        errno = m_error;
        return true;
    }

    Call m_call;
    unsigned m_nth;
    int m_error;
    bool m_onward;
    // Counts calls of m_call only; Count and Failed read it without a lock.
    std::atomic<unsigned> m_count{0};
    // Declared last, so it is built after every other field holds its value and is destroyed
    // before them.
    os::SystemOverride_t m_override;
};

} // namespace test
