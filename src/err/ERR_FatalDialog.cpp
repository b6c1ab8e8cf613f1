#include "err/ERR_FatalDialog.h"

#include "err/ERR_ClientError.h"
#include "err/ERR_LaunchErrorReporter.h"
#include "err/ERR_LogFile.h"
#include "err/ERR_Utilities.h"

#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "win/WIN_Exception.h"
#include "win/WIN_SystemInfo.h"

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>

namespace err {

namespace {

std::atomic<bool> s_commandLine{false};
std::mutex s_hooksLock;
FallbackDialog_t s_fallbackDialog;
MessageBox_t s_messageBox;

// On a line of its own, below a progress bar left on the screen.
void PrintToStandardError(const std::string& text)
{
    win::EndErrorLine();
    std::cerr << glo::ToTerminal(text) << std::endl;
}

// The failure as text when no record could be built from it.
std::string BareFailureText(const char* sourceFile, int line, const std::string& message)
{
    return "\n" + SourceFileName(sourceFile) + "-" + std::to_string(line & 0xFFFF) +
           (message.empty() ? std::string() : "\n" + message);
}

} // namespace

std::string FallbackText(const FallbackContent_t& content)
{
    std::string text = content.headline;
    if (!content.introduction.empty())
        text += "\n" + content.introduction;
    return text + content.text;
}

FallbackDialog_t SetFallbackDialog(FallbackDialog_t dialog)
{
    const std::lock_guard<std::mutex> hold(s_hooksLock);
    FallbackDialog_t previous = std::move(s_fallbackDialog);
    s_fallbackDialog = std::move(dialog);
    return previous;
}

MessageBox_t SetMessageBox(MessageBox_t messageBox)
{
    const std::lock_guard<std::mutex> hold(s_hooksLock);
    MessageBox_t previous = std::move(s_messageBox);
    s_messageBox = std::move(messageBox);
    return previous;
}

void SetCommandLineMode(bool commandLine)
{
    s_commandLine = commandLine;
}

bool IsCommandLineMode()
{
    return s_commandLine;
}

void ShowMessage(const std::string& text)
{
    MessageBox_t messageBox;
    {
        const std::lock_guard<std::mutex> hold(s_hooksLock);
        messageBox = s_messageBox;
    }
    if (messageBox && !IsCommandLineMode())
        messageBox(text);
    else
        PrintToStandardError(text);
}

void detail::ShowFallback(const FallbackContent_t& content)
{
    FallbackDialog_t dialog;
    {
        const std::lock_guard<std::mutex> hold(s_hooksLock);
        dialog = s_fallbackDialog;
    }
    if (dialog && !IsCommandLineMode())
        dialog(content);
    else if (!IsCommandLineMode())
        PrintToStandardError(FallbackText(content));
}

FatalDialog_t::FatalDialog_t(const glo::Exception_t& failure)
{
    Report(failure.GetSourceFile(), failure.GetLine(), failure.what(), failure.GetSubId(), {},
           failure.GetReturnAddresses());
}

FatalDialog_t::FatalDialog_t(const char* sourceFile, int line, const win::StructuredException_t& fault)
{
    Report(sourceFile, line, fault.what(), fault.GetSubId(), glo::Optional_t<std::uintptr_t>(fault.GetProgramAddress()),
           fault.GetReturnAddresses());
}

FatalDialog_t::FatalDialog_t(const char* sourceFile, int line, const std::exception& failure)
{
    Report(sourceFile, line, failure.what(), {}, {}, {});
}

void FatalDialog_t::Report(const char* sourceFile, int line, const std::string& message, const std::string& subId,
                           const glo::Optional_t<std::uintptr_t>& programAddress,
                           const std::vector<std::uintptr_t>& returnAddresses)
{
    // Nothing leaves the report: it is the last resort of every catch ladder.
    try {
        std::unique_ptr<ClientError_t> error;
        try {
            error = std::make_unique<ClientError_t>(sourceFile, line, message, subId, programAddress,
                                                    returnAddresses);
        } catch (...) {
            // No record (an application value breaks the document's rules): the failure is
            // still told, without a log entry.
            const std::string text = BareFailureText(sourceFile, line, message);
            if (IsCommandLineMode())
                PrintToStandardError(text);
            else
                detail::ShowFallback(FallbackContent_t{glo::GetApplicationInfo().GetProductName(), {}, {}, text, {}});
            return;
        }

        // The terminal gets what the fallback dialog shows: the headline and the introduction
        // above the record, whether a reporter takes the log or not.
        if (IsCommandLineMode())
            PrintToStandardError(FallbackText(FallbackContentOf(*error, {})));

        // The log is closed again before the reporter starts, so that it can read it.
        std::string logText;
        bool logged = false;
        try {
            LogFile_t log;
            log.AddError(*error);
            logText = log.Text();
            log.Close();
            logged = true;
        } catch (...) {
            // A log that cannot be written must not hide the failure: it is shown below.
        }

        // A reporter that cannot even be looked for (a damaged registry) counts as none, so
        // that the failure is still shown.
        bool reporter = false;
        try {
            reporter = logged && ErrorReporterSupported();
        } catch (...) {
        }
        if (reporter) {
            try {
                LaunchErrorReporter(ReporterModeFatalError, glo::GetApplicationInfo().GetProductName());
                return;
            } catch (const ErrorReporterLaunchFailureException_t&) {
                const std::string& name = glo::GetApplicationInfo().GetProductName();
                ShowMessage(glo::StringResource_t(5602, GLO_UNIT("ERR_FatalDialog", 66)).Format(name, GLO_UNIT("ERR_FatalDialog", 67)));
                return;
            } catch (...) {
            }
        }
        ShowOldErrorDialog(*error, logText);
    } catch (...) {
    }
}

} // namespace err
