#pragma once
// Failures of the index trimmer. They derive from the standard exception, not from the
// foundation's: the trimmer is a library of its own; its callers turn them into
// glo::Exception_t with the same source file, line and message. Their raise sites are named as
// everywhere else (GLO_HERE).

#include "glo/GLO_Exception.h"

#include <cstdint>
#include <exception>
#include <string>

namespace mdr {

class Exception_t : public std::exception {
public:
    Exception_t(const char* sourceFile, int line, std::string message = {})
        : m_sourceFile(sourceFile), m_line(static_cast<std::uint16_t>(line)), m_message(std::move(message))
    {
    }

    const char* what() const noexcept override { return m_message.c_str(); }
    const char* GetSourceFile() const noexcept { return m_sourceFile; }
    std::uint16_t GetLine() const noexcept { return m_line; }
    const std::string& GetMessage() const noexcept { return m_message; }

private:
    const char* m_sourceFile;
    std::uint16_t m_line;
    std::string m_message;
};

// A condition the trimmer relies on does not hold.
class Assert_t : public Exception_t {
public:
    Assert_t(const char* sourceFile, int line) : Exception_t(sourceFile, line) {}
};

// The progress callback asked to stop.
class Abort_t : public std::exception {
public:
    const char* what() const noexcept override { return "aborted"; }
};

} // namespace mdr
