#pragma once
// The waypoint preferences: per-user settings below the application's settings key that govern
// new databases and new waypoints, and the names of the 16 waypoint categories.
//
//   key "Waypoint":               "Name" (text, ""), "Symbol" (18), "Display" (1),
//                                 "User's Options" (1), "Waypoint Name Length" (15);
//                                 the numbers are 4-byte binary values
//   key "WaypointCategoryNames":  "Category1" to "Category16" (texts of at most 16 bytes,
//                                 defaults from string resources 7577 to 7592)
//
// Every value is read once with its default and written back at once, so that after the first
// run each stands in the registry; a value of the wrong type or size is replaced by its default.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdb/GDB_Waypoint.h"
#include "win/WIN_RegKey.h"
#include "win/WIN_RegValue.h"

namespace gdb {

class WaypointPreferences_t {
public:
    // What "User's Options" holds is only kept.
    using Choices_t = std::uint32_t;
    using CategoryName_t = win::RegValue_t<std::string>;
    using CategoryNames_t = std::vector<CategoryName_t*>;

    static constexpr std::size_t CategoryCount = 16;
    static constexpr std::size_t MaxCategoryNameBytes = 16;
    // The shortest maximum waypoint name length a database takes; a stored length below it is
    // treated as a value of the wrong type.
    static constexpr unsigned int MinWaypointNameLength = 3;

    // The preferences of the process, below win::ApplicationSettingsKey(), built on first use.
    static WaypointPreferences_t& Instance();

    // Opens or creates the key "Waypoint" below the settings key and builds the five values.
    // A registry failure while writing back is raised as win::RegError_t.
    explicit WaypointPreferences_t(const win::RegKey_t& settingsKey);
    WaypointPreferences_t(const WaypointPreferences_t&) = delete;
    WaypointPreferences_t& operator=(const WaypointPreferences_t&) = delete;

    // Each setter writes to the registry at once.
    const std::string& GetName() const { return m_name.GetValue(); }
    void SetName(const std::string& name) { m_name.Set(name); }
    Symbol_t GetSymbol() const { return m_symbol.GetValue(); }
    void SetSymbol(Symbol_t symbol) { m_symbol.Set(symbol); }
    DisplayMode_t GetDisplay() const { return m_display.GetValue(); }
    void SetDisplay(DisplayMode_t display) { m_display.Set(display); }
    Choices_t GetUserOptions() const { return m_userOptions.GetValue(); }
    void SetUserOptions(Choices_t options) { m_userOptions.Set(options); }
    // The maximum waypoint name length of a database that a device back-end creates.
    unsigned int GetWaypointNameLength() const { return m_waypointNameLength.GetValue(); }
    // A length below 3 raises glo::OutOfRange_t and changes nothing.
    void SetWaypointNameLength(unsigned int length);

    // Empty until WaypointCategoryNames fills it; then "Category1" to "Category16".
    const CategoryNames_t& GetCategoryNames() const { return m_categoryNames; }

private:
    friend WaypointPreferences_t& WaypointCategoryNames(WaypointPreferences_t& preferences);

    CategoryNames_t m_categoryNames;
    win::RegKey_t m_settingsKey;
    win::RegKey_t m_key;
    win::RegValue_t<std::string> m_name;
    win::RegValue_t<Symbol_t> m_symbol;
    win::RegValue_t<DisplayMode_t> m_display;
    win::RegValue_t<Choices_t> m_userOptions;
    win::RegValue_t<unsigned int> m_waypointNameLength;
    // Built by the first WaypointCategoryNames and kept with the preferences.
    std::vector<std::unique_ptr<CategoryName_t>> m_categoryValues;
};

// The preferences with their category-name list filled: on the first call the key
// "WaypointCategoryNames" and its 16 values are built, and a name longer than 16 bytes is
// replaced by its default, which is written back. Later calls return the list as it is.
WaypointPreferences_t& WaypointCategoryNames(WaypointPreferences_t& preferences);

} // namespace gdb
