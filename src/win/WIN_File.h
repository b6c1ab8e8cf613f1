#pragma once
// An open file with typed failures.

#include "win/WIN_Handle.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace win {

// Desired access.
inline constexpr std::uint32_t GenericRead = 0x80000000u;
inline constexpr std::uint32_t GenericWrite = 0x40000000u;

// Creation dispositions.
inline constexpr std::uint32_t CreateNew = 1;        // fails when the file exists
inline constexpr std::uint32_t CreateAlways = 2;     // creates or truncates
inline constexpr std::uint32_t OpenExisting = 3;
inline constexpr std::uint32_t OpenAlways = 4;       // opens or creates
inline constexpr std::uint32_t TruncateExisting = 5;

// Flags and attributes.
inline constexpr std::uint32_t FileAttributeNormal = 0x80;
// A symbolic link as the last component is refused (files in shared folders).
inline constexpr std::uint32_t FileFlagNoFollow = 0x00200000;

// Share modes: accepted for the callers' sake; Linux does not enforce sharing.
inline constexpr std::uint32_t FileShareRead = 1;
inline constexpr std::uint32_t FileShareWrite = 2;

class File_t {
public:
    // Raises win::FileError_t ("WIN_File", 35) with errno when the file cannot be opened.
    File_t(const std::filesystem::path& path, std::uint32_t desiredAccess, std::uint32_t creationDisposition,
           std::uint32_t flagsAndAttributes = FileAttributeNormal, std::uint32_t shareMode = 0);
    File_t(const File_t&) = delete;
    File_t& operator=(const File_t&) = delete;
    // Close with every failure swallowed.
    ~File_t();

    // The size in bytes; a file of 4 GiB or more is a failure (line 90), not a wrapped size.
    std::uint32_t GetSize() const;
    // The size in bytes, whatever it is (line 90).
    std::uint64_t GetLength() const;
    // Up to `count` bytes at the current position; 0 at the end of the file.
    std::uint32_t Read(void* buffer, std::uint32_t count);
    // Up to `count` bytes from the offset, the current position left alone; fewer only at the
    // end of the file. Failure: win::FileError_t.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count);
    // Needs write access (glo::Assert_t, "WIN_File", 105); writes all `count` bytes.
    std::uint32_t Write(const void* buffer, std::uint32_t count);
    // The file has no bytes afterwards.
    void Empty();
    // Needs write access (glo::Assert_t, line 110); the data reach the disk.
    void Flush();
    // Flushes a file opened for writing, then closes it.
    void Close();

    // Whether the file belongs to the user the program runs as. Failure: win::FileError_t.
    bool IsUsersOwn() const;

    bool IsOpen() const noexcept { return m_handle.IsValid(); }
    int Descriptor() const noexcept { return m_handle.Get(); }
    std::uint32_t GetDesiredAccess() const noexcept { return m_desiredAccess; }

private:
    Handle_t m_handle;
    std::uint32_t m_desiredAccess;
};

// Folder and file operations; each raises FileError_t with errno (line 210, 218, 226).
// Makes a folder (EEXIST when something of that name is there).
void CreateFolder(const std::filesystem::path& path);
// Removes a file (ENOENT when it is not there).
void DeleteFile(const std::filesystem::path& path);
// Renames a file, replacing a file that bears the new name.
void MoveFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether the path names a regular file itself: a link in its last component is not followed,
// and nothing is opened (a pipe there never blocks). Any failure reads as false.
bool IsPlainFile(const std::filesystem::path& path);
// Whether the path names an existing folder (links followed). Any failure reads as false.
bool IsFolder(const std::filesystem::path& path);
// Whether anything bears the name: with `followLink` false a link counts as itself, even one
// that leads nowhere. Any failure reads as false.
bool PathExists(const std::filesystem::path& path, bool followLink);
// The size of the regular file the path names itself (a link is not followed); none for
// anything else or on any failure.
std::optional<std::uint64_t> PlainFileSize(const std::filesystem::path& path);

// A file read and written at offsets its caller keeps, the caller raising its own failures.
// Opens a regular file only (errno os::NotARegularFile for anything else) without ever
// blocking; for writing it is created when missing and nothing is cut. 0, or errno.
int OpenPlainFile(const std::filesystem::path& path, bool forWriting, Handle_t& file);
// The file's length: 0, or errno.
int GetFileLength(const Handle_t& file, std::uint64_t& length);
// One read or write of up to `count` bytes at the offset: the bytes moved (0 at the end of the
// file), or -1 with errno.
long ReadFileAt(const Handle_t& file, void* buffer, std::size_t count, std::uint64_t offset);
long WriteFileAt(const Handle_t& file, const void* data, std::size_t count, std::uint64_t offset);
// Sets the file's end: 0, or errno.
int SetFileLength(const Handle_t& file, std::uint64_t length);
// The largest offset a file can take.
std::uint64_t MaxFileOffset() noexcept;

// Opens a folder to hold it (a link in its place is refused). Failure: win::FileError_t with
// errno.
Handle_t OpenFolder(const std::filesystem::path& folder);
// Takes the exclusive lock of an open file or folder without waiting, for the holder's
// lifetime, against other holders in this process and in others: 0, or errno (EWOULDBLOCK
// while another holds it).
int TryLockExclusive(const Handle_t& handle);

} // namespace win
