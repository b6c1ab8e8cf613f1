/*
 * Reads a synchronisation user's settings through the user-data library. It keeps one Settings_t
 * per user id in a process-wide map, created on first request under a mutex.
 */
#include "plm/PLM_Settings.h"

#include "os/OS_PalmDesktop.h"
#include "plm/PLM_Exception.h"
#include "plm/PLM_Libraries.h"

#include <map>
#include <memory>
#include <mutex>

namespace plm {

glo::Optional_t<std::string> Settings_t::GetText(const std::string& section, const std::string& name) const
{
    detail::Bind(os::palm::Library_t::UserData);
    char value[PathBufferSize] = {};
    std::int32_t size = PathBufferSize;
    // The empty default makes a missing setting read as empty, which is returned as absent, just
    // like a setting that is empty.
    const std::int32_t code = os::palm::UserSetting(m_userId, section.c_str(), name.c_str(), value, &size, "");
    if (code != 0)
        throw Error_t(GLO_HERE, code);
    // Terminated in case the value filled the buffer, which limits it to 259 characters.
    value[PathBufferSize - 1] = '\0';
    if (value[0] == '\0')
        return {};
    return std::string(value);
}

Settings_t& GetSettings(const std::string& userName)
{
    detail::Bind(os::palm::Library_t::UserData);
    std::uint32_t id = 0;
    const std::int32_t code = os::palm::UserIdOf(userName.c_str(), &id);
    if (code != 0)
        throw Error_t(GLO_HERE, code);
    return SettingsForUser(id);
}

Settings_t& SettingsForUser(std::uint32_t userId)
{
    // Never freed: references handed out stay valid until the process ends.
    static std::mutex lock;
    // Map nodes never move and the map is never destroyed, so the returned references stay valid.
    static auto* cache = new std::map<std::uint32_t, std::unique_ptr<Settings_t>>;
    std::lock_guard<std::mutex> guard(lock);
    // operator[] inserts a null pointer for a new id, which is filled just below. A repeated id
    // finds the existing object.
    std::unique_ptr<Settings_t>& settings = (*cache)[userId];
    if (!settings)
        settings = std::make_unique<Settings_t>(userId);
    return *settings;
}

} // namespace plm
