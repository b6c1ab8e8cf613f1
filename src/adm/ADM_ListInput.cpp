#include "adm/ADM_ListInput.h"

#include "adm/ADM_Exception.h"
#include "adm/ADM_FileHeaderRecord.h"
#include "dsk/DSK_File.h"

#include <algorithm>

namespace adm {

namespace {

// Bytes read ahead from the file at a time.
constexpr std::uint32_t ReadAhead = 64 * 1024;

} // namespace

ListInput_t::ListInput_t(dsk::File_t& file, std::uint32_t footerOffset, std::uint32_t listOffset)
    : m_file(file), m_footerOffset(footerOffset), m_listStart(listOffset), m_end(footerOffset), m_position(listOffset)
{
    if (listOffset < FileHeaderRecord_t::Size || listOffset > footerOffset)
        throw InvalidFileFormat_t(GLO_HERE);
}

void ListInput_t::SetListSize(std::uint32_t listSize)
{
    const std::uint64_t end = std::uint64_t{m_listStart} + listSize;
    if (end < m_position || end > m_footerOffset)
        throw InvalidFileFormat_t(GLO_HERE);
    m_end = static_cast<std::uint32_t>(end);
}

void ListInput_t::SeekForward(std::uint32_t offset)
{
    if (offset < m_position || offset > m_end)
        throw InvalidFileFormat_t(GLO_HERE);
    m_position = offset;
}

void ListInput_t::CheckRoom(std::uint64_t count, std::uint64_t size) const
{
    if (count == 0)
        return;
    const std::uint64_t room = m_end - m_position;
    if (size == 0 || count > room / size)
        throw InvalidFileFormat_t(GLO_HERE);
}

FieldReader_t ListInput_t::Take(std::uint64_t size)
{
    if (size > m_end - m_position)
        throw InvalidFileFormat_t(GLO_HERE);
    const auto n = static_cast<std::uint32_t>(size);
    // Reading only forward, the buffer holds the bytes or is refilled from the position on;
    // it grows only for a record larger than the read-ahead, which the list holds.
    if (m_position < m_bufferStart || m_position + std::uint64_t{n} > m_bufferStart + std::uint64_t{m_buffer.size()}) {
        const std::uint32_t fill = std::max(n, std::min(ReadAhead, m_end - m_position));
        m_buffer.resize(fill);
        m_file.Seek(m_position);
        m_file.Read(m_buffer.data(), fill);
        m_bufferStart = m_position;
    }
    const std::uint8_t* at = m_buffer.data() + (m_position - m_bufferStart);
    m_position += n;
    return FieldReader_t(at, n);
}

DescriptorTable_t ListInput_t::ReadDescriptors(std::uint32_t offset, std::uint32_t count)
{
    constexpr std::uint64_t DescriptorSize = 4;
    SeekForward(offset);
    CheckRoom(count, DescriptorSize);
    FieldReader_t in = Take(count * DescriptorSize);
    DescriptorTable_t table(count);
    for (Descriptor_t& descriptor : table) {
        descriptor.id = in.U16();
        descriptor.size = in.U16();
    }
    return ReadingTable(table);
}

} // namespace adm
