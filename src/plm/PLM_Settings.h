#pragma once
// A synchronisation user's desktop settings, one object per user id for the whole process.

#include "glo/GLO_Optional.h"

#include <cstdint>
#include <string>

namespace plm {

class Settings_t {
public:
    explicit Settings_t(std::uint32_t userId) : m_userId(userId) {}
    Settings_t(const Settings_t&) = delete;
    Settings_t& operator=(const Settings_t&) = delete;

    std::uint32_t GetUserId() const noexcept { return m_userId; }

    // A value of a section (at most 259 characters): absent when empty. Error_t.
    glo::Optional_t<std::string> GetText(const std::string& section, const std::string& name) const;

private:
    std::uint32_t m_userId;
};

// The settings of the user of that name (caller's guard). Error_t.
Settings_t& GetSettings(const std::string& userName);
// The one settings object of a user id.
Settings_t& SettingsForUser(std::uint32_t userId);

} // namespace plm
