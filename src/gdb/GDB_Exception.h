#pragma once
// The failures of the GPS database. The key failures carry the key's message text.

#include "gdb/GDB_Key.h"
#include "glo/GLO_Exception.h"

namespace gdb {

// "<key text> already exists."
class KeyExists_t : public glo::Exception_t {
public:
    KeyExists_t(const Key_t& key, const char* sourceFile, int line);
};

// "<key text> does not exist."
class KeyNotFound_t : public glo::Exception_t {
public:
    KeyNotFound_t(const Key_t& key, const char* sourceFile, int line);
};

// "<route key text> is invalid"
class InvalidRoute_t : public glo::Exception_t {
public:
    InvalidRoute_t(const Key_t& key, const char* sourceFile, int line);
};

// A record stream failed while loading; no message.
class BadStream_t : public glo::Exception_t {
public:
    BadStream_t(const char* sourceFile, int line) : glo::Exception_t(sourceFile, line) {}
};

} // namespace gdb
