/*
 * Emulates file mapping objects and their views with POSIX calls. MappedFile_t checks the
 * protection, settles the mapping size and grows the file when it must. It then keeps its own
 * close-on-exec duplicate of the caller's descriptor. MappedFileView_t::Map reads the size,
 * protection and descriptor from a mapping and maps a page-aligned range of it with a shared mmap.
 * Unmap or the destructor releases those pages.
 */
#include "win/WIN_MappedFile.h"

#include "glo/GLO_Exception.h"
#include "os/OS_System.h"
#include "win/WIN_Exception.h"
#include "win/WIN_File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

MappedFile_t::MappedFile_t(const File_t& file, std::uint32_t protection, std::uint32_t maximumSizeHigh,
                           std::uint32_t maximumSizeLow)
    : m_protection(protection)
{
    // Any other protection value is rejected with EINVAL before the file is touched.
    if (protection != PageReadOnly && protection != PageReadWrite)
        throw MappedFileError_t(GLO_UNIT("WIN_MappedFile", 77), EINVAL);
    struct stat info {};
    if (os::System().FStat(file.Descriptor(), &info) != 0)
        throw MappedFileError_t(GLO_UNIT("WIN_MappedFile", 77));
    const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
    // The two halves join into one 64-bit size. For example, high 1 and low 0x10 give 0x100000010
    // bytes.
    const std::uint64_t maximum = (std::uint64_t{maximumSizeHigh} << 32) | maximumSizeLow;
    // A zero maximum takes the file's current size. A 4096-byte file with maximum 0 gives a
    // 4096-byte mapping.
    m_size = maximum == 0 ? fileSize : maximum;
    // An empty mapping cannot be made, and a read-only one cannot reach past the file.
    if (m_size == 0 || (protection == PageReadOnly && m_size > fileSize))
        throw MappedFileError_t(GLO_UNIT("WIN_MappedFile", 77), EINVAL);
    // Only a read-write mapping gets here with a size past the end, because a read-only one was
    // refused above. ftruncate fills the new space with zero bytes.
    if (m_size > fileSize && os::System().FTruncate(file.Descriptor(), static_cast<off_t>(m_size)) != 0)
        throw MappedFileError_t(GLO_UNIT("WIN_MappedFile", 77));
    // The mapping keeps the file open on its own, as a mapping object does.
    const int copy = ::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        throw MappedFileError_t(GLO_UNIT("WIN_MappedFile", 77));
    // The mapping owns this duplicate, so the caller may close its File_t while views are still
    // being made.
    m_handle.Reset(copy);
}

MappedFileView_t::~MappedFileView_t()
{
    if (m_base != nullptr)
        ::munmap(m_base, m_size);
}

void MappedFileView_t::Map(const MappedFile_t& mapping, std::uint32_t desiredAccess, std::uint32_t offsetHigh,
                           std::uint32_t offsetLow, std::size_t byteCount)
{
    // A view holds one mapping at a time; Unmap it before mapping again.
    glo::Verify(m_base == nullptr, GLO_UNIT("WIN_MappedFileView", 74));
    const std::uint64_t offset = (std::uint64_t{offsetHigh} << 32) | offsetLow;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // mmap needs a page-aligned offset. With 4096-byte pages, 8192 passes and 100 fails. An offset
    // at or past the end would leave nothing to map.
    if (offset % page != 0 || offset >= mapping.GetSize())
        throw Error_t(GLO_UNIT("WIN_MappedFileView", 82), EINVAL);
    const std::uint64_t available = mapping.GetSize() - offset;
    // A zero byteCount takes the rest. With a size of 10000 and an offset of 8192, that is 1808
    // bytes.
    const std::uint64_t size = byteCount == 0 ? available : byteCount;
    // The SIZE_MAX test matters only where size_t is narrower than 64 bits.
    if (size > available || size > SIZE_MAX)
        throw Error_t(GLO_UNIT("WIN_MappedFileView", 82), EINVAL);
    const bool write = (desiredAccess & FileMapWrite) != 0;
    if (write && mapping.GetProtection() != PageReadWrite)
        throw Error_t(GLO_UNIT("WIN_MappedFileView", 82), EACCES);
    // MAP_SHARED sends writes through to the file, where other views of it see them.
    void* base = ::mmap(nullptr, static_cast<std::size_t>(size), write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                        mapping.Descriptor(), static_cast<off_t>(offset));
    if (base == MAP_FAILED)
        throw Error_t(GLO_UNIT("WIN_MappedFileView", 82));
    m_base = base;
    m_size = static_cast<std::size_t>(size);
}

void MappedFileView_t::Unmap()
{
    if (m_base == nullptr)
        return;
    if (::munmap(m_base, m_size) != 0)
        throw Error_t(GLO_UNIT("WIN_MappedFileView", 97));
    // The view is cleared only after munmap succeeds; on failure it still holds its base and size.
    m_base = nullptr;
    m_size = 0;
}

} // namespace win
