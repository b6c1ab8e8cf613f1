/*
 * Serves a host file as a buffered binary input stream. FileStreamBuffer_t keeps a 64 KiB window
 * whose file offset is m_start, and FileInputStream_t binds it through init before any open. Open
 * and seeks outside the window leave an empty get area, so the next underflow reads with pread at
 * exactly m_start. Seeks inside the window only move the get pointer, without a system call.
 */
#include "win/WIN_FileStream.h"

#include "os/OS_System.h"

#include <cerrno>
#include <fcntl.h>
#include <ios>
#include <limits>
#include <sys/stat.h>

namespace win {

FileStreamBuffer_t::~FileStreamBuffer_t() { Close(); }

int FileStreamBuffer_t::Open(const std::filesystem::path& path)
{
    // Closing first lets one buffer be reopened on another file; the buffer memory is allocated
    // once and kept across reopens.
    Close();
    const int descriptor = os::OpenRegularFile(path, O_RDONLY);
    if (descriptor < 0)
        return errno;
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(Size);
    m_descriptor.Reset(descriptor);
    m_start = 0;
    // An empty get area at offset 0 makes the first underflow advance m_start by zero and read
    // from the start.
    setg(m_buffer.get(), m_buffer.get(), m_buffer.get());
    return 0;
}

void FileStreamBuffer_t::Close() noexcept
{
    m_descriptor.Close();
    // With null pointers the next underflow finds no bytes and, the descriptor being invalid,
    // reports the end.
    setg(nullptr, nullptr, nullptr);
}

FileStreamBuffer_t::int_type FileStreamBuffer_t::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!m_descriptor.IsValid())
        return traits_type::eof();
    // Moves the window past the bytes just consumed: a full 65536-byte window at 0 makes the next
    // read start at 65536, while an empty area adds nothing.
    m_start += static_cast<std::uint64_t>(egptr() - eback());
    for (;;) {
        const ssize_t got = os::System().PRead(m_descriptor.Get(), m_buffer.get(), Size, static_cast<off_t>(m_start));
        if (got > 0) {
            setg(m_buffer.get(), m_buffer.get(), m_buffer.get() + got);
            return traits_type::to_int_type(*gptr());
        }
        if (got == 0) {
            setg(m_buffer.get(), m_buffer.get(), m_buffer.get());
            return traits_type::eof();
        }
        // The stream turns this into its bad state.
        if (errno != EINTR)
            throw std::ios_base::failure("read failed", std::error_code(errno, std::generic_category()));
    }
}

FileStreamBuffer_t::pos_type FileStreamBuffer_t::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                         std::ios_base::openmode which)
{
    // Failure is the position -1, as std::streambuf expects.
    const pos_type failed(off_type(-1));
    if (!m_descriptor.IsValid() || (which & std::ios_base::in) == 0)
        return failed;
    const auto here = static_cast<off_type>(m_start + static_cast<std::uint64_t>(gptr() - eback()));
    off_type base = 0;
    if (direction == std::ios_base::cur) {
        base = here;
    } else if (direction == std::ios_base::end) {
        struct stat info {};
        if (os::System().FStat(m_descriptor.Get(), &info) != 0)
            return failed;
        base = static_cast<off_type>(info.st_size);
    }
    // Refuses a sum that would overflow off_type and any position before the start of the file; a
    // position past the end is allowed and then reads as the end.
    if ((offset > 0 && base > std::numeric_limits<off_type>::max() - offset) || base + offset < 0)
        return failed;
    const off_type target = base + offset;
    const auto start = static_cast<off_type>(m_start);
    // The end of the window counts as inside: the get pointer lands on egptr and the next
    // underflow advances m_start to exactly the target.
    if (target >= start && target <= start + (egptr() - eback())) {
        setg(eback(), eback() + (target - start), egptr());
    } else {
        m_start = static_cast<std::uint64_t>(target);
        setg(m_buffer.get(), m_buffer.get(), m_buffer.get());
    }
    return pos_type(target);
}

FileStreamBuffer_t::pos_type FileStreamBuffer_t::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

FileInputStream_t::FileInputStream_t(const std::filesystem::path& path)
{
    init(&m_buffer);
    open(path);
}

void FileInputStream_t::open(const std::filesystem::path& path)
{
    // Clearing on success drops a fail or end state left by an earlier file.
    m_openError = m_buffer.Open(path);
    if (m_openError != 0)
        setstate(std::ios_base::failbit);
    else
        clear();
}

} // namespace win
