/*
 * Handles on files inside an image, and the rule that file names must follow. A File_t points at a
 * FileBuffer_t that its directory owns, and keeps only its own position, mode and open flag.
 * Opening and closing a handle adds and removes an opener on the shared buffer, which allows many
 * readers or one writer. Reads and writes go through the buffer, which moves the handle's
 * position. Export, import and copy move a whole file in chunks, starting at position 0.
 */
#include "dsk/DSK_File.h"

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_FileBuffer.h"
#include "dsk/DSK_HostFile.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace dsk {

namespace {

// Files of an image are copied in pieces of this size.
constexpr std::uint32_t kCopyChunk = 64 * 1024;
// Host files are copied in pieces of this size: runs of whole blocks of this length go between
// the host file and the image's medium in one call each, past the block cache.
constexpr std::uint32_t kHostChunk = 512 * 1024;

// Letters, digits and the listed punctuation pass. strchr also finds the terminating null, so
// without the c != '\0' test a NUL character would pass.
bool IsNameCharacter(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::strchr("!#$%&'()-@^_`{}~.", c) != nullptr && c != '\0';
}

} // namespace

std::string NormalizeFileName(const std::string& name)
{
    if (name.empty())
        return name;
    if (!std::all_of(name.begin(), name.end(), IsNameCharacter))
        throw BadFileName_t(GLO_HERE, name);
    // Splits at the last dot. "notes.txt" has base "notes" and extension "txt" and becomes
    // "NOTES.TXT"; "file." has an empty extension and becomes "FILE"; ".x" has an empty base and
    // is rejected.
    const std::size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3 || base.front() == '.' || base.back() == '.')
        throw BadFileName_t(GLO_HERE, name);
    std::string result = base;
    if (!extension.empty())
        result += "." + extension;
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

File_t::File_t(const std::string& name, Directory_t& directory, std::uint32_t mode)
{
    FileBuffer_t* buffer = directory.FindFile(name);
    if (buffer == nullptr) {
        // Only a missing file in ModeRead is an error. The other modes create the file, and Open
        // below can still fail after it was created.
        if (mode == ModeRead)
            throw FileNotFound_t(GLO_UNIT("DSK_File", 90), name);
        buffer = &directory.CreateFile(name, false);
    }
    m_buffer = buffer;
    Open(mode);
}

File_t::File_t(const File_t& other) { *this = other; }

File_t& File_t::operator=(const File_t& other)
{
    if (this == &other)
        return *this;
    // A different file is closed first; on the same file the open state is kept. Opening adds an
    // opener on the shared buffer, so the buffer's one-writer rule applies to the copy as well.
    if (other.m_buffer != m_buffer) {
        Close();
        m_buffer = other.m_buffer;
    }
    if (other.m_open && !m_open)
        Open(other.m_mode);
    return *this;
}

File_t::~File_t() { Release(); }

void File_t::Release() noexcept
{
    try {
        Close();
    } catch (...) {
    }
    m_open = false;
    m_buffer = nullptr;
}

FileBuffer_t& File_t::Buffer() const
{
    if (m_buffer == nullptr)
        throw FileNotOpen_t(GLO_HERE, std::string());
    return *m_buffer;
}

void File_t::CheckOpen() const
{
    if (!m_open)
        throw FileNotOpen_t(GLO_HERE, m_buffer != nullptr ? m_buffer->GetName() : std::string());
}

void File_t::CheckWritable() const
{
    FileBuffer_t& buffer = Buffer();
    CheckOpen();
    if (buffer.IsReadOnly() || m_mode == ModeRead)
        throw BadFile_t(GLO_HERE, buffer.GetName());
}

void File_t::Open(std::uint32_t mode)
{
    if (m_buffer == nullptr)
        throw BadFile_t(GLO_HERE, std::string());
    GLO_VERIFY(mode <= ModeAppend);
    GLO_VERIFY(!m_open);
    m_buffer->Open(mode != ModeRead);
    m_mode = mode;
    m_open = true;
    m_position = mode == ModeAppend ? m_buffer->GetSize() : 0;
}

void File_t::Close()
{
    // The handle is detached before the buffer is closed, so a throwing flush in
    // FileBuffer_t::Close still leaves this handle closed and empty.
    FileBuffer_t* buffer = m_buffer;
    const bool wasOpen = m_open;
    m_open = false;
    m_buffer = nullptr;
    m_position = 0;
    if (wasOpen && buffer != nullptr)
        buffer->Close();
}

