/*
 * Answers whether a path, or a wildcard pattern in its last component, names an existing file, and
 * records what stat reports about the first match. Find resets the holder first, so a search that
 * finds nothing or raises leaves it empty. A plain name is looked up with one Stat; a pattern
 * lists the folder and stats each match in listing order until one is still there.
 */
#include "win/WIN_FoundFile.h"

#include "os/OS_System.h"
#include "win/WIN_Exception.h"

#include <cerrno>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace win {

namespace {

bool IsAbsence(int code)
{
    // Both codes mean the path or its folder is not there, which reads as not found rather than as
    // a failure.
    return code == ENOENT || code == ENOTDIR;
}

void Fill(FindData_t& data, const std::filesystem::path& name, const struct stat& info)
{
    data.fileName = name;
    data.size = static_cast<std::uint64_t>(info.st_size);
    data.isDirectory = S_ISDIR(info.st_mode);
    data.lastWriteTime = static_cast<std::int64_t>(info.st_mtime);
}

} // namespace

void FoundFile_t::Find(const std::filesystem::path& path)
{
    // The wildcards are matched against the system's bytes of the last component.
    const std::string& pattern = path.native();
    m_found = false;
    m_data = FindData_t{};

    const std::size_t slash = pattern.rfind('/');
    const std::filesystem::path folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);

    if (name.find_first_of("*?") == std::string::npos) {
        struct stat info {};
        if (name.empty() || os::System().Stat(pattern.c_str(), &info) != 0) {
            if (name.empty() || IsAbsence(errno))
                return;
            // Stat has left its own errno in place for the failure.
            throw Error_t(GLO_UNIT("WIN_FoundFile", 81));
        }
        Fill(m_data, name, info);
        m_found = true;
        return;
    }

    // "*.*" matches every name, with or without a point.
    const char* const wanted = name == "*.*" ? "*" : name.c_str();
    std::vector<std::filesystem::path> names;
    if (const int code = os::ListFolder(folder, names); code != 0) {
        if (IsAbsence(code))
            return;
        // ListFolder returns its code rather than setting errno, so it is put there before
        // raising.
        errno = code;
        throw Error_t(GLO_UNIT("WIN_FoundFile", 81));
    }
    for (const std::filesystem::path& candidate : names) {
        // FNM_PERIOD keeps wildcards from matching a leading point, so names starting with "." are
        // never found by a pattern.
        if (::fnmatch(wanted, candidate.c_str(), FNM_PERIOD) != 0)
            continue;
        struct stat info {};
        // Gone between listing and looking: not found after all.
        if (os::System().Stat((folder / candidate).c_str(), &info) != 0)
            continue;
        Fill(m_data, candidate, info);
        m_found = true;
        return;
    }
}

} // namespace win
