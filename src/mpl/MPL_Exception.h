#pragma once
// Failures of the map layer. Every message ends with the line that names the current map
// product, so that a report shows which product's maps were being read.

#include "glo/GLO_Exception.h"

#include <string>

namespace mpl {

// "Current Product: <name> <id>\n"; "Current Product: unknown\n" when the product directory
// cannot name it (no products installed, a registry or product-file failure), so that the
// failure being built keeps its own class and text.
std::string CurrentProductLine();

class Exception_t : public glo::Exception_t {
public:
    Exception_t(const char* sourceFile, int line, const std::string& message);
    // The map layer's functions add what they were doing as a failure passes through them.
    void AppendMessage(const std::string& text) { SetMessage(GetMessage() + text); }
};

// A tile reader result code other than 0; the code also ends the message and is the sub-id.
class MdbException_t : public Exception_t {
public:
    MdbException_t(const char* sourceFile, int line, int resultCode, const std::string& message);
    int GetResultCode() const noexcept { return m_resultCode; }

private:
    int m_resultCode;
};

class MapException_t : public Exception_t {
public:
    MapException_t(const char* sourceFile, int line, const std::string& message)
        : Exception_t(sourceFile, line, message) {}
};

} // namespace mpl
