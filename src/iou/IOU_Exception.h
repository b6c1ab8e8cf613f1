#pragma once
// Failures of the USB link.

#include "glo/GLO_Exception.h"

#include <string>

namespace iou {

class Exception_t : public glo::CommunicationsError_t {
public:
    Exception_t(const char* sourceFile, int line, std::string message = {})
        : glo::CommunicationsError_t(sourceFile, line, std::move(message)) {}
};

// The receiver's device could not be opened; the errno value says why (EACCES: the user may
// not open its device node, EBUSY: another program holds it).
class CannotOpen_t : public Exception_t {
public:
    CannotOpen_t(const char* sourceFile, int line, int error) : Exception_t(sourceFile, line), m_error(error) {}
    int GetError() const noexcept { return m_error; }

private:
    int m_error;
};

// The receiver's driver is newer than this link.
class FutureApi_t : public Exception_t {
public:
    FutureApi_t(const char* sourceFile, int line) : Exception_t(sourceFile, line) {}
};

} // namespace iou
