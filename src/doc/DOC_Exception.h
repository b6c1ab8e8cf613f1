#pragma once
// The failure of a data-file header whose records come in the wrong order.

#include "glo/GLO_Exception.h"

#include <string>

namespace doc {

// A header record of another type than the one expected. Its message names both types:
// the found one as a character when it is printable, else as "Control Character hex value = "
// and its value in hexadecimal.
class InvalidRecordTypeException_t : public glo::Exception_t {
public:
    InvalidRecordTypeException_t(const char* sourceFile, int line, unsigned char found, unsigned char expected,
                                 const std::string& text);

    unsigned char GetFoundType() const noexcept { return m_found; }
    unsigned char GetExpectedType() const noexcept { return m_expected; }

private:
    unsigned char m_found;
    unsigned char m_expected;
};

} // namespace doc
