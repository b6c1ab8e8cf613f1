#pragma once
// Failures of the serial link.

#include "glo/GLO_Exception.h"

#include <cstdint>
#include <vector>

namespace ios {

// Also raised directly, with an empty message, for an ACK that carries no data byte.
class Exception_t : public glo::CommunicationsError_t {
public:
    Exception_t(const char* sourceFile, int line, std::string message = {})
        : glo::CommunicationsError_t(sourceFile, line, std::move(message)) {}
};

// A block that failed its check: "RcvBlock: (ID,SZ,DATA,CKSM)\n" and the block's bytes.
class BadRcvBlock_t : public Exception_t {
public:
    BadRcvBlock_t(const char* sourceFile, int line, const std::vector<std::uint8_t>& block);
    std::uint32_t GetFirstByte() const noexcept { return m_firstByte; }

private:
    std::uint32_t m_firstByte;
};

// The other side refused a piece of a large frame.
class TransAbort_t : public Exception_t {
public:
    TransAbort_t(const char* sourceFile, int line) : Exception_t(sourceFile, line) {}
};

} // namespace ios
