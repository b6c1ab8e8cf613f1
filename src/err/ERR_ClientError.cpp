/*
 * Builds an error record from a source location, a message, an optional program address and return
 * addresses. It adds a description of the computer (system, processor, memory) and of the
 * application build, taken from the application info. Texts that come from outside pass through
 * XmlSafe before they enter the record. The second constructor copies an existing record, and
 * GetRecord asserts that a record is held.
 */
#include "err/ERR_ClientError.h"

#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_MBString.h"
#include "glo/GLO_Time.h"
#include "win/WIN_SystemInfo.h"

#include <limits>

namespace err {

namespace {

ae1::Application_t ApplicationValues()
{
    const glo::ApplicationInfo_t& info = glo::GetApplicationInfo();
    const ae1::Version_t version(info.GetMajorVersion(), info.GetMinorVersion(), info.GetBuildNumber(),
                                 info.GetRevisionNumber());
    const ae1::Build_t build(version, ae1::BuildType_t(info.GetBuildType()),
                             ae1::Token_t(info.GetBuildDate() + ", " + info.GetBuildTime()),
                             ae1::Token_t(info.GetBuilderLabel()));
    return ae1::Application_t(ae1::Token_t(info.GetProductName()), build, info.GetLanguageId(),
                              ae1::PartNumber_t(info.GetPartNumber()));
}

// Outside texts may hold characters that XML cannot carry; they become U+FFFD.
xml::String_t XmlSafe(const std::string& native)
{
    xml::String_t text = xml::ToParser(native);
    // Scans the UTF-16 code units. A high surrogate followed by a low one is kept as a pair and
    // skipped over. A lone surrogate, a control character other than tab, newline or return, and
    // U+FFFE or U+FFFF each become U+FFFD: a lone 0xD800 at the end of the text is replaced.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool control = c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (control || high || low || c == 0xFFFE || c == 0xFFFF)
            text[i] = 0xFFFD;
    }
    return text;
}

} // namespace

std::string SourceFileName(const char* sourcePath)
{
    std::string path = sourcePath != nullptr ? sourcePath : "";
    // Keeps what follows the last slash, backslash or colon, so src/dsk/a.cpp becomes A.CPP; a
    // null path gives the empty string.
    const auto cut = path.find_last_of("/\\:");
    if (cut != std::string::npos)
        path.erase(0, cut + 1);
    return glo::ToUpper(path, glo::SystemLocale());
}

std::string OsDescription()
{
    const win::VersionInfo_t version = win::GetVersionInfo();
    // When no system name is reported, "Linux" is used. A distribution D, system name S, release R
    // and machine M give "D, S R M", and any empty part is left out with its separator.
    std::string description = !version.systemName.empty() ? version.systemName : "Linux";
    if (!version.release.empty())
        description += " " + version.release;
    if (!version.machine.empty())
        description += " " + version.machine;
    return version.distribution.empty() ? description : version.distribution + ", " + description;
}

std::string ProcessorDescription()
{
    const win::SystemInfo_t info = win::GetSystemInfo();
    // Without a model name, the processor is described by its machine type, or as unknown; the
    // count is added only for more than one processor.
    std::string text = !info.processorModel.empty() ? info.processorModel
                       : "Processor: " + (info.machine.empty() ? std::string("unknown") : info.machine);
    if (info.processorCount > 1)
        text += " (" + std::to_string(info.processorCount) + " processors)";
    return text;
}

std::uint32_t RamKiloBytes()
{
    // The memory is converted to kilobytes and clamped to the largest 32-bit value rather than
    // truncated.
    const std::uint64_t kiloBytes = win::TotalPhysicalMemory() >> 10;
    return kiloBytes > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                  : static_cast<std::uint32_t>(kiloBytes);
}

ClientError_t::ClientError_t(const char* sourceFile, int line, const std::string& message, const std::string& subId,
                             const glo::Optional_t<std::uintptr_t>& programAddress,
                             const std::vector<std::uintptr_t>& returnAddresses)
{
    const glo::Time_t now;
    const ae1::Computer_t computer(ae1::Token_t(OsDescription()), ae1::Token_t(ProcessorDescription()),
                                   RamKiloBytes());
    const ae1::Application_t application = ApplicationValues();

    ae1::Exception_t exception(ae1::SourceCodeLocation_t(ae1::Token_t(XmlSafe(SourceFileName(sourceFile))),
                                                         static_cast<std::uint16_t>(line & 0xFFFF)));
    if (!subId.empty())
        exception.subId = ae1::Token_t(XmlSafe(subId));
    if (programAddress.IsSet())
        exception.programAddress = ae1::ProgramAddress_t(programAddress.Get());
    // The stack trace, sub-id and extra text are set only when given, so they stay unset in the
    // record otherwise.
    if (!returnAddresses.empty()) {
        ae1::StackTrace_t trace;
        for (const std::uintptr_t address : returnAddresses)
            trace.returnAddresses.push_back(ae1::ProgramAddress_t(address));
        exception.stackTrace = trace;
    }
    if (!message.empty()) {
        ae1::Extra_t extra;
        extra.texts.push_back(XmlSafe(message));
        exception.extra = extra;
    }
    // The time is taken at the start of the constructor, before the computer and application
    // values are gathered.
    m_record = std::make_unique<ae1::Error_t>(exception, application, computer, now);
}

ClientError_t::ClientError_t(const ae1::Error_t& record) : m_record(std::make_unique<ae1::Error_t>(record))
{
}

ClientError_t::~ClientError_t() = default;

const ae1::Error_t& ClientError_t::GetRecord() const
{
    glo::Verify(m_record != nullptr, GLO_UNIT("ERR_ClientError", 283));
    return *m_record;
}

} // namespace err
