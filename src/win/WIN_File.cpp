/*
 * Puts the win file layer on POSIX descriptors. File_t turns access, disposition and flag bits
 * into open(2) flags, opens only regular files through os::OpenRegularFile, and throws FileError_t
 * carrying errno when a call fails. The free functions either throw FileError_t or return errno or
 * the raw call result, so callers can pick which style they handle. Close flushes a file opened
 * for writing before it closes the handle, and the destructor calls Close and swallows any failure
 * from it.
 */
#include "win/WIN_File.h"

#include "glo/GLO_Exception.h"
#include "os/OS_System.h"
#include "win/WIN_Exception.h"

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

// Picks O_RDWR, O_WRONLY or O_RDONLY from the two access bits, so GenericRead|GenericWrite with
// CreateAlways gives O_RDWR|O_CREAT|O_TRUNC. An unknown disposition sets errno to EINVAL and
// returns -1, which the constructor treats as a failed open, so its FileError_t carries EINVAL.
int OpenFlags(std::uint32_t access, std::uint32_t disposition, std::uint32_t flags)
{
    int result = 0;
    const bool read = (access & GenericRead) != 0;
    const bool write = (access & GenericWrite) != 0;
    // Access with neither bit set still opens read-only.
    result |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CreateNew:
        result |= O_CREAT | O_EXCL;
        break;
    case CreateAlways:
        result |= O_CREAT | O_TRUNC;
        break;
    case OpenExisting:
        break;
    case OpenAlways:
        result |= O_CREAT;
        break;
    case TruncateExisting:
        result |= O_TRUNC;
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    if ((flags & FileFlagNoFollow) != 0)
        result |= O_NOFOLLOW;
    return result;
}

} // namespace

File_t::File_t(const std::filesystem::path& path, std::uint32_t desiredAccess, std::uint32_t creationDisposition,
               std::uint32_t flagsAndAttributes, std::uint32_t /*shareMode*/)
    : m_desiredAccess(desiredAccess)
{
    // Whatever a path names, only a regular file is opened, and never with a wait.
    const int flags = OpenFlags(desiredAccess, creationDisposition, flagsAndAttributes);
    // shareMode is ignored, and 0666 is the mode a newly created file gets before the umask
    // applies.
    const int descriptor = flags != -1 ? os::OpenRegularFile(path, flags, 0666) : -1;
    if (descriptor < 0)
        throw FileError_t(GLO_UNIT("WIN_File", 35));
    m_handle.Reset(descriptor);
}

File_t::~File_t()
{
    // Close can throw from Flush, and an exception must not leave a destructor, so it is swallowed
    // here.
    try {
        Close();
    } catch (...) {
    }
    // After a failed Flush the handle is still valid, so this is what actually closes it.
    m_handle.Close();
}

std::uint32_t File_t::GetSize() const
{
    struct stat info {};
    if (os::System().FStat(m_handle.Get(), &info) != 0)
        throw FileError_t(GLO_UNIT("WIN_File", 90));
    // Sizes above 4 GiB - 1 are refused with EFBIG rather than truncated, while GetLength returns
    // the full 64-bit size.
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > 0xFFFFFFFFu)
        throw FileError_t(GLO_UNIT("WIN_File", 90), EFBIG);
    return static_cast<std::uint32_t>(info.st_size);
}

std::uint64_t File_t::GetLength() const
{
    struct stat info {};
    if (os::System().FStat(m_handle.Get(), &info) != 0 || info.st_size < 0)
        throw FileError_t(GLO_UNIT("WIN_File", 90));
    return static_cast<std::uint64_t>(info.st_size);
}

std::uint32_t File_t::Read(void* buffer, std::uint32_t count)
{
    for (;;) {
        // Makes one read only: a short count, or 0 at end of file, is returned as it is, and only
        // EINTR is retried.
        const ssize_t got = os::System().Read(m_handle.Get(), buffer, count);
        if (got >= 0)
            return static_cast<std::uint32_t>(got);
        if (errno != EINTR)
            throw FileError_t(GLO_UNIT("WIN_File", 144));
    }
}

