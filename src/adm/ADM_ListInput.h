#pragma once
// The bytes of one list, read forward only: every read lies at or after the one before it and
// inside the list, and the list lies inside the file before its footer. So a file cannot make
// the reader go back, loop or allocate beyond its own size, whatever its counts and offsets say.
// Every refusal is InvalidFileFormat_t; failures of the file pass unchanged.

#include "adm/ADM_Bytes.h"
#include "adm/ADM_Descriptor.h"

#include <cstdint>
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

    // The list ends `listSize` bytes after its start; it must hold what was read so far and
    // end before the footer.
    void SetListSize(std::uint32_t listSize);
    // Moves to an offset at or after the current position, within the list.
    void SeekForward(std::uint32_t offset);
    // `count` records of `size` bytes each fit between the position and the end of the list;
    // records of no bytes fit only when there are none.
    void CheckRoom(std::uint64_t count, std::uint64_t size) const;
    // The next `size` bytes, valid until the next Take.
    FieldReader_t Take(std::uint64_t size);
    // The `count` descriptors at `offset`, as the records read them (ReadingTable).
    DescriptorTable_t ReadDescriptors(std::uint32_t offset, std::uint32_t count);
    // The `count` point records of a route or track at `first`, which lies at or after the
    // position (the end of their header); none when the count is 0.
    template <class Point>
    void ReadPoints(std::uint32_t first, std::uint64_t count, const DescriptorTable_t& table, std::vector<Point>& points)
    {
        if (count == 0)
            return;
        SeekForward(first);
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
    dsk::File_t& m_file;
    std::uint32_t m_footerOffset;
    std::uint32_t m_listStart;
    std::uint32_t m_end;
    std::uint32_t m_position;
    // The file's bytes from m_bufferStart on, read ahead in pieces.
    std::vector<std::uint8_t> m_buffer;
    std::uint32_t m_bufferStart = 0;
};

} // namespace adm
