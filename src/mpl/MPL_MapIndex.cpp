/*
 * Reads a family's index file whole into memory when constructed, checking its header first. It
 * answers lookups by map id with a binary search over the records, which relies on the file
 * keeping them in ascending id order.
 */
#include "mpl/MPL_MapIndex.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "mpl/MPL_Exception.h"
#include "win/WIN_Exception.h"
#include "win/WIN_FileStream.h"

#include <algorithm>

namespace mpl {

MapIndex_t::MapIndex_t(const std::filesystem::path& path)
{
    const std::string name = glo::PathText(path);
    win::FileInputStream_t file(path);
    if (!file)
        throw win::FileNotFound_t(GLO_HERE, path);
    // The size of what was opened, not of whatever bears the name by now.
    const std::streamoff size = file.seekg(0, std::ios::end).tellg();
    file.seekg(0);
    // A negative size means tellg failed, and a stream left failed by the seek back to the start
    // is treated the same way: both count as a file not found.
    if (size < 0 || !file)
        throw win::FileNotFound_t(GLO_HERE, path);
    std::uint8_t header[kHeaderSize] = {};
    if (!file.read(reinterpret_cast<char*>(header), kHeaderSize))
        throw MapException_t(GLO_HERE, "Index file header cut short.\nIndex file: " + name + "\n");
    if (bin::GetU32(header) != kMagic)
        throw MapException_t(GLO_HERE, "Index file of another kind.\nIndex file: " + name + "\n");
    if (bin::GetU32(header + 6) < kRecordSize)
        throw MapException_t(GLO_HERE, "Index file records too small.\nIndex file: " + name + "\n");
    // The count is only a hint: no more room than the file can fill.
    const std::uintmax_t room = (static_cast<std::uintmax_t>(size) - kHeaderSize) / kRecordSize;
    // room is how many whole records follow the header. For example, a 50-byte file gives (50 -
    // 14) / 12 = 3, so a header count of a million still reserves only 3.
    m_records.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(bin::GetU32(header + 10), room)));
    std::uint8_t bytes[kRecordSize];
    while (file.read(reinterpret_cast<char*>(bytes), kRecordSize))
        m_records.push_back({bin::GetU32(bytes), bin::GetU32(bytes + 4), bin::GetU32(bytes + 8)});
}

const MapIndex_t::Record_t* MapIndex_t::Find(std::uint32_t mapId) const
{
    // lower_bound yields the first record whose id is not below mapId. It counts only if that id
    // equals mapId, so with duplicate ids the first of them is returned.
    const auto at = std::lower_bound(m_records.begin(), m_records.end(), mapId,
                                     [](const Record_t& record, std::uint32_t id) { return record.mapId < id; });
    return at != m_records.end() && at->mapId == mapId ? &*at : nullptr;
}

} // namespace mpl
