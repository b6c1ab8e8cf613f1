/*
 * Turns the error record held by a ClientError_t into the plain text of the fallback error dialog,
 * and hands that text to the dialog with a caption, a headline, an introduction and the log.
 * ErrorReportText renders the record line by line and uses UsDateTimeText for the record's time.
 * FallbackContentOf gathers everything into one FallbackContent_t, and ShowOldErrorDialog passes
 * it to detail::ShowFallback. A string resource that fails to load leaves its text empty, but the
 * record text is still built.
 */
#include "err/ERR_Utilities.h"

#include "err/ERR_ClientError.h"
#include "err/ERR_FatalDialog.h"

#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringResource.h"
#include "glo/GLO_Time.h"

#include <cstdio>

namespace err {

namespace {

// Every record field goes through this conversion before it joins the narrow report text.
std::string Native(const xml::String_t& text)
{
    return xml::ToNative(text);
}

// The headline: plain for a release, with the support address otherwise.
std::string Headline()
{
    // The build type of the running application chooses the headline, not the build type stored in
    // the record.
    const glo::ApplicationInfo_t& info = glo::GetApplicationInfo();
    if (info.GetBuildType() == "Release")
        return glo::StringResource_t(5606, GLO_UNIT("ERR_Utilities", 207)).GetText();
    return glo::StringResource_t(5611, GLO_UNIT("ERR_Utilities", 212))
        .Format(info.GetSupportAddress(), GLO_UNIT("ERR_Utilities", 216));
}

} // namespace

std::string UsDateTimeText(long long secondsSince1970)
{
    // The calendar fields count the month from 0 and the year from 1900, which is why the format
    // below adds 1 and 1900.
    const glo::CalendarFields_t fields = glo::Time_t::FromSeconds(secondsSince1970).ToUtc();
    // Hours 0 and 12 both show as 12. Hour 0 gives 12 AM, 12 gives 12 PM and 13 gives 1 PM.
    const int hour12 = fields.hour % 12 == 0 ? 12 : fields.hour % 12;
    char text[64];
    // For 2005-03-16 13:23:42 UTC the fields are month 2, year 105 and hour 13, which gives
    // "3/16/2005 1:23:42 PM". snprintf cuts the text off at the buffer size.
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d %s", fields.month + 1, fields.day, fields.year + 1900,
                  hour12, fields.minute, fields.second, fields.hour < 12 ? "AM" : "PM");
    return text;
}

std::string ErrorReportText(const ClientError_t& error)
{
    // An error without a record gives an empty string.
    if (!error.HasRecord())
        return {};
    const ae1::Error_t& record = error.GetRecord();
    const ae1::Application_t& application = record.application;
    const ae1::Build_t& build = application.build;
    // The type is converted once because it is used twice: in the version line, and to decide
    // whether the build time and builder are shown.
    const std::string type = Native(build.type.GetValue());

    std::string text;
    text += "\nApp: " + Native(application.name.GetValue());
    text += "\nAt: " + UsDateTimeText(record.time.GetValue().Seconds()) + " (UTC)";
    text += "\nOS: " + Native(record.computer.operatingSystem.GetValue());
    text += "\nProcessor: " + Native(record.computer.processor.GetValue()) +
            ", RAM: " + std::to_string(record.computer.ramSize.GetValue());
    const ae1::SourceCodeLocation_t& location = record.exception.sourceCodeLocation;
    // The file name, the line number and the formatted version are joined by hyphens on one line.
    text += "\n" + Native(location.sourceFileName.GetValue()) + "-" +
            std::to_string(location.sourceFileLine.GetValue()) + "-" +
            glo::FormatVersionText(build.version.versionMajor.GetValue(), build.version.versionMinor.GetValue(),
                                   build.version.buildMajor.GetValue(), build.version.buildMinor.GetValue(), type);
    // Only internal and alpha builds add the build time and the builder note. Beta and release
    // records end at the version line.
    if (type == "Internal" || type == "Alpha") {
        text += "\n" + Native(build.time.GetValue());
        const glo::Optional_t<std::string> note = glo::FormatBuilderNote(type, Native(build.builder.GetValue()));
        // FormatBuilderNote may return nothing, and then no note is appended.
        if (note.IsSet())
            text += note.Get();
    }
    // The text pieces of Extra are joined on one new line with no separator. Its child elements
    // are not rendered.
    if (record.exception.extra.IsPresent()) {
        text += "\n";
        for (const xml::String_t& piece : record.exception.extra.Get().texts)
            text += Native(piece);
    }
    return text;
}

FallbackContent_t FallbackContentOf(const ClientError_t& error, const std::string& logText)
{
    FallbackContent_t content;
    // The caption is set before the try, so it survives a failure to load a resource.
    content.caption = glo::GetApplicationInfo().GetProductName();
    // If a load throws, the fields not yet set stay empty. For example, the headline can be set
    // while the introduction is still empty.
    try {
        content.headline = Headline();
        content.introduction = glo::StringResource_t(5608, GLO_UNIT("ERR_OldErrDlg", 54)).GetText();
    } catch (const glo::Exception_t&) {
        // Without the texts of the language module the record is still shown.
    }
    // This states the precondition that the error holds a record. Without one, ErrorReportText
    // would give an empty text.
    glo::Verify(error.HasRecord(), GLO_UNIT("ERR_Utilities", 219));
    content.text = ErrorReportText(error);
    content.logText = logText;
    return content;
}

void ShowOldErrorDialog(const ClientError_t& error, const std::string& logText)
{
    // The content is fully built, and any resource failure already handled, before it is passed on
    // to be shown.
    detail::ShowFallback(FallbackContentOf(error, logText));
}

} // namespace err
