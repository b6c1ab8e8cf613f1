#pragma once
// The drives of one type with their display texts. On Linux a drive is a mount point; its type
// is told the way the system's drive types tell it.

#include <map>
#include <string>

namespace win {
class DriveTable_t;
}

namespace afx {

enum DriveType_t : unsigned {
    DriveUnknown = 0,
    DriveNoRootDir = 1,
    DriveRemovable = 2,
    DriveFixed = 3,
    DriveRemote = 4,
    DriveCdRom = 5,
    DriveRamDisk = 6,
};

// Mount point -> "<label or name of the type> (<mount point>)", the text in the system code
// page. Over the system's drive table, or the given one.
std::map<std::string, std::string> GetDrivesOfType(unsigned driveType);
std::map<std::string, std::string> GetDrivesOfType(unsigned driveType, const win::DriveTable_t& table);

// The removable drives but floppy disk drives (the devices /dev/fd<n>), which stand where the
// drives A: and B: stood and never carry a map image.
std::map<std::string, std::string> GetRemovableDrives();
std::map<std::string, std::string> GetRemovableDrives(const win::DriveTable_t& table);
// Whether the device is a floppy disk drive.
bool IsFloppyDevice(const std::string& device);

} // namespace afx
