/*
 * Builds the remote-call error from a last-error code and sorts failed calls into the failure
 * classes that callers catch.
 */
#include "ppd/PPD_Exception.h"

#include "os/OS_Rapi.h"

namespace ppd {

std::string FormatRapiError(std::uint32_t code) { return os::rapi::ErrorText(code); }

Error_t::Error_t(std::string deviceName, const char* sourceFile, int line, std::uint32_t code)
    : Exception_t(std::move(deviceName), sourceFile, line, FormatRapiError(code)), m_code(code)
{
    // The code in decimal becomes the sub-id; for example, code 1064 gives "1064".
    SetSubId(std::to_string(code));
}

void ThrowCallFailure(const std::string& deviceName, const char* sourceFile, int line, std::uint32_t code)
{
    switch (code) {
    case os::rapi::ErrorFileNotFound:
    case os::rapi::ErrorCallNotImplemented:
        throw RemoteInstallationError_t(deviceName, sourceFile, line, code);
    case os::rapi::ErrorExceptionInService:
        throw RemoteError_t(deviceName, sourceFile, line, code);
    default:
        throw Error_t(deviceName, sourceFile, line, code);
    }
}

} // namespace ppd
