#pragma once
// The header of a record file: what kind of file it is, the layout versions of the header and
// of the record bodies, and the application that wrote it.
//
// Layout (little-endian):
//   0  4  signature "TrVs" (compared as one u32)
//   4  2  format version (the header's own layout)
//   6  .. 'D' record in the new framing: u16 data version (the record bodies' layout)
//   .. .. 'A' record in the new framing: the application build info (DOC_AppBuildInfo.h)
//   .. .. application name text, from format version 101 on
// The records of the file follow directly.

#include "bin/BIN_Stream.h"
#include "doc/DOC_AppBuildInfo.h"
#include "glo/GLO_Optional.h"

#include <cstdint>
#include <string>

namespace doc {

// "TrVs" read as a little-endian u32.
inline constexpr std::uint32_t Signature = 0x73567254;
// The layouts this system writes, and the newest it reads.
inline constexpr std::uint16_t CurrentDataVersion = 108;
inline constexpr std::uint16_t CurrentFormatVersion = 102;
// The first format version whose header carries the application name.
inline constexpr std::uint16_t FirstNamedFormatVersion = 101;

class AppName_t {
public:
    AppName_t() = default;
    AppName_t(std::string text) : m_text(std::move(text)) {}
    const std::string& GetText() const noexcept { return m_text; }
    friend bool operator==(const AppName_t&, const AppName_t&) = default;

private:
    std::string m_text;
};

class FileHeader_t {
public:
    // Signature 0, both versions 0 (the versions of the desktop mapping product's data file,
    // whose records have no header), empty build info, no name.
    FileHeader_t() = default;
    FileHeader_t(std::uint32_t signature, std::uint16_t dataVersion, AppBuildInfo_t buildInfo,
                 glo::Optional_t<AppName_t> appName, std::uint16_t formatVersion)
        : m_signature(signature), m_dataVersion(dataVersion), m_buildInfo(std::move(buildInfo)),
          m_appName(std::move(appName)), m_formatVersion(formatVersion)
    {
    }

    std::uint32_t GetSignature() const noexcept { return m_signature; }
    std::uint16_t GetDataVersion() const noexcept { return m_dataVersion; }
    const AppBuildInfo_t& GetBuildInfo() const noexcept { return m_buildInfo; }
    const glo::Optional_t<AppName_t>& GetAppName() const noexcept { return m_appName; }
    std::uint16_t GetFormatVersion() const noexcept { return m_formatVersion; }

    void SetDataVersion(std::uint16_t version) noexcept { m_dataVersion = version; }
    void SetFormatVersion(std::uint16_t version) noexcept { m_formatVersion = version; }

private:
    std::uint32_t m_signature = 0;
    std::uint16_t m_dataVersion = 0;
    AppBuildInfo_t m_buildInfo;
    glo::Optional_t<AppName_t> m_appName;
    std::uint16_t m_formatVersion = 0;
};

// Reads a header. Nothing happens on an input that is not good. A short file or a short
// record leaves the input failed or bad and the header unchanged; a header record of the wrong
// type raises InvalidRecordTypeException_t at once. Neither the signature nor the versions are
// checked: that is the caller's (IsReadable).
void ReadFileHeader(bin::istream& in, FileHeader_t& header);

// Writes the header in the layout of its format version: the name from format version 101 on,
// empty when the header has none.
void WriteFileHeader(bin::ostream& out, const FileHeader_t& header);

// The header of this system, built on first use from the application information: data version
// 108, format version 102, version major x 100 + minor, the builder label, build date and time,
// and the product name.
const FileHeader_t& CurrentFileHeader();

// A file this system can read: the current signature, and versions not above the current ones.
bool IsReadable(const FileHeader_t& header);

} // namespace doc
