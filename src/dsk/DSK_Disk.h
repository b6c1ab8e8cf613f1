#pragma once
// A map image as a whole: the first image sector and up to four partitions on a medium,
// shared by reference count.

#include "glo/GLO_NonCopyable.h"
#include "glo/GLO_RefCounter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dsk {

class DiskImpl_t;
class Geometry_t;
class Media_t;
class PrivPartition_t;
struct SectorCount_t;

class Disk_t : public glo::RefCounter_t, private glo::NonCopyable_t {
public:
    // A new image; nothing is written before a partition is created. The medium is not owned
    // and must outlive the disk.
    Disk_t(Media_t& media, std::uint32_t cacheCapacity, const Geometry_t& geometry, bool dsdImage);
    // An existing image: its first sector is read and checked (dsk::BadStream_t).
    Disk_t(Media_t& media, std::uint32_t cacheCapacity);
    // Closes the image when Close was not called; failures then go unreported.
    ~Disk_t() override;

    std::size_t GetPartitionCount() const;
    // Built over the data on first use (dsk::BadStream_t when its header or directory is damaged).
    PrivPartition_t& GetPartition(std::size_t index);
    // Appends a partition of size.count blocks of 2^size.shift sectors, not yet formatted;
    // dsk::DiskFull_t when it does not fit.
    PrivPartition_t& CreatePartition(const std::string& label, const SectorCount_t& size);
    std::uint64_t GetUnpartitionedSectors() const;
    // Cuts the last partition after its highest used block; dsk::DiskFull_t when no block is left
    // to cut. Nothing may be written into that partition afterwards.
    void ShrinkLastPartition();
    bool IsUpdateFlagClear() const;
    bool IsDsdImage() const;
    std::string GetMediaName() const;
    // The end of the furthest byte the disk has written to its medium; for a new image, once
    // closed, the image's size. A medium that held a longer file before is cut there by its owner.
    std::uint64_t GetWrittenEnd() const;

    // Writes back every partition, adjusts the checksum byte and, when anything was written,
    // writes the first image sector. Failures reach the caller; the disk cannot be used after.
    void Close();

private:
    std::unique_ptr<DiskImpl_t> m_impl;
};

} // namespace dsk
