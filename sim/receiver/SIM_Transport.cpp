#include "sim/receiver/SIM_Transport.h"

#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

// <stdlib.h> pty calls, declared here because <termios.h> clashes with <asm/termbits.h>.
extern "C" {
int posix_openpt(int flags);
int grantpt(int fd);
int unlockpt(int fd);
int ptsname_r(int fd, char* buf, size_t buflen);
}

namespace sim {

namespace {
std::runtime_error SysError(const char* what)
{
    return std::runtime_error(std::string("picora-sim: ") + what + " failed, errno " + std::to_string(errno));
}
} // namespace

PtyTransport_t::PtyTransport_t()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0)
        throw SysError("posix_openpt");
    char name[128];
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 || ptsname_r(m_master, name, sizeof name) != 0) {
        ::close(m_master);
        throw SysError("pseudo-terminal setup");
    }
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0) {
        ::close(m_master);
        throw SysError("open of the slave");
    }
    // The program gets a name of this line's own: the kernel hands a freed terminal number to
    // the next pseudo-terminal of any process, so a program that opens the port again after a
    // hang-up (a turn-off after an unplug) would reach another test's receiver and hold its port.
    std::string folder = (std::filesystem::temp_directory_path() / "picora-pty-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        Hangup();
        throw SysError("mkdtemp");
    }
    m_folder = folder;
    m_slavePath = folder + "/port";
    if (::symlink(name, m_slavePath.c_str()) != 0) {
        Hangup();
        ::rmdir(m_folder.c_str());
        throw SysError("symlink");
    }
    // Raw from the start, so that nothing is echoed back before the program sets its line up.
    termios2 t{};
    if (::ioctl(m_slave, TCGETS2, &t) == 0) {
        t.c_iflag = 0;
        t.c_oflag = 0;
        t.c_lflag = 0;
        t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | CBAUD)) | CS8 | CREAD | CLOCAL | BOTHER;
        t.c_ispeed = t.c_ospeed = 9600;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::ioctl(m_slave, TCSETS2, &t);
    }
}

PtyTransport_t::~PtyTransport_t()
{
    Hangup();
    ::rmdir(m_folder.c_str());
}

void PtyTransport_t::Hangup()
{
    // The name goes first: from now on an open by it fails as for a vanished port.
    if (!m_slavePath.empty())
        ::unlink(m_slavePath.c_str());
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    // Without the master the kept slave only holds a dead line.
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
}

long PtyTransport_t::Read(std::uint8_t* buffer, std::size_t size)
{
    if (m_master < 0)
        return -1;
    ssize_t n = ::read(m_master, buffer, size);
    if (n > 0)
        return n;
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return -1;
}

bool PtyTransport_t::Write(const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        if (m_master < 0)
            return false;
        ssize_t n = ::write(m_master, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        return false;
    }
    return true;
}

std::uint32_t PtyTransport_t::HostRate() const
{
    // On a master the terminal requests act on the slave: this is the program's setting.
    termios2 t{};
    if (m_master < 0 || ::ioctl(m_master, TCGETS2, &t) != 0)
        return 0;
    return t.c_ospeed;
}

} // namespace sim