void File_t::Read(void* destination, std::uint32_t n)
{
    CheckOpen();
    // The buffer moves m_position to the end of the request before it checks the size, so a read
    // past the size throws with the position already moved.
    Buffer().Read(destination, n, m_position);
}

void File_t::Write(const void* source, std::uint32_t n)
{
    CheckWritable();
    m_buffer->Write(source, n, m_position);
}

void File_t::Seek(std::uint32_t position)
{
    CheckOpen();
    if (position > Buffer().GetSize())
        throw BadFilePosition_t(GLO_HERE, m_buffer->GetName(), position);
    m_position = position;
}

void File_t::Skip(std::uint32_t n)
{
    CheckOpen();
    // Summed in 64 bits so a large n cannot wrap. For example 0xFFFFFFF0 plus 0x20 is 0x100000010,
    // which is above any size and is reported clamped to UINT32_MAX.
    const std::uint64_t to = std::uint64_t{m_position} + n;
    if (to > Buffer().GetSize())
        throw BadFilePosition_t(GLO_HERE, m_buffer->GetName(),
                                static_cast<std::uint32_t>(std::min<std::uint64_t>(to, UINT32_MAX)));
    m_position = static_cast<std::uint32_t>(to);
}

std::uint32_t File_t::Tell() const
{
    CheckOpen();
    return m_position;
}

bool File_t::IsEof() const
{
    CheckOpen();
    return m_position == Buffer().GetSize();
}

std::string File_t::GetName() const { return Buffer().GetName(); }
std::uint32_t File_t::GetSize() const { return Buffer().GetSize(); }
bool File_t::IsReadOnly() const { return Buffer().IsReadOnly(); }
bool File_t::IsSystem() const { return Buffer().IsDirectory(); }

std::uint32_t File_t::Mode() const
{
    CheckOpen();
    return m_mode;
}

void File_t::ExportTo(const std::filesystem::path& hostPath)
{
    CheckOpen();
    HostFileWriter_t host(hostPath);
    // The whole file is copied whatever the position was. For a size of 0 the piece is empty, the
    // loop is skipped and an empty host file is committed.
    Seek(0);
    const std::uint32_t size = GetSize();
    // Every byte of the piece is read into before it is written out: no need to clear it first.
    const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(std::min(kHostChunk, size));
    while (m_position < size) {
        const std::uint32_t n = std::min(kHostChunk, size - m_position);
        Read(chunk.get(), n);
        host.Write(chunk.get(), n);
    }
    host.Commit();
}

void File_t::ImportFrom(const std::filesystem::path& hostPath)
{
    CheckWritable();
    HostFileReader_t host(hostPath);
    m_position = 0;
    for (;;) {
        const std::uint8_t* chunk = nullptr;
        // ReadInPlace gives a pointer to up to kHostChunk bytes of the host file, and 0 at its
        // end; each piece is written straight from there.
        const std::uint32_t n = host.ReadInPlace(chunk, kHostChunk);
        if (n == 0)
            break;
        Write(chunk, n);
    }
    // A longer old file would otherwise keep its tail.
    if (m_buffer->GetSize() > m_position)
        m_buffer->Truncate(m_position);
}

void File_t::CopyFrom(File_t& source)
{
    CheckWritable();
    // A closed source is opened for reading here and closed again afterwards. An open source is
    // left open, positioned at its end.
    const bool opened = !source.IsOpen();
    if (opened)
        source.Open(ModeRead);
    try {
        source.Seek(0);
        m_position = 0;
        std::vector<std::uint8_t> chunk(kCopyChunk);
        while (!source.IsEof()) {
            const std::uint32_t n = std::min(kCopyChunk, source.GetSize() - source.Tell());
            source.Read(chunk.data(), n);
            Write(chunk.data(), n);
        }
        if (m_buffer->GetSize() > m_position)
            m_buffer->Truncate(m_position);
    } catch (...) {
        // Release rather than Close, so a failure while closing cannot replace the exception being
        // rethrown.
        if (opened)
            source.Release();
        throw;
    }
    if (opened)
        source.Close();
}

} // namespace dsk
