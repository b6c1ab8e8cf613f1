#pragma once
// A partition of a map image as its users see it: formatting, space and label.

#include <cstdint>
#include <string>
#include <vector>

namespace dsk {

class Directory_t;

class Partition_t {
public:
    // Formats with the directory size that suits files of these sizes at this block size.
    virtual void FormatForFiles(const std::vector<std::uint32_t>& fileSizes) = 0;
    virtual void Format(std::uint16_t directoryBlocks) = 0;
    // Up to 240 directory sectors, but no more than a tenth of the partition.
    virtual void FormatDefault() = 0;
    // The root directory, owned by the partition; valid until it is formatted again.
    virtual Directory_t& GetRootDirectory() = 0;
    virtual std::uint64_t GetFreeBytes() const = 0;
    virtual std::uint64_t GetUsedBytes() const = 0;
    // All 50 characters, padding included.
    virtual std::string GetLabel() const = 0;

protected:
    Partition_t() = default;
    Partition_t(const Partition_t&) = default;
    Partition_t& operator=(const Partition_t&) = default;
    ~Partition_t() = default; // never deleted through this interface
};

} // namespace dsk
