/*
 * Implements a map image medium over a host file, opened read-only or for writing at construction.
 * Read-only opens, size queries and reads retry through the resolver, which either lets the loop
 * try again or gives up with win::FileNotFound_t; each success is reported to it. The abort event
 * is checked around these steps. A writable medium tracks its size in m_size, which Write grows
 * and CutTo shrinks. Reads and writes go to explicit offsets from m_position, so Seek only stores
 * the position.
 */
#include "mpl/MPL_FileMedia.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "os/OS_Tasks.h"
#include "win/WIN_Exception.h"
#include "win/WIN_File.h"

#include <algorithm>
#include <cerrno>

namespace mpl {

namespace {

// Offsets a file can take.
const std::uint64_t kMaxOffset = win::MaxFileOffset();

} // namespace

FileMedia_t::FileMedia_t(const std::filesystem::path& path, bool readOnly, const std::string& promptText,
                         dsk::MediaPrompterIntf_t* prompter, const thr::Event_t& abortEvent,
                         dsk::MediaEnvironmentIntf_t* environment)
    : m_path(path), m_abortEvent(abortEvent.Duplicate()), m_resolver(promptText, prompter, environment),
      m_readOnly(readOnly)
{
    if (readOnly)
        OpenReadOnly();
    else
        OpenForWriting();
}

FileMedia_t::~FileMedia_t() noexcept = default;

std::string FileMedia_t::GetName()
{
    return glo::PathText(m_path);
}

void FileMedia_t::CutTo(std::uint64_t size)
{
    glo::Verify(!m_readOnly, GLO_HERE);
    if (size >= m_size)
        return;
    if (size > kMaxOffset)
        throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(EINVAL));
    if (const int code = win::SetFileLength(m_file, size))
        throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(code));
    // Later reads on this writable file stop at the new end.
    m_size = size;
}

void FileMedia_t::CheckAbort() const
{
    if (m_abortEvent.IsSet())
        throw glo::Terminate_t(GLO_HERE);
}

void FileMedia_t::OpenReadOnly()
{
    // Loops until a handle is held; each failed open either tries again or ends with
    // FileNotFound_t, as the resolver decides.
    while (!m_file.IsValid()) {
        win::Handle_t file;
        const int code = win::OpenPlainFile(m_path, false, file);
        // Checked after each attempt, so setting the event ends a wait for the medium even while
        // opens keep failing.
        CheckAbort();
        // Something that is there but no file is no disk waiting to be inserted.
        if (code == os::NotARegularFile)
            throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(code));
        if (code == 0) {
            m_file = std::move(file);
            m_resolver.Succeeded();
        } else if (m_resolver.GiveUp(m_path)) {
            throw win::FileNotFound_t(GLO_HERE, m_path);
        }
    }
}

void FileMedia_t::OpenForWriting()
{
    // No truncation here: an old image stays whole until a new one has been written over it.
    win::Handle_t file;
    // The length is read only when the open succeeded; either failure ends in one win::Error_t
    // carrying its code.
    std::uint64_t size = 0;
    int code = win::OpenPlainFile(m_path, true, file);
    if (code == 0)
        code = win::GetFileLength(file, size);
    CheckAbort();
    if (code != 0)
        throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(code));
    m_file = std::move(file);
    m_size = size;
}

std::uint64_t FileMedia_t::GetSize()
{
    // A read-only file asks the system, retrying while the medium is gone.
    if (!m_readOnly)
        return m_size;
    for (;;) {
        std::uint64_t size = 0;
        if (win::GetFileLength(m_file, size) == 0) {
            m_resolver.Succeeded();
            return size;
        }
        if (m_resolver.GiveUp(m_path))
            throw win::FileNotFound_t(GLO_HERE, m_path);
    }
}

std::uint32_t FileMedia_t::Read(void* buffer, std::uint32_t n)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    // On a writable file, a read at or past the tracked end returns 0 bytes without a system call.
    if (!m_readOnly && m_position >= m_size)
        n = 0;
    while (done < n) {
        // Each pass continues where a short read stopped: with n 512 and 200 bytes got, it asks
        // for 312 bytes at offset m_position + 200.
        const long got = win::ReadFileAt(m_file, bytes + done, n - done, m_position + done);
        if (got > 0) {
            done += static_cast<std::uint32_t>(got);
            continue;
        }
        if (got == 0)
            break; // the end of the file
        // An interrupted call is retried at once without consulting the resolver.
        if (errno == EINTR)
            continue;
        // A medium taken out mid-read: the same read is tried again at the same place.
        CheckAbort();
        if (m_resolver.GiveUp(m_path))
            throw win::FileNotFound_t(GLO_HERE, m_path);
    }
    // m_transferred holds only this call's count; a read cut short by the end of the file returns
    // fewer bytes than n.
    m_transferred = done;
    m_position += done;
    CheckAbort();
    m_resolver.Succeeded();
    return done;
}

void FileMedia_t::Seek(std::uint64_t position)
{
    CheckAbort();
    if (position > kMaxOffset)
        throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(EINVAL));
    m_position = position;
    m_resolver.Succeeded();
}

void FileMedia_t::Write(const void* data, std::uint32_t n)
{
    glo::Verify(!m_readOnly, GLO_HERE);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t done = 0;
    while (done < n) {
        // The bound is checked by subtracting the remaining count from kMaxOffset rather than
        // adding it to the position.
        if (m_position + done > kMaxOffset - (n - done))
            throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(EFBIG));
        const long written = win::WriteFileAt(m_file, bytes + done, n - done, m_position + done);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that stores nothing (a full disk) would otherwise repeat for ever.
        if (written <= 0)
            throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(written == 0 ? ENOSPC : errno));
        done += static_cast<std::uint32_t>(written);
    }
    m_transferred = done;
    m_position += done;
    // A write past the end extends m_size, while an overwrite inside the file leaves it: 100 bytes
    // at offset 0 of a 4096-byte file keep 4096.
    m_size = std::max(m_size, m_position);
    CheckAbort();
}

} // namespace mpl
