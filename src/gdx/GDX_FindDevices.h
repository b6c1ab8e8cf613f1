#pragma once
// Device discovery: every device the user can choose from, in a fixed order of kinds. Each
// handheld kind is searched only when the desktop software it needs is present.

#include "gdx/GDX_Device.h"
#include "ioa/IOA_SerialDiscovery.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win {
class DriveTable_t;
}

namespace gdx {

// Where discovery looks; unset members are the system's own.
struct DiscoverySources_t {
    // The mount table and block devices of the removable drives.
    const win::DriveTable_t* drives = nullptr;
    // The serial ports to probe.
    ios::SerialDiscovery_t::PortLister_t serialPorts;
};

// Appends the devices found, kind by kind: serial scan started, USB receivers, Palm
// handhelds, Pocket PC handheld, serial receivers, data-card programmers, aviation card
// programmers, removable drives, the status-file device. `quick` goes to the serial scan alone.
// One odd device never ends the search: a receiver whose capability list cannot be read is left
// out, and a kind whose search fails is reported (the fatal-error report) and the next kind
// searched, the devices found so far kept. Shows the wait cursor throughout.
void FindDevices(DeviceVector_t& devices, bool quick, const DiscoverySources_t& sources = {});

// The USB receivers alone, by ascending unit id. A driver newer than the program shows string
// 5831 and adds none.
void FindUsbReceivers(DeviceVector_t& devices);

// The names of the card programmers found: one alone is the kind's string, several are the
// string, a blank and their place among those found, from 1.
std::vector<std::string> ProgrammerNames(std::size_t count, std::uint32_t kindString);

// The strings of the two programmer kinds.
inline constexpr std::uint32_t DataCardProgrammerString = 8404;
inline constexpr std::uint32_t AvtnCardProgrammerString = 8414;

} // namespace gdx
