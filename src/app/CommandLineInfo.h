#pragma once
// The command line: the switches of one unattended image transfer, or a USB unit id that
// preselects a receiver in the wizard.

#include "bio/BIO_GpsSingleXferThread.h"
#include "glo/GLO_Optional.h"

#include <filesystem>
#include <string>

namespace app {

class CommandLineInfo_t {
public:
    enum XferMethod_t : int { Serial = 0, Usb = 1 };

    CommandLineInfo_t() = default;
    virtual ~CommandLineInfo_t();

    // Every argument in order, as the framework hands them over.
    void ParseCommandLine(int argc, const char* const* argv);
    // One argument without its leading "/" or "-"; `isSwitch` when it had one.
    virtual void ParseParam(const std::string& text, bool isSwitch, bool isLast);

    // Both verify that the value is present.
    unsigned short GetImageHandle() const;
    bio::XferDirection_t GetXferDirection() const;

    bool anyArgument = false;
    bool badCommandLine = false;
    bool awaitingUnitId = false;
    bool helpRequested = false;
    glo::Optional_t<unsigned long> usbUnitId;
    glo::Optional_t<XferMethod_t> xferMethod;
    glo::Optional_t<bio::XferDirection_t> xferDirection;
    std::filesystem::path fileName;
    glo::Optional_t<unsigned short> imageHandle;
};

// Reads a decimal number as the standard stream extraction does (leading white space
// skipped, reading stops at the first character that is not a digit), except that a sign is
// refused so that "-1" never wraps to the largest value. Empty: no digits or above `max`.
glo::Optional_t<unsigned long> ReadDecimal(const std::string& text, unsigned long max);

// String 2028 with the two usage lines.
std::string CommandLineUsage();

} // namespace app
