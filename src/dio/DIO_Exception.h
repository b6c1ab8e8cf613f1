#pragma once
// Failures of the worker-to-UI marshalling.

#include "glo/GLO_Exception.h"

#include <cstdint>
#include <string>

namespace dio {

// A marshalling failure: an unknown object or operation, a stack of the wrong length, an echo
// that does not match.
class Exception_t : public glo::Exception_t {
public:
    Exception_t(const char* sourceFile, int line, std::string message = {})
        : glo::Exception_t(sourceFile, line, std::move(message)) {}
};

// A post or a wait failed; the message is the system's text for the code, the sub-id the code.
class WindowsError_t : public Exception_t {
public:
    WindowsError_t(const char* sourceFile, int line, std::uint32_t code);
    std::uint32_t GetCode() const noexcept { return m_code; }

private:
    std::uint32_t m_code;
};

// Thrown by a worker to end itself after it has shown its own message.
class ExitThread_t {};

inline void Verify(bool condition, const char* sourceFile, int line)
{
    if (!condition)
        throw Exception_t(sourceFile, line);
}

// The code of a post to a window that no longer exists.
inline constexpr std::uint32_t ErrorInvalidWindowHandle = 1400;

} // namespace dio
