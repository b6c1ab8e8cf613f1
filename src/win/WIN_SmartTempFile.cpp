#include "win/WIN_SmartTempFile.h"

#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringConv.h"
#include "os/OS_Descriptor.h"
#include "os/OS_System.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

// The folders handed out end with "/", so that a file name may follow them directly.
std::filesystem::path WithSlash(const std::filesystem::path& folder)
{
    std::string bytes = folder.native();
    if (bytes.empty() || bytes.back() != '/')
        bytes += '/';
    return bytes;
}

std::filesystem::path WithoutSlash(const std::filesystem::path& folder)
{
    std::string bytes = folder.native();
    while (bytes.size() > 1 && bytes.back() == '/')
        bytes.pop_back();
    return bytes;
}

// Whether `folder` is a real folder (not a link) of the user's own that no one else may
// write to (a shared /tmp is not, even for root, who owns it).
bool IsOwnFolder(const std::filesystem::path& folder)
{
    struct stat info {};
    return os::System().LStat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 022) == 0;
}

} // namespace

TempFolderError_t::TempFolderError_t(const char* sourceFile, int line, std::uint32_t code,
                                     const std::filesystem::path& folder, const std::string& reason)
    : Error_t(sourceFile, line, code)
{
    SetMessage(GetMessage() + "\n" + glo::PathText(folder) + (reason.empty() ? "" : ": " + reason));
}

std::filesystem::path MakePrivateFolder(const std::filesystem::path& folder, const char* sourceFile, int line)
{
    const std::filesystem::path path = WithoutSlash(folder);
    if (os::System().MakeFolder(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw TempFolderError_t(sourceFile, line, static_cast<std::uint32_t>(errno), path);
    // Opened without following a link, then checked on what was opened.
    const os::Descriptor_t opened(os::System().Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!opened.IsValid()) {
        const int code = errno;
        struct stat info {};
        if (os::System().LStat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            throw TempFolderError_t(sourceFile, line, ELOOP, path,
                                    "is a symbolic link, not a private folder; remove it");
        throw TempFolderError_t(sourceFile, line, static_cast<std::uint32_t>(code), path,
                                code == ENOTDIR ? "is not a folder; remove it" : "");
    }
    struct stat info {};
    if (os::System().FStat(opened.Get(), &info) != 0)
        throw TempFolderError_t(sourceFile, line, static_cast<std::uint32_t>(errno), path);
    if (info.st_uid != ::geteuid())
        throw TempFolderError_t(sourceFile, line, EPERM, path,
                                "belongs to another user, not a private folder; remove it");
    // The user's own folder may be tightened safely.
    if ((info.st_mode & 077) != 0 && os::System().FChmod(opened.Get(), 0700) != 0)
        throw TempFolderError_t(sourceFile, line, static_cast<std::uint32_t>(errno), path,
                                "is open to other users");
    return WithSlash(path);
}

std::filesystem::path FindTempFolder(const char* tmpdir, const std::filesystem::path& parent)
{
    // The environment's bytes name the folder as they stand.
    if (tmpdir != nullptr && *tmpdir != '\0') {
        const std::filesystem::path folder = WithoutSlash(tmpdir);
        if (IsOwnFolder(folder))
            return WithSlash(folder);
    }
    return MakePrivateFolder(parent / ("picora-" + std::to_string(::geteuid())), GLO_UNIT("WIN_SmartTempFile", 82));
}

std::filesystem::path TempFolder()
{
    static std::mutex mutex;
    static std::optional<std::filesystem::path> folder;
    std::lock_guard lock(mutex);
    if (!folder)
        folder = FindTempFolder(std::getenv("TMPDIR"), "/tmp");
    return *folder;
}

std::filesystem::path ApplicationTempFolder()
{
    static std::mutex mutex;
    static std::optional<std::filesystem::path> folder;
    std::lock_guard lock(mutex);
    // The product name is a text of the program; the folder above it is the system's bytes.
    if (!folder)
        folder = MakePrivateFolder(TempFolder() / glo::TextPath(glo::GetApplicationInfo().GetProductName()),
                                   GLO_UNIT("WIN_SmartTempFile", 37));
    return *folder;
}

std::filesystem::path MakeUniqueFolder(const std::filesystem::path& folder, const std::string& prefix)
{
    std::string pattern = (folder / glo::TextPath(prefix + "XXXXXX")).native();
    // mkdtemp makes the folder 0700 under a name no other process takes.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw TempFolderError_t(GLO_HERE, static_cast<std::uint32_t>(errno), folder);
    return WithSlash(pattern);
}

SmartTempFile_t::SmartTempFile_t(const std::filesystem::path& folder, const std::string& prefix, unsigned number)
{
    const std::string stem = prefix.substr(0, 3);
    auto nameFor = [&](unsigned value) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFFu);
        return folder / glo::TextPath(stem + digits + ".tmp");
    };
    if (number != 0) {
        m_name = nameFor(number);
        return;
    }
    // Start somewhere different in each process and try every number once.
    const auto seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      static_cast<unsigned>(::getpid());
    for (unsigned attempt = 0; attempt < 0x10000u; ++attempt) {
        const unsigned value = (seed + attempt) & 0xFFFFu;
        if (value == 0)
            continue;
        const std::filesystem::path name = nameFor(value);
        os::Descriptor_t created(
            os::System().Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (created.IsValid()) {
            created.Close();
            m_name = name;
            return;
        }
        if (errno != EEXIST)
            throw TempFolderError_t(GLO_UNIT("WIN_SmartTempFile", 36), static_cast<std::uint32_t>(errno), folder);
    }
    throw TempFolderError_t(GLO_UNIT("WIN_SmartTempFile", 36), EEXIST, folder);
}

SmartTempFile_t::~SmartTempFile_t()
{
    os::System().Unlink(m_name.c_str());
}

} // namespace win
