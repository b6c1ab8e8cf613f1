// The kernel's own terminal structure (termios2) is used throughout, so that any rate can be
// set; <termios.h> must therefore stay out of this file.
#include "spo/SPO_CommFile.h"

#include "os/OS_System.h"
#include "spo/SPO_Exception.h"
#include "thr/THR_Deadline.h"

#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace spo {

namespace {

// Requests whose argument is a number, not a pointer.
int IoctlValue(int fd, unsigned long request, long value)
{
    return os::System().Ioctl(fd, request, reinterpret_cast<void*>(value));
}

void Flush(int fd, int which)
{
    IoctlValue(fd, TCFLSH, which);
}

// Bytes the driver still holds for sending. A line that cannot say has hung up (an adapter
// pulled, the other end of a pseudo-terminal closed): its bytes cannot be known to have left.
int QueuedOutput(int fd)
{
    int queued = 0;
    if (os::System().Ioctl(fd, TIOCOUTQ, &queued) != 0)
        throw CommFileError_t(GLO_HERE);
    return queued;
}

// Holds the exclusivity of a line being opened and gives it back unless the open succeeds.
class Exclusive_t {
public:
    explicit Exclusive_t(int fd) : m_fd(fd) {}
    ~Exclusive_t()
    {
        if (m_fd >= 0)
            os::System().Ioctl(m_fd, TIOCNXCL, nullptr);
    }
    Exclusive_t(const Exclusive_t&) = delete;
    Exclusive_t& operator=(const Exclusive_t&) = delete;
    void Keep() noexcept { m_fd = -1; }

private:
    int m_fd;
};

} // namespace

void CommFile_t::Close() noexcept
{
    if (m_handle.IsValid())
        os::System().Ioctl(m_handle.Get(), TIOCNXCL, nullptr);
    m_handle.Close();
}

