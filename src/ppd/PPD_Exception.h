#pragma once
// Failures of the Pocket PC back-end. Each carries the name of the handheld it concerns.

#include "glo/GLO_Exception.h"

#include <cstdint>
#include <string>

namespace ppd {

// The system text of a remote-call last-error code; empty when there is none.
std::string FormatRapiError(std::uint32_t code);

class Exception_t : public glo::CommunicationsError_t {
public:
    Exception_t(std::string deviceName, const char* sourceFile, int line, std::string message)
        : glo::CommunicationsError_t(sourceFile, line, std::move(message)), m_deviceName(std::move(deviceName))
    {
    }
    const std::string& GetDeviceName() const noexcept { return m_deviceName; }

private:
    std::string m_deviceName;
};

// A remote call failed: the system text of its last-error code, the code in decimal as the
// second text.
class Error_t : public Exception_t {
public:
    Error_t(std::string deviceName, const char* sourceFile, int line, std::uint32_t code);
    std::uint32_t GetCode() const noexcept { return m_code; }

private:
    std::uint32_t m_code;
};

// No connection to the handheld could be started.
class InitializationError_t : public Error_t {
public:
    using Error_t::Error_t;
};

// The handheld function failed on the handheld.
class RemoteError_t : public Error_t {
public:
    using Error_t::Error_t;
};

// The handheld library or the named function is not installed.
class RemoteInstallationError_t : public Error_t {
public:
    using Error_t::Error_t;
};

// An answer larger than the caller takes.
class MemoryOverflow_t : public Exception_t {
public:
    MemoryOverflow_t(std::string deviceName, const char* sourceFile, int line)
        : Exception_t(std::move(deviceName), sourceFile, line, {})
    {
    }
};

// The handheld library reports an interface version other than 100 or 110; the message is
// the version in decimal.
class UnknownApiVersion_t : public Exception_t {
public:
    UnknownApiVersion_t(std::string deviceName, std::uint32_t version, const char* sourceFile, int line)
        : Exception_t(std::move(deviceName), sourceFile, line, std::to_string(version))
    {
    }
};

// A record from the handheld that does not decode, or whose values lie out of range.
class BadRecord_t : public Exception_t {
public:
    BadRecord_t(std::string deviceName, const char* sourceFile, int line, std::string message)
        : Exception_t(std::move(deviceName), sourceFile, line, std::move(message))
    {
    }
};

// Raises the class a failed call's last-error code stands for: 2 and 120 the library or
// function missing, 1064 a failure on the handheld, any other a plain Error_t.
[[noreturn]] void ThrowCallFailure(const std::string& deviceName, const char* sourceFile, int line,
                                   std::uint32_t code);

} // namespace ppd
