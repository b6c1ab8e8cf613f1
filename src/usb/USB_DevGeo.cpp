#include "usb/USB_DevGeo.h"

#include "usb/USB_Exception.h"

#include <map>
#include <utility>

namespace usb {

namespace {

using Key_t = std::pair<glo::Optional_t<std::uint8_t>, std::uint8_t>; // maker (none: any), device

// Keys order by the maker first (none before any value), then by the device code.
struct KeyLess_t {
    bool operator()(const Key_t& a, const Key_t& b) const
    {
        if (a.first < b.first)
            return true;
        if (b.first < a.first)
            return false;
        return a.second < b.second;
    }
};

using GeometryTable_t = std::map<Key_t, DevGeo_t, KeyLess_t>;

GeometryTable_t MakeTable()
{
    // chip shift, block shift, page shift, spare, row-address bytes, address bytes
    const std::pair<std::uint8_t, DevGeo_t> rows[] = {
        {0xEA, {21, 12, 8, 8, 2, 3, 0}},  {0xE5, {22, 13, 9, 16, 2, 3, 0}}, {0xE3, {22, 13, 9, 16, 2, 3, 0}},
        {0xE6, {23, 13, 9, 16, 2, 3, 0}}, {0x73, {24, 14, 9, 16, 2, 3, 0}}, {0x75, {25, 14, 9, 16, 2, 3, 0}},
        {0x76, {26, 14, 9, 16, 3, 4, 0}}, {0x79, {27, 14, 9, 16, 3, 4, 0}},
    };
    GeometryTable_t table;
    for (const auto& [device, geometry] : rows)
        table.emplace(Key_t{glo::Optional_t<std::uint8_t>(), device}, geometry);
    return table;
}

const GeometryTable_t g_geometries = MakeTable();

} // namespace

glo::Optional_t<DevGeo_t> LookupGeometry(std::uint8_t maker, std::uint8_t device)
{
    if (auto it = g_geometries.find(Key_t{glo::Optional_t<std::uint8_t>(maker), device}); it != g_geometries.end())
        return it->second;
    if (auto it = g_geometries.find(Key_t{glo::Optional_t<std::uint8_t>(), device}); it != g_geometries.end())
        return it->second;
    return {};
}

DevGeo_t IdentifyCard(const CardId_t& identity)
{
    if (identity[3] == 0)
        throw DataCardMissing_t(GLO_HERE);
    const std::uint8_t bytes[4] = {identity[0], identity[1], identity[2], identity[3]};
    const glo::Optional_t<DevGeo_t> geometry = LookupGeometry(identity[0], identity[1]);
    if (!geometry)
        throw DataCardUnknown_t(GLO_HERE, bytes);
    // The chip count comes from the programmer: a card without chips, or with more blocks than
    // a 16-bit block number reaches, cannot be handled.
    const std::uint32_t chips = identity[2];
    if (chips == 0 || chips * geometry.Get().BlocksPerChip() > MaxBlocks)
        throw DataCardUnknown_t(GLO_HERE, bytes);
    return geometry.Get();
}

} // namespace usb
