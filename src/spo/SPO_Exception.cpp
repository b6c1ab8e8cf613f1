/*
 * Builds the port's exceptions: CommError_t turns a line-error mask into one message, and
 * CommFileError_t keeps a system error code with its text. Both put the number, as text, into the
 * sub id.
 */
#include "spo/SPO_Exception.h"

#include "win/WIN_Exception.h"

#include <cerrno>

namespace spo {

std::string CommError_t::MaskText(std::uint32_t mask)
{
    static const struct {
        std::uint32_t bit;
        const char* text;
    } rows[] = {
        {Mode, "The requested mode is not supported, or the hFile parameter is invalid."},
        {Break, "The hardware detected a break condition."},
        {DNS, "A parallel device is not selected."},
        {Frame, "The hardware detected a framing error."},
        {IOE, "An I/O error occurred during communications with the device."},
        {OOP, "A parallel device signaled that it is out of paper."},
        {Overrun, "A character-buffer overrun has occurred. The next character is lost."},
        {PTO, "A time-out occurred on a parallel device."},
        {RxOver, "An input buffer overflow has occurred."},
        {RxParity, "The hardware detected a parity error."},
        {TxFull, "The application tried to transmit a character, but the output buffer was full."},
    };
    // The first row in table order with its bit set gives the text, so the order decides. Mask
    // 0x0012 (Overrun and Break) reads as the break, because Break's row comes before Overrun's.
    for (const auto& row : rows)
        if ((mask & row.bit) != 0)
            return row.text;
    // With no listed bit set, this text carries the number: mask 0 gives 0 and mask 0x0020 gives
    // 32.
    return "Unknown Communications Error: " + std::to_string(mask);
}

CommError_t::CommError_t(const char* sourceFile, int line, std::uint32_t mask)
    : Exception_t(sourceFile, line, MaskText(mask)), m_mask(mask)
{
    SetSubId(std::to_string(mask));
}

// errno is read when the object is built, so the object must be made before any other call can
// change errno.
CommFileError_t::CommFileError_t(const char* sourceFile, int line)
    : CommFileError_t(sourceFile, line, static_cast<std::uint32_t>(errno))
{
}

CommFileError_t::CommFileError_t(const char* sourceFile, int line, std::uint32_t code)
    : Exception_t(sourceFile, line, win::ErrorText(code)), m_code(code)
{
    SetSubId(std::to_string(code));
}

bool CommFileError_t::IsBusy() const noexcept
{
    return m_code == EBUSY;
}

} // namespace spo
