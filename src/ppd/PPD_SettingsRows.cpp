/*
 * Turns storage locations into the panel's rows. Each location's usable space depends on the mode,
 * and locations under 1 KB are dropped. The rest get a size text, and the row whose name equals
 * the remembered name becomes the selection.
 */
#include "ppd/PPD_SettingsRows.h"

#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "win/WIN_Locale.h"

#include <cstdio>

namespace ppd {

std::uint64_t UsableSpace(const OrbyStorageLocation_t& location, bool mapMode)
{
    return mapMode ? location.GetRoom() : location.GetFreeBytes();
}

std::string SpaceText(std::uint64_t bytes)
{
    // Rounds to the nearest KB: 1535 bytes gives (1535 + 512) >> 10 = 1 KB, and 1536 gives 2.
    const std::uint64_t k = (bytes + 512) >> 10;
    if (k < 1000)
        return glo::StringResource_t(8217, GLO_HERE).Format(std::to_string(k), GLO_HERE);
    const double megabytes = static_cast<double>(bytes) / 1048576.0;
    char text[64];
    std::snprintf(text, sizeof text, k < 10000 ? "%.2f" : "%.1f", megabytes);
    return glo::StringResource_t(8218, GLO_HERE).Format(text, GLO_HERE);
}

SettingsRows_t SettingsRows(const std::vector<OrbyStorageLocation_t>& locations, bool mapMode,
                            const std::string& rememberedName)
{
    SettingsRows_t result;
    for (std::size_t i = 0; i < locations.size(); ++i) {
        const std::uint64_t space = UsableSpace(locations[i], mapMode);
        if (space < 1024)
            continue;
        const std::string name = glo::ToNarrowString(locations[i].GetName(), GLO_HERE, win::SystemLocale());
        // With duplicate names the last matching row wins; without a match the selection stays at
        // row 0.
        if (name == rememberedName)
            result.selected = result.rows.size();
        result.rows.push_back({name, SpaceText(space), i});
    }
    return result;
}

} // namespace ppd
