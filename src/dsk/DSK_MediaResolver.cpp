#include "dsk/DSK_MediaResolver.h"

#include "dsk/DSK_Exception.h"
#include "dsk/DSK_Media.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StopWatch.h"
#include "os/OS_System.h"
#include "win/WIN_FileStream.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace dsk {

namespace {

struct MountEntry_t {
    std::string device;
    std::string mountPoint;
    std::string fileSystem;
};

// Mount tables write blanks, tabs, newlines and backslashes in names as \ooo.
std::string Unescape(const std::string& field)
{
    std::string result;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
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

std::vector<MountEntry_t> ReadMountFile(const std::string& path)
{
    std::vector<MountEntry_t> entries;
    win::FileInputStream_t file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string device;
        std::string mountPoint;
        std::string fileSystem;
        if (!(fields >> device >> mountPoint) || device.empty() || device[0] == '#')
            continue;
        fields >> fileSystem;
        entries.push_back({Unescape(device), Unescape(mountPoint), fileSystem});
    }
    return entries;
}

bool IsUnder(const std::string& path, const std::string& mountPoint)
{
    if (mountPoint.empty() || mountPoint[0] != '/')
        return false;
    if (mountPoint == "/")
        return true;
    std::string base = mountPoint;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/');
}

// The longest mount point other than "/" above the path.
const MountEntry_t* FindMount(const std::vector<MountEntry_t>& entries, const std::string& path)
{
    const MountEntry_t* best = nullptr;
    for (const MountEntry_t& entry : entries)
        if (entry.mountPoint != "/" && IsUnder(path, entry.mountPoint) &&
            (best == nullptr || entry.mountPoint.size() > best->mountPoint.size()))
            best = &entry;
    return best;
}

std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(path);
    while (std::getline(stream, part, '/'))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

bool ReadFlag(const std::string& path)
{
    win::FileInputStream_t file(path);
    int value = 0;
    return (file >> value) && value == 1;
}

// udev writes unsafe bytes of a label as \xHH.
std::string UnescapeLabel(const std::string& name)
{
    std::string result;
    for (std::size_t i = 0; i < name.size(); ++i) {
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
std::map<std::string, std::string> ReadLabels(const std::string& labelDir)
{
    std::map<std::string, std::string> labels;
    os::System_t& system = os::System();
    DIR* folder = system.OpenFolder(labelDir.c_str());
    if (folder == nullptr)
        return labels;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        char target[PATH_MAX];
        const ssize_t length = system.ReadLink((labelDir + "/" + name).c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        labels[LastComponent(std::string(target, static_cast<std::size_t>(length)))] = UnescapeLabel(name);
    }
    ::closedir(folder);
    return labels;
}

bool IsRemoteFileSystem(const std::string& type)
{
    static const std::set<std::string> remote{"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p",
                                              "ceph", "glusterfs", "fuse.sshfs", "sshfs", "fuse.davfs2", "davfs"};
    return remote.count(type) != 0;
}

} // namespace

SystemMediaEnvironment_t::SystemMediaEnvironment_t(std::string mountTable, std::string fstab, std::string sysRoot,
                                                   std::string userName, std::string labelDir)
    : m_mountTable(std::move(mountTable)), m_fstab(std::move(fstab)), m_sysRoot(std::move(sysRoot)),
      m_userName(userName.empty() ? os::UserName() : std::move(userName)), m_labelDir(std::move(labelDir))
{
}

std::vector<MountedDrive_t> SystemMediaEnvironment_t::MountedDrives() const
{
    const std::map<std::string, std::string> labels = ReadLabels(m_labelDir);
    std::vector<MountedDrive_t> drives;
    for (const MountEntry_t& entry : ReadMountFile(m_mountTable)) {
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/')
            continue;
        MountedDrive_t drive;
        drive.mountPoint = entry.mountPoint;
        drive.device = entry.device;
        drive.fileSystem = entry.fileSystem;
        if (IsRemoteFileSystem(entry.fileSystem))
            drive.kind = MountKind_t::Remote;
        else if (entry.fileSystem == "tmpfs" || entry.fileSystem == "ramfs")
            drive.kind = MountKind_t::RamDisk;
        else if (entry.fileSystem == "iso9660" || entry.fileSystem == "udf")
            drive.kind = MountKind_t::CdRom;
        else if (entry.device.compare(0, 5, "/dev/") == 0) {
            switch (DeviceType(entry.device)) {
            case DriveType_t::CdRom: drive.kind = MountKind_t::CdRom; break;
            case DriveType_t::Removable: drive.kind = MountKind_t::Removable; break;
            default: drive.kind = MountKind_t::Fixed; break;
            }
        }
        if (entry.device.compare(0, 5, "/dev/") == 0) {
            const auto found = labels.find(LastComponent(entry.device));
            if (found != labels.end())
                drive.label = found->second;
        }
        drives.push_back(std::move(drive));
    }
    return drives;
}

SystemMediaEnvironment_t& SystemMediaEnvironment_t::Default()
{
    static SystemMediaEnvironment_t environment;
    return environment;
}

DriveType_t SystemMediaEnvironment_t::DeviceType(const std::string& device) const
{
    if (device.compare(0, 5, "/dev/") != 0)
        return DriveType_t::Fixed;
    const std::string name = device.substr(device.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..")
        return DriveType_t::Fixed;
    if (name.compare(0, 2, "sr") == 0)
        return DriveType_t::CdRom;
    // A partition keeps the flag on its disk, one level up.
    const std::string node = m_sysRoot + "/class/block/" + name;
    if (ReadFlag(node + "/removable") || ReadFlag(node + "/../removable"))
        return DriveType_t::Removable;
    return DriveType_t::Fixed;
}

DriveInfo_t SystemMediaEnvironment_t::LocateDrive(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    const std::vector<MountEntry_t> mounted = ReadMountFile(m_mountTable);
    if (const MountEntry_t* entry = FindMount(mounted, path))
        return {entry->mountPoint, DeviceType(entry->device)};
    const std::vector<MountEntry_t> configured = ReadMountFile(m_fstab);
    if (const MountEntry_t* entry = FindMount(configured, path))
        return {entry->mountPoint, DeviceType(entry->device)};

    // Where the desktop mounts a medium once it is inserted.
    const std::vector<std::string> parts = Components(path);
    if (parts.size() >= 5 && parts[0] == "run" && parts[1] == "media")
        return {"/run/media/" + parts[2] + "/" + parts[3], DriveType_t::Removable};
    if (parts.size() >= 4 && parts[0] == "media" && !m_userName.empty() && parts[1] == m_userName)
        return {"/media/" + parts[1] + "/" + parts[2], DriveType_t::Removable};
    if (parts.size() >= 3 && parts[0] == "media")
        return {"/media/" + parts[1], DriveType_t::Removable};
    return {"/", DriveType_t::Fixed};
}

std::uint32_t SystemMediaEnvironment_t::TickCount()
{
    return glo::GetTickCount();
}

void SystemMediaEnvironment_t::Sleep(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {

std::atomic<MediaEnvironmentIntf_t*> g_defaultEnvironment{nullptr};

} // namespace

MediaEnvironmentIntf_t* SetDefaultMediaEnvironment(MediaEnvironmentIntf_t* environment)
{
    return g_defaultEnvironment.exchange(environment);
}

MediaResolver_t::MediaResolver_t(std::string promptText, MediaPrompterIntf_t* prompter,
                                 MediaEnvironmentIntf_t* environment)
    : m_promptText(std::move(promptText)), m_prompter(prompter), m_environment(environment)
{
    if (m_environment == nullptr)
        m_environment = g_defaultEnvironment.load();
    if (m_environment == nullptr)
        m_environment = &SystemMediaEnvironment_t::Default();
    m_windowStart = m_environment->TickCount();
}

bool MediaResolver_t::GiveUp(const std::string& path)
{
    if (m_promptText.empty())
        return true;
    const DriveInfo_t drive = m_environment->LocateDrive(path);
    if (drive.drive.empty() || drive.type == DriveType_t::Fixed)
        return true;
    if (m_waiting) {
        const std::uint32_t elapsed = m_environment->TickCount() - m_windowStart;
        if (elapsed < kWindowMilliseconds) {
            m_environment->Sleep(kRetryMilliseconds);
            return false;
        }
        m_waiting = false;
    }
    if (m_prompter == nullptr)
        return true;
    if (m_prompter->Prompt(m_promptText, drive.drive) == MediaPrompterIntf_t::Cancelled)
        throw MediaUnavailable_t(GLO_HERE, drive.drive);
    m_waiting = true;
    m_windowStart = m_environment->TickCount();
    return false;
}

} // namespace dsk
