/*
 * Lists the mount points of one drive kind with a display text, taken from a given drive table or
 * the system's default one. GetDrivesOfType keeps the last entry per mount point and filters on
 * the kind mapped into DriveType_t. It labels each drive with its volume label, or with a
 * type-name string resource when the label is empty. GetRemovableDrives starts from the removable
 * set and drops any mount whose device is /dev/fd followed by digits.
 */
#include "afx/AFX_DriveCombo.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "win/WIN_Drives.h"

namespace afx {

namespace {

// Kinds without a case come out as DriveUnknown, and no kind maps to DriveNoRootDir, so asking for
// DriveNoRootDir always yields an empty map.
unsigned TypeOf(win::DriveKind_t kind)
{
    switch (kind) {
    case win::DriveKind_t::Removable: return DriveRemovable;
    case win::DriveKind_t::Fixed: return DriveFixed;
    case win::DriveKind_t::Remote: return DriveRemote;
    case win::DriveKind_t::CdRom: return DriveCdRom;
    case win::DriveKind_t::RamDisk: return DriveRamDisk;
    default: return DriveUnknown;
    }
}

// String resource ids of the type names shown for unlabelled drives; any other type takes the
// default id.
std::uint32_t TypeString(unsigned type)
{
    switch (type) {
    case DriveRemovable: return 4123;
    case DriveFixed: return 4124;
    case DriveRemote: return 4125;
    case DriveCdRom: return 4126;
    case DriveRamDisk: return 4127;
    default: return 4122;
    }
}

} // namespace

std::map<std::string, std::string> GetDrivesOfType(unsigned driveType)
{
    return GetDrivesOfType(driveType, win::DriveTable_t::Default());
}

std::map<std::string, std::string> GetDrivesOfType(unsigned driveType, const win::DriveTable_t& table)
{
    // A point mounted over shows its last mount.
    std::map<std::string, win::Drive_t> visible;
    for (win::Drive_t& drive : table.Drives())
        visible[drive.mountPoint] = std::move(drive);

    std::map<std::string, std::string> drives;
    for (const auto& [mountPoint, drive] : visible) {
        if (TypeOf(drive.kind) != driveType)
            continue;
        // Labels and mount points are file-system bytes (UTF-8); the text is in the code page.
        std::string text = drive.label.empty() ? glo::StringResource_t(TypeString(driveType), GLO_HERE).GetText()
                                               : glo::FromUtf8(drive.label);
        text += " (" + glo::PathText(mountPoint) + ")";
        drives[mountPoint] = text;
    }
    return drives;
}

std::map<std::string, std::string> GetRemovableDrives()
{
    return GetRemovableDrives(win::DriveTable_t::Default());
}

std::map<std::string, std::string> GetRemovableDrives(const win::DriveTable_t& table)
{
    std::map<std::string, std::string> drives = GetDrivesOfType(DriveRemovable, table);
    // A point mounted over is the last mount's, as GetDrivesOfType sees it.
    std::map<std::string, std::string> devices;
    for (const win::Drive_t& drive : table.Drives())
        devices[drive.mountPoint] = drive.device;
    for (const auto& [mountPoint, device] : devices)
        if (IsFloppyDevice(device))
            drives.erase(mountPoint);
    return drives;
}

bool IsFloppyDevice(const std::string& device)
{
    static constexpr char prefix[] = "/dev/fd";
    constexpr std::size_t length = sizeof prefix - 1;
    // Both the prefix and at least one trailing character are required, then only digits may
    // follow. "/dev/fd0" and "/dev/fd12" pass, "/dev/fd" alone fails on length, and
    // "/dev/fd0u1440" fails on the 'u'.
    if (device.size() <= length || device.compare(0, length, prefix) != 0)
        return false;
    for (std::size_t i = length; i < device.size(); ++i)
        if (device[i] < '0' || device[i] > '9')
            return false;
    return true;
}

} // namespace afx
