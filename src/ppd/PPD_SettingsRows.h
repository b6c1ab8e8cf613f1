#pragma once
// What the storage-location panel lists: one row per location with room for at least 1 KB,
// its name and its usable space, and the row to select. Plain data, so that the panel's
// choices are tested without a window.

#include "ppd/PPD_OrbyStorageLocation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ppd {

struct SettingsRow_t {
    std::string name;  // system code page
    std::string space; // string 8217 or 8218
    std::size_t index; // the location's index in the vector
};

struct SettingsRows_t {
    std::vector<SettingsRow_t> rows;
    std::size_t selected = 0; // the remembered location's row, else 0
};

// Usable space: free plus reclaimable bytes in map mode, else free bytes (64-bit, so a sum past
// 4 GiB is shown as it is).
std::uint64_t UsableSpace(const OrbyStorageLocation_t& location, bool mapMode);
// "n KB" below 1000 KB (rounded to the nearest), else megabytes with two decimals below
// 10000 KB, one decimal above.
std::string SpaceText(std::uint64_t bytes);
// The remembered name matches exactly.
SettingsRows_t SettingsRows(const std::vector<OrbyStorageLocation_t>& locations, bool mapMode,
                            const std::string& rememberedName);

} // namespace ppd
