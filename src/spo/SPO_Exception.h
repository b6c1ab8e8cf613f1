#pragma once
// Failures of the serial port.

#include "glo/GLO_Exception.h"

#include <cstdint>

namespace spo {

// Also raised directly, with an empty message, when a transfer moved another count than asked.
class Exception_t : public glo::CommunicationsError_t {
public:
    Exception_t(const char* sourceFile, int line, std::string message = {})
        : glo::CommunicationsError_t(sourceFile, line, std::move(message)) {}
};

// Line errors the driver counted (break, framing, overrun, parity, input overflow), as a mask.
class CommError_t : public Exception_t {
public:
    enum : std::uint32_t {
        RxOver = 0x0001, Overrun = 0x0002, RxParity = 0x0004, Frame = 0x0008, Break = 0x0010,
        TxFull = 0x0100, PTO = 0x0200, IOE = 0x0400, DNS = 0x0800, OOP = 0x1000, Mode = 0x8000
    };
    CommError_t(const char* sourceFile, int line, std::uint32_t mask);
    std::uint32_t GetMask() const noexcept { return m_mask; }
    static std::string MaskText(std::uint32_t mask);

private:
    std::uint32_t m_mask;
};

// A call on the port failed; keeps the system error code.
class CommFileError_t : public Exception_t {
public:
    // Takes errno as it is now.
    CommFileError_t(const char* sourceFile, int line);
    CommFileError_t(const char* sourceFile, int line, std::uint32_t code);
    std::uint32_t GetCode() const noexcept { return m_code; }
    // The port is held by another program.
    bool IsBusy() const noexcept;

private:
    std::uint32_t m_code;
};

} // namespace spo
