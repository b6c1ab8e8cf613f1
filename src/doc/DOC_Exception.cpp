/*
 * Builds the message of InvalidRecordTypeException_t as three lines after a fixed lead-in: the
 * found type, the expected type, then the caller's text.
 */
#include "doc/DOC_Exception.h"

#include <cstdio>

namespace doc {

namespace {

std::string Message(unsigned char found, unsigned char expected, const std::string& text)
{
    std::string message = "Encountered an invalid record type. \nEncountered Type: ";
    // Printable in the classic locale: the record types are ASCII letters and digits.
    if (found >= 0x20 && found < 0x7F) {
        message += static_cast<char>(found);
    } else {
        char hex[8];
        // Example: a found byte of 0x0A gives "Control Character hex value = a", in lowercase with
        // no prefix and no padding.
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(found));
        message += "Control Character hex value = ";
        message += hex;
    }
    message += "\nExpected Type: ";
    // The expected type is written as a character without the printable check that the found type
    // gets.
    message += static_cast<char>(expected);
    message += "\n";
    message += text;
    return message;
}

} // namespace

InvalidRecordTypeException_t::InvalidRecordTypeException_t(const char* sourceFile, int line, unsigned char found,
                                                           unsigned char expected, const std::string& text)
    : glo::Exception_t(sourceFile, line, Message(found, expected, text)), m_found(found), m_expected(expected)
{
}

} // namespace doc
