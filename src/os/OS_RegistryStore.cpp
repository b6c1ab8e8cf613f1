#include "os/OS_RegistryStore.h"

#include "os/OS_AtomicFile.h"
#include "os/OS_Descriptor.h"
#include "os/OS_SharedFolder.h"
#include "os/OS_System.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

// Outside the anonymous namespace: the store's loaded hive, a type of the header, holds one.
struct HiveStamp_t {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t seconds = 0;
    long nanoseconds = 0;

    bool operator==(const HiveStamp_t&) const = default;
};

// The folder of a hive's file, opened once for one operation of the store (a read, which may
// move a damaged file aside, or a change): the file's stamp, its read, its lock, its move aside
// and its rewrite all happen in that folder, whatever is done to its path meanwhile. Links on
// the way to it are followed when it is opened as a save follows them (OS_SharedFolder.h).
class HiveFolder_t {
public:
    explicit HiveFolder_t(const std::filesystem::path& file);
    HiveFolder_t(const HiveFolder_t&) = delete;
    HiveFolder_t& operator=(const HiveFolder_t&) = delete;

    // 0 when the folder is open; ENOENT when it is not there (nor is the file); another errno
    // when it cannot be opened.
    int Code() const noexcept { return m_code; }
    int Get() const noexcept { return m_descriptor.Get(); }
    const struct stat& Info() const noexcept { return m_info; }
    // The file's name in the folder.
    const std::string& Name() const noexcept { return m_name; }
    // Makes the folder where it is missing, each missing level with `mode` in the level above,
    // held open; 0 when it is open.
    int Make(mode_t mode);
    // Another user owns the folder (root's run in a user's settings folder): what the store makes
    // in it goes to that user and the folder's group, as the user's own run would have made it,
    // or every later run of the user's could not change it.
    bool IsAnotherUsers() const { return m_info.st_uid != System().EffectiveUser(); }

private:
    // Opens `folder` as the one that holds the file; 0 when it is open.
    int OpenWalked(const std::filesystem::path& folder);

    std::filesystem::path m_folder;
    std::string m_name;
    Descriptor_t m_descriptor;
    struct stat m_info {};
    int m_code = ENOENT;
};

namespace {

// How often a lock held by another process is tried again while it is waited for.
constexpr int LockPollMs = 10;

// What ReadAll answers for a file it will not read for the owner of a folder another user owns
// (see there). The store's own: never a result of its operations.
constexpr int NotTheFolderOwners = -1;

// Looks at a file's links whose end was no link when looked at but is one when opened: the link
// put there meanwhile is judged at the next look, and a name that keeps turning is not read.
constexpr unsigned kLooks = 3;

// A settings file that cannot be used as one: one that is no regular file, another user's that
// the folder's owner does not own, or another user's link in a shared folder.
bool IsUnusable(int code)
{
    return code == NotARegularFile || code == NotTheFolderOwners || code == MadeByAnotherUser;
}

// What an unusable settings file is, as the reports say it.
const char* Unusable(int code)
{
    if (code == NotARegularFile)
        return " is not a regular file";
    if (code == MadeByAnotherUser)
        return " is, or leads through, a link that another user made in a folder that every user may write";
    return " is a link to, or another name of, a file that its folder's owner does not own";
}

// Opens a folder `name` names below `at` to work relative to it, without opening it for reading.
int OpenFolderAt(int at, const char* name, int flags, Descriptor_t& folder, struct stat& info)
{
    Descriptor_t opened(System().OpenAt(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | flags, 0));
    if (!opened.IsValid() || System().FStat(opened.Get(), &info) != 0)
        return errno;
    folder = std::move(opened);
    return 0;
}

HiveStamp_t StampOf(const struct stat& info)
{
    return HiveStamp_t{true, info.st_dev, info.st_ino, info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec),
                       info.st_mtim.tv_nsec};
}

