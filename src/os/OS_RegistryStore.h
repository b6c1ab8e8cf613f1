#pragma once
// The registry: one text file per hive (see OS_RegistryFile.h).
//
// HKEY_CURRENT_USER is $XDG_CONFIG_HOME/Korvel/HKEY_CURRENT_USER.reg (~/.config/Korvel/ when
// unset), HKEY_LOCAL_MACHINE is /etc/Korvel/HKEY_LOCAL_MACHINE.reg; with PICORA_REGISTRY_DIR
// set both are in that folder. A missing file is an empty hive.
//
// A hive is read when first used and again whenever its file has changed. A change is made
// under an exclusive lock (a ".lock" file beside the hive): the file is read again, whatever its
// stamp says, the one change is applied, and the whole hive is written to a temporary name and
// renamed over the file, so that two processes lose nothing and a crash leaves the old file or
// the new one.
//
// Each operation opens the hive's folder once and does everything there (the look, the read, the
// lock, the move aside, the rewrite), so that a folder swapped for another meanwhile never gets
// a file of the store's nor loses one. What the store makes (a missing folder, one level at a
// time, the lock, a new file) in a folder that another user owns, as root's run in a user's
// settings folder, is given to that user and the folder's group, so that the user's own runs
// can change it; a file it replaces keeps its owner, group and bits. There a file reached through
// a link, or by one of several names, is read only when it is that user's: what the store reads
// there it writes back there, and a link must not hand the user a file they could not read. Any
// other is treated as a file that is no regular file (below): the user's hive has the defaults,
// the machine's refuses changes. In a folder every user may write but only an entry's owner may
// remove (sticky, as /tmp) a link that neither the running user nor the folder's owner made is
// not followed, whatever the machine's settings, as the saves do not follow it
// (OS_SharedFolder.h); its file is treated the same way. Any other link is followed as ever.
//
// A change that changes nothing (a value set to what it holds, a key that exists) writes
// nothing: it takes no lock and cannot fail. A change waits for the lock HiveLockWaitMs at most:
// another process may hold it without end (stopped in a debugger, say). Then the change is not
// made, the hive's file stays as it was, the reporter is told which file is locked and the change
// fails with os::LockedByAnother. A read never waits for the lock.
//
// A file that does not parse is renamed aside (".bad-<time>"), the problem is reported and
// the hive starts empty; it is never overwritten. A read moves it only when the lock is free:
// until it is moved the hive reads as empty, and every change tries again (for the user's hive
// that cannot, see below).
//
// A change that would make the file larger than its reader takes (MaxHiveFileSize) fails with
// EFBIG and writes nothing.
//
// The user's hive always takes changes, as the system's per-user registry does: where the user
// may not write its folder or read its file (no home, a read-only folder, another user's
// folder), where its file is damaged and cannot be moved aside, where something other than a
// regular file stands in its place (a named pipe, a device; never opened to be read, and said
// when first met), where a link leads to another user's file or is another user's (above), and,
// in a process with a listener of unkept settings, where another process keeps its file locked,
// the hive becomes what could be read (the defaults, for a damaged file, one that is no file or
// another user's) and its changes last until the process ends; the file is left as it is. That
// is said once, to the reporter and to the listener.
//
// Operations return 0 or an errno value, as the system's registry calls return a code:
// ENOENT for a key or value that does not exist, EACCES for a hive file the process may not
// read or write, EINVAL for a name the file cannot hold, EFBIG for a change the file cannot hold.

#include "os/OS_RegistryFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace os {

enum class Hive_t { CurrentUser, LocalMachine };

// What identifies one version of a hive file.
struct HiveStamp_t;
// The folder of a hive file, held open for one operation.
class HiveFolder_t;

// How long a change waits for the lock of a hive that another process holds.
inline constexpr int HiveLockWaitMs = 5000;

// Why the user's settings are kept for this run only.
enum class Unkept_t {
    FolderNotWritable, // the user may not write the folder of the settings file
    FileInUse,         // another process keeps the settings file locked past HiveLockWaitMs
    FileDamaged,       // the file does not parse and cannot be moved aside: the defaults are used
    NotAFile,          // a named pipe, a device, a socket or a folder stands in the file's place: the
                       // defaults are used and it is never opened to be read
    AnotherUsersFile,  // in a folder another user owns, the file's name is a link to, or one of several
                       // names of, a file that user does not own: the defaults are used, it is left as it is
    AnotherUsersLink,  // the file's name is, or its chain of links passes, a link in a folder every user
                       // may write (sticky, as /tmp) that neither the user nor that folder's owner made:
                       // never followed, the defaults are used, it is left as it is
};

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
const char* HiveName(Hive_t hive) noexcept;

