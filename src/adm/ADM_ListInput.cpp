#include "adm/ADM_ListInput.h"

#include "adm/ADM_Exception.h"
#include "adm/ADM_FileHeaderRecord.h"

namespace adm {

ListInput_t::ListInput_t(const std::uint8_t* file, std::uint32_t footerOffset, std::uint32_t listOffset)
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
    const std::uint8_t* at = m_file + m_position;
    m_position += static_cast<std::uint32_t>(size);
    return FieldReader_t(at, static_cast<std::size_t>(size));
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
    return table;
}

} // namespace adm
