/*
 * Turns the program's arguments into the flags and optional values of CommandLineInfo_t.
 * ParseCommandLine strips a leading "/" or "-" from each argument and hands it to ParseParam.
 * ParseParam sets one field per recognised switch; anything unknown, repeated or malformed sets
 * badCommandLine, and parsing carries on. A bare argument is accepted only straight after the
 * UsbUnitId switch, which awaitingUnitId tracks from one call to the next. ReadDecimal bounds the
 * unit id and the image handle, and CommandLineUsage builds the usage text.
 */
#include "app/CommandLineInfo.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"

#include <cctype>

namespace app {

namespace {

// Switch names are plain letters: compared without regard to case.
bool EqualNoCase(const std::string& text, const char* name)
{
    // The loop walks name up to its terminator, so a text shorter than the name fails inside it
    // and a longer one fails at the final length check: "Helpx" against "Help" stops with i = 4
    // and size 5.
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i)
        if (i >= text.size() || std::toupper(static_cast<unsigned char>(text[i])) !=
                                    std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    return i == text.size();
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const std::string_view p(prefix);
    // Only the first p.size() characters are compared, so "READ:c.bmp" matches "Read:".
    return text.size() >= p.size() && EqualNoCase(text.substr(0, p.size()), prefix);
}

} // namespace

CommandLineInfo_t::~CommandLineInfo_t() = default;

glo::Optional_t<unsigned long> ReadDecimal(const std::string& text, unsigned long max)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    unsigned long value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        const unsigned long digit = static_cast<unsigned long>(text[i] - '0');
        // The bound is tested before multiplying, so nothing can overflow: with max 0xFFFF, value
        // 6553 and digit 6 give (65535 - 6) / 10 = 6552, which refuses 65536, while digit 5 gives
        // 6553 and passes as 65535.
        if (value > (max - digit) / 10)
            return {};
        value = value * 10 + digit;
    }
    // A sign or any other non-digit as the first character leaves digits at zero, so "-1" yields
    // empty; characters after the digits are ignored, so "12abc" reads 12.
    if (digits == 0)
        return {};
    return value;
}

void CommandLineInfo_t::ParseCommandLine(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string text = argv[i];
        const bool isSwitch = !text.empty() && (text[0] == '/' || text[0] == '-');
        if (isSwitch)
            text.erase(0, 1);
        ParseParam(text, isSwitch, i + 1 == argc);
    }
}

void CommandLineInfo_t::ParseParam(const std::string& text, bool isSwitch, bool)
{
    // Set even for a bad argument; together with usbUnitId it decides whether the application runs
    // the terminal transfer or the wizard.
    anyArgument = true;
    if (!isSwitch) {
        // A bare value is valid only as the first unit id after UsbUnitId; a stray value or a
        // second id marks the line bad.
        if (!awaitingUnitId || usbUnitId) {
            badCommandLine = true;
            return;
        }
        const glo::Optional_t<unsigned long> id = ReadDecimal(text, 0xFFFFFFFFul);
        if (id)
            usbUnitId = id.Get();
        else
            badCommandLine = true;
        // Cleared whether or not the number read, so a bad id does not also flag the switch that
        // follows.
        awaitingUnitId = false;
        return;
    }
    if (awaitingUnitId)
        badCommandLine = true; // the unit id is missing; the switch still counts
    if (text == "?" || EqualNoCase(text, "Help")) {
        helpRequested = true;
    } else if (EqualNoCase(text, "UsbUnitId")) {
        awaitingUnitId = true;
    } else if (EqualNoCase(text, "Serial") || EqualNoCase(text, "USB")) {
        // Serial and USB exclude each other: a second method switch of either kind marks the line
        // bad and keeps the first.
        if (xferMethod)
            badCommandLine = true;
        else
            xferMethod = EqualNoCase(text, "Serial") ? Serial : Usb;
    } else if (StartsWithNoCase(text, "Read:") || StartsWithNoCase(text, "Write:")) {
        const bool read = StartsWithNoCase(text, "Read:");
        if (xferDirection) {
            badCommandLine = true;
        } else {
            xferDirection = read ? bio::XferRead : bio::XferWrite;
            // The file name is everything after "Read:" (5 characters) or "Write:" (6), in the
            // case typed; a bare "/read:" leaves it empty, which RunCommandLineTransfer rejects.
            fileName = text.substr(read ? 5 : 6);
        }
    } else if (StartsWithNoCase(text, "Handle:") && !imageHandle) {
        // Bounded to 0xFFFF, so the cast to unsigned short below loses nothing.
        const glo::Optional_t<unsigned long> handle = ReadDecimal(text.substr(7), 0xFFFF);
        if (handle)
            imageHandle = static_cast<unsigned short>(handle.Get());
        else
            badCommandLine = true;
    } else {
        badCommandLine = true;
    }
}

unsigned short CommandLineInfo_t::GetImageHandle() const
{
    // Callers test imageHandle first, as RunCommandLineTransfer does before it uses this.
    return imageHandle.Get();
}

bio::XferDirection_t CommandLineInfo_t::GetXferDirection() const
{
    return xferDirection.Get();
}

std::string CommandLineUsage()
{
    return glo::StringResource_t(2028, GLO_HERE)
        .Format(std::vector<std::string>{"Picora [/serial | /usb] /handle:imagehandle /read:filename.bmp",
                 "Picora [/serial | /usb] /handle:imagehandle /write:filename.bmp"},
                GLO_HERE);
}

} // namespace app
