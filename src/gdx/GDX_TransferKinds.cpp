/*
 * Maps requested data types onto transfer kinds, tests whether a set of kinds has anything to do,
 * and builds the message for a receive that brought nothing back from the names of its kinds.
 */
#include "gdx/GDX_TransferKinds.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"

#include <vector>

namespace gdx {

std::optional<int> TransferKindOf(int dataType)
{
    switch (dataType) {
    case 0:
    case 4:
    case 23: return KindMaps;
    case 1:
    case 5: return KindWaypoints;
    case 2:
    case 6: return KindRoutes;
    case 3:
    case 7: return KindTracks;
    default: return std::nullopt;
    }
}

// Unknown types are dropped and duplicates merge; for example {1, 5, 9} gives {KindWaypoints}.
std::set<int> TransferKindsOf(const std::set<int>& dataTypes)
{
    std::set<int> kinds;
    for (const int type : dataTypes)
        if (const std::optional<int> kind = TransferKindOf(type))
            kinds.insert(*kind);
    return kinds;
}

bool HasWork(const std::set<int>& kinds)
{
    // KindProximity is left out of this list, so a set holding only KindProximity gives false.
    for (const int kind : {KindMaps, KindWaypoints, KindRoutes, KindTracks})
        if (kinds.count(kind) != 0)
            return true;
    return false;
}

std::string NothingReceivedText(const std::set<int>& kinds, const char* unit, int line)
{
    struct Named_t {
        int kind;
        std::uint32_t name;
    };
    static constexpr Named_t kNames[] = {{KindMaps, 5766}, {KindWaypoints, 5767}, {KindRoutes, 5768}, {KindTracks, 5769}};
    std::vector<std::string> arguments;
    for (const Named_t& named : kNames)
        if (kinds.count(named.kind) != 0)
            arguments.push_back(glo::StringResource_t(named.name, unit, line).GetText());
    glo::Verify(!arguments.empty(), unit, line);
    // The string id grows with the number of names, from 5762 for one to 5765 for four. The names
    // stay in the table's order, so {KindTracks, KindMaps} formats 5763 with maps first.
    return glo::StringResource_t(static_cast<std::uint32_t>(5761 + arguments.size()), unit, line)
        .Format(arguments, unit, line);
}

} // namespace gdx