struct RegistryKeyInfo_t {
    std::uint32_t subkeyCount = 0;
    std::uint32_t maxSubkeyNameLength = 0;
    std::uint32_t valueCount = 0;
    std::uint32_t maxValueNameLength = 0;
};

class RegistryStore_t {
public:
    // Paths are taken from the environment at each call, so that a test can point them at a
    // folder of its own.
    static RegistryStore_t& Instance();

    // Told about a hive file that was moved aside; by default the text goes to standard error.
    // The file's path is in it as the file system's bytes.
    using Reporter_t = std::function<void(const std::string& text)>;
    void SetReporter(Reporter_t reporter);

    // Told once when the user's settings start to be kept for this run only: why, where (the
    // folder for FolderNotWritable, else the file) and the errno value that keeps them from it.
    // Called with the store's lock held, so it must not use the store; null is none. With a
    // listener, a file another process keeps locked is one more reason (FileInUse): a process
    // that can tell its user keeps the change, one that cannot gets the failure.
    using UnkeptListener_t = std::function<void(Unkept_t why, const std::filesystem::path& place, int code)>;
    void SetUnkeptListener(UnkeptListener_t listener);

    // The file of a hive, as the environment says now.
    static std::filesystem::path HiveFile(Hive_t hive);

    // `path` is a key path below the hive root, its parts separated by backslashes; empty
    // is the root itself.
    int KeyExists(Hive_t hive, const std::string& path);
    int CreateKey(Hive_t hive, const std::string& path);
    int QueryInfoKey(Hive_t hive, const std::string& path, RegistryKeyInfo_t& info);
    int EnumKey(Hive_t hive, const std::string& path, std::uint32_t index, std::string& name);
    int EnumValue(Hive_t hive, const std::string& path, std::uint32_t index, std::string& name);
    int QueryValue(Hive_t hive, const std::string& path, const std::string& name, std::uint32_t& type,
                   std::vector<std::uint8_t>& data);
    int SetValue(Hive_t hive, const std::string& path, const std::string& name, std::uint32_t type,
                 const void* data, std::size_t size);
    // ENOENT when the key or the value is not there.
    int DeleteValue(Hive_t hive, const std::string& path, const std::string& name);

private:
    struct Loaded_t;

    RegistryStore_t();
    ~RegistryStore_t();

    // Brings the cached hive up to date with its file in `folder`; returns 0 or a code. Under the
    // lock the file is always read, and a damaged file is moved aside, the code why it could not be.
    int Refresh(Loaded_t& loaded, const HiveFolder_t& folder, bool underLock);
    int MoveAside(Loaded_t& loaded, const HiveFolder_t& folder, const HiveStamp_t& stamp, const std::string& problem);
    // The file at `stamp` does not parse and stays where it is (`code` why): the defaults are read.
    void Damaged(Loaded_t& loaded, const HiveStamp_t& stamp, const std::string& problem, int code);
    void StartEmpty(Loaded_t& loaded);
    // Runs `change` on the hive in memory: the hive's text before, and after when it succeeds;
    // a failed change, or one the file could not hold, leaves the hive as it was.
    int Apply(Loaded_t& loaded, const std::function<int(RegistryKey_t& root)>& change, std::string& before,
              std::string& after);
    // Runs `change` on the hive under the file lock and writes the result; in memory only for
    // a user's hive that cannot be written.
    int Change(Hive_t hive, const std::function<int(RegistryKey_t& root)>& change);
    int ChangeFile(Loaded_t& loaded, HiveFolder_t& folder, const std::function<int(RegistryKey_t& root)>& change);
    // From now on the hive is what could be read and lives in memory; `code` is why.
    void KeepInMemory(Loaded_t& loaded, const HiveFolder_t& folder, int code);
    // The key at `path`, or null.
    int Find(Hive_t hive, const std::string& path, const RegistryKey_t*& key);
    Loaded_t& Slot(Hive_t hive);
    void Report(const std::string& text);

    std::mutex m_mutex;
    std::unique_ptr<Loaded_t> m_hives[2];
    Reporter_t m_reporter;
    UnkeptListener_t m_unkeptListener;
};

} // namespace os
