/*
 * Carries the program's remote calls to a simulated handheld over a Unix socket, in the wire
 * format the header sets out. InitEx only opens the socket; m_connected turns true once
 * WaitForEvent reads the handheld's 'H', and requests are refused before that. Invoke and
 * InvokeStream each send one request through Request and read its one answer through ReadAnswer. A
 * stream then sends 'W' writes without waiting, keeping each write's size in m_pendingWrites,
 * while TakeWriteAnswers gathers their 8-byte answers, possibly across several reads, in m_answer.
 * A failed answer read or stream write calls Uninit, so later calls get ErrorNotConnected;
 * block-call failures are kept in m_lastError through Fail.
 */
#include "os/OS_Rapi.h"

#include "os/OS_SocketWire.h"

#include "bin/BIN_LittleEndian.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace os::rapi {

namespace {

// The handheld answers a call at once; a peer silent this long is gone.
constexpr int kAnswerTime = 30000;
// An answer longer than the caller takes is read and dropped up to this size, so that the
// connection stays usable; a longer one ends the connection instead.
constexpr std::uint64_t kDrainLimit = 64u << 20;
// Writes sent before the host waits for the oldest answer.
constexpr std::size_t kWriteWindow = 64;
// Each write's answer is two u32 values, the result and the bytes taken, so 8 bytes.
constexpr std::size_t kWriteAnswer = 8; // result, bytes taken

std::filesystem::path SocketPath()
{
    const char* path = std::getenv("PICORA_PPD_SIM");
    // An empty path means the layer is absent; Available and InitEx both test it.
    return path != nullptr ? path : "";
}

// Maps the errno-style codes of the socket helpers to last-error codes. ENODEV is also what
// TakeWriteAnswers gives for a closed or reset peer, so both read as a broken pipe; any code not
// listed counts as not connected.
std::uint32_t ToLastError(int rc)
{
    switch (rc) {
    case ETIMEDOUT:
        return ErrorTimeout;
    case ENODEV:
    case EPIPE:
        return ErrorBrokenPipe;
    default:
        return ErrorNotConnected;
    }
}

void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t b[4];
    bin::PutU32(b, v);
    out.insert(out.end(), b, b + 4);
}

