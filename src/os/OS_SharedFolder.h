#pragma once
// Folders everyone may write but where only an entry's owner (or the folder's) may remove or
// rename it, such as /tmp. Another user can put a link or a file there under any name a program
// may later use, which is why the system refuses to follow or open such entries when its
// protection is on (fs.protected_symlinks, fs.protected_regular). The program applies the same
// rule whatever the machine's settings, in every place that writes or reads a file there (the
// saves, the settings store), so that it never goes where the system would not.

#include "os/OS_Descriptor.h"
#include "os/OS_System.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace os {

inline bool IsSharedFolder(const struct stat& folder)
{
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// An entry of a shared folder that neither the user nor the folder's owner made: a link of it is
// not followed, and a file of it not taken as the user's.
inline bool IsAnotherUsersEntry(const struct stat& folder, const struct stat& entry)
{
    return IsSharedFolder(folder) && entry.st_uid != System().EffectiveUser() && entry.st_uid != folder.st_uid;
}

// Opens the folder that holds `file` (held only to work in), its path walked one name at a time
// as a save walks it: links on the way are followed as the system follows them, but not one that
// another user made in a shared folder (MadeByAnotherUser). The last name is looked at, never
// followed. 0, or why not (ENOENT where a folder on the way is missing).
int OpenFolderOf(const std::filesystem::path& file, Descriptor_t& folder, struct stat& info);

// Where the links at a name end: the folder that holds the end, held open to work in, the end's
// name there and what stands at it (`exists` false where the last link leads to no entry).
struct LinkEnd_t {
    Descriptor_t folder;
    struct stat folderInfo {};
    std::string name;
    bool exists = false;
    struct stat found {};
};

// Follows the links at `name` in `folder` (held open) to their end as a save follows them, each
// link judged in the folder it lies in: one that another user made in a shared folder is not
// followed (MadeByAnotherUser, `end.found` being that link), wherever it is in the chain. Nothing
// is opened but to be looked at. ELOOP after as many links as the system follows in one path.
int FollowLinks(int folder, const std::string& name, LinkEnd_t& end);

} // namespace os
