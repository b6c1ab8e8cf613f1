/*
 * Builds the program's single ApplicationInfo_t from fixed strings, build version macros, the
 * compile date and time, and the language module's id. It also formats version text and build
 * notes according to the build type. The formatters take the type as a string, and their output
 * changes only for "Release", "Internal" and "Alpha". IsReleaseBuilder compares the stored builder
 * label with the fixed one.
 */
#include "glo/GLO_ApplicationInfo.h"

#include "glo/GLO_BuildVersion.h"
#include "glo/GLO_StringResource.h"

namespace glo {

namespace {

// These identity strings are passed once into the instance that GetApplicationInfo builds.
constexpr const char* productName = "Picora";
constexpr const char* buildType = "Release";
constexpr const char* partNumber = "071-R5823-04";
constexpr const char* supportAddress = "support@korvel.example";
constexpr const char* classNameGuid = "{6C3E2A81-5F0B-4D47-9E21-7B4D0C9A5E13}";

// This uppercases ASCII letters only and ignores the current locale, so the label comparison does
// not vary with locale.
char ClassicUpper(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::uint16_t ModuleLanguageId()
{
    try {
        // If the language module cannot be reached, the language id is 0 rather than an exception
        // escaping GetApplicationInfo.
        return LanguageModuleHandle()->GetLanguageId();
    } catch (const Exception_t&) {
        return 0;
    }
}

} // namespace

ApplicationInfo_t::ApplicationInfo_t(std::string productName, std::uint16_t major, std::uint16_t minor,
                                     std::uint16_t build, std::uint16_t revision, std::string buildType,
                                     std::string partNumber, std::string supportAddress, std::string buildDate,
                                     std::string buildTime, std::string builderLabel, std::string classNameGuid,
                                     std::uint16_t languageId)
    : m_productName(std::move(productName)), m_major(major), m_minor(minor), m_build(build), m_revision(revision),
      m_buildType(std::move(buildType)), m_partNumber(std::move(partNumber)),
      m_supportAddress(std::move(supportAddress)), m_buildDate(std::move(buildDate)),
      m_buildTime(std::move(buildTime)), m_builderLabel(std::move(builderLabel)),
      m_classNameGuid(std::move(classNameGuid)), m_languageId(languageId)
{
}

ApplicationInfo_t::~ApplicationInfo_t() = default;

std::string ApplicationInfo_t::GetVersionText() const
{
    return FormatVersionText(m_major, m_minor, m_build, m_revision, m_buildType);
}

Optional_t<std::string> ApplicationInfo_t::GetBuildTimeNote() const
{
    return FormatBuildTimeNote(m_buildType, m_buildDate, m_buildTime);
}

Optional_t<std::string> ApplicationInfo_t::GetBuilderNote() const
{
    return FormatBuilderNote(m_buildType, m_builderLabel);
}

const ApplicationInfo_t& GetApplicationInfo()
{
    // The instance is built on the first call and kept for the rest of the program. __DATE__ and
    // __TIME__ come from compiling this file, and the language id is read only that once.
    static const ApplicationInfo_t info(productName, PICORA_VERSION_MAJOR, PICORA_VERSION_MINOR, PICORA_VERSION_BUILD,
                                        PICORA_VERSION_REVISION, buildType, partNumber, supportAddress, __DATE__,
                                        __TIME__, ReleaseBuilderLabel, classNameGuid, ModuleLanguageId());
    return info;
}

std::string FormatVersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t build, std::uint16_t revision,
                              const std::string& buildType)
{
    std::string text = std::to_string(major) + "." + std::to_string(minor);
    if (buildType != "Release")
        text += "." + std::to_string(build);
    if (buildType == "Internal" || buildType == "Alpha")
        text += "." + std::to_string(revision);
    if (buildType != "Release")
        text += " " + buildType;
    return text;
}

Optional_t<std::string> FormatBuildTimeNote(const std::string& buildType, const std::string& date, const std::string& time)
{
    if (buildType == "Internal" || buildType == "Alpha")
        return Optional_t<std::string>(date + " " + time);
    return {};
}

Optional_t<std::string> FormatBuilderNote(const std::string& buildType, const std::string& builderLabel)
{
    if (buildType == "Internal")
        return Optional_t<std::string>("(" + builderLabel + ")");
    return {};
}

bool IsReleaseBuilder(const ApplicationInfo_t& info)
{
    const std::string& label = info.GetBuilderLabel();
    const std::string fixed = ReleaseBuilderLabel;
    // The lengths must match before the case-insensitive walk over both strings.
    if (label.size() != fixed.size())
        return false;
    for (std::size_t i = 0; i < label.size(); ++i)
        if (ClassicUpper(label[i]) != ClassicUpper(fixed[i]))
            return false;
    return true;
}

} // namespace glo
