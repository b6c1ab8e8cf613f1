#pragma once
// The bytes of one list, read where its offsets point: every read lies between the list's start
// and the file's footer, and no byte of the list is read twice. The list header's size field is
// not read: the offsets find the parts and the footer bounds them. So a file whose parts lie in
// any order is read, and none can make the reader loop or allocate beyond its own size, whatever
// its counts and offsets say. Every refusal is InvalidFileFormat_t; failures of the file pass
// unchanged.

#include "adm/ADM_Bytes.h"
#include "adm/ADM_Descriptor.h"

#include <cstdint>
#include <map>
#include <vector>

namespace dsk {
class File_t;
}

namespace adm {

class ListInput_t {
public:
    // The list of a file whose footer lies at `footerOffset` starts at `listOffset`, which must
    // lie after the file header.
    ListInput_t(dsk::File_t& file, std::uint32_t footerOffset, std::uint32_t listOffset);

    // Moves to an offset within the list.
    void Seek(std::uint32_t offset);
    // `count` records of `size` bytes each fit between the position and the footer;
    // records of no bytes fit only when there are none.
    void CheckRoom(std::uint64_t count, std::uint64_t size) const;
    // The next `size` bytes, valid until the next Take; none of them read before.
    FieldReader_t Take(std::uint64_t size);
    // The `count` descriptors at `offset`, as the records read them (ReadingTable).
    DescriptorTable_t ReadDescriptors(std::uint32_t offset, std::uint32_t count);
    // The `count` point records of a route or track at `first`; none when the count is 0.
    template <class Point>
    void ReadPoints(std::uint32_t first, std::uint64_t count, const DescriptorTable_t& table, std::vector<Point>& points)
    {
        if (count == 0)
            return;
        Seek(first);
        const std::uint64_t size = RecordSize(table);
        CheckRoom(count, size);
        points.resize(static_cast<std::size_t>(count));
        for (Point& point : points) {
            FieldReader_t record = Take(size);
            point.Read(record, table);
        }
    }

    std::uint32_t Position() const { return m_position; }

private:
    // Notes the bytes from `begin` to `end` as read; refused when some were read before.
    void Claim(std::uint32_t begin, std::uint32_t end);

    dsk::File_t& m_file;
    std::uint32_t m_footerOffset;
    std::uint32_t m_listStart;
    std::uint32_t m_position;
    // The stretches read so far, start to end, neighbours joined.
    std::map<std::uint32_t, std::uint32_t> m_read;
    // The file's bytes from m_bufferStart on, read ahead in pieces. The read-ahead grows with the
    // bytes taken one after the other since the last jump, so jumping about wastes no more than
    // is taken.
    std::vector<std::uint8_t> m_buffer;
    std::uint32_t m_bufferStart = 0;
    std::uint32_t m_lastEnd;
    std::uint32_t m_run = 0;
};

} // namespace adm
