#include "gdi/GDI_Exception.h"

#include <cerrno>
#include <string>

namespace gdi {

// The error number is read before anything else can change it.
RenderFailed_t::RenderFailed_t(const char* sourceFile, int line) : RenderFailed_t(sourceFile, line, errno) {}

RenderFailed_t::RenderFailed_t(const char* sourceFile, int line, int lastError) : Exception_t(sourceFile, line)
{
    SetSubId(std::to_string(lastError));
}

} // namespace gdi
