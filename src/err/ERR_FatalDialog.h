#pragma once
// The fatal-error report: every failure that no caller can handle ends here. It appends an
// error record to the error log, then starts the external reporter or shows the fallback
// error text. It never ends the program itself.

#include "glo/GLO_Exception.h"
#include "glo/GLO_Optional.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace win {
class StructuredException_t;
}

namespace err {

class FatalDialogIntf_t {
public:
    virtual ~FatalDialogIntf_t() = default;
    virtual void Report(const char* sourceFile, int line, const std::string& message, const std::string& subId,
                        const glo::Optional_t<std::uintptr_t>& programAddress,
                        const std::vector<std::uintptr_t>& returnAddresses) = 0;
};

// Each constructor but the first makes the whole report before it returns.
class FatalDialog_t : public FatalDialogIntf_t {
public:
    // No report: the object receives later Report calls (a progress dialog owns one).
    FatalDialog_t() = default;
    // The failure's own file, line, texts and return addresses.
    explicit FatalDialog_t(const glo::Exception_t& failure);
    // A processor fault: the catcher's file and line, and the fault's program address.
    FatalDialog_t(const char* sourceFile, int line, const win::StructuredException_t& fault);
    // A standard exception: the catcher's file and line and what() only.
    FatalDialog_t(const char* sourceFile, int line, const std::exception& failure);

    void Report(const char* sourceFile, int line, const std::string& message, const std::string& subId,
                const glo::Optional_t<std::uintptr_t>& programAddress,
                const std::vector<std::uintptr_t>& returnAddresses) override;
};

// What the fallback error dialog shows, and what its copy button puts on the clipboard.
struct FallbackContent_t {
    std::string caption;      // the product name
    std::string headline;     // string 5606, or 5611 with the support address
    std::string introduction; // string 5608
    std::string text;         // the record as plain text (ErrorReportText)
    std::string logText;      // the whole XML error log, the clipboard's text
};

// The fallback dialog's texts as one text: the headline, the introduction and the record.
std::string FallbackText(const FallbackContent_t& content);

// The user interface installs the dialog and the message box; without them, and always in
// command-line mode, their texts go to standard error. Each returns the previous one.
using FallbackDialog_t = std::function<void(const FallbackContent_t&)>;
using MessageBox_t = std::function<void(const std::string& text)>;
FallbackDialog_t SetFallbackDialog(FallbackDialog_t dialog);
MessageBox_t SetMessageBox(MessageBox_t messageBox);

// Command-line mode: the program is a terminal program, and every report also prints the
// failure on standard error.
void SetCommandLineMode(bool commandLine);
bool IsCommandLineMode();

// A message box with an OK button (standard error in command-line mode).
void ShowMessage(const std::string& text);

namespace detail {
// The fallback dialog, or its text on standard error.
void ShowFallback(const FallbackContent_t& content);
} // namespace detail

} // namespace err