void CommFile_t::Open(const std::string& portName, std::uint32_t baudRate, std::uint8_t parity,
                      std::uint8_t dataBits, std::uint8_t stopBits, bool dsrDtrHandshake, bool ctsRtsHandshake,
                      bool xonXoff, std::uint32_t, std::uint32_t, char xonChar, char xoffChar, std::uint16_t,
                      std::uint16_t)
{
    Close();
    os::System_t& system = os::System();
    win::Handle_t handle(system.Open(portName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0));
    if (!handle.IsValid())
        throw CommFileError_t(GLO_HERE);
    const int fd = handle.Get();

    // Only terminals: a plain file or another device would take our bytes without complaint.
    struct stat info {};
    termios2 t{};
    if (system.FStat(fd, &info) != 0)
        throw CommFileError_t(GLO_HERE);
    if (!S_ISCHR(info.st_mode) || system.Ioctl(fd, TCGETS2, &t) != 0)
        throw CommFileError_t(GLO_HERE, ENOTTY);
    // Held by another program: the advisory lock catches even those allowed past TIOCEXCL, and
    // a line another program took for itself is refused to root too (whom the open lets in),
    // so that closing it never takes the other's exclusivity away.
    if (system.Flock(fd, LOCK_EX | LOCK_NB) != 0)
        throw CommFileError_t(GLO_HERE, errno == EWOULDBLOCK ? EBUSY : static_cast<std::uint32_t>(errno));
    if (int taken = 0; system.Ioctl(fd, TIOCGEXCL, &taken) == 0 && taken != 0)
        throw CommFileError_t(GLO_HERE, EBUSY);
    if (system.Ioctl(fd, TIOCEXCL, nullptr) != 0)
        throw CommFileError_t(GLO_HERE);
    Exclusive_t exclusive(fd);

    t.c_iflag = IGNBRK;
    if (xonXoff)
        t.c_iflag |= IXON | IXOFF;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= CLOCAL | CREAD | BOTHER | (BOTHER << IBSHIFT);
    switch (dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    if (parity == OddParity)
        t.c_cflag |= PARENB | PARODD;
    else if (parity == EvenParity)
        t.c_cflag |= PARENB;
    if (stopBits == TwoStopBits)
        t.c_cflag |= CSTOPB;
    if (ctsRtsHandshake)
        t.c_cflag |= CRTSCTS;
    t.c_ispeed = t.c_ospeed = baudRate;
    t.c_cc[VSTART] = static_cast<cc_t>(xonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(xoffChar);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (system.Ioctl(fd, TCSETS2, &t) != 0)
        throw CommFileError_t(GLO_HERE);

    // DTR and RTS held on unless the handshakes drive them; a line without modem lines
    // (a pseudo-terminal) has nothing to set.
    if (!dsrDtrHandshake && !ctsRtsHandshake) {
        int lines = TIOCM_DTR | TIOCM_RTS;
        system.Ioctl(fd, TIOCMBIS, &lines);
    }
    // Stale input goes; output is left alone: on a pseudo-terminal it may still hold the last
    // acknowledgement of the program that closed the line just before, which the peer must get.
    Flush(fd, TCIFLUSH);
    exclusive.Keep();
    m_handle = std::move(handle);
    m_counts = {};
    m_keepsCounts = true;
    TakeLineErrors(); // a pending error state is cleared
}

std::uint32_t CommFile_t::GetBaudRate() const
{
    termios2 t{};
    if (os::System().Ioctl(m_handle.Get(), TCGETS2, &t) != 0)
        throw CommFileError_t(GLO_HERE);
    return t.c_ospeed;
}

void CommFile_t::SetBaudRate(std::uint32_t rate)
{
    termios2 t{};
    if (os::System().Ioctl(m_handle.Get(), TCGETS2, &t) != 0)
        throw CommFileError_t(GLO_HERE);
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = t.c_ospeed = rate;
    if (os::System().Ioctl(m_handle.Get(), TCSETS2, &t) != 0)
        throw CommFileError_t(GLO_HERE);
}

std::uint32_t CommFile_t::TakeLineErrors()
{
    if (!m_keepsCounts)
        return 0;
    serial_icounter_struct now{};
    if (os::System().Ioctl(m_handle.Get(), TIOCGICOUNT, &now) != 0) {
        // A line that keeps no counts (a pseudo-terminal, a USB adapter) reports none, now and later.
        m_keepsCounts = errno != ENOTTY && errno != EINVAL;
        return 0;
    }
    std::uint32_t mask = 0;
    if (static_cast<std::uint32_t>(now.frame) != m_counts.frame)
        mask |= CommError_t::Frame;
    if (static_cast<std::uint32_t>(now.overrun) != m_counts.overrun)
        mask |= CommError_t::Overrun;
    if (static_cast<std::uint32_t>(now.parity) != m_counts.parity)
        mask |= CommError_t::RxParity;
    if (static_cast<std::uint32_t>(now.brk) != m_counts.brk)
        mask |= CommError_t::Break;
    if (static_cast<std::uint32_t>(now.buf_overrun) != m_counts.bufOverrun)
        mask |= CommError_t::RxOver;
    m_counts = {static_cast<std::uint32_t>(now.frame), static_cast<std::uint32_t>(now.overrun),
                static_cast<std::uint32_t>(now.parity), static_cast<std::uint32_t>(now.brk),
                static_cast<std::uint32_t>(now.buf_overrun)};
    return mask;
}

void CommFile_t::Write(const void* bytes, std::size_t count, int timeout, thr::Event_t& abortEvent)
{
    const int fd = m_handle.Get();
    const thr::Deadline_t deadline(timeout);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = os::System().Write(fd, p + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            throw CommFileError_t(GLO_HERE);
        // The driver's queue is full: wait until it takes more, the abort, or the end of the time.
        const std::size_t which = thr::WaitForAny({abortEvent, thr::WaitItem_t::Writable(fd)}, deadline.Remaining());
        if (which == 0 || which == thr::WaitTimeout) {
            Flush(fd, TCOFLUSH);
            if (which == 0)
                throw glo::Terminate_t(GLO_HERE);
            throw glo::Timeout_t(GLO_HERE);
        }
    }
    Drain(deadline, abortEvent);
}

void CommFile_t::Drain(const thr::Deadline_t& deadline, thr::Event_t& abortEvent)
{
    const int fd = m_handle.Get();
    // The driver's queue is waited out in steps of about the time its bytes take on the line,
    // so that the abort and the time-out still end the wait.
    int left = QueuedOutput(fd);
    for (; left > 0 && !deadline.Expired(); left = QueuedOutput(fd)) {
        const std::uint32_t rate = std::max<std::uint32_t>(GetBaudRate(), 1);
        const auto lineTime = static_cast<int>(std::min<std::uint64_t>(
            std::uint64_t{static_cast<unsigned>(left)} * 10000 / rate + 1, 1000));
        const int remaining = deadline.Remaining();
        if (abortEvent.Wait(remaining < 0 ? lineTime : std::min(lineTime, remaining))) {
            Flush(fd, TCOFLUSH);
            throw glo::Terminate_t(GLO_HERE);
        }
    }
    // Then what the transmitter itself still holds; with the queue empty that is a few bytes.
    if (left == 0 && IoctlValue(fd, TCSBRK, 1) != 0 && errno != EINTR)
        throw CommFileError_t(GLO_HERE);
    if (left == 0)
        left = QueuedOutput(fd);
    const std::uint32_t mask = TakeLineErrors();
    // Bytes still queued after the drain: a line that does not send (it is held back, or gone).
    if (mask != 0 || left > 0) {
        Flush(fd, TCOFLUSH);
        throw CommError_t(GLO_HERE, mask);
    }
}

std::pair<const std::uint8_t*, std::size_t> CommFile_t::Read(int timeout, thr::Event_t& abortEvent)
{
    const int fd = m_handle.Get();
    const thr::Deadline_t deadline(timeout);
    for (;;) {
        if (const std::uint32_t mask = TakeLineErrors(); mask != 0)
            throw CommError_t(GLO_HERE, mask);
        // One look at the abort and the line together, the abort first, so that it wins over
        // bytes already waiting; a silent line costs nothing: the look sleeps in the kernel
        // until a byte, the abort or the end of the time.
        const std::size_t which = thr::WaitForAny({abortEvent, thr::WaitItem_t::Readable(fd)}, deadline.Remaining());
        if (which == 0)
            throw glo::Terminate_t(GLO_HERE);
        if (which == thr::WaitTimeout)
            throw glo::Timeout_t(GLO_HERE);
        const ssize_t n = os::System().Read(fd, m_buffer, sizeof m_buffer);
        if (n > 0)
            return {m_buffer, static_cast<std::size_t>(n)};
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // End of file on a terminal that the look called ready: the other end hung up.
        if (n == 0)
            throw CommFileError_t(GLO_HERE, EIO);
        throw CommFileError_t(GLO_HERE); // the line is gone (EIO after a hang-up)
    }
}

} // namespace spo
