#include "afx/AFX_DriveCombo.h"

#include "dsk/DSK_MediaResolver.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"

namespace afx {

namespace {

unsigned TypeOf(dsk::MountKind_t kind)
{
    switch (kind) {
    case dsk::MountKind_t::Removable: return DriveRemovable;
    case dsk::MountKind_t::Fixed: return DriveFixed;
    case dsk::MountKind_t::Remote: return DriveRemote;
    case dsk::MountKind_t::CdRom: return DriveCdRom;
    case dsk::MountKind_t::RamDisk: return DriveRamDisk;
    default: return DriveUnknown;
    }
}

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
    return GetDrivesOfType(driveType, dsk::SystemMediaEnvironment_t::Default());
}

std::map<std::string, std::string> GetDrivesOfType(unsigned driveType, const dsk::SystemMediaEnvironment_t& environment)
{
    // A point mounted over shows its last mount.
    std::map<std::string, dsk::MountedDrive_t> visible;
    for (dsk::MountedDrive_t& drive : environment.MountedDrives())
        visible[drive.mountPoint] = std::move(drive);

    std::map<std::string, std::string> drives;
    for (const auto& [mountPoint, drive] : visible) {
        if (TypeOf(drive.kind) != driveType)
            continue;
        // Labels and mount points are file-system bytes (UTF-8); the text is in the code page.
        std::string text = drive.label.empty() ? glo::StringResource_t(TypeString(driveType), GLO_HERE).GetText()
                                               : glo::FromUtf8(drive.label, glo::SystemLocale());
        text += " (" + glo::FromUtf8(mountPoint, glo::SystemLocale()) + ")";
        drives[mountPoint] = text;
    }
    return drives;
}

} // namespace afx
