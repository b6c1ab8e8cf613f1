/*
 * Reads and writes the partition table in place, decoding each 16-byte entry into a descriptor and
 * storing descriptors back. Count bounds every access, so no entry after the first unused one is
 * read or written. AddEntry places each new partition directly after the previous one's last CHS
 * address. Check holds a stored table to that same end-to-end layout from LBA 0.
 */
#include "dsk/DSK_PartitionRecord.h"

#include "bin/BIN_LittleEndian.h"
#include "dsk/DSK_Exception.h"
#include "glo/GLO_Exception.h"

namespace dsk {

std::size_t PartitionRecord_t::Count() const
{
    std::size_t count = 0;
    // The scan stops at the first unused entry, so a used entry that comes after an unused one is
    // not counted.
    while (count < kMaxPartitions && PartitionDescriptor_t::FromBytes(EntryBytes(count)).IsUsed())
        ++count;
    return count;
}

PartitionDescriptor_t PartitionRecord_t::GetEntry(std::size_t index) const
{
    GLO_VERIFY(index < Count());
    return PartitionDescriptor_t::FromBytes(EntryBytes(index));
}

void PartitionRecord_t::SetEntry(std::size_t index, const PartitionDescriptor_t& entry)
{
    GLO_VERIFY(index < Count());
    entry.Store(EntryBytes(index));
}

std::uint64_t PartitionRecord_t::UsedSectors() const
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0, n = Count(); i < n; ++i)
        sum += PartitionDescriptor_t::FromBytes(EntryBytes(i)).SectorCount();
    return sum;
}

void PartitionRecord_t::AddEntry(std::uint32_t n, const Geometry_t& geometry)
{
    GLO_VERIFY(n > 0);
    const std::size_t i = Count();
    std::uint64_t first = 0;
    if (i > 0) {
        GLO_VERIFY(i < kMaxPartitions);
        // The new start comes from the previous entry's last CHS address, converted with the given
        // geometry: a previous last sector at LBA 99 gives a first sector of 100.
        const std::int64_t previousLast = PartitionDescriptor_t::FromBytes(EntryBytes(i - 1)).LastChs().ToLba(geometry);
        GLO_VERIFY(previousLast >= 0);
        first = static_cast<std::uint64_t>(previousLast) + 1;
    }
    // The descriptor takes a 32-bit first LBA, so a start beyond that range is asserted rather
    // than truncated.
    GLO_VERIFY(first <= UINT32_MAX);
    PartitionDescriptor_t(static_cast<std::uint32_t>(first), n, geometry).Store(EntryBytes(i));
}

void PartitionRecord_t::Check(const Geometry_t& geometry) const
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0, n = Count(); i < n; ++i) {
        const PartitionDescriptor_t entry = PartitionDescriptor_t::FromBytes(EntryBytes(i));
        // sum is where this entry must begin: 0 for the first entry, then the running total, so
        // counts of 100 and 50 require starts of 0 and 100.
        if (entry.FirstLba() != sum)
            throw BadStream_t(GLO_HERE);
        if (entry.FirstChs().ToLba(geometry) != static_cast<std::int64_t>(sum))
            throw BadStream_t(GLO_HERE);
        sum += entry.SectorCount();
        // A table reaching past the geometry would make the unpartitioned count wrap.
        if (sum > geometry.CapacityInSectors())
            throw BadStream_t(GLO_HERE);
        // The last CHS address must be the sector just before the next start: after counts of 100
        // and 50, sum is 150 and the last sector must map to LBA 149.
        if (entry.LastChs().ToLba(geometry) != static_cast<std::int64_t>(sum - 1))
            throw BadStream_t(GLO_HERE);
        if (entry.BootIndicator() != 0)
            throw BadStream_t(GLO_HERE);
        if (entry.Type() != 0)
            throw BadStream_t(GLO_HERE);
    }
    // The mark is checked after the entries, and it is checked even when the table has no used
    // entry.
    if (bin::GetU16(m_sector + 510) != kSectorMark)
        throw BadStream_t(GLO_HERE);
}

} // namespace dsk
