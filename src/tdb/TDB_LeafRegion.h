#pragma once
// A leaf region (detail map, record 'L'): the sub-files of one map. Body after the common
// fields (TDB_AbstRegion.h), little-endian:
//   u16 value16 | u16 N | N x u32 sub-file size | u8 value8
//   then three optional parts, each present when the body still has bytes where it begins:
//   1: one byte pair, u32 value32 | 2: N sub-file names | 3: u16 M, M byte pairs

#include "tdb/TDB_AbstRegion.h"

#include <array>
#include <vector>

namespace tdb {

class LeafRegion_t : public AbstRegion_t {
public:
    struct SubFile_t {
        std::uint32_t size = 0;
        std::string name;
    };
    using BytePair_t = std::array<std::uint8_t, 2>;

    explicit LeafRegion_t(std::uint32_t productId) : AbstRegion_t(productId) {}

    std::uint32_t GetDataSize() const override { return totalSize; }
    void Read(bin::istream& body) override;
    void Print(std::ostream& out) const override;

    std::uint16_t value16 = 0;
    // The sub-file sizes summed modulo 2^32.
    std::uint32_t totalSize = 0;
    std::uint8_t value8 = 0;
    // Those of parts 1 and 3, in file order.
    std::vector<BytePair_t> bytePairs;
    std::uint32_t value32 = 0;
    // Names are empty without part 2.
    std::vector<SubFile_t> subFiles;
};

} // namespace tdb
