#pragma once
// Memory-mapped views of a file.

#include "win/WIN_Handle.h"

#include <cstddef>
#include <cstdint>

namespace win {

class File_t;

// Page protections of a mapping.
inline constexpr std::uint32_t PageReadOnly = 0x02;
inline constexpr std::uint32_t PageReadWrite = 0x04;

// View access.
inline constexpr std::uint32_t FileMapWrite = 0x02;
inline constexpr std::uint32_t FileMapRead = 0x04;

// A mapping over an open file. The maximum size 0 means the file's size; a larger maximum
// grows a file opened for writing. Failure: win::MappedFileError_t ("WIN_MappedFile", 77).
class MappedFile_t {
public:
    MappedFile_t(const File_t& file, std::uint32_t protection, std::uint32_t maximumSizeHigh,
                 std::uint32_t maximumSizeLow);
    MappedFile_t(const MappedFile_t&) = delete;
    MappedFile_t& operator=(const MappedFile_t&) = delete;

    std::uint64_t GetSize() const noexcept { return m_size; }
    std::uint32_t GetProtection() const noexcept { return m_protection; }
    int Descriptor() const noexcept { return m_handle.Get(); }

private:
    Handle_t m_handle;
    std::uint32_t m_protection;
    std::uint64_t m_size;
};

class MappedFileView_t {
public:
    MappedFileView_t() = default;
    MappedFileView_t(const MappedFileView_t&) = delete;
    MappedFileView_t& operator=(const MappedFileView_t&) = delete;
    // Unmaps; a failure is swallowed.
    ~MappedFileView_t();

    // Maps `byteCount` bytes from the offset (0: to the end of the mapping). A view already
    // mapped is glo::Assert_t ("WIN_MappedFileView", 74); a view that would reach past the
    // mapping, or a failed mapping, is win::Error_t (line 82).
    void Map(const MappedFile_t& mapping, std::uint32_t desiredAccess, std::uint32_t offsetHigh,
             std::uint32_t offsetLow, std::size_t byteCount);
    // Failure: win::Error_t (line 97).
    void Unmap();

    void* GetBase() const noexcept { return m_base; }
    std::size_t GetSize() const noexcept { return m_size; }

private:
    void* m_base = nullptr;
    std::size_t m_size = 0;
};

} // namespace win
