#pragma once
// A product family's index file ("IDX"): which product and which leaf hold each map of the
// family's map-directory index. Little-endian:
//
//    0  u32  magic 0x7864694D ("Midx")
//    4  u16  (not used)
//    6  u32  record size, at least 12 (records are read as 12 bytes whatever it says)
//   10  u32  record count (only a hint)
//   14  records to the end of the file: u32 index map id, u32 product id, u32 leaf id, in
//       ascending order of index map id; a partial last record is dropped

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mpl {

// Where a map of an index lies: the product and the leaf whose image holds its tile.
struct MapLocation_t {
    std::uint32_t productId = 0;
    std::uint32_t leafId = 0;
};

class MapIndex_t {
public:
    struct Record_t {
        std::uint32_t mapId = 0;
        std::uint32_t productId = 0;
        std::uint32_t leafId = 0;
    };

    static constexpr std::uint32_t kMagic = 0x7864694D;
    static constexpr std::uint32_t kHeaderSize = 14;
    static constexpr std::uint32_t kRecordSize = 12;

    // Reads the file whole. A file that does not open: win::FileNotFound_t; a bad magic, a
    // header cut short or a record size below 12: mpl::MapException_t naming the file.
    explicit MapIndex_t(const std::filesystem::path& path);

    const std::vector<Record_t>& GetRecords() const noexcept { return m_records; }
    // The record of that index map id, by halving; null when there is none.
    const Record_t* Find(std::uint32_t mapId) const;

private:
    std::vector<Record_t> m_records;
};

} // namespace mpl