// A byte count, then each UTF-16 unit low byte first: u"ab" gives 04 00 00 00 61 00 62 00.
void AppendWide(std::vector<std::uint8_t>& out, const std::u16string& text)
{
    AppendLe32(out, static_cast<std::uint32_t>(text.size() * 2));
    for (const char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

} // namespace

bool Available() { return !SocketPath().empty(); }

std::string ErrorText(std::uint32_t code)
{
    switch (code) {
    case ErrorFileNotFound:
        return "The system cannot find the file specified.";
    case ErrorInvalidData:
        return "The data is invalid.";
    case ErrorBrokenPipe:
        return "The pipe has been ended.";
    case ErrorCallNotImplemented:
        return "This function is not supported on this system.";
    case ErrorExceptionInService:
        return "An exception occurred in the service when handling the control request.";
    case ErrorNotConnected:
        return "The device is not connected.";
    case ErrorTimeout:
        return "This operation returned because the timeout period expired.";
    default:
        return {};
    }
}

std::uint32_t Connection_t::InitEx(std::unique_ptr<Connection_t>& connection)
{
    // Reset first, so a start that fails leaves the caller holding no connection.
    connection.reset();
    const std::filesystem::path path = SocketPath();
    if (path.empty())
        return ErrorFileNotFound;
    Descriptor_t connected;
    // A nonzero result means no handheld listens at the path; m_connected stays false until the
    // event says otherwise.
    if (ConnectTagged(path, 'P', kAnswerTime, connected) != 0)
        return ErrorNotConnected;
    connection.reset(new Connection_t(std::move(connected)));
    return 0;
}

Connection_t::~Connection_t() { Uninit(); }

bool Connection_t::WaitForEvent(int timeout)
{
    if (!m_fd.IsValid())
        return false;
    std::uint8_t hello = 0;
    const Deadline_t deadline(timeout);
    // A timeout returns false and leaves m_result untouched, so the caller may wait again; any
    // other read failure counts as the event, with its mapped code.
    if (const int rc = ReadAll(m_fd.Get(), &hello, 1, -1, deadline); rc != 0) {
        if (rc == ETIMEDOUT)
            return false;
        m_result = ToLastError(rc);
        return true;
    }
    if (hello == 'H') {
        m_connected = true;
        m_result = 0;
        return true;
    }
    // Only 'F' followed by four bytes carries a code; any other byte, a short read or a code of 0
    // becomes ErrorNotConnected, so Result never shows 0 for a failed start.
    std::uint8_t code[4] = {};
    if (hello != 'F' || ReadAll(m_fd.Get(), code, 4, -1, deadline) != 0)
        m_result = ErrorNotConnected;
    else
        m_result = bin::GetU32(code) != 0 ? bin::GetU32(code) : ErrorNotConnected;
    return true;
}

void Connection_t::Uninit() noexcept
{
    if (!m_fd.IsValid())
        return;
    // 'U' is sent only on a connection the handheld accepted; its write result is not checked
    // because the socket closes next either way.
    if (m_connected) {
        const char end = 'U';
        WriteAll(m_fd.Get(), &end, 1, -1, Deadline_t(kAnswerTime));
    }
    m_fd.Close();
    m_connected = false;
}

bool Connection_t::Fail(std::uint32_t code)
{
    m_lastError = code;
    return false;
}

bool Connection_t::Request(char kind, const std::u16string& library, const std::u16string& function,
                           const std::vector<std::uint8_t>& input)
{
    if (!m_fd.IsValid() || !m_connected)
        return Fail(ErrorNotConnected);
    // The input length must fit the u32 length field of the request.
    if (input.size() > 0xFFFFFFFFu)
        return Fail(ErrorInvalidData);
    // The head is kind, library, function and input length; for 'I', library u"a", function u"f"
    // and 3 input bytes it is 1+4+2+4+2+4 = 17 bytes, then the 3 input bytes.
    std::vector<std::uint8_t> head{static_cast<std::uint8_t>(kind)};
    AppendWide(head, library);
    AppendWide(head, function);
    AppendLe32(head, static_cast<std::uint32_t>(input.size()));
    // A failed send is recorded but does not end the connection here.
    if (const int rc = WritePromptly(m_fd.Get(), head.data(), head.size(), input.data(), input.size(), Deadline_t(kAnswerTime));
        rc != 0)
        return Fail(ToLastError(rc));
    return true;
}

bool Connection_t::ReadAnswer(std::uint64_t limit, std::vector<std::uint8_t>& result, std::uint64_t& resultSize)
{
    result.clear();
    resultSize = 0;
    const Deadline_t deadline(kAnswerTime);
    std::uint8_t head[8];
    if (const int rc = ReadAll(m_fd.Get(), head, 8, -1, deadline); rc != 0) {
        Uninit();
        return Fail(ToLastError(rc));
    }
    const std::uint32_t error = bin::GetU32(head);
    const std::uint32_t size = bin::GetU32(head + 4);
    // A failure answer with no payload keeps the connection usable; only its code is recorded.
    if (error != 0) {
        if (size != 0) { // a failure carries nothing: the peer is out of step
            Uninit();
            return Fail(ErrorInvalidData);
        }
        return Fail(error);
    }
    resultSize = size;
    // An answer within the caller's limit is read whole into `result`.
    if (size <= limit) {
        result.resize(size);
        if (const int rc = ReadAll(m_fd.Get(), result.data(), size, -1, deadline); rc != 0) {
            result.clear();
            Uninit();
            return Fail(ToLastError(rc));
        }
        return true;
    }
    // Past kDrainLimit (64 MiB) the connection is ended, yet the call still succeeds with `result`
    // empty and `resultSize` set, as for any answer over the limit.
    if (size > kDrainLimit) {
        Uninit();
        return true;
    }
    // Dropped in 4 KiB reads so the next request finds the socket at an answer boundary: 10000
    // bytes go as 4096, 4096 and 1808.
    std::uint8_t sink[4096];
    for (std::uint64_t left = size; left > 0;) {
        const std::size_t n = left < sizeof sink ? static_cast<std::size_t>(left) : sizeof sink;
        if (const int rc = ReadAll(m_fd.Get(), sink, n, -1, deadline); rc != 0) {
            Uninit();
            return Fail(ToLastError(rc));
        }
        left -= n;
    }
    return true;
}

bool Connection_t::Invoke(const std::u16string& library, const std::u16string& function,
                          const std::vector<std::uint8_t>& input, std::uint64_t limit, std::vector<std::uint8_t>& result,
                          std::uint64_t& resultSize)
{
    // Cleared here too, for the case where Request fails and ReadAnswer never runs.
    result.clear();
    resultSize = 0;
    return Request('I', library, function, input) && ReadAnswer(limit, result, resultSize);
}

std::unique_ptr<Stream_t> Connection_t::InvokeStream(const std::u16string& library, const std::u16string& function,
                                                     const std::vector<std::uint8_t>& input)
{
    std::vector<std::uint8_t> result;
    std::uint64_t size = 0;
    // A limit of 0 keeps no answer bytes; any the handheld sends are drained.
    if (!Request('S', library, function, input) || !ReadAnswer(0, result, size))
        return nullptr;
    // The write state lives in the connection, so each new stream starts with no pending writes,
    // no partial answer and no failure.
    m_pendingWrites.clear();
    m_answerFill = 0;
    m_writeFailure = 0;
    return std::unique_ptr<Stream_t>(new Stream_t(*this));
}

std::uint32_t Connection_t::TakeWriteAnswers(bool wait)
{
    const Deadline_t deadline(kAnswerTime);
    bool took = false;
    while (!m_pendingWrites.empty()) {
        if (!m_fd.IsValid())
            return ErrorNotConnected;
        // Whatever answers have come, in one read: the handheld sends those of writes that
        // reached it together.
        std::uint8_t bytes[kWriteWindow * kWriteAnswer];
        // The bytes still owed, less those of a partial answer already held: 3 pending writes with
        // 5 bytes held leaves 19.
        const std::size_t owed = m_pendingWrites.size() * kWriteAnswer - m_answerFill;
        const ssize_t n = ::recv(m_fd.Get(), bytes, owed < sizeof bytes ? owed : sizeof bytes, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing to read: without `wait`, or once an answer was taken, return; otherwise wait for
        // input until the deadline.
        if (n < 0 && errno == EAGAIN) {
            if (!wait || took)
                return 0;
            if (const int rc = WaitFor(m_fd.Get(), POLLIN, -1, deadline); rc != 0) {
                Uninit();
                return ToLastError(rc);
            }
            continue;
        }
        // A read of 0 means the peer closed; a reset is treated the same way.
        if (n <= 0) {
            const int rc = n == 0 || errno == ECONNRESET ? ENODEV : errno;
            Uninit();
            return ToLastError(rc);
        }
        // Answers arrive in the order of the writes; a break leaves a partial answer in m_answer
        // for the next read. Only the first failure is kept: a nonzero result, or a taken count
        // different from the size sent, which becomes ErrorWriteFault.
        for (ssize_t at = 0; at < n;) {
            const std::size_t step =
                std::min(static_cast<std::size_t>(n - at), kWriteAnswer - static_cast<std::size_t>(m_answerFill));
            std::memcpy(m_answer + m_answerFill, bytes + at, step);
            m_answerFill += static_cast<std::uint8_t>(step);
            at += static_cast<ssize_t>(step);
            if (m_answerFill < kWriteAnswer)
                break;
            m_answerFill = 0;
            took = true;
            const std::uint32_t asked = m_pendingWrites.front();
            m_pendingWrites.pop_front();
            if (m_writeFailure == 0 && bin::GetU32(m_answer) != 0)
                m_writeFailure = bin::GetU32(m_answer);
            else if (m_writeFailure == 0 && bin::GetU32(m_answer + 4) != asked)
                m_writeFailure = ErrorWriteFault;
        }
        // One pass is enough when not waiting or after an answer was taken.
        if (!wait || took)
            return 0;
    }
    return 0;
}

std::uint32_t Connection_t::StreamWrite(const void* data, std::uint32_t size, std::uint32_t& written)
{
    written = 0;
    // The answers are taken when the window is full: a failure shows within a window's writes,
    // at the latest at the release.
    if (m_pendingWrites.size() >= kWriteWindow)
        if (const std::uint32_t rc = TakeWriteAnswers(true); rc != 0)
            return rc;
    // A failure from any earlier write's answer fails this write and every later one, with
    // `written` left at 0.
    if (m_writeFailure != 0)
        return m_writeFailure;
    if (!m_fd.IsValid() || !m_connected)
        return ErrorNotConnected;
    // For 1000 bytes the head is 'W' E8 03 00 00, followed by the data.
    std::uint8_t head[5] = {'W'};
    bin::PutU32(head + 1, size);
    if (const int rc = WritePromptly(m_fd.Get(), head, sizeof head, data, size, Deadline_t(kAnswerTime)); rc != 0) {
        Uninit();
        return ToLastError(rc);
    }
    // The size is kept so its answer's taken count can be checked.
    m_pendingWrites.push_back(size);
    written = size; // a short take shows in its answer, which fails a later write or the release
    return 0;
}

std::uint32_t Connection_t::StreamRelease()
{
    // Every write answer is taken first, so the 4 bytes read after 'R' are the release's result
    // and not a leftover write answer.
    while (!m_pendingWrites.empty())
        if (const std::uint32_t rc = TakeWriteAnswers(true); rc != 0)
            return rc;
    if (m_writeFailure != 0)
        return m_writeFailure;
    if (!m_fd.IsValid() || !m_connected)
        return ErrorNotConnected;
    const char release = 'R';
    if (const int rc = WriteAll(m_fd.Get(), &release, 1, -1, Deadline_t(kAnswerTime)); rc != 0) {
        Uninit();
        return ToLastError(rc);
    }
    std::uint8_t answer[4];
    if (const int rc = ReadAll(m_fd.Get(), answer, 4, -1, Deadline_t(kAnswerTime)); rc != 0) {
        Uninit();
        return ToLastError(rc);
    }
    return bin::GetU32(answer);
}

Stream_t::~Stream_t() = default;

std::uint32_t Stream_t::Write(const void* data, std::uint32_t size, std::uint32_t& written)
{
    written = 0;
    // After Release every call fails with ErrorNotConnected.
    if (m_released)
        return ErrorNotConnected;
    return m_connection->StreamWrite(data, size, written);
}

std::uint32_t Stream_t::Release()
{
    if (m_released)
        return ErrorNotConnected;
    // Set before the call, so even a release that fails is not repeated.
    m_released = true;
    return m_connection->StreamRelease();
}

} // namespace os::rapi
