#include "app/Registry.h"

namespace app {

namespace {

// "Software\Korvel\Picora\Settings" of the current user, each level made when missing.
win::RegKey_t SettingsKey()
{
    return win::RegKey_t(win::CompanyUserKey(), "Picora\\Settings", win::RegKey_t::KeyCreator_t());
}

} // namespace

Registry_t::Registry_t()
    : key(SettingsKey()), XferDirection(key, "XferDirection", Receive), DefaultDirectory(key, "DefaultDirectory", std::filesystem::path())
{
    // Any other number would fail every later check of the direction: the setting is mended.
    const XferDirection_t direction = XferDirection.GetValue();
    if (direction != Receive && direction != Send)
        XferDirection.Set(Receive);
}

Registry_t& GetRegistry()
{
    static Registry_t registry;
    return registry;
}

} // namespace app
