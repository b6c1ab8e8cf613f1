#pragma once
// Decides whether a failed access to a host file is final or is retried after asking the user
// to insert the medium. On Linux a "drive" is the mount point of a removable block device (a
// card reader, a USB stick, an optical drive), found through the system's drive table.

#include "win/WIN_Drives.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace dsk {

class MediaPrompterIntf_t;

enum class DriveType_t { Fixed, Removable, CdRom };

struct DriveInfo_t {
    std::filesystem::path drive; // the mount point that holds (or would hold) the path; empty when none
    DriveType_t type = DriveType_t::Fixed;
};

// What the resolver asks of the system: the drive of a path, the time and a pause.
class MediaEnvironmentIntf_t {
public:
    virtual ~MediaEnvironmentIntf_t() = default;
    virtual DriveInfo_t LocateDrive(const std::filesystem::path& path) = 0;
    // Milliseconds from an arbitrary start; wraps.
    virtual std::uint32_t TickCount() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;

protected:
    MediaEnvironmentIntf_t() = default;
    MediaEnvironmentIntf_t(const MediaEnvironmentIntf_t&) = default;
    MediaEnvironmentIntf_t& operator=(const MediaEnvironmentIntf_t&) = default;
};

// The real system, its drive table read from the given files (tests point them at a made-up
// tree).
//
// The drive of an absolute path is the longest mount point of the mount table above it. When
// only "/" is above it, a mount point that /etc/fstab names, or the place the desktop mounts
// removable media at (/media/<label>, /media/<user>/<label>, /run/media/<user>/<label>), is
// the drive of a medium that is not inserted.
class SystemMediaEnvironment_t : public MediaEnvironmentIntf_t {
public:
    SystemMediaEnvironment_t(std::filesystem::path mountTable = "/proc/self/mounts",
                             std::filesystem::path fstab = "/etc/fstab", std::filesystem::path sysRoot = "/sys",
                             std::string userName = {});
    DriveInfo_t LocateDrive(const std::filesystem::path& path) override;
    std::uint32_t TickCount() override;
    void Sleep(std::uint32_t milliseconds) override;

    // The process-wide one over the real files.
    static SystemMediaEnvironment_t& Default();

private:
    DriveType_t DeviceType(const std::string& device) const;

    win::DriveTable_t m_drives;
    std::string m_userName;
};

// The environment of resolvers made without one: the system's unless a test set another.
// Returns the one it replaces; null restores the system's.
MediaEnvironmentIntf_t* SetDefaultMediaEnvironment(MediaEnvironmentIntf_t* environment);

class MediaResolver_t {
public:
    // Retries go on for this long after each answered prompt, this far apart.
    static constexpr std::uint32_t kWindowMilliseconds = 20000;
    static constexpr std::uint32_t kRetryMilliseconds = 30;

    // An empty prompt text never prompts. The prompter is not owned; environment null: the
    // default one.
    MediaResolver_t(std::string promptText, MediaPrompterIntf_t* prompter,
                    MediaEnvironmentIntf_t* environment = nullptr);

    // True: the failure stands. False: try the same operation again. The user cancelling the
    // prompt raises dsk::MediaUnavailable_t carrying the drive (as the prompt shows it).
    bool GiveUp(const std::filesystem::path& path);
    // A successful operation ends the retry window.
    void Succeeded() { m_waiting = false; }
    bool IsWaiting() const { return m_waiting; }

private:
    std::string m_promptText;
    bool m_waiting = false;
    std::uint32_t m_windowStart;
    MediaPrompterIntf_t* m_prompter;
    MediaEnvironmentIntf_t* m_environment;
};

} // namespace dsk
