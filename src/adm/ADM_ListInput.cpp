/*
 * Serves a list's bytes from the file through a read-ahead buffer. Claim keeps a map of the
 * stretches already taken so overlap is refused, and CheckRoom tests counts against the bytes left
 * before anything is sized. Seek, CheckRoom and Take are combined by ReadDescriptors.
 */
#include "adm/ADM_ListInput.h"

#include "adm/ADM_Exception.h"
#include "adm/ADM_FileHeaderRecord.h"
#include "dsk/DSK_File.h"

#include <algorithm>
#include <iterator>

namespace adm {

namespace {

// Bytes read ahead from the file at a time.
constexpr std::uint32_t ReadAhead = 64 * 1024;

} // namespace

ListInput_t::ListInput_t(dsk::File_t& file, std::uint32_t footerOffset, std::uint32_t listOffset)
    : m_file(file), m_footerOffset(footerOffset), m_listStart(listOffset), m_position(listOffset),
      m_lastEnd(listOffset)
{
    if (listOffset < FileHeaderRecord_t::Size || listOffset > footerOffset)
        throw InvalidFileFormat_t(GLO_HERE);
}

void ListInput_t::Seek(std::uint32_t offset)
{
    if (offset < m_listStart || offset > m_footerOffset)
        throw InvalidFileFormat_t(GLO_HERE);
    m_position = offset;
}

void ListInput_t::Claim(std::uint32_t begin, std::uint32_t end)
{
    if (begin == end)
        return;
    // Example: with {15→40, 60→80}, Claim(40, 60) joins both neighbours into {15→80}; Claim(30,
    // 50) is refused since 15→40 ends after 30.
    auto next = m_read.upper_bound(begin);
    if (next != m_read.end() && next->first < end)
        throw InvalidFileFormat_t(GLO_HERE);
    if (next != m_read.begin()) {
        const auto before = std::prev(next);
        if (before->second > begin)
            throw InvalidFileFormat_t(GLO_HERE);
        if (before->second == begin) {
            begin = before->first;
            m_read.erase(before);
        }
    }
    if (next != m_read.end() && next->first == end) {
        end = next->second;
        m_read.erase(next);
    }
    m_read.emplace(begin, end);
}

void ListInput_t::CheckRoom(std::uint64_t count, std::uint64_t size) const
{
    if (count == 0)
        return;
    const std::uint64_t room = m_footerOffset - m_position;
    // Division keeps count * size from overflowing: with 100 bytes left and records of 30, 3 fit
    // and 4 are refused.
    if (size == 0 || count > room / size)
        throw InvalidFileFormat_t(GLO_HERE);
}

FieldReader_t ListInput_t::Take(std::uint64_t size)
{
    if (size > m_footerOffset - m_position)
        throw InvalidFileFormat_t(GLO_HERE);
    const auto n = static_cast<std::uint32_t>(size);
    Claim(m_position, m_position + n);
    // A jump resets the run, so the next refill reads only this record.
    if (m_position != m_lastEnd)
        m_run = 0;
    // The buffer holds the bytes or is refilled from the position on; it grows only for a record
    // larger than the read-ahead, which the list holds.
    if (m_position < m_bufferStart || m_position + std::uint64_t{n} > m_bufferStart + std::uint64_t{m_buffer.size()}) {
        // m_run counts the bytes taken before this one without a jump: successive 20-byte takes
        // after a jump refill 20, 20, 40, 80 bytes, up to 64 KiB and never past the footer.
        const std::uint32_t fill = std::max(n, std::min({ReadAhead, m_footerOffset - m_position, m_run}));
        m_buffer.resize(fill);
        m_file.Seek(m_position);
        m_file.Read(m_buffer.data(), fill);
        m_bufferStart = m_position;
    }
    const std::uint8_t* at = m_buffer.data() + (m_position - m_bufferStart);
    m_position += n;
    m_lastEnd = m_position;
    m_run += n;
    return FieldReader_t(at, n);
}

DescriptorTable_t ListInput_t::ReadDescriptors(std::uint32_t offset, std::uint32_t count)
{
    constexpr std::uint64_t DescriptorSize = 4;
    Seek(offset);
    CheckRoom(count, DescriptorSize);
    // CheckRoom above keeps count * 4 within the bytes left.
    FieldReader_t in = Take(count * DescriptorSize);
    DescriptorTable_t table(count);
    for (Descriptor_t& descriptor : table) {
        descriptor.id = in.U16();
        descriptor.size = in.U16();
    }
    return ReadingTable(table);
}

} // namespace adm
