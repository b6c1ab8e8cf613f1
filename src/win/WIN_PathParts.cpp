#include "win/WIN_PathParts.h"

#include <string>

namespace win {

PathParts_t::PathParts_t(const std::filesystem::path& path)
{
    // Split by the bytes: std::filesystem's own stem and extension treat "." and ".." apart.
    const std::string& bytes = path.native();
    const std::size_t slash = bytes.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    m_directory = bytes.substr(0, nameStart);
    const std::string name = bytes.substr(nameStart);
    const std::size_t point = name.rfind('.');
    if (point == std::string::npos) {
        m_fileName = name;
    } else {
        m_fileName = name.substr(0, point);
        m_extension = name.substr(point);
    }
}

} // namespace win
