#pragma once
// What the modules above the platform layer ask of the system, as whole tasks in the standard
// library's types: this header includes no system header, so that those modules stay free of
// them (the test `system_headers`). Each task goes through System() (OS_System.h), so a test
// double installed there reaches these paths too.

#include <filesystem>
#include <string>
#include <vector>

namespace os {

// What OpenRegularFile leaves in errno for a path that names something other than a regular
// file: a folder, a named pipe, a device or a socket. Outside the range of errno's own values;
// ErrorText names it.
inline constexpr int NotARegularFile = 0x10000;
// What a wait for a file lock ends with when another process still holds the lock at the end
// of the time allowed. Outside errno's range too; ErrorText names it.
inline constexpr int LockedByAnother = 0x10001;
// What a save refuses in a folder that everyone may write but only an entry's owner may remove
// (/tmp): a link, or a file, owned by neither the user nor the folder's owner; the settings store
// does not follow such a link either. Outside errno's range too; ErrorText names it.
inline constexpr int MadeByAnotherUser = 0x10002;

// The one way to open a file that comes from outside the program (a user's, a drive's, a
// device's) so that nothing put in its place can stall the program: the open never blocks and
// never takes a controlling terminal, the descriptor is closed on exec, the type is known before
// a byte is read, and anything but a regular file is refused at once, before it is opened
// where that can be seen. Only a regular file goes on, and then its reads block as usual.
// `flags` holds the access mode and any creation flags of open(2) (O_RDONLY for readers); a link
// as the last component is followed unless O_NOFOLLOW is among them; `mode` is open's mode_t.
// Returns the descriptor, or -1 with errno (NotARegularFile for a refusal); each caller raises
// its own failure.
int OpenRegularFile(const std::filesystem::path& path, int flags, unsigned mode = 0);

// The one way the platform layers list a folder: the names in it but "." and "..", in the
// system's order, read through System(). Returns 0, or the errno of the open or of a read, with
// the names that came before a failed read.
int ListFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& names);

// Removes a file (never a folder): 0, or -1 with errno.
int RemoveFile(const std::filesystem::path& path);
// Removes an empty folder: 0, or -1 with errno.
int RemoveEmptyFolder(const std::filesystem::path& folder);
// Renames a file unless something already bears the new name: 0, or -1 with errno (EEXIST
// then).
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The user's login name: $USER, else the password database's entry for the user; empty when
// neither has one.
std::string UserName();

// The English description of an errno value whatever the process locale, from no shared
// buffer (safe on any thread): "No such file or directory", or "Unknown error N". The one
// errno-to-text of the program; wider codes (a system error code kept unsigned) fit too.
std::string ErrorText(long long code);

} // namespace os