std::size_t File_t::ReadAt(std::uint64_t offset, void* buffer, std::size_t count)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    // Loops until count bytes are read or the end of the file is reached. Each pread starts at
    // offset + done, so the descriptor's own position never moves. It returns fewer than count
    // only at the end of the file.
    while (done < count) {
        const ssize_t got =
            os::System().PRead(m_handle.Get(), bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError_t(GLO_HERE);
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::uint32_t File_t::Write(const void* buffer, std::uint32_t count)
{
    // Writing to a file opened without GenericWrite fails verification and does not throw
    // FileError_t.
    glo::Verify((m_desiredAccess & GenericWrite) != 0, GLO_UNIT("WIN_File", 105));
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::uint32_t written = 0;
    while (written < count) {
        const ssize_t put = os::System().Write(m_handle.Get(), bytes + written, count - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw FileError_t(GLO_UNIT("WIN_File", 118));
        }
        // A write that puts zero bytes would make this loop spin forever, so it is reported as
        // ENOSPC instead.
        if (put == 0)
            throw FileError_t(GLO_UNIT("WIN_File", 118), ENOSPC);
        written += static_cast<std::uint32_t>(put);
    }
    return written;
}

void File_t::Empty()
{
    // Seeking to 0 first means later Write calls start at the beginning of the file that is now
    // empty.
    if (::lseek(m_handle.Get(), 0, SEEK_SET) < 0)
        throw FileError_t(GLO_UNIT("WIN_File", 183));
    if (os::System().FTruncate(m_handle.Get(), 0) != 0)
        throw FileError_t(GLO_UNIT("WIN_File", 191));
}

void File_t::Flush()
{
    glo::Verify((m_desiredAccess & GenericWrite) != 0, GLO_UNIT("WIN_File", 110));
    if (os::System().FSync(m_handle.Get()) != 0)
        throw FileError_t(GLO_UNIT("WIN_File", 114));
}

void File_t::Close()
{
    // A second call, or the destructor's call after an explicit Close, does nothing.
    if (!m_handle.IsValid())
        return;
    // If Flush throws here, the handle stays open and the error reaches the caller.
    if ((m_desiredAccess & GenericWrite) != 0)
        Flush();
    m_handle.Close();
}

void CreateFolder(const std::filesystem::path& path)
{
    if (os::System().MakeFolder(path.c_str(), 0777) != 0)
        throw FileError_t(GLO_HERE);
}

void DeleteFile(const std::filesystem::path& path)
{
    if (os::System().Unlink(path.c_str()) != 0)
        throw FileError_t(GLO_HERE);
}

void MoveFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (os::System().Rename(from.c_str(), to.c_str()) != 0)
        throw FileError_t(GLO_HERE);
}

bool File_t::IsUsersOwn() const
{
    struct stat info {};
    if (os::System().FStat(m_handle.Get(), &info) != 0)
        throw FileError_t(GLO_HERE);
    return info.st_uid == os::System().EffectiveUser();
}

bool IsPlainFile(const std::filesystem::path& path)
{
    struct stat info {};
    // Uses lstat, so a symbolic link to a regular file does not count as a plain file.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::filesystem::path& path, bool followLink)
{
    struct stat info {};
    return (followLink ? os::System().Stat(path.c_str(), &info) : os::System().LStat(path.c_str(), &info)) == 0;
}

// Returns nullopt for a missing path, a symbolic link, a file that is not regular, or a failed
// lstat.
std::optional<std::uint64_t> PlainFileSize(const std::filesystem::path& path)
{
    struct stat info {};
    if (os::System().LStat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// Returns 0 on success or errno on failure, and on failure leaves file untouched. Opening for
// writing creates the file when it is absent but never truncates it.
int OpenPlainFile(const std::filesystem::path& path, bool forWriting, Handle_t& file)
{
    const int descriptor = forWriting ? os::OpenRegularFile(path, O_RDWR | O_CREAT, 0666)
                                      : os::OpenRegularFile(path, O_RDONLY);
    if (descriptor < 0)
        return errno;
    file.Reset(descriptor);
    return 0;
}

int GetFileLength(const Handle_t& file, std::uint64_t& length)
{
    struct stat info {};
    if (os::System().FStat(file.Get(), &info) != 0)
        return errno;
    length = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

// Passes pread's result through unchanged: -1 with errno set on failure, a short count at end of
// file, and no retry on EINTR.
long ReadFileAt(const Handle_t& file, void* buffer, std::size_t count, std::uint64_t offset)
{
    return static_cast<long>(os::System().PRead(file.Get(), buffer, count, static_cast<off_t>(offset)));
}

long WriteFileAt(const Handle_t& file, const void* data, std::size_t count, std::uint64_t offset)
{
    return static_cast<long>(os::System().PWrite(file.Get(), data, count, static_cast<off_t>(offset)));
}

int SetFileLength(const Handle_t& file, std::uint64_t length)
{
    return os::System().FTruncate(file.Get(), static_cast<off_t>(length)) == 0 ? 0 : errno;
}

// This is the largest offset that off_t can hold on this build.
std::uint64_t MaxFileOffset() noexcept
{
    return static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
}

Handle_t OpenFolder(const std::filesystem::path& folder)
{
    // O_NOFOLLOW makes the open fail when the last path component is a link, and O_CLOEXEC keeps
    // the descriptor out of child processes.
    const int descriptor = os::System().Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (descriptor < 0)
        throw FileError_t(GLO_HERE);
    return Handle_t(descriptor);
}

int TryLockExclusive(const Handle_t& handle)
{
    // Does not wait: when another descriptor holds the lock, flock fails at once and its errno
    // (EWOULDBLOCK) is returned.
    return os::System().Flock(handle.Get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

bool IsFolder(const std::filesystem::path& path)
{
    struct stat info {};
    // Uses stat, so unlike IsPlainFile it follows a link to a folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace win
