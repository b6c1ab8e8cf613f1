/*
 * Reads and writes the data-file header: signature, format version, data version record, build
 * info record and, from FirstNamedFormatVersion on, the application name text. Each read step runs
 * only while the stream is good, and the header is assigned only at the end, so a failure at any
 * step leaves it unchanged. CurrentFileHeader builds once the header this program writes, and
 * IsReadable compares a read header against it.
 */
#include "doc/DOC_FileHeader.h"

#include "doc/DOC_ApplicationDataVersion.h"
#include "glo/GLO_ApplicationInfo.h"

namespace doc {

void ReadFileHeader(bin::istream& in, FileHeader_t& header)
{
    if (!bin::IsGood(in))
        return;
    std::uint32_t signature = 0;
    std::uint16_t formatVersion = 0;
    bin::Read(in, signature);
    bin::Read(in, formatVersion);
    std::uint16_t dataVersion = 0;
    if (bin::IsGood(in))
        ReadApplicationDataVersion(in, dataVersion);
    AppBuildInfo_t buildInfo;
    if (bin::IsGood(in))
        ReadAppBuildInfo(in, buildInfo);
    glo::Optional_t<AppName_t> appName;
    // Older formats carry no name, so the optional stays empty for them; WriteFileHeader skips the
    // name by the same test.
    if (bin::IsGood(in) && formatVersion >= FirstNamedFormatVersion) {
        std::string name;
        bin::ReadCString(in, name);
        if (bin::IsGood(in))
            appName = AppName_t(std::move(name));
    }
    if (bin::IsGood(in))
        header = FileHeader_t(signature, dataVersion, std::move(buildInfo), std::move(appName), formatVersion);
}

void WriteFileHeader(bin::ostream& out, const FileHeader_t& header)
{
    bin::Write(out, header.GetSignature());
    bin::Write(out, header.GetFormatVersion());
    WriteApplicationDataVersion(out, header.GetDataVersion());
    WriteAppBuildInfo(out, header.GetBuildInfo());
    if (header.GetFormatVersion() >= FirstNamedFormatVersion)
        bin::WriteCString(out, header.GetAppName().IsSet() ? header.GetAppName().Get().GetText() : std::string());
}

const FileHeader_t& CurrentFileHeader()
{
    static const FileHeader_t header = [] {
        const glo::ApplicationInfo_t& info = glo::GetApplicationInfo();
        // Example: version 3.12 gives 3 x 100 + 12 = 312.
        const auto version = static_cast<std::uint16_t>(info.GetMajorVersion() * 100 + info.GetMinorVersion());
        return FileHeader_t(Signature, CurrentDataVersion,
                            AppBuildInfo_t(version, info.GetBuilderLabel(), info.GetBuildDate(), info.GetBuildTime()),
                            AppName_t(info.GetProductName()), CurrentFormatVersion);
    }();
    return header;
}

bool IsReadable(const FileHeader_t& header)
{
    const FileHeader_t& current = CurrentFileHeader();
    // A header passes only when its signature matches and neither its format version nor its data
    // version is newer than this program's; older or equal versions pass.
    return header.GetSignature() == current.GetSignature()
        && header.GetFormatVersion() <= current.GetFormatVersion()
        && header.GetDataVersion() <= current.GetDataVersion();
}

} // namespace doc
