#pragma once
// Failures of drawing: a painter, an image or a conversion that could not be made.

#include "glo/GLO_Exception.h"

namespace gdi {

class Exception_t : public glo::Exception_t {
public:
    Exception_t(const char* sourceFile, int line, std::string message = {})
        : glo::Exception_t(sourceFile, line, std::move(message)) {}
};

// A drawing call or an image conversion failed. The second text is the thread's last system
// error number in decimal, taken when the failure is built.
class RenderFailed_t : public Exception_t {
public:
    RenderFailed_t(const char* sourceFile, int line);

private:
    RenderFailed_t(const char* sourceFile, int line, int lastError);
};

} // namespace gdi
