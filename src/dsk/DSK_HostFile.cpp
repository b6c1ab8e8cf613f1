#include "dsk/DSK_HostFile.h"

#include "glo/GLO_Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dsk {

namespace {

// Bytes a reader asks the system for at a time.
constexpr std::size_t kReadAhead = 128 * 1024;

} // namespace

HostFileReader_t::HostFileReader_t(const std::string& path) : m_path(path)
{
    do
        m_descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (m_descriptor < 0 && errno == EINTR);
    if (m_descriptor < 0)
        throw glo::FileError_t(GLO_HERE, path);
    struct stat info {};
    if (::fstat(m_descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(m_descriptor);
        throw glo::FileError_t(GLO_HERE, path);
    }
}

HostFileReader_t::~HostFileReader_t() { ::close(m_descriptor); }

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
    if (m_next == m_end) {
        if (!m_ahead)
            m_ahead = std::make_unique_for_overwrite<std::uint8_t[]>(kReadAhead);
        for (;;) {
            const ssize_t got = ::read(m_descriptor, m_ahead.get(), kReadAhead);
            if (got >= 0) {
                m_next = 0;
                m_end = static_cast<std::size_t>(got);
                break;
            }
            if (errno != EINTR)
                throw glo::FileError_t(GLO_HERE, m_path);
        }
    }
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(n, m_end - m_next));
    data = m_ahead.get() + m_next;
    m_next += count;
    return count;
}

HostFileWriter_t::HostFileWriter_t(const std::string& path) : m_path(path)
{
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_descriptor < 0)
        throw glo::FileError_t(GLO_HERE, path);
    m_temporary = name.data();
    // mkostemp creates 0600; an exported file is an ordinary document. (The umask cannot be
    // read without changing it for every thread, so the usual result of one is taken.)
    ::fchmod(m_descriptor, 0644);
}

HostFileWriter_t::~HostFileWriter_t()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        ::unlink(m_temporary.c_str());
    }
}

void HostFileWriter_t::Write(const void* data, std::uint32_t n)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        const ssize_t written = ::write(m_descriptor, bytes, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw glo::FileError_t(GLO_HERE, m_path);
        bytes += written;
        n -= static_cast<std::uint32_t>(written);
    }
}

void HostFileWriter_t::Commit()
{
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    if (::close(descriptor) != 0) {
        ::unlink(m_temporary.c_str());
        throw glo::FileError_t(GLO_HERE, m_path);
    }
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        ::unlink(m_temporary.c_str());
        throw glo::FileError_t(GLO_HERE, m_path);
    }
}

} // namespace dsk
