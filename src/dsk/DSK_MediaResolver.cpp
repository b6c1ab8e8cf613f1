/*
 * Locates the drive behind a host path and runs the retry-or-prompt cycle around failed accesses.
 * SystemMediaEnvironment_t answers LocateDrive from the mounted table, then the configured one,
 * then desktop mount locations. MediaResolver_t uses, in order, the environment it is given, the
 * process-wide default set by SetDefaultMediaEnvironment, or the system one. After each failure,
 * GiveUp either gives up, prompts and opens a retry window, or sleeps briefly within the window;
 * Succeeded closes the window.
 */
#include "dsk/DSK_MediaResolver.h"

#include "dsk/DSK_Exception.h"
#include "dsk/DSK_Media.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StopWatch.h"
#include "glo/GLO_StringConv.h"
#include "os/OS_Tasks.h"

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace dsk {

namespace {

bool IsUnder(const std::string& path, const std::string& mountPoint)
{
    // A relative mount point matches nothing, and "/" matches every path. Trailing slashes are
    // stripped so "/mnt/card/" compares as "/mnt/card", which holds "/mnt/card/a.img" but not
    // "/mnt/cards/a.img".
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
const win::Mount_t* FindMount(const std::vector<win::Mount_t>& entries, const std::string& path)
{
    const win::Mount_t* best = nullptr;
    for (const win::Mount_t& entry : entries)
        if (entry.mountPoint != "/" && IsUnder(path, entry.mountPoint) &&
            (best == nullptr || entry.mountPoint.size() > best->mountPoint.size()))
            best = &entry;
    return best;
}

std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    // Empty parts from leading, doubled or trailing slashes are dropped, so
    // "/run/media/u/CARD/x.img" gives five parts.
    std::istringstream stream(path);
    while (std::getline(stream, part, '/'))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

} // namespace

SystemMediaEnvironment_t::SystemMediaEnvironment_t(std::filesystem::path mountTable, std::filesystem::path fstab,
                                                   std::filesystem::path sysRoot, std::string userName)
    : m_drives(std::move(mountTable), std::move(fstab), std::move(sysRoot)),
      m_userName(userName.empty() ? os::UserName() : std::move(userName))
{
}

SystemMediaEnvironment_t& SystemMediaEnvironment_t::Default()
{
    // Built on first use over the real system files and kept for the life of the process.
    static SystemMediaEnvironment_t environment;
    return environment;
}

DriveType_t SystemMediaEnvironment_t::DeviceType(const std::string& device) const
{
    switch (m_drives.DeviceKind(device)) {
    case win::DriveKind_t::CdRom: return DriveType_t::CdRom;
    case win::DriveKind_t::Removable: return DriveType_t::Removable;
    default: return DriveType_t::Fixed;
    }
}

DriveInfo_t SystemMediaEnvironment_t::LocateDrive(const std::filesystem::path& file)
{
    // Mount points are the file system's bytes, compared as such.
    const std::string& path = file.native();
    if (path.empty() || path[0] != '/')
        return {};
    const std::vector<win::Mount_t> mounted = m_drives.Mounted();
    if (const win::Mount_t* entry = FindMount(mounted, path))
        return {entry->mountPoint, DeviceType(entry->device)};
    const std::vector<win::Mount_t> configured = m_drives.Configured();
    if (const win::Mount_t* entry = FindMount(configured, path))
        return {entry->mountPoint, DeviceType(entry->device)};

    // Where the desktop mounts a medium once it is inserted.
    const std::vector<std::string> parts = Components(path);
    // Each pattern needs a part after the mount point, so the file lies inside it. The user's own
    // /media/<user>/<label> is tried before /media/<label>, which would otherwise claim the user
    // directory as a drive.
    if (parts.size() >= 5 && parts[0] == "run" && parts[1] == "media")
        return {"/run/media/" + parts[2] + "/" + parts[3], DriveType_t::Removable};
    if (parts.size() >= 4 && parts[0] == "media" && !m_userName.empty() && parts[1] == m_userName)
        return {"/media/" + parts[1] + "/" + parts[2], DriveType_t::Removable};
    if (parts.size() >= 3 && parts[0] == "media")
        return {"/media/" + parts[1], DriveType_t::Removable};
    // An absolute path not placed above falls back to the root, a fixed drive, for which GiveUp
    // returns true.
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

bool MediaResolver_t::GiveUp(const std::filesystem::path& path)
{
    if (m_promptText.empty())
        return true;
    const DriveInfo_t drive = m_environment->LocateDrive(path);
    if (drive.drive.empty() || drive.type == DriveType_t::Fixed)
        return true;
    if (m_waiting) {
        // Unsigned subtraction keeps the elapsed time right across a wrap: start 0xFFFFFF00 and
        // now 0x64 give 356 ms.
        const std::uint32_t elapsed = m_environment->TickCount() - m_windowStart;
        if (elapsed < kWindowMilliseconds) {
            m_environment->Sleep(kRetryMilliseconds);
            return false;
        }
        // The window has run out, so the user is asked again below.
        m_waiting = false;
    }
    if (m_prompter == nullptr)
        return true;
    const std::string driveText = glo::PathText(drive.drive);
    if (m_prompter->Prompt(m_promptText, driveText) == MediaPrompterIntf_t::Cancelled)
        throw MediaUnavailable_t(GLO_HERE, driveText);
    // After any answer but cancel, later failures within the window sleep and retry without
    // prompting.
    m_waiting = true;
    m_windowStart = m_environment->TickCount();
    return false;
}

} // namespace dsk
