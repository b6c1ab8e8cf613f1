#pragma once
// A host file read as a bin input stream. The file is opened the one way outside files are
// (os::OpenRegularFile): a named pipe, a device, a folder or a socket in its place is refused at
// once, and its reads go through the system-call seam, so a test can fail any of them.

#include "bin/BIN_Stream.h"
#include "os/OS_Descriptor.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <streambuf>
#include <string>

namespace win {

// Reads with pread at its own position, so seeking costs no system call.
class FileStreamBuffer_t : public std::streambuf {
public:
    FileStreamBuffer_t() = default;
    FileStreamBuffer_t(const FileStreamBuffer_t&) = delete;
    FileStreamBuffer_t& operator=(const FileStreamBuffer_t&) = delete;
    ~FileStreamBuffer_t() override;

    // errno of a failed open (os::NotARegularFile for anything but a regular file), else 0.
    int Open(const std::filesystem::path& path);
    bool IsOpen() const noexcept { return m_descriptor.IsValid(); }
    void Close() noexcept;

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    static constexpr std::size_t Size = 64 * 1024;
    os::Descriptor_t m_descriptor;
    std::uint64_t m_start = 0; // file offset of the first byte of the buffer
    std::unique_ptr<char[]> m_buffer;
};

// A file opened for binary input. A file that does not open leaves the stream failed and its
// errno in OpenError, from which the caller raises its own failure. A failed read sets the bad
// state, never a clean end. The file is closed with the stream.
class FileInputStream_t : public bin::istream {
public:
    FileInputStream_t() { init(&m_buffer); }
    explicit FileInputStream_t(const std::filesystem::path& path);
    FileInputStream_t(const FileInputStream_t&) = delete;
    FileInputStream_t& operator=(const FileInputStream_t&) = delete;

    void open(const std::filesystem::path& path);
    bool is_open() const noexcept { return m_buffer.IsOpen(); }
    void close() noexcept { m_buffer.Close(); }
    int OpenError() const noexcept { return m_openError; }

private:
    FileStreamBuffer_t m_buffer;
    int m_openError = 0;
};

} // namespace win
