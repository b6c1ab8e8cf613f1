#pragma once
// The remote-call layer of a Pocket PC handheld as the program calls it: a connection start
// whose event tells when the handheld answered, block-mode calls of a named function of a
// handheld library with the last-error code of a failure, a stream-mode call that gives a
// stream to write into and release, and the connection end. Linux has no such layer, so these
// reach a simulated handheld at the Unix socket named by PICORA_PPD_SIM; without the variable
// the layer is absent.
//
// Wire (all numbers little-endian u32 unless said otherwise). The host connects and sends the
// byte 'P'; the handheld then sends 'H' (connected) or 'F' and a last-error code (its
// connection failed), or nothing. Requests, one at a time:
//   'I' block call:  [lib bytes][lib, UTF-16LE][fn bytes][fn, UTF-16LE][in bytes][in]
//                    answer [error][n][n bytes]; error 0 is success, else the last-error code
//                    of the failure and n is 0.
//   'S' stream call: as 'I'; on success the stream is open.
//   'W' write:       [n][n bytes]; answer [result][written]; result 0 is S_OK.
//   'R' release:     answer [result]; the handheld takes the file when it is whole.
//   'U' end:         no answer; the host closes. A connection that closes without it was
//                    dropped, not ended.
// Writes do not wait for their answers; the answers are read as they come, and a write that
// failed fails the next write or the release.

#include "os/OS_Descriptor.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace os::rapi {

// Last-error codes this layer gives itself; the handheld gives any other.
inline constexpr std::uint32_t ErrorFileNotFound = 2;
inline constexpr std::uint32_t ErrorInvalidData = 13;
inline constexpr std::uint32_t ErrorWriteFault = 29;
inline constexpr std::uint32_t ErrorBrokenPipe = 109;
inline constexpr std::uint32_t ErrorCallNotImplemented = 120;
inline constexpr std::uint32_t ErrorExceptionInService = 1064;
inline constexpr std::uint32_t ErrorNotConnected = 1167;
inline constexpr std::uint32_t ErrorTimeout = 1460;

// Whether the layer is installed: PICORA_PPD_SIM is set and not empty.
bool Available();

// The system text of a last-error code; empty for a code it does not know.
std::string ErrorText(std::uint32_t code);

class Connection_t;

// A handheld file being written (IRAPIStream).
class Stream_t {
public:
    ~Stream_t(); // without Release: dropped, the handheld keeps its previous file
    Stream_t(const Stream_t&) = delete;
    Stream_t& operator=(const Stream_t&) = delete;

    // ISequentialStream::Write: 0 (S_OK) or a failure; `written` the bytes the handheld took.
    std::uint32_t Write(const void* data, std::uint32_t size, std::uint32_t& written);
    // IUnknown::Release: waits for every write's answer; 0 when all were taken whole.
    std::uint32_t Release();

private:
    friend class Connection_t;
    explicit Stream_t(Connection_t& connection) : m_connection(&connection) {}
    Connection_t* m_connection;
    bool m_released = false;
};

class Connection_t {
public:
    // CeRapiInitEx: 0 and a connection under way, or the last-error code of a start that
    // could not even begin (the layer is absent, no handheld listens).
    static std::uint32_t InitEx(std::unique_ptr<Connection_t>& connection);
    ~Connection_t(); // ends the connection (Uninit) when that was not done
    Connection_t(const Connection_t&) = delete;
    Connection_t& operator=(const Connection_t&) = delete;

    // Waits up to `timeout` ms for the connection's event: false when it ran out.
    bool WaitForEvent(int timeout);
    // The result member once the event came: 0 connected, else the failure's code.
    std::uint32_t Result() const noexcept { return m_result; }
    // CeRapiUninit; the later calls fail.
    void Uninit() noexcept;

    // CeRapiInvoke in block mode. True: `result` holds the answer when its size is at most
    // `limit`; a longer answer is not kept (`result` empty) and `resultSize` tells its size.
    // False: GetLastError tells why.
    bool Invoke(const std::u16string& library, const std::u16string& function,
                const std::vector<std::uint8_t>& input, std::uint64_t limit, std::vector<std::uint8_t>& result,
                std::uint64_t& resultSize);
    // CeRapiInvoke in stream mode: the stream, or null and GetLastError.
    std::unique_ptr<Stream_t> InvokeStream(const std::u16string& library, const std::u16string& function,
                                           const std::vector<std::uint8_t>& input);
    // CeGetLastError: the code of the last failed call.
    std::uint32_t GetLastError() const noexcept { return m_lastError; }

private:
    friend class Stream_t;
    explicit Connection_t(Descriptor_t socket) : m_fd(std::move(socket)) {}
    bool Request(char kind, const std::u16string& library, const std::u16string& function,
                 const std::vector<std::uint8_t>& input);
    bool ReadAnswer(std::uint64_t limit, std::vector<std::uint8_t>& result, std::uint64_t& resultSize);
    bool Fail(std::uint32_t code);
    std::uint32_t StreamWrite(const void* data, std::uint32_t size, std::uint32_t& written);
    std::uint32_t StreamRelease();
    // Takes the answers that have come (with `wait`, at least one); 0 or the code that ended the
    // connection.
    std::uint32_t TakeWriteAnswers(bool wait);

    Descriptor_t m_fd;
    std::uint32_t m_result = 0;
    std::uint32_t m_lastError = 0;
    bool m_connected = false;
    // Writes whose answers are still to come, and the first failure among those that came.
    std::deque<std::uint32_t> m_pendingWrites; // their sizes
    std::uint8_t m_answer[8] = {};              // the answer being read
    std::uint8_t m_answerFill = 0;
    std::uint32_t m_writeFailure = 0;
};

} // namespace os::rapi
