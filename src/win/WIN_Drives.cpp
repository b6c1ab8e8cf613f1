/*
 * Reads the mount table and fstab as blank-separated lines with escaped names, and sorts each
 * mounted drive by its file-system type first and, for devices under /dev/, by the removable flag
 * under the sys root. Labels come from the links in the label folder, keyed by the last component
 * of their target so that they match a mount's device name. Nothing is cached: each call reads its
 * files again through os::System and the file streams, so a drive that appears between calls is
 * seen.
 */
#include "win/WIN_Drives.h"

#include "os/OS_System.h"
#include "win/WIN_FileStream.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace win {

namespace {

// Mount tables write blanks, tabs, newlines and backslashes in names as \ooo.
std::string Unescape(const std::string& field)
{
    std::string result;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // i + 3 < size ensures the three digits after the backslash exist before they are read.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            // Only three octal digits are decoded, e.g. "my\040card" gives "my card"; any other
            // backslash is kept as it stands.
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                result += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        result += field[i];
    }
    return result;
}

std::vector<Mount_t> ReadMountFile(const std::filesystem::path& path)
{
    std::vector<Mount_t> entries;
    FileInputStream_t file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string device;
        std::string mountPoint;
        std::string fileSystem;
        // A line needs at least two fields; blank lines fail the extraction and lines starting
        // with '#' are comments.
        if (!(fields >> device >> mountPoint) || device.empty() || device[0] == '#')
            continue;
        // A missing type field leaves the file system empty.
        fields >> fileSystem;
        entries.push_back({Unescape(device), Unescape(mountPoint), fileSystem});
    }
    return entries;
}

bool ReadFlag(const std::filesystem::path& path)
{
    FileInputStream_t file(path);
    int value = 0;
    // A missing file or a value that is not a number reads as false.
    return (file >> value) && value == 1;
}

// udev writes unsafe bytes of a label as \xHH.
std::string UnescapeLabel(const std::string& name)
{
    std::string result;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Only a backslash, an 'x' and two hex digits are decoded, e.g. "My\x20Card" gives "My
        // Card".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            result += static_cast<char>(std::strtol(name.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
            continue;
        }
        result += name[i];
    }
    return result;
}

std::string LastComponent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Labels by device name: each entry of the label folder links to its device.
std::map<std::string, std::string> ReadLabels(const std::filesystem::path& labelDir)
{
    std::map<std::string, std::string> labels;
    os::System_t& system = os::System();
    std::vector<std::filesystem::path> names;
    os::ListFolder(labelDir, names); // the labels that could be read
    for (const std::filesystem::path& name : names) {
        char target[PATH_MAX];
        // One byte is left spare; readlink adds no terminator, so the string is built from the
        // returned length, and links that fail or are empty are skipped.
        const ssize_t length = system.ReadLink((labelDir / name).c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        // Target "../../sdb1" gives the key "sdb1"; when two labels link to one device the later
        // one in the listing wins.
        labels[LastComponent(std::string(target, static_cast<std::size_t>(length)))] = UnescapeLabel(name.native());
    }
    return labels;
}

bool IsRemoteFileSystem(const std::string& type)
{
    static const std::set<std::string> remote{"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p",
                                              "ceph", "glusterfs", "fuse.sshfs", "sshfs", "fuse.davfs2", "davfs"};
    return remote.count(type) != 0;
}

bool IsDevicePath(const std::string& device)
{
    return device.compare(0, 5, "/dev/") == 0;
}

} // namespace

DriveTable_t::DriveTable_t(std::filesystem::path mountTable, std::filesystem::path fstab,
                           std::filesystem::path sysRoot, std::filesystem::path labelDir)
    : m_mountTable(std::move(mountTable)), m_fstab(std::move(fstab)), m_sysRoot(std::move(sysRoot)),
      m_labelDir(std::move(labelDir))
{
}

const DriveTable_t& DriveTable_t::Default()
{
    static const DriveTable_t table;
    return table;
}

std::vector<Mount_t> DriveTable_t::Mounted() const
{
    return ReadMountFile(m_mountTable);
}

std::vector<Mount_t> DriveTable_t::Configured() const
{
    return ReadMountFile(m_fstab);
}

DriveKind_t DriveTable_t::DeviceKind(const std::string& device) const
{
    // A device that is no path under /dev/, e.g. "overlay" or "tmpfs", is Fixed.
    if (!IsDevicePath(device))
        return DriveKind_t::Fixed;
    const std::string name = LastComponent(device);
    // These names would point the /sys lookup at the class folder itself or above it.
    if (name.empty() || name == "." || name == "..")
        return DriveKind_t::Fixed;
    // Any name beginning with "sr", e.g. sr0, is taken as optical without reading /sys.
    if (name.compare(0, 2, "sr") == 0)
        return DriveKind_t::CdRom;
    // A partition keeps the flag on its disk, one level up.
    const std::filesystem::path node = m_sysRoot / "class/block" / name;
    // For a partition such as sdb1 the second path reads the flag of its disk sdb.
    if (ReadFlag(node / "removable") || ReadFlag(node / "../removable"))
        return DriveKind_t::Removable;
    return DriveKind_t::Fixed;
}

std::vector<Drive_t> DriveTable_t::Drives() const
{
    const std::map<std::string, std::string> labels = ReadLabels(m_labelDir);
    std::vector<Drive_t> drives;
    for (const Mount_t& entry : Mounted()) {
        // Entries with a relative or empty mount point are no drives and are left out.
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/')
            continue;
        Drive_t drive;
        drive.mountPoint = entry.mountPoint;
        drive.device = entry.device;
        drive.fileSystem = entry.fileSystem;
        // The type checks come before the device check, so a tmpfs or an ISO image stays a RAM
        // disk or CD-ROM whatever device it names; kernel file systems whose device is not under
        // /dev/ keep Unknown.
        if (IsRemoteFileSystem(entry.fileSystem))
            drive.kind = DriveKind_t::Remote;
        else if (entry.fileSystem == "tmpfs" || entry.fileSystem == "ramfs")
            drive.kind = DriveKind_t::RamDisk;
        else if (entry.fileSystem == "iso9660" || entry.fileSystem == "udf")
            drive.kind = DriveKind_t::CdRom;
        else if (IsDevicePath(entry.device))
            drive.kind = DeviceKind(entry.device);
        // Labels are matched only for /dev/ devices, by the last component of the device path.
        if (IsDevicePath(entry.device)) {
            const auto found = labels.find(LastComponent(entry.device));
            if (found != labels.end())
                drive.label = found->second;
        }
        drives.push_back(std::move(drive));
    }
    return drives;
}

} // namespace win
