/*
 * Builds the texts of the back-end failures that carry numbers, each number in upper-case
 * hexadecimal, and the code's text with a description appended.
 */
#include "usb/USB_Exception.h"

#include <cstring>
#include <sstream>

namespace usb {

namespace {

// The identity bytes are widened to std::uint32_t on the way in, so the stream prints digits
// rather than a character; 0x0B gives "B" and 0x98 gives "98".
std::string UpperHex(std::uint32_t value)
{
    std::ostringstream text;
    text << std::hex << std::uppercase << value;
    return text.str();
}

} // namespace

DataCardUnknown_t::DataCardUnknown_t(const char* sourceFile, int line, const std::uint8_t (&identity)[4])
    : Exception_t(sourceFile, line,
                  "Unknown data card (Mfr=0x" + UpperHex(identity[0]) + " Dev=0x" + UpperHex(identity[1]) + ")")
{
    std::memcpy(m_identity, identity, sizeof m_identity);
}

PageCorrupted_t::PageCorrupted_t(const char* sourceFile, int line, std::uint32_t page)
    : CardCorrupted_t(sourceFile, line, "Data card is corrupted at page 0x" + UpperHex(page)), m_page(page)
{
}

EzUsbDeviceError_t::EzUsbDeviceError_t(const char* sourceFile, int line, std::uint32_t code)
    : win::Error_t(sourceFile, line, code)
{
}

EzUsbDeviceError_t::EzUsbDeviceError_t(const char* sourceFile, int line, std::uint32_t code,
                                       const std::string& description)
    : win::Error_t(sourceFile, line, code)
{
    // The base class has already built the code's text, so the description is appended after it.
    SetMessage(GetMessage() + "\n" + description);
}

} // namespace usb
