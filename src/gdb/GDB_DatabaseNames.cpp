// The name makers of the database: automatic route names, free route, track and
// waypoint names, and generated waypoint names.

#include <cstdio>
#include <string>

#include "gdb/GDB_Database.h"
#include "gdb/GDB_Utilities.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_MBString.h"
#include "glo/GLO_StringResource.h"

namespace gdb {

namespace {

// Route names: 5089 for a route without points, 5090 "%0 ... %1" from its end points.
constexpr std::uint32_t RouteNameText = 5089;
constexpr std::uint32_t RouteNameFromEndsText = 5090;

std::string ThreeDigits(std::uint32_t number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03u", number);
    return digits;
}

} // namespace

RouteId_t Database_t::MakeRouteName(const Route_t& route, const RouteId_t* keep) const
{
    return MakeRouteNameExcept(route, keep, nullptr);
}

RouteId_t Database_t::MakeRouteNameExcept(const Route_t& route, const RouteId_t* keep,
                                          const RouteId_t* replaced) const
{
    std::string base;
    if (route.GetPoints().empty()) {
        base = glo::StringResource_t(RouteNameText, GLO_HERE).GetText();
    } else {
        base = glo::StringResource_t(RouteNameFromEndsText, GLO_HERE)
                   .Format({route.GetPoints().front().GetWaypoint().GetName().GetText(),
                            route.GetPoints().back().GetWaypoint().GetName().GetText()},
                           GLO_HERE);
    }
    RouteId_t candidate(Name_t(base), 1);
    if (keep != nullptr && SameName(keep->GetName(), candidate.GetName()))
        return candidate;
    // The route being re-keyed leaves its name free for itself.
    const auto isTaken = [&](const Name_t& name) {
        return HasRoute(name) && (replaced == nullptr || !SameName(name, replaced->GetName()));
    };
    if (!isTaken(candidate.GetName()))
        return candidate;
    // The hints hold for the table as it stands, not for one whose route is leaving.
    std::uint64_t number = replaced == nullptr ? HintedStart(m_routeNameHints, base, m_routeRemovals) : 1;
    for (;; ++number) {
        candidate.SetName(Name_t(base + " " + std::to_string(number)));
        if (!isTaken(candidate.GetName()))
            break;
    }
    if (replaced == nullptr)
        KeepHint(m_routeNameHints, base, m_routeRemovals, number);
    return candidate;
}

std::uint64_t Database_t::HintedStart(const NameHints_t& hints, const std::string& base, std::uint64_t removals)
{
    const auto hint = hints.find(base);
    return hint != hints.end() && hint->second.removals == removals ? hint->second.next : 1;
}

void Database_t::KeepHint(NameHints_t& hints, const std::string& base, std::uint64_t removals, std::uint64_t next)
{
    // A bound on the memory of many different bases; losing hints only costs time.
    if (hints.size() >= 4096 && hints.find(base) == hints.end())
        hints.clear();
    hints[base] = NameHint_t{removals, next};
}

void Database_t::MakeFreeRouteName(RouteId_t& key)
{
    const std::string base = key.GetName().GetText();
    do {
        key.SetName(Name_t(base + " " + std::to_string(m_routeNameCounter)));
        key.SetAutomaticName(0);
        ++m_routeNameCounter;
    } while (HasRoute(key.GetName()));
}

void Database_t::MakeFreeTrackName(TrackId_t& key)
{
    const std::string base = key.GetText();
    do {
        key = TrackId_t(Name_t(base + " " + ThreeDigits(m_trackNameCounter)));
        ++m_trackNameCounter;
    } while (HasTrack(key.GetName()));
}

void Database_t::GenerateWaypointName(WaypointId_t& key)
{
    std::string prefix;
    if (!m_name.GetText().empty())
        prefix = glo::MBSubstrNoSpace(m_name.GetText(), 0, m_maxWaypointNameLength - 3, glo::SystemLocale());
    do {
        key.SetName(Name_t(prefix + ThreeDigits(m_waypointNameCounter)));
        ++m_waypointNameCounter;
    } while (HasWaypoint(key.GetName()));
}

void Database_t::MakeFreeWaypointName(WaypointId_t& key)
{
    MakeWaypointNameFree(key, {this});
}

} // namespace gdb
