#pragma once
// Failures of the application layer.

#include "iol/IOL_Exception.h"

namespace ioa {

// Raised directly, with an empty message, for a transfer-complete packet that names another
// command, for a receiver without the command protocol, and for a capability list that breaks
// off after a protocol whose data types must follow it.
class Exception_t : public iol::Exception_t {
public:
    Exception_t(const char* sourceFile, int line, std::string message = {})
        : iol::Exception_t(sourceFile, line, std::move(message)) {}
};

// A protocol that an operation needs is not listed.
class ProtocolNotSupportedException_t : public Exception_t {
public:
    using Exception_t::Exception_t;
};

// The receiver lacks the data type a transfer needs.
class DataTypeNotFound_t : public Exception_t {
public:
    using Exception_t::Exception_t;
};

} // namespace ioa
