#pragma once
// Failures of the Palm desktop libraries.

#include "glo/GLO_Exception.h"

#include <cstdint>

namespace plm {

// Base of the Palm failures: a communications failure with an empty message.
class Exception_t : public glo::CommunicationsError_t {
public:
    Exception_t(const char* sourceFile, int line) : glo::CommunicationsError_t(sourceFile, line, {}) {}
};

// The conduit manager does not load, or does not tell the desktop folder.
class PalmMissing_t : public Exception_t {
public:
    using Exception_t::Exception_t;
};

// The user-data library does not load from the desktop folder.
class UserDataMissing_t : public Exception_t {
public:
    using Exception_t::Exception_t;
};

// The install aid does not load from the desktop folder.
class InstaideMissing_t : public Exception_t {
public:
    using Exception_t::Exception_t;
};

// A library call answered with a failure code: "Error code: <code>", the code in decimal as
// the second text.
class Error_t : public Exception_t {
public:
    Error_t(const char* sourceFile, int line, std::int32_t code);
    std::int32_t GetCode() const noexcept { return m_code; }

private:
    std::int32_t m_code;
};

// The conduit manager refused a conduit query. Not one of the Palm failures above: code that
// catches those does not catch this.
class ConError_t : public glo::Exception_t {
public:
    ConError_t(const char* sourceFile, int line, std::int32_t code) : glo::Exception_t(sourceFile, line), m_code(code) {}
    std::int32_t GetCode() const noexcept { return m_code; }

private:
    std::int32_t m_code;
};

} // namespace plm
