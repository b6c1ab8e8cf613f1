/*
 * Writes a map image as a Palm database. The image size is read once, and the record count is
 * derived and bounded before any file exists. Front builds the header, the record list and record
 * 0 in memory; they are written ahead of the image, which is copied in chunks into an atomic file
 * committed only at the end. PutBe lays out every multi-byte field big-endian.
 */
#include "plm/PLM_ImgToPdb.h"

#include "glo/GLO_Exception.h"
#include "os/OS_AtomicFile.h"
#include "win/WIN_Exception.h"
#include "win/WIN_File.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace plm {

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr std::uint64_t kPalmEpochOffset = 2082844800;
// Copy chunk: large enough that the system calls cost nothing beside the bytes.
constexpr std::size_t kChunk = 4 * 1024 * 1024;

// Puts the most significant byte first: value 0x012345 over 3 bytes gives 01 23 45. Bits above the
// `bytes` asked for are dropped.
void PutBe(unsigned char* at, std::uint64_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
}

std::vector<unsigned char> Front(std::uint64_t imageSize, std::uint32_t records)
{
    const std::uint32_t listEnd = PdbHeaderSize + PdbEntrySize * records;
    // The buffer is zero-filled so that every header field not set below stays 0. With n = 3,
    // listEnd = 78 + 24 = 102 and the buffer holds 108 bytes.
    std::vector<unsigned char> bytes(listEnd + PdbFirstRecordSize, 0);
    unsigned char* header = bytes.data();
    std::memcpy(header, "ZTILESUP", 8);
    PutBe(header + 34, 1, 2);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Masked to the 32-bit field, so the count wraps rather than overflowing.
    const std::uint64_t palmNow = (static_cast<std::uint64_t>(now) + kPalmEpochOffset) & 0xFFFFFFFFu;
    PutBe(header + 36, palmNow, 4);
    PutBe(header + 40, palmNow, 4);
    std::memcpy(header + 60, "data", 4);
    std::memcpy(header + 64, "KRVL", 4);
    PutBe(header + 76, records, 2);
    for (std::uint32_t i = 0; i < records; ++i) {
        unsigned char* entry = header + PdbHeaderSize + PdbEntrySize * i;
        // Record 0 starts at the list end, and each later record starts one full piece after the
        // previous one. With n = 3: 102, 108, 32876.
        const std::uint64_t offset =
            i == 0 ? listEnd : listEnd + PdbFirstRecordSize + std::uint64_t{i - 1} * PdbRecordSize;
        PutBe(entry, offset, 4);
        entry[4] = 0x40;
        PutBe(entry + 5, i, 3);
    }
    unsigned char* first = header + listEnd;
    PutBe(first, imageSize, 4);
    first[4] = 0x0F;
    first[5] = 0x00;
    return bytes;
}

// A write's answer: anything but 0 is win::FileError_t with the code, raised at the caller's site.
void CheckWrite(int code, const char* sourceFile, int line)
{
    if (code != 0)
        throw win::FileError_t(sourceFile, line, static_cast<std::uint32_t>(code));
}

} // namespace

void ImgToPdb(const std::filesystem::path& imagePath, const std::filesystem::path& databasePath)
{
    // The image is opened once: the size counted is the size copied.
    win::File_t image(imagePath, win::GenericRead, win::OpenExisting, win::FileAttributeNormal,
                      win::FileShareRead | win::FileShareWrite);
    const std::uint64_t size = image.GetLength();
    // Rounds up: a 70000-byte image gives 3 pieces and 4 records, and an empty image gives 0
    // pieces and only record 0.
    const std::uint64_t pieces = (size + PdbRecordSize - 1) / PdbRecordSize;
    // Checked before the database is created, so an oversized image leaves no file behind.
    if (pieces + 1 > PdbMaxRecords)
        throw glo::OutOfRange_t(GLO_HERE);
    const auto records = static_cast<std::uint32_t>(pieces + 1);

    os::AtomicFile_t database;
    CheckWrite(database.Create(databasePath, 0600), GLO_HERE);
    const std::vector<unsigned char> front = Front(size, records);
    CheckWrite(database.Write(front.data(), front.size()), GLO_HERE);
    for (std::uint64_t copied = 0; copied < size;) {
        std::size_t got = 0;
        // Never asks for more than the size counted, so bytes appended to the image meanwhile are
        // not copied.
        CheckWrite(database.CopyFrom(image.Descriptor(),
                                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - copied)), got),
              GLO_HERE);
        // The image shrank while it was copied: the database would not hold what it says.
        if (got == 0)
            throw win::FileError_t(GLO_HERE, EIO);
        copied += got;
    }
    // Only this step makes the database visible. A throw anywhere before it leaves the file
    // uncommitted.
    CheckWrite(database.Commit(), GLO_HERE);
}

} // namespace plm
