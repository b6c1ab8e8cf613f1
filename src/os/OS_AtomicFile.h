#pragma once
// A file that is replaced whole or not at all, the one way every file of the program is written
// (bitmaps, exported container files, the error log, settings hives, downloads):
//   1. a fresh temporary in the target's own folder, created exclusively under a name no other
//      writer (thread or process) picks, never through a link, readable and writable by its
//      writer alone (0600), so that nobody opens it before it is complete and keeps it open;
//   2. the bytes; then the final owner, group, permission bits and access ACL: those of the file
//      it replaces, or for a new one what the system's own create with the mode gives in that
//      folder (the mode less the umask, or, where the folder has a default ACL, that ACL held to
//      the mode); then fsync;
//   3. rename over the target, then fsync of the folder, so that the new entry survives a crash.
// A failure or a writer dropped without Commit removes the temporary and leaves the target as it
// was. Results are 0 or an errno value (or MadeByAnotherUser, NotARegularFile); the caller raises
// its own failure.
//
// The path is walked one name at a time from a folder held open, and every later step works in
// the folder the walk ended in, so that what was looked at is what is written. The walk follows
// links as the system does with its protection of shared folders on (fs.protected_symlinks), and
// applies it whatever the machine's settings say: in a folder everyone may write but only an
// entry's owner may remove (sticky and world-writable, /tmp), a link made by neither the user nor
// the folder's owner is not followed (MadeByAnotherUser).
//
// A file at a path the user names (a bitmap, a screen capture, an export, a map image) is begun
// with CreateForUser, the one place that looks at what stands there already.

#include "os/OS_Descriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace os {

class AtomicFile_t {
public:
    AtomicFile_t() = default;
    ~AtomicFile_t();
    AtomicFile_t(const AtomicFile_t&) = delete;
    AtomicFile_t& operator=(const AtomicFile_t&) = delete;

    // For the program's own files: a link at the target is replaced as the link it is. A regular
    // file there keeps its owner, group, permission bits and ACL where the system lets it (not
    // when another user made it in a shared folder); anything else gets what the system's create
    // with `mode` gives. A file whose ACL the new file cannot carry is left as it is, with the
    // errno of the refusal.
    int Create(const std::filesystem::path& target, unsigned mode);
    // What a new file is given when no owner or group is asked for: the writer's, as made.
    static constexpr std::uint32_t AsMade = 0xFFFFFFFFu;
    // Create in a folder the caller holds open (`folder`, a descriptor that stays the caller's):
    // only the target's name is looked at, in that folder, whatever its path leads to meanwhile;
    // `target` is what Target() names. A new file (not one that replaces a regular file) is given
    // `owner` and `group` where the system lets it.
    int CreateAt(int folder, const std::filesystem::path& target, unsigned mode, std::uint32_t owner = AsMade,
                 std::uint32_t group = AsMade);
    // Create for a path the user named, treated as an editor treats it. A link is followed (to
    // its end, dangling or not) and its target replaced; the link stays. Anything there but a
    // regular file (a folder, a named pipe, a device, a socket) is refused with NotARegularFile
    // and a file the user may not write with the errno of opening it for writing, both before
    // anything is made and without opening what is no file. In a shared folder (above) a file of
    // neither the user nor the folder's owner is refused with MadeByAnotherUser, as the system's
    // fs.protected_regular refuses to open it. The new file takes the old one's permission bits
    // and access ACL and, where the system lets it, its owner and group; when the group cannot be
    // kept its bits (the ACL's mask) give no more than the others' do. A file whose ACL the new
    // file cannot carry is left as it is, with the errno of the refusal. Target() is then the
    // path the link led to.
    int CreateForUser(const std::filesystem::path& target, unsigned mode);

    // A part of what SaveForUser writes.
    struct Piece_t {
        const void* data;
        std::size_t size;
    };
    // Writes the pieces, one after the other, as the whole file at a path the user named:
    // CreateForUser, Write and Commit, but where a new file renamed into place could not be the
    // file the user has (a file with other names, a file of another user, a file in a folder the
    // user may not write, a file whose ACL the system refuses to let the new file carry), the
    // file itself is written over instead, once every byte is at hand. First the room of the new
    // bytes is had, so that a full disk or quota fails the save with the old file as it was: the
    // blocks the file lacks reserved and those it shares with a copy made its own, or, where the
    // file system cannot promise that writing over its blocks needs no more (it copies on
    // write), as much room as the new bytes take free on it. Then the new bytes go over the old
    // in one write, the file is cut to their length where the old was longer, and flushed. A
    // failure of the write leaves the file cut where the new bytes stop; one of the cut or the
    // flush, the new bytes followed by what the file system kept of the old.
    static int SaveForUser(const std::filesystem::path& target, unsigned mode, std::initializer_list<Piece_t> pieces);

    // All n bytes, or the error.
    int Write(const void* data, std::size_t n);
    // All n bytes at the offset, the position of Write left alone.
    int WriteAt(std::int64_t offset, const void* data, std::size_t n);
    // Appends up to n bytes read from `source` at its own position: inside the kernel where the
    // two files allow it (no copy through user memory), else through a buffer. `copied` is what
    // was appended; 0 with result 0 means the source has ended.
    int CopyFrom(int source, std::size_t n, std::size_t& copied);
    int Commit();
    // Removes the temporary; the target stays as it was.
    void Discard() noexcept;

    const std::filesystem::path& Target() const noexcept { return m_target; }
    const std::filesystem::path& TemporaryPath() const noexcept { return m_temporary; }

private:
    enum class Way_t { OwnFile, UserFile, UserFileInPlace };

    // `folder` is a folder held by the caller that holds the target, or none (AT_FDCWD): the path
    // is walked.
    int Begin(const std::filesystem::path& target, unsigned mode, Way_t way, int folder);
    int MakeTemporary();
    void RemoveTemporary() noexcept;
    // Gives the complete temporary its final owner, group, permission bits and access ACL.
    int Finish();
    int WriteInPlace(std::initializer_list<Piece_t> pieces);

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    Descriptor_t m_folder;     // the folder the target lies in, as the walk reached it
    std::string m_name;        // the target's name in it
    std::string m_temporaryName;
    Descriptor_t m_descriptor; // the temporary, or the old file itself when it is written in place
    bool m_inPlace = false;
    bool m_keepOld = false;    // the new file takes the old one's owner, group, bits and ACL
    std::uint32_t m_oldOwner = 0;
    std::uint32_t m_oldGroup = 0;
    std::string m_oldAcl;      // the old file's access ACL; empty for none
    bool m_oldAclRefused = false; // the temporary could not take it
    unsigned m_mode = 0;       // the mode a new file is created with
    unsigned m_bits = 0;       // the final permission bits
    std::uint32_t m_newOwner = AsMade; // given to a new file
    std::uint32_t m_newGroup = AsMade;
};

// The folder part of a path ("." for a bare name, "/" for a file in the root).
std::filesystem::path FolderOf(const std::filesystem::path& path);

// Flushes a folder's entries to the disk; a folder that cannot be opened is passed over.
void SyncFolder(const std::filesystem::path& folder) noexcept;

} // namespace os
