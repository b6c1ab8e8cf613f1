#include "os/OS_AtomicFile.h"

#include "os/OS_System.h"

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// Tries before giving up on names taken by leftovers of earlier processes with this one's id.
constexpr unsigned kNameAttempts = 100;

// Links followed before giving up, as many as the system itself follows in one path.
constexpr unsigned kMaxLinks = 40;

std::filesystem::path TemporaryNameFor(const std::filesystem::path& target)
{
    static std::atomic<unsigned> counter{0};
    // Shortened so that a target name near the longest a folder allows still gets a temporary.
    const std::string name = target.filename().native().substr(0, 200);
    return target.parent_path() /
           ("." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
}

// Follows the links from `path` to what the last one leads to, which need not exist: `exists`
// tells, and `found` is what lies there. Returns 0 or an errno value.
int FollowLinks(std::filesystem::path& path, struct stat& found, bool& exists)
{
    System_t& system = System();
    for (unsigned hop = 0; hop <= kMaxLinks; ++hop) {
        if (system.LStat(path.c_str(), &found) != 0) {
            if (errno != ENOENT)
                return errno;
            exists = false;
            return 0;
        }
        if (!S_ISLNK(found.st_mode)) {
            exists = true;
            return 0;
        }
        char text[PATH_MAX];
        const ssize_t length = system.ReadLink(path.c_str(), text, sizeof text);
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) == sizeof text)
            return ENAMETOOLONG;
        std::filesystem::path next(std::string(text, static_cast<std::size_t>(length)));
        path = next.is_absolute() ? std::move(next) : FolderOf(path) / next;
    }
    return ELOOP;
}

// Gives the new file at `descriptor` the permission bits, owner and group of the old one.
int TakeOver(int descriptor, const struct stat& old)
{
    System_t& system = System();
    struct stat made {};
    if (system.FStat(descriptor, &made) != 0)
        return errno;
    mode_t bits = old.st_mode & 0777;
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        // Root keeps both; a user keeps at least a group of theirs.
        const bool groupKept = system.FChown(descriptor, old.st_uid, old.st_gid) == 0 || made.st_gid == old.st_gid ||
                               system.FChown(descriptor, static_cast<uid_t>(-1), old.st_gid) == 0;
        // The group's bits would open the file to another group than the old one's.
        if (!groupKept)
            bits = static_cast<mode_t>((bits & ~mode_t{070}) | ((bits & 07) << 3));
    }
    // A new file readable by more than the old one was must not take its place.
    if ((made.st_mode & 07777) != bits && system.FChmod(descriptor, bits) != 0)
        return errno;
    return 0;
}

} // namespace

std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

void SyncFolder(const std::filesystem::path& folder) noexcept
{
    System_t& system = System();
    const Descriptor_t opened(system.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (opened.IsValid())
        system.FSync(opened.Get());
}

AtomicFile_t::~AtomicFile_t() { Discard(); }

void AtomicFile_t::Discard() noexcept
{
    m_descriptor.Close();
    if (!m_temporary.empty()) {
        System().Unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

int AtomicFile_t::Create(const std::filesystem::path& target, unsigned mode)
{
    Discard();
    m_target = target;
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::filesystem::path name = TemporaryNameFor(target);
        const int descriptor =
            System().Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (descriptor >= 0) {
            m_descriptor.Reset(descriptor);
            m_temporary = std::move(name);
            return 0;
        }
        if (errno != EEXIST && errno != EINTR)
            return errno;
    }
    return EEXIST;
}

int AtomicFile_t::CreateForUser(const std::filesystem::path& target, unsigned mode)
{
    Discard();
    std::filesystem::path path = target;
    struct stat old {};
    bool exists = false;
    if (const int code = FollowLinks(path, old, exists))
        return code;
    if (exists) {
        // Opening it for writing asks the system itself whether the user may write it; what is
        // no file is refused before it is opened.
        const Descriptor_t opened(OpenRegularFile(path, O_WRONLY | O_NOFOLLOW));
        if (!opened.IsValid() || System().FStat(opened.Get(), &old) != 0)
            return errno;
    }
    if (const int code = Create(path, mode))
        return code;
    if (exists)
        if (const int code = TakeOver(m_descriptor.Get(), old)) {
            Discard();
            return code;
        }
    return 0;
}

int AtomicFile_t::Write(const void* data, std::size_t n)
{
    if (!m_descriptor.IsValid())
        return EBADF;
    const auto* bytes = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t written = System().Write(m_descriptor.Get(), bytes, n);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that stores nothing (a full disk) would otherwise repeat for ever.
        if (written <= 0)
            return written == 0 ? ENOSPC : errno;
        bytes += written;
        n -= static_cast<std::size_t>(written);
    }
    return 0;
}

int AtomicFile_t::WriteAt(std::int64_t offset, const void* data, std::size_t n)
{
    if (!m_descriptor.IsValid())
        return EBADF;
    const auto* bytes = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t written = System().PWrite(m_descriptor.Get(), bytes, n, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written == 0 ? ENOSPC : errno;
        bytes += written;
        n -= static_cast<std::size_t>(written);
        offset += written;
    }
    return 0;
}

int AtomicFile_t::CopyFrom(int source, std::size_t n, std::size_t& copied)
{
    copied = 0;
    if (!m_descriptor.IsValid())
        return EBADF;
    System_t& system = System();
    for (;;) {
        const ssize_t moved = system.CopyFileRange(source, m_descriptor.Get(), n);
        if (moved >= 0) {
            copied = static_cast<std::size_t>(moved);
            return 0;
        }
        if (errno == EINTR)
            continue;
        // Files the kernel cannot copy between (other file systems on old kernels, special
        // files) go through a buffer; a true failure is met again there.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
        break;
    }
    std::vector<char> buffer(std::min<std::size_t>(n, std::size_t{1} << 20));
    ssize_t got = 0;
    do
        got = system.Read(source, buffer.data(), buffer.size());
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno;
    if (const int code = Write(buffer.data(), static_cast<std::size_t>(got)))
        return code;
    copied = static_cast<std::size_t>(got);
    return 0;
}

int AtomicFile_t::Commit()
{
    if (!m_descriptor.IsValid())
        return EBADF;
    System_t& system = System();
    int code = 0;
    // A file whose last bytes never reached the disk must not replace the old one.
    if (system.FSync(m_descriptor.Get()) != 0)
        code = errno;
    if (m_descriptor.Close() != 0 && code == 0)
        code = errno;
    if (code == 0 && system.Rename(m_temporary.c_str(), m_target.c_str()) != 0)
        code = errno;
    if (code != 0) {
        Discard();
        return code;
    }
    m_temporary.clear();
    SyncFolder(FolderOf(m_target));
    return 0;
}

} // namespace os
