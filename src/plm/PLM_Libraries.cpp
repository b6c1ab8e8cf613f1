/*
 * Loads the three Palm libraries, the conduit manager by name and the other two from the desktop
 * folder it reports. s_guards counts the live guards, and Bind marks a library bound for the
 * process but asserts a live guard for the first binding. Error_t's text is built here too.
 */
#include "plm/PLM_Libraries.h"

#include "plm/PLM_Exception.h"

#include <array>
#include <atomic>
#include <string>

namespace plm {

namespace {

// Number of Libraries_t objects that have loaded the conduit manager and not yet released it.
std::atomic<int> s_guards{0};
// One flag per os::palm::Library_t value, indexed by its integer value.
std::array<std::atomic<bool>, 3> s_bound{};

} // namespace

Error_t::Error_t(const char* sourceFile, int line, std::int32_t code) : Exception_t(sourceFile, line), m_code(code)
{
    SetMessage("Error code: " + std::to_string(code));
    SetSubId(std::to_string(code));
}

Libraries_t::Libraries_t()
{
    m_conduitManager = os::palm::LoadLibrary("CondMgr.dll");
    if (m_conduitManager == nullptr)
        throw PalmMissing_t(GLO_HERE);
    // Counted at once so the Bind inside the constructor passes. Release undoes the count on the
    // failure path because m_conduitManager is already set.
    ++s_guards;
    try {
        detail::Bind(os::palm::Library_t::ConduitManager);
        char path[PathBufferSize] = {};
        std::int32_t size = PathBufferSize;
        if (os::palm::DesktopPath(path, &size) != 0)
            throw PalmMissing_t(GLO_HERE);
        // The drive and folder of the path, separator kept; the name goes.
        const std::filesystem::path whole(path);
        // For "A/B/name" this gives "A/B/"; a bare name gives an empty folder, and the libraries
        // are then loaded by name alone.
        m_desktopFolder = whole.has_parent_path() ? whole.parent_path() / "" : std::filesystem::path();
        m_userData = os::palm::LoadLibrary(m_desktopFolder / "UserData.dll");
        if (m_userData == nullptr)
            throw UserDataMissing_t(GLO_HERE);
        m_installAid = os::palm::LoadLibrary(m_desktopFolder / "InstAide.dll");
        if (m_installAid == nullptr)
            throw InstaideMissing_t(GLO_HERE);
    } catch (...) {
        Release();
        throw;
    }
}

Libraries_t::~Libraries_t() { Release(); }

void Libraries_t::Release() noexcept
{
    if (m_conduitManager == nullptr)
        return;
    os::palm::FreeLibrary(m_conduitManager);
    os::palm::FreeLibrary(m_userData);
    os::palm::FreeLibrary(m_installAid);
    // Nulling makes any later Release return early, so the guard count drops only once.
    m_conduitManager = m_userData = m_installAid = nullptr;
    --s_guards;
}

bool PalmInstalled()
{
    try {
        Libraries_t libraries;
        return true;
    } catch (const Exception_t&) {
        return false;
    }
}

void detail::Bind(os::palm::Library_t library)
{
    std::atomic<bool>& bound = s_bound[static_cast<std::size_t>(library)];
    // Once bound, later calls need no live guard.
    if (bound.load())
        return;
    glo::Verify(s_guards.load() > 0, GLO_HERE);
    bound = true;
}

} // namespace plm
