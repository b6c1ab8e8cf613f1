#include "win/WIN_PathParts.h"

namespace win {

PathParts_t::PathParts_t(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    m_directory = path.substr(0, nameStart);
    const std::string name = path.substr(nameStart);
    const std::size_t point = name.rfind('.');
    if (point == std::string::npos) {
        m_fileName = name;
    } else {
        m_fileName = name.substr(0, point);
        m_extension = name.substr(point);
    }
}

} // namespace win
