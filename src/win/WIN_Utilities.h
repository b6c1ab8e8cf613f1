#pragma once
// Bitmap files: a bitmap moves between a ".bmp" file and memory as two byte vectors, the info
// bytes (information header and palette, exactly as in the file) and the pixel bytes. Neither
// function interprets the info bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace win {

// Writes the 14-byte file header, the info bytes and the pixel bytes to a temporary file beside
// the target, flushes it and renames it over the target: a failure leaves the old file or none,
// never a partial one. Failures: win::FileError_t; sizes that a bitmap file header cannot state
// (over 4 GiB in all): glo::OutOfRange_t, nothing written.
void WriteBitmapFile(const std::filesystem::path& path, const std::vector<unsigned char>& info,
                     const std::vector<unsigned char>& pixels);

// Reads a bitmap file into the two vectors, which change only when the whole file was read.
// Every size of the header is checked against the real size of the file before anything is
// allocated. A file that cannot be opened or read: win::FileError_t. A file that is no bitmap
// or ends early: glo::FileError_t carrying the path as a text, source "WIN_Utilities", line 450 (header
// or type), 461 (info bytes) or 472 (pixel bytes). Bytes after the file-size field's end are
// ignored.
void ReadBitmapFile(const std::filesystem::path& path, std::vector<unsigned char>& info,
                    std::vector<unsigned char>& pixels);

// A bitmap file read in steps, for a reader that needs no more of it than its headers and the
// pixel bytes it will use: a file may declare far more than it is worth reading. Opening reads
// and checks the 14-byte header against the file's real size with ReadBitmapFile's failures;
// nothing else is read until asked for.
class BitmapFileReader_t {
public:
    explicit BitmapFileReader_t(const std::filesystem::path& path);
    ~BitmapFileReader_t();
    BitmapFileReader_t(const BitmapFileReader_t&) = delete;
    BitmapFileReader_t& operator=(const BitmapFileReader_t&) = delete;

    // What the header declares: the file size, the info bytes and the pixel bytes.
    std::uint32_t FileSize() const noexcept { return m_fileSize; }
    std::size_t InfoSize() const noexcept;
    std::size_t PixelSize() const noexcept;
    // The info bytes, whole.
    std::vector<unsigned char> ReadInfo() const;
    // The first `count` pixel bytes; count must not exceed PixelSize().
    std::vector<unsigned char> ReadPixels(std::size_t count) const;
    // The path as the failures name it.
    const std::string& Path() const noexcept { return m_path; }

private:
    std::string m_path;
    int m_descriptor = -1;
    std::uint32_t m_fileSize = 0;
    std::uint32_t m_dataOffset = 0;
};

} // namespace win
