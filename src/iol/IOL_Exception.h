#pragma once
// Failures of the link layer and of the protocols above it.

#include "glo/GLO_Exception.h"

#include <cstdint>

namespace iol {

class Frame_t;

class Exception_t : public glo::CommunicationsError_t {
public:
    Exception_t(const char* sourceFile, int line, std::string message = {})
        : glo::CommunicationsError_t(sourceFile, line, std::move(message)) {}
};

// A frame that does not decode or that a protocol step refuses; the message is its dump.
class BadFrame_t : public Exception_t {
public:
    BadFrame_t(const char* sourceFile, int line, const Frame_t& frame);
};

// A transfer ended by an abort condition.
class Abort_t : public Exception_t {
public:
    enum : std::uint32_t { LocalStreamFailed = 0, ReceiverAborted = 1, RegionRefused = 2 };

    Abort_t(const char* sourceFile, int line, std::uint32_t code) : Exception_t(sourceFile, line), m_code(code) {}
    std::uint32_t GetCode() const noexcept { return m_code; }

private:
    std::uint32_t m_code;
};

} // namespace iol
