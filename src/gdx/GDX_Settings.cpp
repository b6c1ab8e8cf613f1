/*
 * Builds the one settings record: each member binds to its own value name under the given key,
 * with an empty string or true as its default. GetSettings keeps the record in a function-local
 * static.
 */
#include "gdx/GDX_Settings.h"

namespace gdx {

Settings_t::Settings_t(const win::RegKey_t& key)
    : LastDevice(key, "LastDevice", std::string()),
      PpcLocation(key, "PpcLocation", std::string()),
      PpdLocation(key, "PpdLocation", std::string()),
      PalmLocation(key, "PalmLocation", std::string()),
      SerialBaudRate(key, "SerialBaudRate", std::string()),
      TurnOff(key, "TurnOff", true),
      RouteCalcData(key, "RouteCalcData", true)
{
}

Settings_t& GetSettings()
{
    static Settings_t settings(win::ApplicationSettingsKey());
    return settings;
}

} // namespace gdx
