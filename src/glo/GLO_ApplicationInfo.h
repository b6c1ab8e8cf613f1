#pragma once
// The product's identity: name, version, build type, part number, build date and time, builder
// label and the language id of the language module; and the texts made from them.

#include "glo/GLO_Optional.h"

#include <cstdint>
#include <string>

namespace glo {

// The builder label every release build carries.
inline constexpr const char* ReleaseBuilderLabel = "KRV";

class ApplicationInfo_t {
public:
    ApplicationInfo_t(std::string productName, std::uint16_t major, std::uint16_t minor, std::uint16_t build,
                      std::uint16_t revision, std::string buildType, std::string partNumber, std::string supportAddress,
                      std::string buildDate, std::string buildTime, std::string builderLabel, std::string classNameGuid,
                      std::uint16_t languageId);
    virtual ~ApplicationInfo_t();

    const std::string& GetProductName() const noexcept { return m_productName; }
    std::uint16_t GetMajorVersion() const noexcept { return m_major; }
    std::uint16_t GetMinorVersion() const noexcept { return m_minor; }
    std::uint16_t GetBuildNumber() const noexcept { return m_build; }
    std::uint16_t GetRevisionNumber() const noexcept { return m_revision; }
    const std::string& GetBuildType() const noexcept { return m_buildType; }
    const std::string& GetPartNumber() const noexcept { return m_partNumber; }
    const std::string& GetSupportAddress() const noexcept { return m_supportAddress; }
    const std::string& GetBuildDate() const noexcept { return m_buildDate; }
    const std::string& GetBuildTime() const noexcept { return m_buildTime; }
    const std::string& GetBuilderLabel() const noexcept { return m_builderLabel; }
    const std::string& GetClassNameGuid() const noexcept { return m_classNameGuid; }
    std::uint16_t GetLanguageId() const noexcept { return m_languageId; }

    std::string GetVersionText() const;
    Optional_t<std::string> GetBuildTimeNote() const;
    Optional_t<std::string> GetBuilderNote() const;

private:
    std::string m_productName;
    std::uint16_t m_major;
    std::uint16_t m_minor;
    std::uint16_t m_build;
    std::uint16_t m_revision;
    std::string m_buildType;
    std::string m_partNumber;
    std::string m_supportAddress;
    std::string m_buildDate;
    std::string m_buildTime;
    std::string m_builderLabel;
    std::string m_classNameGuid;
    std::uint16_t m_languageId;
};

// The record of this build, made on first use. Its language id is the language module's, or 0
// when the module cannot be read (the record is then still usable, for instance in a report).
const ApplicationInfo_t& GetApplicationInfo();

// "2.3" for a release; the build number unless "Release", the revision for "Internal" and
// "Alpha", then " " and the type unless "Release".
std::string FormatVersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t build, std::uint16_t revision,
                              const std::string& buildType);
// Date, " ", time for "Internal" and "Alpha"; nothing otherwise.
Optional_t<std::string> FormatBuildTimeNote(const std::string& buildType, const std::string& date, const std::string& time);
// "(" label ")" for "Internal"; nothing otherwise.
Optional_t<std::string> FormatBuilderNote(const std::string& buildType, const std::string& builderLabel);

// The record's builder label is the release builder label, compared without regard to case.
bool IsReleaseBuilder(const ApplicationInfo_t& info);

} // namespace glo
