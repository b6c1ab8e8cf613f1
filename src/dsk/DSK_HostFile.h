#pragma once
// Host files that files of an image are exported to and imported from. A file written here
// goes to a temporary name beside the target and is renamed over it only once every byte has
// been written and flushed (os::AtomicFile_t): a failure leaves the old file or none.

#include "os/OS_AtomicFile.h"
#include "win/WIN_File.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace dsk {

class HostFileReader_t {
public:
    // glo::FileError_t carrying the path (as a message shows it) when the file cannot be opened.
    explicit HostFileReader_t(const std::filesystem::path& path);
    HostFileReader_t(const HostFileReader_t&) = delete;
    HostFileReader_t& operator=(const HostFileReader_t&) = delete;
    ~HostFileReader_t();
    // Up to n bytes; 0 at the end. glo::FileError_t when reading fails. The file is read ahead
    // in large pieces, so that small reads do not each cost a system call.
    std::uint32_t Read(void* buffer, std::uint32_t n);
    // As Read, but the bytes are left where they were read to: data points to them until the
    // next call.
    std::uint32_t ReadInPlace(const std::uint8_t*& data, std::uint32_t n);

private:
    std::filesystem::path m_path;
    std::optional<win::File_t> m_file;
    std::unique_ptr<std::uint8_t[]> m_ahead;
    std::size_t m_next = 0; // first byte of m_ahead not yet handed out
    std::size_t m_end = 0;  // bytes of m_ahead that hold data
};

class HostFileWriter_t {
public:
    // Creates the temporary file; glo::FileError_t carrying the target path on failure.
    explicit HostFileWriter_t(const std::filesystem::path& path);
    HostFileWriter_t(const HostFileWriter_t&) = delete;
    HostFileWriter_t& operator=(const HostFileWriter_t&) = delete;
    // Without a Commit the temporary file is removed and the target left as it was.
    ~HostFileWriter_t();
    // All n bytes, or glo::FileError_t.
    void Write(const void* data, std::uint32_t n);
    // Flushes the temporary file and renames it over the target.
    void Commit();

private:
    std::filesystem::path m_path;
    os::AtomicFile_t m_file;
};

} // namespace dsk
