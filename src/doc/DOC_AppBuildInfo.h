#pragma once
// The application version record of a data-file header: 'A' in the new framing, body
// u16 version (major x 100 + minor), builder text, build date text, build time text.

#include "bin/BIN_Stream.h"

#include <cstdint>
#include <string>

namespace doc {

inline constexpr unsigned char AppBuildInfoRecord = 'A';

class AppBuildInfo_t {
public:
    AppBuildInfo_t() = default;
    AppBuildInfo_t(std::uint16_t version, std::string builder, std::string buildDate, std::string buildTime)
        : m_version(version), m_builder(std::move(builder)), m_buildDate(std::move(buildDate)),
          m_buildTime(std::move(buildTime))
    {
    }

    // Major x 100 + minor.
    std::uint16_t GetVersion() const noexcept { return m_version; }
    const std::string& GetBuilder() const noexcept { return m_builder; }
    const std::string& GetBuildDate() const noexcept { return m_buildDate; }
    const std::string& GetBuildTime() const noexcept { return m_buildTime; }

    friend bool operator==(const AppBuildInfo_t&, const AppBuildInfo_t&) = default;

private:
    std::uint16_t m_version = 0;
    std::string m_builder;
    std::string m_buildDate;
    std::string m_buildTime;
};

// Reads the next new-form record of the input. Nothing happens when the input fails on it;
// another type raises InvalidRecordTypeException_t ("DOC_AppBuildInfo", 44) without reading
// further; a body too short for its fields puts the input into the bad state. The info is
// assigned only when the whole record was read.
void ReadAppBuildInfo(bin::istream& in, AppBuildInfo_t& info);
void WriteAppBuildInfo(bin::ostream& out, const AppBuildInfo_t& info);

} // namespace doc
