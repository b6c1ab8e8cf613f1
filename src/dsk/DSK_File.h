#pragma once
// A handle on one file of a partition: a file buffer shared with other handles, a position, a
// mode and an open flag. Handles never own their file buffer; the directory does.

#include <cstdint>
#include <filesystem>
#include <string>

namespace dsk {

class Directory_t;
class FileBuffer_t;

class File_t {
public:
    static constexpr std::uint32_t ModeRead = 0;
    static constexpr std::uint32_t ModeWrite = 1;
    static constexpr std::uint32_t ModeAppend = 2; // opens at the end

    File_t() = default;
    // A handle on the file, not open.
    explicit File_t(FileBuffer_t& buffer) : m_buffer(&buffer) {}
    // Finds the file; when absent and the mode is not ModeRead creates it; then opens it in the
    // mode. Absent in ModeRead: dsk::FileNotFound_t.
    File_t(const std::string& name, Directory_t& directory, std::uint32_t mode);
    File_t(const File_t& other);
    File_t& operator=(const File_t& other);
    // Closes the handle; failures are not reported (call Close to see them).
    ~File_t();

    // No mode truncates the file; ModeAppend positions at the size, the others at 0.
    void Open(std::uint32_t mode);
    // Closes the file buffer when open; the handle has no file afterwards.
    void Close();
    // Close with failures swallowed.
    void Release() noexcept;

    void Read(void* destination, std::uint32_t n);
    void Write(const void* source, std::uint32_t n);
    // Absolute; beyond the size: dsk::BadFilePosition_t.
    void Seek(std::uint32_t position);
    // Relative, forward; beyond the size: dsk::BadFilePosition_t.
    void Skip(std::uint32_t n);
    std::uint32_t Tell() const;
    bool IsEof() const;
    std::string GetName() const;
    std::uint32_t GetSize() const;
    bool IsReadOnly() const;
    // The directory flag.
    bool IsSystem() const;
    std::uint32_t Mode() const;
    bool IsOpen() const { return m_open; }

    // Copies the whole file to the host file at hostPath, written under a temporary name and
    // renamed over it. Host failures: glo::FileError_t carrying the host path as a message
    // shows it.
    void ExportTo(const std::filesystem::path& hostPath);
    // Copies the host file into this file from position 0; the file ends where the copy ends.
    void ImportFrom(const std::filesystem::path& hostPath);
    // Copies the source file into this one from position 0; the file ends where the copy ends.
    void CopyFrom(File_t& source);

private:
    FileBuffer_t& Buffer() const;
    void CheckOpen() const;
    void CheckWritable() const;

    FileBuffer_t* m_buffer = nullptr;
    std::uint32_t m_position = 0;
    std::uint32_t m_mode = ModeRead;
    bool m_open = false;
};

// A 32-bit value with a handle that is closed when the holder goes.
struct FileHolder_t {
    std::uint32_t value = 0;
    File_t file;
};

} // namespace dsk
