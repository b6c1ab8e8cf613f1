#include "win/WIN_Library.h"

#include "os/OS_System.h"
#include "win/WIN_Exception.h"

#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>

namespace win {

Library_t::Library_t(const std::filesystem::path& fileName) : m_fileName(fileName)
{
    m_module = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_module == nullptr) {
        // dlopen gives only a text: a missing file is told apart from one that does not load.
        struct stat info {};
        const bool present = !fileName.has_parent_path() || os::System().Stat(fileName.c_str(), &info) == 0;
        throw Error_t(GLO_UNIT("WIN_Library", 38), present ? ELIBBAD : ENOENT);
    }
}

Library_t::~Library_t()
{
    ::dlclose(m_module);
}

void* Library_t::GetProcAddress(const char* name) const noexcept
{
    return ::dlsym(m_module, name);
}

bool CanLoadLibrary(const std::filesystem::path& fileName)
{
    try {
        Library_t library(fileName);
        return true;
    } catch (const Error_t&) {
        return false;
    }
}

} // namespace win
