#include "win/WIN_Utilities.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "os/OS_AtomicFile.h"
#include "os/OS_Descriptor.h"
#include "os/OS_System.h"
#include "win/WIN_Exception.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {


// The file header, 14 packed little-endian bytes:
//   0  u16  type         "BM"
//   2  u32  file size    14 + info bytes + pixel bytes
//   6  u16  reserved     0
//   8  u16  reserved     0
//   10 u32  data offset  14 + info bytes
constexpr std::size_t HeaderSize = 14;

// Reads from the offset until count bytes came or the file ended; returns the number read.
std::size_t ReadAt(int fd, std::uint64_t offset, unsigned char* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = os::System().PRead(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError_t(GLO_HERE, static_cast<std::uint32_t>(errno));
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Reads exactly count bytes from the offset into a new vector, or refuses the file at the given
// raise site.
std::vector<unsigned char> ReadPart(int fd, std::uint64_t offset, std::size_t count, const std::string& path,
                                    const char* sourceFile, int line)
{
    std::vector<unsigned char> bytes(count);
    if (ReadAt(fd, offset, bytes.data(), count) != count)
        throw glo::FileError_t(sourceFile, line, path);
    return bytes;
}

} // namespace

void WriteBitmapFile(const std::filesystem::path& path, const std::vector<unsigned char>& info,
                     const std::vector<unsigned char>& pixels)
{
    constexpr std::uint64_t Limit = 0xFFFFFFFF;
    const std::uint64_t dataOffset = HeaderSize + std::uint64_t{info.size()};
    const std::uint64_t fileSize = dataOffset + std::uint64_t{pixels.size()};
    if (fileSize > Limit)
        throw glo::OutOfRange_t(GLO_HERE);

    unsigned char header[HeaderSize] = {'B', 'M'};
    bin::PutU32(header + 2, static_cast<std::uint32_t>(fileSize));
    bin::PutU32(header + 10, static_cast<std::uint32_t>(dataOffset));

    // The whole bitmap is at hand, so where a new file could not take the old one's place the
    // old one is written over, as a bitmap file always was.
    const int code = os::AtomicFile_t::SaveForUser(
        path, 0666, {{header, sizeof header}, {info.data(), info.size()}, {pixels.data(), pixels.size()}});
    if (code != 0)
        throw FileError_t(GLO_HERE, static_cast<std::uint32_t>(code));
}

void ReadBitmapFile(const std::filesystem::path& path, std::vector<unsigned char>& info,
                    std::vector<unsigned char>& pixels)
{
    const BitmapFileReader_t file(path);
    std::vector<unsigned char> newInfo = file.ReadInfo();
    std::vector<unsigned char> newPixels = file.ReadPixels(file.PixelSize());
    info.swap(newInfo);
    pixels.swap(newPixels);
}

BitmapFileReader_t::BitmapFileReader_t(const std::filesystem::path& filePath)
    // The failures name the file as a text of the program.
    : m_path(glo::PathText(filePath))
{
    os::Descriptor_t file(os::OpenRegularFile(filePath, O_RDONLY));
    if (file.Get() < 0)
        throw FileError_t(GLO_HERE, static_cast<std::uint32_t>(errno));
    struct stat status {};
    if (os::System().FStat(file.Get(), &status) != 0)
        throw FileError_t(GLO_HERE, static_cast<std::uint32_t>(errno));
    const auto realSize = static_cast<std::uint64_t>(status.st_size);

    unsigned char header[HeaderSize];
    if (ReadAt(file.Get(), 0, header, sizeof header) != sizeof header || header[0] != 'B' || header[1] != 'M')
        throw glo::FileError_t(GLO_UNIT("WIN_Utilities", 450), m_path);
    m_fileSize = bin::GetU32(header + 2);
    m_dataOffset = bin::GetU32(header + 10);

    // Each size is checked against the file's real size before it sizes a vector: a header
    // that claims more than the file holds is refused without allocating for the claim.
    if (m_dataOffset < HeaderSize || m_dataOffset > realSize)
        throw glo::FileError_t(GLO_UNIT("WIN_Utilities", 461), m_path);
    if (m_fileSize < m_dataOffset || m_fileSize > realSize)
        throw glo::FileError_t(GLO_UNIT("WIN_Utilities", 472), m_path);
    m_descriptor = file.Release();
}

BitmapFileReader_t::~BitmapFileReader_t()
{
    const os::Descriptor_t owned(m_descriptor); // closes it
}

std::size_t BitmapFileReader_t::InfoSize() const noexcept { return m_dataOffset - HeaderSize; }

std::size_t BitmapFileReader_t::PixelSize() const noexcept { return m_fileSize - m_dataOffset; }

std::vector<unsigned char> BitmapFileReader_t::ReadInfo() const
{
    return ReadPart(m_descriptor, HeaderSize, InfoSize(), m_path, GLO_UNIT("WIN_Utilities", 461));
}

std::vector<unsigned char> BitmapFileReader_t::ReadPixels(std::size_t count) const
{
    GLO_VERIFY(count <= PixelSize());
    return ReadPart(m_descriptor, m_dataOffset, count, m_path, GLO_UNIT("WIN_Utilities", 472));
}

} // namespace win
