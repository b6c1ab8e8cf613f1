/*
 * Wraps host files for export and import. The reader opens an existing file and serves bytes from
 * a read-ahead buffer allocated on first use. The writer streams into an os::AtomicFile_t that
 * takes effect only on Commit. Both turn lower-level failures into glo::FileError_t carrying the
 * path.
 */
#include "dsk/DSK_HostFile.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "win/WIN_Exception.h"

#include <algorithm>
#include <cstring>

namespace dsk {

namespace {

// Bytes a reader asks the system for at a time.
constexpr std::size_t kReadAhead = 512 * 1024;

} // namespace

HostFileReader_t::HostFileReader_t(const std::filesystem::path& path) : m_path(path)
{
    try {
        m_file.emplace(path, win::GenericRead, win::OpenExisting);
    } catch (const win::FileError_t&) {
        throw glo::FileError_t(GLO_HERE, glo::PathText(path));
    }
}

HostFileReader_t::~HostFileReader_t() = default;

std::uint32_t HostFileReader_t::Read(void* buffer, std::uint32_t n)
{
    const std::uint8_t* data = nullptr;
    const std::uint32_t count = ReadInPlace(data, n);
    if (count != 0)
        std::memcpy(buffer, data, count);
    return count;
}

std::uint32_t HostFileReader_t::ReadInPlace(const std::uint8_t*& data, std::uint32_t n)
{
    if (n == 0)
        return 0;
    // Refills only when every buffered byte has been handed out. A system read returning 0 at end
    // of file leaves m_end at 0, so this call and later ones return 0.
    if (m_next == m_end) {
        if (!m_ahead)
            m_ahead = std::make_unique_for_overwrite<std::uint8_t[]>(kReadAhead);
        try {
            m_end = m_file->Read(m_ahead.get(), kReadAhead);
        } catch (const win::FileError_t&) {
            throw glo::FileError_t(GLO_HERE, glo::PathText(m_path));
        }
        m_next = 0;
    }
    // A request is served from the buffer alone, so a read spanning a refill returns the buffered
    // tail first and the rest on the next call.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(n, m_end - m_next));
    data = m_ahead.get() + m_next;
    m_next += count;
    return count;
}

HostFileWriter_t::HostFileWriter_t(const std::filesystem::path& path) : m_path(path)
{
    // An exported file is an ordinary document, at a path the user names.
    if (m_file.CreateForUser(path, 0666) != 0)
        throw glo::FileError_t(GLO_HERE, glo::PathText(path));
}

HostFileWriter_t::~HostFileWriter_t() = default;

void HostFileWriter_t::Write(const void* data, std::uint32_t n)
{
    if (m_file.Write(data, n) != 0)
        throw glo::FileError_t(GLO_HERE, glo::PathText(m_path));
}

void HostFileWriter_t::Commit()
{
    if (m_file.Commit() != 0)
        throw glo::FileError_t(GLO_HERE, glo::PathText(m_path));
}

} // namespace dsk
