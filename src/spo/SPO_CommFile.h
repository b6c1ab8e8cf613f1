#pragma once
// A serial port: its device file in raw mode, read and written without blocking, every wait on
// the port and the abort event together.

#include "thr/THR_Deadline.h"
#include "thr/THR_Event.h"
#include "win/WIN_Handle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace spo {

enum : std::uint8_t { NoParity = 0, OddParity = 1, EvenParity = 2 };
enum : std::uint8_t { OneStopBit = 0, TwoStopBits = 2 };

class CommFile_t {
public:
    static constexpr std::size_t ReadBufferSize = 256;

    CommFile_t() = default;
    ~CommFile_t() { Close(); }
    CommFile_t(const CommFile_t&) = delete;
    CommFile_t& operator=(const CommFile_t&) = delete;

    // Opens a terminal device that no one else holds and sets the line up. The queue sizes and
    // limits are the driver's own business here and are accepted for the record only. A port
    // another program holds, exclusively or under its lock: CommFileError_t with EBUSY.
    void Open(const std::string& portName, std::uint32_t baudRate, std::uint8_t parity, std::uint8_t dataBits,
              std::uint8_t stopBits, bool dsrDtrHandshake, bool ctsRtsHandshake, bool xonXoff,
              std::uint32_t inputQueue, std::uint32_t outputQueue, char xonChar, char xoffChar,
              std::uint16_t xonLimit, std::uint16_t xoffLimit);
    bool IsOpen() const noexcept { return m_handle.IsValid(); }
    // Gives the line's exclusivity back first: the terminal keeps it for as long as anyone else
    // holds the line open (a peer on a pseudo-terminal, a second program), and would refuse
    // every later open by a user without privileges.
    void Close() noexcept;

    std::uint32_t GetBaudRate() const;
    // Any rate: those without a classic constant (14400) go through the arbitrary-rate request.
    void SetBaudRate(std::uint32_t rate);

    // Returns once every byte has left the driver: a caller may change the rate right after.
    // Bytes still queued when the time is up: CommError_t (with the line's error mask, 0 when
    // none); a line that hangs up meanwhile: CommFileError_t. The abort ends the wait at once.
    void Write(const void* bytes, std::size_t count, int timeout, thr::Event_t& abortEvent);
    // At least one byte, at most ReadBufferSize; the pointer is valid until the next Read.
    std::pair<const std::uint8_t*, std::size_t> Read(int timeout, thr::Event_t& abortEvent);

    int Descriptor() const noexcept { return m_handle.Get(); }

private:
    // Line errors counted by the driver since the last look, as a CommError_t mask.
    std::uint32_t TakeLineErrors();
    // Waits until the driver has sent what it holds, within the deadline.
    void Drain(const thr::Deadline_t& deadline, thr::Event_t& abortEvent);

    win::Handle_t m_handle;
    std::uint8_t m_buffer[ReadBufferSize] = {};
    struct Counts_t {
        std::uint32_t frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
    } m_counts;
    // False once the driver said it keeps no counts: it is not asked at every read and write.
    bool m_keepsCounts = true;
};

} // namespace spo
