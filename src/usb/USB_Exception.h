#pragma once
// Failures of the data-card back-end.

#include "glo/GLO_Exception.h"
#include "win/WIN_Exception.h"

#include <cstdint>
#include <string>

namespace usb {

class Exception_t : public glo::CommunicationsError_t {
public:
    // The message is empty but where a diagnostic says what the programmer answered.
    Exception_t(const char* sourceFile, int line, std::string message = {})
        : glo::CommunicationsError_t(sourceFile, line, std::move(message)) {}
};

class DataCardMissing_t : public Exception_t {
public:
    DataCardMissing_t(const char* sourceFile, int line) : Exception_t(sourceFile, line, "Data card is missing") {}
};

// "Unknown data card (Mfr=0x98 Dev=0x7B)": the maker and device codes in upper-case
// hexadecimal without leading zeros; keeps the four identity bytes.
class DataCardUnknown_t : public Exception_t {
public:
    DataCardUnknown_t(const char* sourceFile, int line, const std::uint8_t (&identity)[4]);
    const std::uint8_t (&GetIdentity() const noexcept)[4] { return m_identity; }

private:
    std::uint8_t m_identity[4];
};

class CardCorrupted_t : public Exception_t {
public:
    CardCorrupted_t(const char* sourceFile, int line) : Exception_t(sourceFile, line, "Data card is corrupted") {}

protected:
    CardCorrupted_t(const char* sourceFile, int line, std::string message)
        : Exception_t(sourceFile, line, std::move(message)) {}
};

class BbtCorrupted_t : public CardCorrupted_t {
public:
    BbtCorrupted_t(const char* sourceFile, int line) : CardCorrupted_t(sourceFile, line, "BBT is corrupted") {}
};

// "Data card is corrupted at page 0x" and the page number in upper-case hexadecimal.
class PageCorrupted_t : public CardCorrupted_t {
public:
    PageCorrupted_t(const char* sourceFile, int line, std::uint32_t page);
    std::uint32_t GetPage() const noexcept { return m_page; }

private:
    std::uint32_t m_page;
};

// The programmer did not open, or one of its driver requests failed while no stop was asked
// for. The code is an errno value: ECANCELED (a pipe was aborted), ENOENT (no such
// programmer), ENODEV (it is gone), EBUSY (another program holds it), or another.
class EzUsbDeviceError_t : public win::Error_t {
public:
    EzUsbDeviceError_t(const char* sourceFile, int line, std::uint32_t code);
    // The code's text followed by a line feed and `description`.
    EzUsbDeviceError_t(const char* sourceFile, int line, std::uint32_t code, const std::string& description);
};

} // namespace usb
