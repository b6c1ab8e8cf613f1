#pragma once
// The failures of the handheld data files. They carry the raise site alone; the caller turns
// them into its own messages.

#include "glo/GLO_Exception.h"

namespace adm {

class Exception_t : public glo::Exception_t {
public:
    Exception_t(const char* sourceFile, int line) : glo::Exception_t(sourceFile, line) {}
};

// A record of the wrong type, a checksum that differs, a known field of the wrong size, or
// counts and offsets that do not fit the file.
class InvalidFileFormat_t : public Exception_t {
public:
    InvalidFileFormat_t(const char* sourceFile, int line) : Exception_t(sourceFile, line) {}
};

// A format version of 200 or more.
class VersionMismatch_t : public Exception_t {
public:
    VersionMismatch_t(const char* sourceFile, int line) : Exception_t(sourceFile, line) {}
};

} // namespace adm