// What the file's name itself holds, a link not followed, looked at without opening it: 0 or the
// errno.
int LookAtName(const HiveFolder_t& folder, struct stat& info)
{
    const Descriptor_t entry(
        System().OpenAt(folder.Get(), folder.Name().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
    return entry.IsValid() && System().FStat(entry.Get(), &info) == 0 ? 0 : errno;
}

// The stamp of what the file's name leads to now, its links followed, and why it cannot be a
// settings file (`unusable`): NotARegularFile, or MadeByAnotherUser where a link of the chain is
// another user's in a shared folder (OS_SharedFolder.h), which is not followed: its stamp is that
// link's own. 0 for a regular file. A missing file has the empty stamp. Nothing is opened but to
// be looked at.
int Look(const HiveFolder_t& folder, HiveStamp_t& stamp, int& unusable)
{
    stamp = HiveStamp_t{};
    unusable = 0;
    if (folder.Code() != 0)
        return folder.Code() == ENOENT ? 0 : folder.Code();
    LinkEnd_t end;
    const int code = FollowLinks(folder.Get(), folder.Name(), end);
    if (code == MadeByAnotherUser) {
        stamp = StampOf(end.found);
        unusable = MadeByAnotherUser;
        return 0;
    }
    // Links that end at a folder's path ("/", "dir/").
    if (code == EISDIR) {
        struct stat named {};
        if (const int looked = LookAtName(folder, named))
            return looked;
        stamp = StampOf(named);
        unusable = NotARegularFile;
        return 0;
    }
    if (code != 0)
        return code == ENOENT ? 0 : code;
    if (!end.exists)
        return 0;
    stamp = StampOf(end.found);
    unusable = S_ISREG(end.found.st_mode) ? 0 : NotARegularFile;
    return 0;
}

// Opens the file the name leads to, to be read. Its links are followed one at a time as the saves
// follow them (OS_SharedFolder.h): a link in a shared folder that neither the user nor that
// folder's owner made is not followed (MadeByAnotherUser), wherever it is in the chain. What the
// links end at is opened without following one, so that a link put there since it was looked at
// is not followed either but looked at in turn; a name that keeps turning is not read. A named
// pipe or a device must not stall the read: only a regular file is opened, without waiting, and
// what was opened is looked at before a byte is read. A link the user or a shared folder's owner
// made stays theirs: nobody else may remove it from such a folder.
int OpenToRead(const HiveFolder_t& folder, Descriptor_t& opened, struct stat& info)
{
    System_t& system = System();
    for (unsigned look = 0; look < kLooks; ++look) {
        LinkEnd_t end;
        if (const int code = FollowLinks(folder.Get(), folder.Name(), end))
            return code == EISDIR ? NotARegularFile : code;
        if (!end.exists)
            return ENOENT;
        if (!S_ISREG(end.found.st_mode))
            return NotARegularFile;
        opened.Reset(system.OpenAt(end.folder.Get(), end.name.c_str(),
                                   O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0));
        if (opened.IsValid())
            return system.FStat(opened.Get(), &info) == 0 ? 0 : errno;
        if (errno != ELOOP)
            return errno;
    }
    return MadeByAnotherUser;
}

// The whole file, and the stamp of what was read. A link to a regular file is followed, as people
// keep configuration in linked dotfiles, except another user's in a shared folder (OpenToRead);
// and in a folder another user owns (root's run with a user's settings) what is read is written
// back there as that user's, so a file reached through a link or by one of several names is read
// only when it is that user's (NotTheFolderOwners else): a link must not hand them a file they
// could not read.
int ReadAll(const HiveFolder_t& folder, std::string& text, HiveStamp_t& stamp)
{
    System_t& system = System();
    Descriptor_t opened;
    struct stat info {};
    if (const int code = OpenToRead(folder, opened, info))
        return code;
    if (!S_ISREG(info.st_mode))
        return NotARegularFile;
    stamp = StampOf(info);
    if (folder.IsAnotherUsers() && info.st_uid != folder.Info().st_uid) {
        // Decided on what was opened: the name, as it is now, must be that file itself and its
        // only name, or a swap between the open and this look could pass another file off as one.
        struct stat named {};
        const bool itself = LookAtName(folder, named) == 0 && S_ISREG(named.st_mode) &&
                            named.st_dev == info.st_dev && named.st_ino == info.st_ino && named.st_nlink == 1;
        if (!itself)
            return NotTheFolderOwners;
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = system.Read(opened.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        // One byte past the limit is enough for the parser to refuse the file.
        if (text.size() > MaxHiveFileSize)
            break;
    }
    return 0;
}

// Renames `from` to `to` in the folder unless something already bears that name (EEXIST then).
int RenameAside(int folder, const std::string& from, const std::string& to)
{
    System_t& system = System();
    if (system.RenameAtNoReplace(folder, from.c_str(), folder, to.c_str()) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // A file system that cannot be asked not to replace: the name is looked at first.
    const Descriptor_t taken(system.OpenAt(folder, to.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
    if (taken.IsValid())
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return system.RenameAt(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

// The exclusive lock of one hive, held while the object lives: a file beside the hive's, in its
// folder. Another process may hold it for as long as it likes (stopped in a debugger, say): the
// lock is waited for `waitMs` at most (none: taken only when free), and then the code is
// LockedByAnother.
class FileLock_t {
public:
    FileLock_t(const HiveFolder_t& folder, int waitMs)
    {
        const std::string name = folder.Name() + ".lock";
        System_t& system = System();
        m_descriptor.Reset(
            system.OpenAt(folder.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (m_descriptor.IsValid()) {
            if (folder.IsAnotherUsers())
                system.FChown(m_descriptor.Get(), folder.Info().st_uid, folder.Info().st_gid);
        } else if (errno == EEXIST) {
            m_descriptor.Reset(system.OpenAt(folder.Get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
        }
        if (!m_descriptor.IsValid()) {
            m_code = errno;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (system.Flock(m_descriptor.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                m_code = errno;
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                m_code = LockedByAnother;
                return;
            }
            // The system offers no lock with a time limit: look again shortly.
            system.Poll(nullptr, 0, LockPollMs);
        }
    }
    FileLock_t(const FileLock_t&) = delete;
    FileLock_t& operator=(const FileLock_t&) = delete;
    int Code() const noexcept { return m_code; }

private:
    Descriptor_t m_descriptor;
    int m_code = 0;
};

int CheckName(const std::string& name)
{
    for (char c : name)
        if (c == '\n' || c == '\r' || c == '\0')
            return EINVAL;
    return 0;
}

// Splits a key path; an empty part is refused, and so is a path deeper than the reader takes,
// which would make the whole file one that cannot be read.
int SplitPath(const std::string& path, std::vector<std::string>& parts)
{
    parts.clear();
    if (path.empty())
        return 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('\\', start);
        std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || CheckName(part) != 0)
            return EINVAL;
        if (parts.size() == MaxKeyDepth)
            return EINVAL;
        parts.push_back(std::move(part));
        if (end == std::string::npos)
            return 0;
        start = end + 1;
    }
}

// The key below `root` at the path's parts, or null when one of them is not there (a key removed
// by another process since it was opened, among others).
RegistryKey_t* KeyAt(RegistryKey_t& root, const std::vector<std::string>& parts)
{
    RegistryKey_t* current = &root;
    for (const std::string& part : parts) {
        current = current->FindSubkey(part);
        if (current == nullptr)
            return nullptr;
    }
    return current;
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

HiveFolder_t::HiveFolder_t(const std::filesystem::path& file) : m_folder(FolderOf(file)), m_name(file.filename().native())
{
    m_code = OpenWalked(m_folder);
}

int HiveFolder_t::OpenWalked(const std::filesystem::path& folder)
{
    // The path is walked as the saves walk it. Another user's link on the way in a shared folder
    // is refused as the system refuses it with its protection on, whatever the machine's
    // settings: the folder is then one the store may not use.
    const int code = OpenFolderOf(folder / m_name, m_descriptor, m_info);
    return code == MadeByAnotherUser ? EACCES : code;
}

int HiveFolder_t::Make(mode_t mode)
{
    if (m_code != ENOENT)
        return m_code;
    System_t& system = System();
    // The nearest folder on the way that is there, and the names below it that are not.
    std::vector<std::string> missing;
    std::filesystem::path folder = m_folder;
    while ((m_code = OpenWalked(folder)) == ENOENT) {
        const std::filesystem::path parent = FolderOf(folder);
        if (parent == folder)
            return m_code;
        if (folder.has_filename() && folder.filename() != ".")
            missing.push_back(folder.filename().native());
        folder = parent;
    }
    for (auto name = missing.rbegin(); m_code == 0 && name != missing.rend(); ++name) {
        const bool made = system.MakeFolderAt(m_descriptor.Get(), name->c_str(), mode) == 0;
        if (!made && errno != EEXIST) {
            m_code = errno;
            break;
        }
        Descriptor_t level;
        struct stat info {};
        if ((m_code = OpenFolderAt(m_descriptor.Get(), name->c_str(), O_NOFOLLOW, level, info)) != 0)
            break;
        // Only the folder made here, as it was made.
        if (made && IsAnotherUsers() && info.st_uid == system.EffectiveUser() &&
            system.FChownAt(level.Get(), "", m_info.st_uid, m_info.st_gid, AT_EMPTY_PATH) == 0) {
            info.st_uid = m_info.st_uid;
            info.st_gid = m_info.st_gid;
        }
        m_descriptor = std::move(level);
        m_info = info;
    }
    if (m_code != 0)
        m_descriptor.Close();
    return m_code;
}

struct RegistryStore_t::Loaded_t {
    Hive_t hive;
    std::filesystem::path file;
    HiveStamp_t stamp;
    std::unique_ptr<RegistryKey_t> root;
    // The file is no regular file: read as empty, refuse changes.
    bool stuck = false;
    // The file did not parse and is not moved aside yet: read as empty; the next change tries again.
    bool damaged = false;
    // A user's hive that cannot be written: root is all there is, changes stay in memory.
    bool unkept = false;
};

const char* HiveName(Hive_t hive) noexcept
{
    return hive == Hive_t::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

RegistryStore_t& RegistryStore_t::Instance()
{
    static RegistryStore_t store;
    return store;
}

RegistryStore_t::RegistryStore_t()
{
    for (Hive_t hive : {Hive_t::CurrentUser, Hive_t::LocalMachine}) {
        auto& slot = m_hives[hive == Hive_t::CurrentUser ? 0 : 1];
        slot = std::make_unique<Loaded_t>();
        slot->hive = hive;
    }
}

RegistryStore_t::~RegistryStore_t() = default;

void RegistryStore_t::SetReporter(Reporter_t reporter)
{
    std::lock_guard lock(m_mutex);
    m_reporter = std::move(reporter);
}

void RegistryStore_t::SetUnkeptListener(UnkeptListener_t listener)
{
    std::lock_guard lock(m_mutex);
    m_unkeptListener = std::move(listener);
}

void RegistryStore_t::Report(const std::string& text)
{
    if (m_reporter)
        m_reporter(text);
    else
        std::fprintf(stderr, "Picora: %s\n", text.c_str());
}

std::filesystem::path RegistryStore_t::HiveFile(Hive_t hive)
{
    const std::string fileName = std::string(HiveName(hive)) + ".reg";
    const std::string own = Environment("PICORA_REGISTRY_DIR");
    if (!own.empty())
        return std::filesystem::path(own) / fileName;
    if (hive == Hive_t::LocalMachine)
        return std::filesystem::path("/etc/Korvel") / fileName;
    std::string config = Environment("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') {
        std::string home = Environment("HOME");
        if (home.empty()) {
            const passwd* entry = ::getpwuid(::geteuid());
            home = entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
        }
        config = home + "/.config";
    }
    return std::filesystem::path(config) / "Korvel" / fileName;
}

RegistryStore_t::Loaded_t& RegistryStore_t::Slot(Hive_t hive)
{
    Loaded_t& loaded = *m_hives[hive == Hive_t::CurrentUser ? 0 : 1];
    const std::filesystem::path file = HiveFile(hive);
    if (file != loaded.file) {
        loaded.file = file;
        loaded.stamp = HiveStamp_t{};
        loaded.root.reset();
        loaded.stuck = false;
        loaded.damaged = false;
        loaded.unkept = false;
    }
    return loaded;
}

void RegistryStore_t::StartEmpty(Loaded_t& loaded)
{
    loaded.root = std::make_unique<RegistryKey_t>();
    loaded.root->name = HiveName(loaded.hive);
}

int RegistryStore_t::Refresh(Loaded_t& loaded, const HiveFolder_t& folder, bool underLock)
{
    if (loaded.unkept)
        return 0;
    HiveStamp_t stamp;
    int unusable = 0;
    if (const int code = Look(folder, stamp, unusable))
        return code;
    // An unchanged stamp spares a read, but under the lock a change works on the file as it is
    // then: a stamp misses another process's change made within one tick of a coarse clock (one
    // second on some file systems) that kept the size and an inode number used again.
    if (loaded.root && stamp == loaded.stamp && !underLock)
        return 0;
    if (!stamp.exists) {
        StartEmpty(loaded);
        loaded.stamp = stamp;
        loaded.stuck = false;
        loaded.damaged = false;
        return 0;
    }
    std::string text;
    const int read = unusable != 0 ? unusable : ReadAll(folder, text, stamp);
    if (IsUnusable(read)) {
        // The user's settings are then those that cannot be written; the machine's refuse changes.
        if (loaded.hive == Hive_t::CurrentUser) {
            KeepInMemory(loaded, folder, read);
            return 0;
        }
        if (!loaded.stuck || loaded.stamp != stamp)
            Report("the settings file " + loaded.file.native() + Unusable(read) +
                   "; its settings are not used and will not be changed");
        StartEmpty(loaded);
        loaded.stuck = true;
        loaded.damaged = false;
        loaded.stamp = stamp;
        return 0;
    }
    if (read != 0)
        return read;
    try {
        loaded.root = ParseHive(text, HiveName(loaded.hive));
        loaded.stamp = stamp;
        loaded.stuck = false;
        loaded.damaged = false;
        return 0;
    } catch (const RegistryFileError_t& problem) {
        if (underLock)
            return MoveAside(loaded, folder, stamp, problem.what());
        // Moving the file aside is a change: it needs the lock, and a fresh look. A read does
        // not wait for it: with the lock busy the defaults are read, and the next change, which
        // waits for the lock, moves the file.
        const FileLock_t lock(folder, 0);
        if (lock.Code() != 0) {
            Damaged(loaded, stamp, problem.what(), lock.Code());
            return 0;
        }
        const int code = Refresh(loaded, folder, true);
        // A file that stays damaged reads as the defaults.
        return loaded.damaged ? 0 : code;
    }
}

int RegistryStore_t::MoveAside(Loaded_t& loaded, const HiveFolder_t& folder, const HiveStamp_t& stamp,
                               const std::string& problem)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".bad-%lld", static_cast<long long>(std::time(nullptr)));
    // Beside the file, in the folder it was read from, under a name nothing bears.
    std::string tail = suffix;
    int code = 0;
    for (int n = 2; (code = RenameAside(folder.Get(), folder.Name(), folder.Name() + tail)) == EEXIST; ++n)
        tail = suffix + ("-" + std::to_string(n));
    if (code != 0) {
        Damaged(loaded, stamp, problem, code);
        return code;
    }
    Report("the settings file " + loaded.file.native() + " could not be read (" + problem + "); it was kept as " +
           loaded.file.native() + tail + " and the settings start anew");
    StartEmpty(loaded);
    loaded.stuck = false;
    loaded.damaged = false;
    int unusable = 0;
    Look(folder, loaded.stamp, unusable);
    return 0;
}

void RegistryStore_t::Damaged(Loaded_t& loaded, const HiveStamp_t& stamp, const std::string& problem, int code)
{
    // Said once for each version of the file, however often it is tried again.
    if (!loaded.damaged || loaded.stamp != stamp)
        Report("the settings file " + loaded.file.native() + " could not be read (" + problem +
               ") and cannot be moved aside now (" + ErrorText(code) +
               "); its settings are not used, and the next change tries again");
    StartEmpty(loaded);
    loaded.stamp = stamp;
    loaded.stuck = false;
    loaded.damaged = true;
}

int RegistryStore_t::Find(Hive_t hive, const std::string& path, const RegistryKey_t*& key)
{
    key = nullptr;
    std::vector<std::string> parts;
    if (const int code = SplitPath(path, parts))
        return code;
    Loaded_t& loaded = Slot(hive);
    const HiveFolder_t folder(loaded.file);
    if (const int code = Refresh(loaded, folder, false))
        return code;
    key = KeyAt(*loaded.root, parts);
    return key != nullptr ? 0 : ENOENT;
}

int RegistryStore_t::Apply(Loaded_t& loaded, const std::function<int(RegistryKey_t& root)>& change, std::string& before,
                           std::string& after)
{
    before = FormatHive(*loaded.root);
    int code = change(*loaded.root);
    if (code == 0) {
        after = FormatHive(*loaded.root);
        // The reader refuses a larger file, and would lose every setting with it.
        if (after.size() > MaxHiveFileSize)
            code = EFBIG;
    }
    if (code != 0)
        loaded.root = ParseHive(before, HiveName(loaded.hive));
    return code;
}

int RegistryStore_t::Change(Hive_t hive, const std::function<int(RegistryKey_t& root)>& change)
{
    Loaded_t& loaded = Slot(hive);
    std::string before;
    std::string after;
    if (!loaded.unkept) {
        HiveFolder_t folder(loaded.file);
        // A change that changes nothing (a setting written back as it was read) writes nothing:
        // it takes no lock and cannot fail.
        if (Refresh(loaded, folder, false) == 0 && !loaded.unkept) {
            if (const int code = Apply(loaded, change, before, after))
                return code;
            if (after == before)
                return 0;
            // Made again under the lock, on the file as it is then.
            loaded.root = ParseHive(before, HiveName(hive));
        }
        // A user's file found to be no file, now or under the lock, is kept in memory already.
        const int code = loaded.unkept ? 0 : ChangeFile(loaded, folder, change);
        if (!loaded.unkept) {
            // Where the user may not write, the user's settings are kept for the run; where another
            // process keeps the file locked too, when a listener can tell the user that they are.
            // A machine hive that is no file, or a disk that fails, is a failure.
            const bool mayNot = code == EACCES || code == EPERM || code == EROFS;
            const bool inUse = code == LockedByAnother && m_unkeptListener;
            if (hive != Hive_t::CurrentUser || loaded.stuck || !(mayNot || inUse))
                return code;
            KeepInMemory(loaded, folder, code);
        }
    }
    return Apply(loaded, change, before, after);
}

void RegistryStore_t::KeepInMemory(Loaded_t& loaded, const HiveFolder_t& folder, int code)
{
    // What can be read of the file is used; a damaged or unreadable one, one that is no file, or
    // another user's, gives the defaults, and is left as it is.
    if (IsUnusable(code) || loaded.damaged) {
        StartEmpty(loaded);
    } else {
        const int read = Refresh(loaded, folder, false);
        // Found meanwhile to be no file, and said so.
        if (loaded.unkept)
            return;
        if (read != 0 || !loaded.root)
            StartEmpty(loaded);
    }
    const Unkept_t why = code == NotARegularFile       ? Unkept_t::NotAFile
                         : code == NotTheFolderOwners ? Unkept_t::AnotherUsersFile
                         : code == MadeByAnotherUser  ? Unkept_t::AnotherUsersLink
                         : loaded.damaged             ? Unkept_t::FileDamaged
                         : code == LockedByAnother    ? Unkept_t::FileInUse
                                                      : Unkept_t::FolderNotWritable;
    loaded.stuck = false;
    loaded.damaged = false;
    loaded.unkept = true;
    std::filesystem::path place = loaded.file;
    switch (why) {
    case Unkept_t::FolderNotWritable:
        place = FolderOf(loaded.file);
        Report("the settings cannot be written in the folder " + place.native() + " (" + ErrorText(code) +
               "); they are used until the program ends but not kept");
        break;
    case Unkept_t::FileInUse:
        Report("the settings file " + place.native() +
               " is in use by another process; the settings are used until the program ends but not kept");
        break;
    case Unkept_t::FileDamaged:
        Report("the settings file " + place.native() + " could not be read and cannot be moved aside (" + ErrorText(code) +
               "); the defaults are used until the program ends, not kept, and the file is left as it is");
        break;
    case Unkept_t::NotAFile:
    case Unkept_t::AnotherUsersFile:
    case Unkept_t::AnotherUsersLink:
        Report("the settings file " + place.native() + Unusable(code) +
               "; the defaults are used until the program ends, not kept, and it is left as it is");
        break;
    }
    // Another user's file or link is told as EACCES, the code of the system's refusal to follow a
    // link in a shared folder.
    const bool anotherUsers = why == Unkept_t::AnotherUsersFile || why == Unkept_t::AnotherUsersLink;
    if (m_unkeptListener)
        m_unkeptListener(why, place, anotherUsers ? EACCES : code);
}

int RegistryStore_t::ChangeFile(Loaded_t& loaded, HiveFolder_t& folder,
                                const std::function<int(RegistryKey_t& root)>& change)
{
    const Hive_t hive = loaded.hive;
    // The user's settings are private; the machine's are for every user to read.
    if (const int code = folder.Make(hive == Hive_t::CurrentUser ? 0700 : 0755))
        return code;
    const FileLock_t lock(folder, HiveLockWaitMs);
    if (lock.Code() == LockedByAnother)
        Report("the settings file " + loaded.file.native() + " is locked by another process; after " +
               std::to_string(HiveLockWaitMs / 1000) + " seconds of waiting the change is not made");
    if (lock.Code() != 0)
        return lock.Code();
    // A damaged file that cannot be moved aside gives why.
    if (const int code = Refresh(loaded, folder, true))
        return code;
    if (loaded.unkept)
        return NotARegularFile;
    if (loaded.stuck)
        return EACCES;

    // A failed write must not leave a change in memory that the file does not have.
    std::string before;
    std::string after;
    if (const int code = Apply(loaded, change, before, after))
        return code;
    if (after == before)
        return 0;

    // The user's settings are the user's alone.
    std::uint32_t owner = AtomicFile_t::AsMade;
    std::uint32_t group = AtomicFile_t::AsMade;
    if (folder.IsAnotherUsers()) {
        owner = folder.Info().st_uid;
        group = folder.Info().st_gid;
    }
    AtomicFile_t file;
    int code = file.CreateAt(folder.Get(), loaded.file, hive == Hive_t::CurrentUser ? 0600 : 0644, owner, group);
    if (code == 0)
        code = file.Write(after.data(), after.size());
    if (code == 0)
        code = file.Commit();
    if (code != 0) {
        loaded.root = ParseHive(before, HiveName(hive));
        return code;
    }
    int unusable = 0;
    Look(folder, loaded.stamp, unusable);
    return 0;
}

int RegistryStore_t::KeyExists(Hive_t hive, const std::string& path)
{
    std::lock_guard lock(m_mutex);
    const RegistryKey_t* key = nullptr;
    return Find(hive, path, key);
}

int RegistryStore_t::CreateKey(Hive_t hive, const std::string& path)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> parts;
    if (const int code = SplitPath(path, parts))
        return code;
    // Present already: nothing to write.
    const RegistryKey_t* existing = nullptr;
    if (Find(hive, path, existing) == 0)
        return 0;
    return Change(hive, [&](RegistryKey_t& root) {
        RegistryKey_t* current = &root;
        for (const std::string& part : parts)
            current = &current->AddSubkey(part);
        return 0;
    });
}

int RegistryStore_t::QueryInfoKey(Hive_t hive, const std::string& path, RegistryKeyInfo_t& info)
{
    std::lock_guard lock(m_mutex);
    const RegistryKey_t* key = nullptr;
    if (const int code = Find(hive, path, key))
        return code;
    info = RegistryKeyInfo_t{};
    info.subkeyCount = static_cast<std::uint32_t>(key->subkeys.size());
    info.valueCount = static_cast<std::uint32_t>(key->values.size());
    for (const auto& subkey : key->subkeys)
        info.maxSubkeyNameLength = std::max(info.maxSubkeyNameLength, static_cast<std::uint32_t>(subkey->name.size()));
    for (const auto& value : key->values)
        info.maxValueNameLength = std::max(info.maxValueNameLength, static_cast<std::uint32_t>(value.name.size()));
    return 0;
}

int RegistryStore_t::EnumKey(Hive_t hive, const std::string& path, std::uint32_t index, std::string& name)
{
    std::lock_guard lock(m_mutex);
    const RegistryKey_t* key = nullptr;
    if (const int code = Find(hive, path, key))
        return code;
    if (index >= key->subkeys.size())
        return ENOENT;
    name = key->subkeys[index]->name;
    return 0;
}

int RegistryStore_t::EnumValue(Hive_t hive, const std::string& path, std::uint32_t index, std::string& name)
{
    std::lock_guard lock(m_mutex);
    const RegistryKey_t* key = nullptr;
    if (const int code = Find(hive, path, key))
        return code;
    if (index >= key->values.size())
        return ENOENT;
    name = key->values[index].name;
    return 0;
}

int RegistryStore_t::QueryValue(Hive_t hive, const std::string& path, const std::string& name, std::uint32_t& type,
                                std::vector<std::uint8_t>& data)
{
    std::lock_guard lock(m_mutex);
    const RegistryKey_t* key = nullptr;
    if (const int code = Find(hive, path, key))
        return code;
    const RegistryValue_t* value = key->FindValue(name);
    if (value == nullptr)
        return ENOENT;
    type = value->type;
    data = value->data;
    return 0;
}

int RegistryStore_t::SetValue(Hive_t hive, const std::string& path, const std::string& name, std::uint32_t type,
                              const void* data, std::size_t size)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> parts;
    if (const int code = SplitPath(path, parts))
        return code;
    if (const int code = CheckName(name))
        return code;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> copy(bytes, bytes + size);
    return Change(hive, [&](RegistryKey_t& root) {
        RegistryKey_t* key = KeyAt(root, parts);
        if (key == nullptr)
            return ENOENT;
        key->SetValue(name, type, copy);
        return 0;
    });
}

int RegistryStore_t::DeleteValue(Hive_t hive, const std::string& path, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> parts;
    if (const int code = SplitPath(path, parts))
        return code;
    return Change(hive, [&](RegistryKey_t& root) {
        RegistryKey_t* key = KeyAt(root, parts);
        return key != nullptr && key->DeleteValue(name) ? 0 : ENOENT;
    });
}

} // namespace os
