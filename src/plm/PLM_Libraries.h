#pragma once
// The Palm desktop's three synchronisation libraries held loaded: the conduit manager, found
// on the library search path, tells the desktop folder, from which the user-data library and
// the install aid are loaded. A guard is built around each use; every call into a library must
// first happen while one is alive (the library then stays bound for the rest of the process).

#include "glo/GLO_NonCopyable.h"
#include "os/OS_PalmDesktop.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace plm {

// The room the library functions are given for a path or a setting, in characters.
inline constexpr std::int32_t PathBufferSize = 260;

class Libraries_t : glo::NonCopyable_t {
public:
    // PalmMissing_t, UserDataMissing_t or InstaideMissing_t; what loaded before is released.
    Libraries_t();
    virtual ~Libraries_t();

    // The desktop folder the conduit manager named, ending with "/".
    const std::filesystem::path& GetDesktopFolder() const noexcept { return m_desktopFolder; }

private:
    void Release() noexcept;

    os::palm::Module_t m_conduitManager = nullptr;
    os::palm::Module_t m_userData = nullptr;
    os::palm::Module_t m_installAid = nullptr;
    std::filesystem::path m_desktopFolder;
};

// Whether the libraries load; other failures than the Palm ones pass through.
bool PalmInstalled();

namespace detail {
// Every call into a library goes through this first: the library must be bound already or a
// guard must be alive (glo::Assert_t otherwise, a fault of the program).
void Bind(os::palm::Library_t library);
} // namespace detail

} // namespace plm
