/*
 * Turns a code into the message of WindowsError_t: a fixed text for an invalid window handle,
 * otherwise the system's text cut to 256 characters. The sub-id is the code read as a signed
 * number.
 */
#include "dio/DIO_Exception.h"

#include "os/OS_Tasks.h"

namespace dio {

namespace {

std::string SystemText(std::uint32_t code)
{
    if (code == ErrorInvalidWindowHandle)
        return "Invalid window handle.";
    std::string text = os::ErrorText(code);
    if (text.size() > 256)
        text.resize(256);
    return text;
}

} // namespace

WindowsError_t::WindowsError_t(const char* sourceFile, int line, std::uint32_t code)
    : Exception_t(sourceFile, line, SystemText(code)), m_code(code)
{
    SetSubId(std::to_string(static_cast<std::int32_t>(code)));
}

} // namespace dio
