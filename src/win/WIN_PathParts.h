#pragma once
// A path split into drive, folder, file name and extension.

#include <filesystem>

namespace win {

class PathParts_t {
public:
    // The folder keeps its trailing "/"; the extension starts at the last point of the last
    // component and keeps it. Linux paths have no drive: it is always empty. The parts are the
    // path's own bytes.
    explicit PathParts_t(const std::filesystem::path& path);

    const std::filesystem::path& Drive() const noexcept { return m_drive; }
    const std::filesystem::path& Directory() const noexcept { return m_directory; }
    // The file name without its extension.
    const std::filesystem::path& FileName() const noexcept { return m_fileName; }
    const std::filesystem::path& Extension() const noexcept { return m_extension; }

private:
    std::filesystem::path m_drive;
    std::filesystem::path m_directory;
    std::filesystem::path m_fileName;
    std::filesystem::path m_extension;
};

} // namespace win
