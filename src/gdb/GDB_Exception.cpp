/*
 * Builds each key failure's message from the key's Describe text and a fixed ending, and passes it
 * with the source position to glo::Exception_t.
 */
#include "gdb/GDB_Exception.h"

namespace gdb {

KeyExists_t::KeyExists_t(const Key_t& key, const char* sourceFile, int line)
    : glo::Exception_t(sourceFile, line, key.Describe() + " already exists.")
{
}

KeyNotFound_t::KeyNotFound_t(const Key_t& key, const char* sourceFile, int line)
    : glo::Exception_t(sourceFile, line, key.Describe() + " does not exist.")
{
}

InvalidRoute_t::InvalidRoute_t(const Key_t& key, const char* sourceFile, int line)
    : glo::Exception_t(sourceFile, line, key.Describe() + " is invalid")
{
}

} // namespace gdb
