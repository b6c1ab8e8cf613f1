#pragma once
// Failures of the installed map products that callers tell apart. Malformed product files
// raise plain glo::Exception_t with empty texts.

#include "glo/GLO_Exception.h"

#include <string>

namespace tdb {

class Exception_t : public glo::Exception_t {
public:
    Exception_t(const char* sourceFile, int line, std::string message = {})
        : glo::Exception_t(sourceFile, line, std::move(message)) {}
};

// The desktop mapping product has recorded no map product (its registry record is missing or
// lists none).
class NoProductsInstalled_t : public Exception_t {
public:
    NoProductsInstalled_t(const char* sourceFile, int line) : Exception_t(sourceFile, line) {}
};

// A product or family key lacks a value that it must have.
class BadProductInstallation_t : public Exception_t {
public:
    BadProductInstallation_t(const char* sourceFile, int line) : Exception_t(sourceFile, line) {}
};

} // namespace tdb
