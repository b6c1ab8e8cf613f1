#include "win/WIN_Utilities.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_Exception.h"
#include "win/WIN_Exception.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

constexpr const char* SourceFile = "WIN_Utilities";

// The file header, 14 packed little-endian bytes:
//   0  u16  type         "BM"
//   2  u32  file size    14 + info bytes + pixel bytes
//   6  u16  reserved     0
//   8  u16  reserved     0
//   10 u32  data offset  14 + info bytes
constexpr std::size_t HeaderSize = 14;

class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Get() const noexcept { return m_fd; }
    // Closes and reports the close's own failure (the last chance to learn of a lost write).
    int Close() noexcept
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Reads until count bytes came or the file ended; returns the number read.
std::size_t ReadUpTo(int fd, unsigned char* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, buffer + done, count - done);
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

void WriteAll(int fd, const unsigned char* bytes, std::size_t count)
{
    while (count != 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError_t(GLO_HERE, static_cast<std::uint32_t>(errno));
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

// Reads exactly count bytes into a new vector, or refuses the file at the given line.
std::vector<unsigned char> ReadPart(int fd, std::size_t count, const std::string& path, int refusalLine)
{
    std::vector<unsigned char> bytes(count);
    if (ReadUpTo(fd, bytes.data(), count) != count)
        throw glo::FileError_t(SourceFile, refusalLine, path);
    return bytes;
}

// A fresh name beside the target that no other writer (thread or process) picks.
std::string TemporaryNameFor(const std::string& path, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Shortened so that a target name near the longest a folder allows still gets a temporary.
    const std::string name = (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, 200);
    return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-"
           + std::to_string(attempt) + ".tmp";
}

} // namespace

void WriteBitmapFile(const std::string& path, const std::vector<unsigned char>& info,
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

    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = TemporaryNameFor(path, attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw FileError_t(GLO_HERE, static_cast<std::uint32_t>(errno));

    Descriptor file(fd);
    try {
        WriteAll(file.Get(), header, sizeof header);
        WriteAll(file.Get(), info.data(), info.size());
        WriteAll(file.Get(), pixels.data(), pixels.size());
        // A bitmap whose last bytes never reached the disk must not replace the old file.
        if (::fsync(file.Get()) != 0)
            throw FileError_t(GLO_HERE, static_cast<std::uint32_t>(errno));
        if (file.Close() != 0)
            throw FileError_t(GLO_HERE, static_cast<std::uint32_t>(errno));
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            throw FileError_t(GLO_HERE, static_cast<std::uint32_t>(errno));
    } catch (...) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        throw;
    }
}

void ReadBitmapFile(const std::string& path, std::vector<unsigned char>& info, std::vector<unsigned char>& pixels)
{
    // Non-blocking open so that a named pipe in place of a file cannot stall the reader.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0)
        throw FileError_t(GLO_HERE, static_cast<std::uint32_t>(errno));
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        throw FileError_t(GLO_HERE, static_cast<std::uint32_t>(errno));
    if (!S_ISREG(status.st_mode))
        throw FileError_t(GLO_HERE, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    const auto realSize = static_cast<std::uint64_t>(status.st_size);

    unsigned char header[HeaderSize];
    if (ReadUpTo(file.Get(), header, sizeof header) != sizeof header || header[0] != 'B' || header[1] != 'M')
        throw glo::FileError_t(SourceFile, 450, path);
    const std::uint32_t fileSize = bin::GetU32(header + 2);
    const std::uint32_t dataOffset = bin::GetU32(header + 10);

    // Each size is checked against the file's real size before it sizes a vector: a header
    // that claims more than the file holds is refused without allocating for the claim.
    if (dataOffset < HeaderSize || dataOffset > realSize)
        throw glo::FileError_t(SourceFile, 461, path);
    if (fileSize < dataOffset || fileSize > realSize)
        throw glo::FileError_t(SourceFile, 472, path);

    std::vector<unsigned char> newInfo = ReadPart(file.Get(), dataOffset - HeaderSize, path, 461);
    std::vector<unsigned char> newPixels = ReadPart(file.Get(), fileSize - dataOffset, path, 472);
    info.swap(newInfo);
    pixels.swap(newPixels);
}

} // namespace win
