#include "os/OS_AtomicFile.h"

#include "os/OS_Acl.h"
#include "os/OS_SharedFolder.h"
#include "os/OS_System.h"

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

namespace os {

namespace {

// Tries before giving up on names taken by leftovers of earlier processes with this one's id.
constexpr unsigned kNameAttempts = 100;

// Links followed before giving up, as many as the system itself follows in one path.
constexpr unsigned kMaxLinks = 40;

// What a temporary is created with, whatever the final file's bits: its writer's alone, so that
// nobody opens it before it is complete and keeps the descriptor after the rename.
constexpr mode_t kTemporaryMode = 0600;

std::string TemporaryNameFor(const std::string& name)
{
    static std::atomic<unsigned> counter{0};
    // Shortened so that a target name near the longest a folder allows still gets a temporary.
    return "." + name.substr(0, 200) + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

// Where a walk along a path ends: the folder that holds the last name, held open.
struct Place_t {
    Descriptor_t folder;
    struct stat folderInfo {};
    std::filesystem::path folderPath; // the folder as a path, each link replaced by where it led
    std::string name;
    bool exists = false;
    struct stat found {}; // what stands at the name (a link itself when the last link is not followed)
    Descriptor_t entry;   // the same, held O_PATH
};

// Puts the names of a path on a stack of names still to walk, the first on top.
void PushNames(const std::filesystem::path& path, std::vector<std::string>& pending)
{
    std::vector<std::string> names;
    for (const std::filesystem::path& part : path.relative_path())
        names.push_back(part.native());
    pending.insert(pending.end(), names.rbegin(), names.rend());
}

// Opens a folder for the names below it: only to be walked through, so no right to read it is
// needed, as for the system's own walk.
int EnterFolder(int at, const char* name, Descriptor_t& folder, struct stat& info)
{
    Descriptor_t opened(System().OpenAt(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!opened.IsValid() || System().FStat(opened.Get(), &info) != 0)
        return errno;
    folder = std::move(opened);
    return 0;
}

// Walks the path one name at a time, each looked at through a descriptor of its own, so that the
// link that is read is the one that was judged and the folder that is written is the one that
// was reached. Links on the way are followed as the system follows them; the last one only when
// `followLast`. A relative path starts at `start` (a folder held open, or AT_FDCWD). A path that
// ends at a folder gives EISDIR.
int Walk(int start, const std::filesystem::path& target, bool followLast, Place_t& place)
{
    System_t& system = System();
    std::vector<std::string> pending;
    PushNames(target, pending);
    if (pending.empty())
        return target.empty() ? ENOENT : EISDIR;
    bool absolute = target.has_root_directory();
    std::vector<std::string> shown; // the folder's names as a path shows them
    if (const int code = EnterFolder(absolute ? AT_FDCWD : start, absolute ? "/" : ".", place.folder, place.folderInfo))
        return code;
    unsigned links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        if (name.empty() || name == "." || name == "..") {
            if (last)
                return EISDIR;
            if (name != "..")
                continue;
            if (const int code = EnterFolder(place.folder.Get(), "..", place.folder, place.folderInfo))
                return code;
            if (!shown.empty() && shown.back() != "..")
                shown.pop_back();
            else if (!absolute)
                shown.push_back("..");
            continue;
        }
        // O_PATH opens the entry without opening the file itself: a device or a pipe is never
        // touched, and a link is the link.
        Descriptor_t entry(system.OpenAt(place.folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
        struct stat info {};
        if (!entry.IsValid()) {
            if (errno != ENOENT || !last)
                return errno;
            place.name = name;
            place.exists = false;
            break;
        }
        if (system.FStat(entry.Get(), &info) != 0)
            return errno;
        if (S_ISLNK(info.st_mode) && (!last || followLast)) {
            if (++links > kMaxLinks)
                return ELOOP;
            if (IsAnotherUsersEntry(place.folderInfo, info)) {
                place.found = info; // the link that was not followed
                return MadeByAnotherUser;
            }
            char text[PATH_MAX];
            const ssize_t length = system.ReadLinkAt(entry.Get(), "", text, sizeof text);
            if (length < 0)
                return errno;
            if (length == 0)
                return ENOENT;
            if (static_cast<std::size_t>(length) == sizeof text)
                return ENAMETOOLONG;
            const std::filesystem::path next(std::string(text, static_cast<std::size_t>(length)));
            if (next.has_root_directory()) {
                if (const int code = EnterFolder(AT_FDCWD, "/", place.folder, place.folderInfo))
                    return code;
                absolute = true;
                shown.clear();
            }
            PushNames(next, pending);
            continue;
        }
        if (last) {
            place.name = name;
            place.exists = true;
            place.found = info;
            place.entry = std::move(entry);
            break;
        }
        if (!S_ISDIR(info.st_mode))
            return ENOTDIR;
        place.folder = std::move(entry);
        place.folderInfo = info;
        shown.push_back(name);
    }
    // The last link led to a folder ("/").
    if (place.name.empty())
        return EISDIR;
    place.folderPath = absolute ? std::filesystem::path("/") : std::filesystem::path();
    for (const std::string& name : shown)
        place.folderPath /= name;
    return 0;
}

} // namespace

int OpenFolderOf(const std::filesystem::path& file, Descriptor_t& folder, struct stat& info)
{
    Place_t place;
    if (const int code = Walk(AT_FDCWD, file, false, place))
        return code;
    folder = std::move(place.folder);
    info = place.folderInfo;
    return 0;
}

int FollowLinks(int folder, const std::string& name, LinkEnd_t& end)
{
    end = LinkEnd_t{};
    Place_t place;
    const int code = Walk(folder, name, true, place);
    end.found = place.found;
    if (code != 0)
        return code;
    end.folder = std::move(place.folder);
    end.folderInfo = place.folderInfo;
    end.name = std::move(place.name);
    end.exists = place.exists;
    return 0;
}

namespace {

// Flushes the entries of the folder `name` names below `at` (a folder held for walking, or
// AT_FDCWD); one that cannot be read is passed over.
void SyncFolderAt(int at, const char* name) noexcept
{
    const Descriptor_t opened(System().OpenAt(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (opened.IsValid())
        System().FSync(opened.Get());
}

// The permission bits that the system's own create with `mode` gives a file in the folder: where
// the folder has a default ACL, the mode limited by it, and the umask is not applied.
int CreatedBits(int folder, unsigned mode, unsigned& bits)
{
    std::string defaults;
    if (const int code = ReadAcl(folder, kDefaultAcl, defaults))
        return code;
    bits = (defaults.empty() ? mode & ~System().Umask() : mode & AclBits(defaults)) & 0777;
    return 0;
}

// What fallocate answers for a mode the file system does not have at all.
bool Unsupported(int code)
{
    return code == EOPNOTSUPP || code == ENOTSUP || code == ENOSYS;
}

// fallocate, tried again after a signal: 0 or the errno.
int Allocate(int descriptor, int mode, off_t offset, off_t length)
{
    int result = 0;
    do
        result = System().FAllocate(descriptor, mode, offset, length);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// Has the room for `length` new bytes written over a file of `oldLength` from its start, before a
// byte of it changes, so that a full disk or quota costs nothing: 0, or why not (ENOSPC where the
// room is short, else what the system answered). A reserve gets the blocks the file lacks; blocks
// it shares with another file (a copy that shares them) are made its own, since writing over them
// needs new ones. Only both together promise an overwrite that needs no further room. A file
// system that cannot promise it may copy every block it writes (btrfs writes no block in place):
// the room it reports free to a user, measured before the save takes any, must then hold the
// whole new length. A reserve may lengthen the file even where it fails: the caller gives that
// length back.
int RoomToOverwrite(int descriptor, off_t length, off_t oldLength)
{
    if (length == 0)
        return 0;
    struct statvfs room {};
    int measured = 0;
    while (System().FStatVfs(descriptor, &room) != 0)
        if (errno != EINTR) {
            measured = errno;
            break;
        }
    int code = Allocate(descriptor, 0, 0, length);
    if (code != 0 && !Unsupported(code))
        return code;
    bool promised = code == 0;
    if (const off_t overwritten = std::min(oldLength, length); overwritten > 0) {
        code = Allocate(descriptor, FALLOC_FL_UNSHARE_RANGE, 0, overwritten);
        if (code != 0 && !Unsupported(code))
            return code;
        promised = promised && code == 0;
    }
    if (promised)
        return 0;
    if (measured != 0)
        return measured;
    // In whole blocks, as the file system gives them; f_bavail, not f_bfree, for root too: a
    // copy-on-write file system counts its free blocks truly only there.
    const unsigned long block = room.f_frsize != 0 ? room.f_frsize : room.f_bsize;
    if (block == 0)
        return ENOSPC;
    const auto needed = (static_cast<unsigned long long>(length) + block - 1) / block;
    return room.f_bavail >= needed ? 0 : ENOSPC;
}

// Writes the pieces one after the other from the start of the file in one call, and the rest
// where the system writes less: a file system that takes room for each call (btrfs) would take
// it again for a block an earlier call wrote. `done` is what was written before a failure.
int WritePiecesAt(int descriptor, std::initializer_list<AtomicFile_t::Piece_t> pieces, std::int64_t& done)
{
    done = 0;
    std::vector<iovec> rest;
    for (const AtomicFile_t::Piece_t& piece : pieces)
        if (piece.size > 0)
            rest.push_back(iovec{const_cast<void*>(piece.data), piece.size});
    std::size_t first = 0;
    while (first < rest.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(rest.size() - first, IOV_MAX));
        const ssize_t written = System().PWriteV(descriptor, rest.data() + first, count, done);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that stores nothing (a full disk) would otherwise repeat for ever.
        if (written <= 0)
            return written == 0 ? ENOSPC : errno;
        done += written;
        for (auto left = static_cast<std::size_t>(written); left > 0 && first < rest.size();) {
            iovec& piece = rest[first];
            const std::size_t taken = std::min(left, piece.iov_len);
            piece.iov_base = static_cast<char*>(piece.iov_base) + taken;
            piece.iov_len -= taken;
            left -= taken;
            if (piece.iov_len == 0)
                ++first;
        }
    }
    return 0;
}

} // namespace

std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

void SyncFolder(const std::filesystem::path& folder) noexcept
{
    SyncFolderAt(AT_FDCWD, folder.c_str());
}

AtomicFile_t::~AtomicFile_t() { Discard(); }

void AtomicFile_t::Discard() noexcept
{
    RemoveTemporary();
    m_inPlace = false;
    m_folder.Close();
}

void AtomicFile_t::RemoveTemporary() noexcept
{
    m_descriptor.Close();
    if (!m_temporaryName.empty()) {
        System().UnlinkAt(m_folder.Get(), m_temporaryName.c_str(), 0);
        m_temporaryName.clear();
        m_temporary.clear();
    }
}

int AtomicFile_t::Create(const std::filesystem::path& target, unsigned mode)
{
    return Begin(target, mode, Way_t::OwnFile, AT_FDCWD);
}

int AtomicFile_t::CreateAt(int folder, const std::filesystem::path& target, unsigned mode, std::uint32_t owner,
                           std::uint32_t group)
{
    if (folder < 0 || !target.has_filename())
        return EINVAL;
    const int code = Begin(target, mode, Way_t::OwnFile, folder);
    m_newOwner = owner;
    m_newGroup = group;
    return code;
}

int AtomicFile_t::CreateForUser(const std::filesystem::path& target, unsigned mode)
{
    return Begin(target, mode, Way_t::UserFile, AT_FDCWD);
}

int AtomicFile_t::SaveForUser(const std::filesystem::path& target, unsigned mode, std::initializer_list<Piece_t> pieces)
{
    AtomicFile_t file;
    if (const int code = file.Begin(target, mode, Way_t::UserFileInPlace, AT_FDCWD))
        return code;
    if (file.m_inPlace)
        return file.WriteInPlace(pieces);
    for (const Piece_t& piece : pieces)
        if (const int code = file.Write(piece.data, piece.size))
            return code;
    return file.Commit();
}

int AtomicFile_t::Begin(const std::filesystem::path& target, unsigned mode, Way_t way, int folder)
{
    Discard();
    System_t& system = System();
    Place_t place;
    // In a folder the caller holds only the name is looked at.
    const bool held = folder != AT_FDCWD;
    if (const int code = Walk(folder, held ? target.filename() : target, way != Way_t::OwnFile, place))
        return code == EISDIR && way != Way_t::OwnFile ? NotARegularFile : code;
    if (held)
        place.folderPath = target.parent_path();
    m_newOwner = m_newGroup = AsMade;
    m_folder = std::move(place.folder);
    m_name = place.name;
    m_target = place.folderPath / place.name;
    m_keepOld = false;
    m_mode = mode;
    m_oldAcl.clear();
    m_oldAclRefused = false;
    const auto keep = [this](int descriptor, const struct stat& old) {
        m_keepOld = true;
        m_oldOwner = old.st_uid;
        m_oldGroup = old.st_gid;
        m_bits = old.st_mode & 0777;
        return ReadAcl(descriptor, kAccessAcl, m_oldAcl);
    };

    if (way == Way_t::OwnFile) {
        // Another user's file in a shared folder is replaced as the program's own, never
        // handed that user's owner and bits.
        if (place.exists && S_ISREG(place.found.st_mode) && !IsAnotherUsersEntry(place.folderInfo, place.found))
            if (const int code = keep(place.entry.Get(), place.found))
                return code;
        return MakeTemporary();
    }
    if (!place.exists)
        return MakeTemporary();
    // What is no file is refused before it is opened.
    if (!S_ISREG(place.found.st_mode))
        return NotARegularFile;
    if (IsAnotherUsersEntry(place.folderInfo, place.found))
        return MadeByAnotherUser;
    // Opening it for writing asks the system itself whether the user may write it.
    Descriptor_t opened(system.OpenAt(m_folder.Get(), m_name.c_str(),
                                      O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    struct stat old {};
    if (!opened.IsValid() || system.FStat(opened.Get(), &old) != 0)
        return errno;
    // The name may have changed hands since it was looked at; what counts is what was opened.
    if (!S_ISREG(old.st_mode))
        return NotARegularFile;
    if (IsAnotherUsersEntry(place.folderInfo, old))
        return MadeByAnotherUser;
    if (const int code = keep(opened.Get(), old))
        return code;
    if (way == Way_t::UserFileInPlace) {
        // A new file renamed into place would part the file from its other names, or take it
        // from its owner, who only the system's administrator can give it back to.
        const uid_t user = system.EffectiveUser();
        if (old.st_nlink > 1 || (user != 0 && old.st_uid != user)) {
            m_descriptor = std::move(opened);
            m_inPlace = true;
            return 0;
        }
    }
    const int code = MakeTemporary();
    // A folder the user may not write, holding a file the user may; or a file whose ACL a new
    // file cannot carry there.
    if (way == Way_t::UserFileInPlace && (code == EACCES || code == EPERM || m_oldAclRefused)) {
        m_descriptor = std::move(opened);
        m_inPlace = true;
        return 0;
    }
    return code;
}

int AtomicFile_t::MakeTemporary()
{
    System_t& system = System();
    // A new file is to get what the system's own create with the mode would give it: the
    // temporary, made in the same folder, takes the folder's default ACL as that create does,
    // and only the bits are left to give it once it is complete.
    if (!m_keepOld)
        if (const int code = CreatedBits(m_folder.Get(), m_mode, m_bits))
            return code;
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = TemporaryNameFor(m_name);
        const int descriptor = system.OpenAt(m_folder.Get(), name.c_str(),
                                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kTemporaryMode);
        if (descriptor >= 0) {
            m_descriptor.Reset(descriptor);
            m_temporary = m_target.parent_path() / name;
            m_temporaryName = std::move(name);
            if (m_oldAcl.empty())
                return 0;
            // The old file's ACL with the bits of the temporary (the named entries held to
            // nothing by the mask) keeps it its writer's alone, and tells now, before a byte is
            // written, whether the new file can carry that ACL at all.
            const std::string acl = AclWithBits(m_oldAcl, kTemporaryMode);
            if (system.FSetXattr(descriptor, kAccessAcl, acl.data(), acl.size(), 0) == 0)
                return 0;
            const int code = errno;
            // Only the system's refusal says that the new file cannot carry the ACL. A full disk
            // or quota (an ACL of many entries needs a block of its own) or an I/O error is a
            // failure of the save, never a reason to write over the old file.
            m_oldAclRefused = code == EINVAL || code == EOPNOTSUPP || code == ENOTSUP || code == EPERM;
            RemoveTemporary();
            return code;
        }
        if (errno != EEXIST && errno != EINTR)
            return errno;
    }
    return EEXIST;
}

int AtomicFile_t::Finish()
{
    System_t& system = System();
    const int descriptor = m_descriptor.Get();
    struct stat made {};
    if (system.FStat(descriptor, &made) != 0)
        return errno;
    mode_t bits = m_bits;
    if (m_keepOld && (made.st_uid != m_oldOwner || made.st_gid != m_oldGroup)) {
        // Root keeps both; a user keeps at least a group of theirs.
        const bool groupKept = system.FChown(descriptor, m_oldOwner, m_oldGroup) == 0 || made.st_gid == m_oldGroup ||
                               system.FChown(descriptor, static_cast<uid_t>(-1), m_oldGroup) == 0;
        // The group's bits would open the file to another group than the old one's.
        if (!groupKept)
            bits = static_cast<mode_t>((bits & ~mode_t{070}) | ((bits & 07) << 3));
    }
    // A replacing file takes the old one's access ACL (held to the bits where its group was not
    // kept), and with it the bits: the mode's group bits are its mask. Where the old file had
    // none, the one the temporary took from the folder's default ACL goes, with no moment in
    // which the folder's named entries reach the file.
    std::string acl;
    if (m_keepOld && !m_oldAcl.empty()) {
        acl = AclWithBits(m_oldAcl, bits);
    } else if (m_keepOld) {
        if (const int code = ReadAcl(descriptor, kAccessAcl, acl))
            return code;
        if (!acl.empty())
            acl = PlainAcl(bits);
    }
    if (!acl.empty())
        return system.FSetXattr(descriptor, kAccessAcl, acl.data(), acl.size(), 0) == 0 ? 0 : errno;
    // Otherwise the bits alone: for a new file they make what its temporary took from the
    // folder's default ACL (or nothing) what the system's create with the mode gives.
    if ((made.st_mode & 07777) != bits && system.FChmod(descriptor, bits) != 0)
        return errno;
    return 0;
}

int AtomicFile_t::WriteInPlace(std::initializer_list<Piece_t> pieces)
{
    System_t& system = System();
    const int descriptor = m_descriptor.Get();
    off_t length = 0;
    for (const Piece_t& piece : pieces)
        length += static_cast<off_t>(piece.size);
    struct stat old {};
    const bool looked = system.FStat(descriptor, &old) == 0;
    int code = looked ? RoomToOverwrite(descriptor, length, old.st_size) : errno;
    // The new bytes go over the old ones, and only then is the file cut to their length.
    std::int64_t done = 0;
    if (code == 0)
        code = WritePiecesAt(descriptor, pieces, done);
    if (code == 0) {
        // Cut only where the old file was longer: the reserve or the write has made a shorter one
        // as long as the new bytes, and a file system whose own records are full (btrfs) refuses
        // even a cut to the length a file has.
        if ((old.st_size > length && system.FTruncate(descriptor, length) != 0) || system.FSync(descriptor) != 0)
            code = errno;
    } else if (done > 0) {
        // Cut where the new bytes stop, so that the old file's tail never completes them into a
        // file that reads as whole.
        system.FTruncate(descriptor, static_cast<off_t>(done));
    } else if (looked) {
        // Nothing was written, but a reserve lengthens the file, even one that failed for want
        // of room with part of it had: that length goes back (and its blocks with it), and the
        // file is as it was.
        struct stat now {};
        if (system.FStat(descriptor, &now) == 0 && now.st_size != old.st_size)
            system.FTruncate(descriptor, old.st_size);
    }
    if (m_descriptor.Close() != 0 && code == 0)
        code = errno;
    Discard();
    return code;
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
    for (std::size_t put = 0; put < n;) {
        const ssize_t written = System().PWrite(m_descriptor.Get(), bytes + put, n - put, offset + put);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written == 0 ? ENOSPC : errno;
        put += static_cast<std::size_t>(written);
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
    if (!m_descriptor.IsValid() || m_inPlace)
        return EBADF;
    System_t& system = System();
    // Where the system lets it; a file that stays its writer's is still a good file.
    if (!m_keepOld && (m_newOwner != AsMade || m_newGroup != AsMade))
        system.FChown(m_descriptor.Get(), m_newOwner, m_newGroup);
    // The owner, group and bits come with the complete file, and go to the disk with its bytes.
    int code = Finish();
    // A file whose last bytes never reached the disk must not replace the old one.
    if (code == 0 && system.FSync(m_descriptor.Get()) != 0)
        code = errno;
    if (m_descriptor.Close() != 0 && code == 0)
        code = errno;
    if (code == 0 &&
        system.RenameAt(m_folder.Get(), m_temporaryName.c_str(), m_folder.Get(), m_name.c_str()) != 0)
        code = errno;
    if (code != 0) {
        Discard();
        return code;
    }
    m_temporaryName.clear();
    m_temporary.clear();
    SyncFolderAt(m_folder.Get(), ".");
    m_folder.Close();
    return 0;
}

} // namespace os
