#pragma once
// The drives of the machine. On Linux a drive is a mount point: the mount table lists the drives
// that are there and /etc/fstab those the system knows of; /sys tells whether a block device is
// removable, and the label folder gives the volume labels. Every file and folder is read
// through os::System(), so a test can fail any read.

#include <filesystem>
#include <string>
#include <vector>

namespace win {

// What a drive is, told the way the system's drive types tell it.
enum class DriveKind_t { Unknown, Removable, Fixed, Remote, CdRom, RamDisk };

// One line of a mount table: names unescaped, the file-system type as written.
struct Mount_t {
    std::string device;
    std::string mountPoint;
    std::string fileSystem;
};

struct Drive_t {
    std::string mountPoint;
    std::string device;
    std::string fileSystem;
    DriveKind_t kind = DriveKind_t::Unknown;
    std::string label; // the volume label, empty when it has none
};

// The system's drive sources, read from the given files on every call (tests point them at a
// made-up tree). A table that cannot be read lists nothing.
class DriveTable_t {
public:
    explicit DriveTable_t(std::filesystem::path mountTable = "/proc/self/mounts",
                          std::filesystem::path fstab = "/etc/fstab", std::filesystem::path sysRoot = "/sys",
                          std::filesystem::path labelDir = "/dev/disk/by-label");

    // The one over the real files.
    static const DriveTable_t& Default();

    // The mount table's entries and the configured ones, in their order; lines that name no
    // device and mount point, and comments, are left out.
    std::vector<Mount_t> Mounted() const;
    std::vector<Mount_t> Configured() const;

    // Removable, CdRom ("sr" devices) or Fixed, for a device path under /dev/: a device is
    // removable when /sys says so for it or for the disk it is a partition of. Anything else
    // is Fixed.
    DriveKind_t DeviceKind(const std::string& device) const;

    // Every mount of the mount table that has an absolute mount point, in its order: network
    // file systems are remote, memory file systems RAM disks, optical devices and their file
    // systems CD-ROMs, other block devices removable or fixed as DeviceKind says, the rest
    // (kernel file systems) of no kind. The label is the name under which the label folder
    // links to the mount's device.
    std::vector<Drive_t> Drives() const;

private:
    std::filesystem::path m_mountTable;
    std::filesystem::path m_fstab;
    std::filesystem::path m_sysRoot;
    std::filesystem::path m_labelDir;
};

} // namespace win
