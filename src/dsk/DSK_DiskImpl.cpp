/*
 * Keeps the first image sector in memory and builds each partition lazily on first use, or fresh
 * when one is created. Partition table changes go to the in-memory sector. WriteHeader puts that
 * sector on the medium, XORed with its key, or rewrites a partition's header block through that
 * partition's cache. Close flushes every partition, folds their checksum accumulators into the
 * sector and writes it; GetPartition, CreatePartition and ShrinkLastPartition then fail their
 * checks.
 */
#include "dsk/DSK_DiskImpl.h"

#include "dsk/DSK_Exception.h"
#include "dsk/DSK_Media.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <cstring>

namespace dsk {

DiskImpl_t::DiskImpl_t(Media_t& media, std::uint32_t cacheCapacity, const FirstImageSector_t& sector)
    : m_media(media), m_cacheCapacity(cacheCapacity), m_sector(sector)
{
}

DiskImpl_t::~DiskImpl_t() = default;

std::size_t DiskImpl_t::GetPartitionCount() const { return m_sector.GetPartitionCount(); }

PrivPartition_t& DiskImpl_t::GetPartition(std::size_t index)
{
    GLO_VERIFY(!m_closed);
    GLO_VERIFY(index < GetPartitionCount());
    // A partition is built over the medium only the first time it is asked for, and is kept
    // afterwards.
    if (!m_partitions[index]) {
        const PartitionDescriptor_t entry = m_sector.GetPartition(index);
        auto partition =
            std::make_unique<PrivPartition_t>(m_media, m_cacheCapacity, entry.FirstLba(), m_sector.GetXorByte());
        // A partition whose blocks reach past its table entry would read its neighbour.
        const std::uint64_t sectors = std::uint64_t{partition->GetBlockCount()} << partition->GetBootRecord().BlockExponent();
        // Example: 100 blocks with block exponent 3 span 800 sectors, which the table entry must
        // cover.
        if (sectors > entry.SectorCount())
            throw BadStream_t(GLO_HERE);
        m_partitions[index] = std::move(partition);
    }
    return *m_partitions[index];
}

PrivPartition_t& DiskImpl_t::CreatePartition(const std::string& label, const SectorCount_t& size)
{
    GLO_VERIFY(!m_closed);
    GLO_VERIFY(size.count > 0 && size.shift <= kMaxBlockExponent);
    const std::size_t n = GetPartitionCount();
    GLO_VERIFY(n < m_partitions.size());
    // The sector is copied so that a failure anywhere below restores the table as it was.
    const FirstImageSector_t saved = m_sector;
    try {
        // The table entry counts sectors: count blocks of 2^shift sectors each, so 50 blocks with
        // shift 2 give 200 sectors.
        m_sector.AddPartition(std::uint32_t{size.count} << size.shift);
        const BootRecord_t boot(label, m_sector.GetGeometry(), size.shift, size.count);
        const std::uint32_t firstLba = m_sector.GetPartition(n).FirstLba();
        std::array<std::uint8_t, kSectorSize> header{};
        // Partition 0's first sector is the first image sector itself with the boot record set in
        // it. Later partitions start with a zeroed sector that carries only the boot record.
        if (n == 0) {
            m_sector.SetBootRecord(boot);
            std::memcpy(header.data(), m_sector.Bytes().data(), kSectorSize);
        } else {
            std::memcpy(&header[kBootRecordOffset], boot.Bytes(), kBootRecordSize);
        }
        m_partitions[n] = std::make_unique<PrivPartition_t>(m_media, m_cacheCapacity, boot, firstLba, header.data(),
                                                            m_sector.GetXorByte());
    } catch (...) {
        m_sector = saved;
        throw;
    }
    return *m_partitions[n];
}

void DiskImpl_t::ShrinkLastPartition()
{
    GLO_VERIFY(!m_closed);
    const std::size_t n = GetPartitionCount();
    GLO_VERIFY(n >= 1);
    PrivPartition_t& partition = GetPartition(n - 1);
    GLO_VERIFY(partition.IsFormatted());
    // Every used block stays: the partition ends after the highest of them.
    std::uint32_t keep = partition.GetBlockCount();
    // Walks down from the top while blocks are free: with 10 blocks and blocks 6 to 9 free, keep
    // becomes 6.
    while (keep > 0 && partition.IsBlockFree(keep - 1))
        --keep;
    if (keep == partition.GetBlockCount())
        throw DiskFull_t(GLO_HERE);
    // Blocks freed in it may still wait in its cache, filled with 0xFF: written back after the cut
    // they would land in a partition added behind it.
    partition.Flush();
    partition.SetBlockCount(static_cast<std::uint16_t>(keep));
    m_sector.ResizePartition(n - 1, keep << partition.GetBootRecord().BlockExponent());
    // The partition table lives in the first image sector, so that sector is rewritten whichever
    // partition shrank, and the shrunk partition's own header follows.
    if (n - 1 != 0)
        WriteHeader(0);
    WriteHeader(n - 1);
}

void DiskImpl_t::WriteHeader(std::size_t index)
{
    GLO_VERIFY(index < GetPartitionCount());
    if (index == 0) {
        if (PrivPartition_t* partition = m_partitions[0].get()) {
            m_sector.SetBootRecord(partition->GetBootRecord());
            // Block 0 of partition 0 holds the first image sector: a cached copy written back
            // later would put the old sector back.
            partition->Flush();
        }
        std::array<std::uint8_t, kSectorSize> stored = m_sector.Bytes();
        // A nonzero key XORs every byte of the stored copy, while the in-memory sector stays
        // plain.
        if (const std::uint8_t key = m_sector.GetXorByte(); key != 0)
            for (auto& b : stored)
                b ^= key;
        m_media.Seek(0);
        m_media.Write(stored.data(), kSectorSize);
        m_writtenEnd = std::max<std::uint64_t>(m_writtenEnd, kSectorSize);
        return;
    }
    PrivPartition_t* partition = m_partitions[index].get();
    GLO_VERIFY(partition != nullptr);
    // The rest of block 0 is kept: it is read through the cache, its first sector is replaced by
    // zeros plus the boot record, and it is written back.
    std::vector<std::uint8_t> block(partition->GetBlockSize());
    partition->GetCache().ReadBlock(0, block.data());
    std::memset(block.data(), 0, kSectorSize);
    std::memcpy(&block[kBootRecordOffset], partition->GetBootRecord().Bytes(), kBootRecordSize);
    partition->GetCache().WriteBlock(0, block.data());
}

void DiskImpl_t::Close()
{
    if (m_closed)
        return;
    for (auto& partition : m_partitions)
        if (partition)
            partition->Flush();
    bool written = false;
    for (auto& partition : m_partitions) {
        if (partition && partition->GetCache().IsWritten()) {
            written = true;
            // m_checksumAdded lets the checksum grow only once, even when a later step fails and
            // Close is called again.
            if (!m_checksumAdded)
                m_sector.AddToChecksum(partition->GetCache().GetChecksumAccumulator());
        }
    }
    m_checksumAdded = true;
    // The first image sector is written only when some partition wrote data.
    if (written)
        WriteHeader(0);
    m_closed = true;
    // This is read before the partitions are dropped, because afterwards GetWrittenEnd can no
    // longer see their caches.
    m_writtenEnd = GetWrittenEnd();
    for (auto& partition : m_partitions)
        partition.reset();
}

std::uint64_t DiskImpl_t::GetWrittenEnd() const
{
    std::uint64_t end = m_writtenEnd;
    for (const auto& partition : m_partitions)
        if (partition)
            end = std::max(end, partition->GetCache().GetWrittenEnd());
    return end;
}

} // namespace dsk
