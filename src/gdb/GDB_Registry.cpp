/*
 * Holds the waypoint preferences as one process-wide object whose values are stored under the
 * application's settings key. Construction and SetWaypointNameLength keep the name length at or
 * above MinWaypointNameLength: construction restores the default, and the setter throws.
 * WaypointCategoryNames builds the category values on first use, then a list of pointers to them,
 * resetting overlong names to their defaults.
 */
#include "gdb/GDB_Registry.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"

namespace gdb {

namespace {

// "Category1" has string resource 7577, "Category16" 7592.
constexpr std::uint32_t CategoryNameTexts = 7576;

} // namespace

WaypointPreferences_t& WaypointPreferences_t::Instance()
{
    // Built on the first call from the application settings key; every later call returns this
    // same object.
    static WaypointPreferences_t preferences(win::ApplicationSettingsKey());
    return preferences;
}

WaypointPreferences_t::WaypointPreferences_t(const win::RegKey_t& settingsKey)
    : m_settingsKey(settingsKey),
      m_key(settingsKey, "Waypoint", win::RegKey_t::KeyCreator_t()),
      m_name(m_key, "Name", std::string()),
      m_symbol(m_key, "Symbol", Symbol_t{18}),
      m_display(m_key, "Display", DisplayMode_t{1}),
      m_userOptions(m_key, "User's Options", Choices_t{1}),
      m_waypointNameLength(m_key, "Waypoint Name Length", 15u)
{
    // A database refuses a shorter length, so such a stored value is as good as a broken one.
    if (m_waypointNameLength.GetValue() < MinWaypointNameLength)
        m_waypointNameLength.Set(m_waypointNameLength.GetDefault().Get());
}

void WaypointPreferences_t::SetWaypointNameLength(unsigned int length)
{
    // Throws before Set, so a refused length leaves the stored one as it was.
    if (length < MinWaypointNameLength)
        throw glo::OutOfRange_t(GLO_HERE);
    m_waypointNameLength.Set(length);
}

WaypointPreferences_t& WaypointCategoryNames(WaypointPreferences_t& preferences)
{
    if (preferences.m_categoryValues.empty()) {
        // All 16 or none: a failure leaves the next call to build them again.
        std::vector<std::unique_ptr<WaypointPreferences_t::CategoryName_t>> values;
        const win::RegKey_t key(preferences.m_settingsKey, "WaypointCategoryNames", win::RegKey_t::KeyCreator_t());
        // Number 3, for example, reads the value "Category3" with resource 7579 as its default.
        for (std::uint32_t number = 1; number <= WaypointPreferences_t::CategoryCount; ++number) {
            const glo::StringResource_t text(CategoryNameTexts + number, GLO_HERE);
            values.push_back(std::make_unique<WaypointPreferences_t::CategoryName_t>(
                key, "Category" + std::to_string(number), text.GetText()));
        }
        preferences.m_categoryValues = std::move(values);
    }
    // The pointer list is built once; a later call returns without checking the names again.
    if (!preferences.m_categoryNames.empty())
        return preferences;
    WaypointPreferences_t::CategoryNames_t names;
    for (const auto& value : preferences.m_categoryValues) {
        glo::Verify(value->GetDefault().IsSet(), GLO_UNIT("GDB_Registry", 91));
        if (value->GetValue().size() > WaypointPreferences_t::MaxCategoryNameBytes)
            value->Set(value->GetDefault().Get());
        // The list only borrows these pointers; m_categoryValues keeps ownership of the values.
        names.push_back(value.get());
    }
    preferences.m_categoryNames = std::move(names);
    return preferences;
}

} // namespace gdb
