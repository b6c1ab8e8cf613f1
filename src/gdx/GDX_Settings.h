#pragma once
// The user's device choices, kept between runs under the application's settings key.

#include "win/WIN_RegKey.h"
#include "win/WIN_RegValue.h"

#include <string>

namespace gdx {

// Seven registry values, each read when the record is built (a missing or malformed value
// takes its default) and written back at once, so that all seven exist afterwards. Users read,
// replace and write a member through its own operations.
class Settings_t {
public:
    explicit Settings_t(const win::RegKey_t& key);
    Settings_t(const Settings_t&) = delete;
    Settings_t& operator=(const Settings_t&) = delete;

    win::RegValue_t<std::string> LastDevice;     // name of the last chosen device
    win::RegValue_t<std::string> PpcLocation;    // created only
    win::RegValue_t<std::string> PpdLocation;    // the Pocket PC's storage location
    win::RegValue_t<std::string> PalmLocation;   // the Palm's install location
    win::RegValue_t<std::string> SerialBaudRate; // the serial receiver's rate, as decimal text
    win::RegValue_t<bool> TurnOff;               // turn the receiver off when a transfer is done
    win::RegValue_t<bool> RouteCalcData;         // map images carry route calculation data
};

// The process-wide record on win::ApplicationSettingsKey, built on the first call; a key that
// cannot be opened raises the registry failure and the next call tries again. The first call
// must not race with another first call.
Settings_t& GetSettings();

} // namespace gdx
