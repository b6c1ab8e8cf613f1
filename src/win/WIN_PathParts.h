#pragma once
// A path split into drive, folder, file name and extension.

#include <string>

namespace win {

class PathParts_t {
public:
    // The folder keeps its trailing "/"; the extension starts at the last point of the last
    // component and keeps it. Linux paths have no drive: it is always empty.
    explicit PathParts_t(const std::string& path);

    const std::string& Drive() const noexcept { return m_drive; }
    const std::string& Directory() const noexcept { return m_directory; }
    // The file name without its extension.
    const std::string& FileName() const noexcept { return m_fileName; }
    const std::string& Extension() const noexcept { return m_extension; }

private:
    std::string m_drive;
    std::string m_directory;
    std::string m_fileName;
    std::string m_extension;
};

} // namespace win
