// The built Picora as a person runs it from a terminal, as a user without root, against
// picora-sim or a simulated receiver in this process: the progress bar on a pseudo-terminal goes
// back to the start of its line, which fits the terminal's width, and a message starts on a line
// of its own; Ctrl-C, the terminal closing or a plain kill at any moment of the run ends it with
// exit code 1 and gives the port back, so that the next run reads from the same receiver, while a
// transfer that is done stays done whatever request follows; under nohup the terminal closing
// leaves it going on.

#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Images.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Transport.h"
#include "sim/receiver/SIM_UsbTransport.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/UsbSimFolder.h"

#include <gtest/gtest.h>

#include <pty.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A program run as the unprivileged user in a session of its own, reading nothing, its standard
// output and error on the descriptors given (-1: the test's own), started to ignore the signal
// `ignored` (0: none), as nohup starts one.
class Process_t {
public:
    Process_t(const std::vector<std::string>& args, int output, int error, int ignored = 0)
    {
        // Made before the fork: the child of a process with threads only execs.
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("fork");
        if (m_pid != 0)
            return;
        ::setsid();
        test::detail::DropPrivileges();
        const int none = ::open("/dev/null", O_RDWR);
        ::dup2(none, STDIN_FILENO);
        if (output >= 0)
            ::dup2(output, STDOUT_FILENO);
        if (error >= 0)
            ::dup2(error, STDERR_FILENO);
        if (ignored != 0)
            ::signal(ignored, SIG_IGN);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ~Process_t()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
    }
    Process_t(const Process_t&) = delete;
    Process_t& operator=(const Process_t&) = delete;

    void Signal(int signal) const { ::kill(m_pid, signal); }
    // The exit code, or 128 + the signal that ended it.
    int Wait()
    {
        m_ended = true;
        return test::detail::WaitFor(m_pid);
    }
    // Sends the signal again and again, a millisecond apart, until the program has ended; its
    // exit code as Wait gives it. The ended program is looked at without being reaped, so that
    // no signal can reach another process that took its id.
    int SignalUntilEnded(int signal)
    {
        for (;;) {
            siginfo_t ended{};
            if (::waitid(P_PID, static_cast<id_t>(m_pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                ended.si_pid == m_pid)
                return Wait();
            ::kill(m_pid, signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
};

struct Pipe_t {
    Pipe_t()
    {
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
    }
    ~Pipe_t()
    {
        CloseWrite();
        if (fds[0] >= 0)
            ::close(fds[0]);
    }
    void CloseWrite()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

// One line from a descriptor; empty at its end or after `timeout` milliseconds (-1: none).
std::string ReadLine(int fd, int timeout)
{
    std::string line;
    for (;;) {
        pollfd item{fd, POLLIN, 0};
        char c = 0;
        if (::poll(&item, 1, timeout) <= 0 || ::read(fd, &c, 1) != 1 || c == '\n')
            return line;
        line += c;
    }
}

// picora-sim with its port registered, as the unprivileged user. Its transcript (standard
// error) is read as it comes, so that the test can act at a given frame of the exchange.
class Simulator_t {
public:
    explicit Simulator_t(std::vector<std::string> options)
    {
        options.insert(options.begin(), {PICORA_SIM_PATH, "--register"});
        m_process = std::make_unique<Process_t>(options, m_out.fds[1], m_transcript.fds[1]);
        m_out.CloseWrite();
        m_transcript.CloseWrite();
        m_reader = std::thread([this] {
            // Until the simulator ends, however long it is quiet.
            for (std::string line = ReadLine(m_transcript.fds[0], -1);; line = ReadLine(m_transcript.fds[0], -1)) {
                const std::lock_guard<std::mutex> hold(m_lock);
                if (line.empty()) {
                    m_ended = true;
                    m_changed.notify_all();
                    return;
                }
                m_lines.push_back(line);
                m_lastLine = std::chrono::steady_clock::now();
                m_changed.notify_all();
            }
        });
        m_port = ReadLine(m_out.fds[0], 20000);
    }
    ~Simulator_t()
    {
        m_process->Signal(SIGTERM);
        m_process->Wait();
        m_reader.join();
    }

    const std::string& Port() const { return m_port; }

    // Waits until the receiver has no frame out. A run cut short leaves the receiver sending its
    // answer again and again (every second, five times) before it gives it up and takes its next,
    // and until then it answers no new request; the transcript shows each of those sends, so once
    // it has been quiet for longer than the receiver's wait for an acknowledgement, none is out.
    bool AwaitRest()
    {
        constexpr auto quiet = std::chrono::milliseconds(2000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (m_ended || now > deadline)
                return false;
            if (now - m_lastLine >= quiet)
                return true;
            m_changed.wait_for(hold, quiet - (now - m_lastLine));
        }
    }

    // The exchange so far, for a failure message.
    std::string Transcript()
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        std::string text;
        for (const std::string& line : m_lines)
            text += line + "\n";
        return text;
    }

    // Waits until the transcript shows the nth frame that starts so ("<-host id 254": the
    // program's; "->host id 124": the receiver's); false when it does not come.
    bool AwaitFrame(const std::string& frame, unsigned nth)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(30), [&] {
            unsigned seen = 0;
            for (const std::string& line : m_lines)
                if (line.find(" ms " + frame + " ") != std::string::npos && ++seen == nth)
                    return true;
            return m_ended;
        }) && !m_ended;
    }

private:
    Pipe_t m_out, m_transcript;
    std::unique_ptr<Process_t> m_process;
    std::string m_port;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::chrono::steady_clock::time_point m_lastLine = std::chrono::steady_clock::now();
    bool m_ended = false;
};

// picora-sim's receiver (the same product, its demonstration slots) in this process, on a
// pseudo-terminal listed as an extra serial port or on USB, open to the unprivileged user. Its
// first handler counts the application frames as they come, so that the test can act at one;
// at the first request of the id `silentFrom` the receiver stops answering, as one that died
// there: it takes the request, and on a serial line ignores every block from then on.
class LocalReceiver_t {
public:
    LocalReceiver_t(bool usb, const fs::path& registry, std::optional<std::uint16_t> silentFrom = std::nullopt)
        : m_silentFrom(silentFrom)
    {
        constexpr std::uint32_t unitId = 3456789012u;
        sim::ApplicationSetup_t setup;
        setup.product = {112, 320, {"Simulated Receiver Software Version 3.20"}};
        setup.protocols = "P000 L001 A010 A600 D600 A601 T001 A907 D908";
        setup.unitId = unitId;
        m_application = std::make_unique<sim::Application_t>(std::move(setup));
        m_images = std::make_unique<sim::Images_t>(sim::DemoImages());
        sim::Scenario_t scenario;
        scenario.handlers = {[this](sim::Receiver_t& receiver, const sim::Frame_t& frame) { return Count(receiver, frame); },
                             m_application->Handler(), m_images->Handler()};
        if (usb) {
            m_usbFolder = std::make_unique<test::UsbSimFolder_t>();
            sim::UsbSetup_t usbSetup;
            usbSetup.unitId = unitId;
            m_usb = std::make_unique<sim::UsbTransport_t>(m_usbFolder->Socket("receiver"), usbSetup, std::move(scenario));
            test::GiveToUnprivileged(m_usbFolder->Path());
            m_usb->Start();
            return;
        }
        auto transport = std::make_unique<sim::PtyTransport_t>();
        m_port = transport->SlavePath();
        m_serial = std::make_unique<sim::Receiver_t>(std::move(scenario), std::move(transport));
        // The line itself (the link's target) and the folder of its name.
        test::GiveToUnprivileged(fs::path(m_port).parent_path());
        static_cast<void>(::chown(m_port.c_str(), test::UnprivilegedUser(), test::UnprivilegedGroup()));
        test::WriteHostFile(registry / "HKEY_LOCAL_MACHINE.reg",
                            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Korvel\\SerialPortSpecification]\n\"" + m_port +
                                "\"=\"\"\n");
        test::GiveToUnprivileged(registry);
        m_serial->Start();
    }

    const std::string& Port() const { return m_port; }
    sim::Images_t& Images() { return *m_images; }

    // Waits until the receiver has been sent a frame of this id; false when none comes.
    bool AwaitFrame(std::uint16_t id)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(30), [&] { return m_counts[id] != 0; });
    }
    // On a serial line: waits until the program has asked for a line rate the nth time (the
    // second: back to 9600 after the transfer); false when it does not.
    bool AwaitRateRequest(unsigned nth)
    {
        constexpr std::uint8_t rateRequest = 48;
        return m_serial->Transcript().WaitFor(
            [&](const sim::Transcript_t::Entries_t& entries) {
                unsigned seen = 0;
                for (const sim::Entry_t& entry : entries)
                    if (entry.dir == sim::Dir_t::FromHost && entry.id == rateRequest && !entry.bad)
                        ++seen;
                return seen >= nth;
            },
            30000);
    }

private:
    bool Count(sim::Receiver_t& receiver, const sim::Frame_t& frame)
    {
        const bool silent = frame.id == m_silentFrom;
        if (silent)
            receiver.PowerOff();
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            ++m_counts[frame.id];
        }
        m_changed.notify_all();
        return silent;
    }

    const std::optional<std::uint16_t> m_silentFrom;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::uint16_t, unsigned> m_counts;
    // The layers and the folder outlive the receivers that use them.
    std::unique_ptr<sim::Application_t> m_application;
    std::unique_ptr<sim::Images_t> m_images;
    std::unique_ptr<test::UsbSimFolder_t> m_usbFolder;
    std::unique_ptr<sim::UsbTransport_t> m_usb;
    std::unique_ptr<sim::Receiver_t> m_serial;
    std::string m_port;
};

// The bitmap file a host makes of the slot, as the receiver's side converts it.
std::string ReferenceFile(const sim::ImageSlot_t& slot)
{
    std::vector<std::uint8_t> info, pixels;
    sim::Images_t::ReferenceBitmap(slot, info, pixels);
    const std::uint32_t offset = 14 + static_cast<std::uint32_t>(info.size());
    const std::uint32_t size = offset + static_cast<std::uint32_t>(pixels.size());
    std::string file = "BM";
    for (const std::uint32_t field : {size, 0u, offset})
        for (int i = 0; i < 4; ++i)
            file += static_cast<char>(field >> (8 * i) & 0xFF);
    file.append(info.begin(), info.end());
    file.append(pixels.begin(), pixels.end());
    return file;
}

// Whether a program keeps the port exclusive: a user without root may not open it then, and
// root (who may) is told so.
bool PortIsExclusive(const std::string& port)
{
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY;
    int exclusive = 0;
    const bool asked = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
    ::close(fd);
    return !asked || exclusive != 0;
}

// The transcript's frame heading: direction and the id as it prints it.
std::string Frame(const char* direction, unsigned id)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s id %3u", direction, id);
    return text;
}

// Control bytes made visible, for a failure message.
std::string Visible(const std::string& bytes)
{
    std::string shown;
    for (const unsigned char c : bytes) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else
            shown += static_cast<char>(c);
    }
    return shown;
}

class TerminalRun : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir / "registry");
        fs::create_directories(m_dir / "tmp");
        fs::create_directories(m_dir / "pictures");
        test::GiveToUnprivileged(m_dir);
        ::setenv("PICORA_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
        ::setenv("TMPDIR", (m_dir / "tmp").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    }

    // Picora started with the arguments, its standard error in a file of the test's folder.
    std::unique_ptr<Process_t> StartPicora(const std::vector<std::string>& arguments, const std::string& errName)
    {
        std::vector<std::string> args{PICORA_EXECUTABLE};
        args.insert(args.end(), arguments.begin(), arguments.end());
        const int error = ::open((m_dir / errName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        auto picora = std::make_unique<Process_t>(args, -1, error);
        ::close(error);
        return picora;
    }
    // Picora's run to its end.
    int RunPicora(const std::vector<std::string>& arguments, const std::string& errName)
    {
        return StartPicora(arguments, errName)->Wait();
    }

    fs::path Picture(const std::string& name) const { return m_dir / "pictures" / name; }

    // Picora's run on a new pseudo-terminal of `columns` columns, as the unprivileged user; what
    // the terminal showed, and its exit code in `code`.
    static std::string RunOnTerminal(const std::vector<std::string>& arguments, unsigned short columns, int& code);

    // Reads from a receiver with the signal sent at one moment after another.
    void SignalAtEachMoment(int signal);

    // In /tmp itself: TMPDIR points into the folder.
    const test::TempFolder m_temp{"picora-terminal", "/tmp"};
    const fs::path m_dir = m_temp.Path();
};

std::string TerminalRun::RunOnTerminal(const std::vector<std::string>& arguments, unsigned short columns, int& code)
{
    int master = -1, slave = -1;
    winsize size{24, columns, 0, 0};
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args{PICORA_EXECUTABLE};
    args.insert(args.end(), arguments.begin(), arguments.end());
    Process_t picora(args, slave, slave);
    ::close(slave);
    // What the terminal shows, until the program's side closes (EIO).
    std::string screen;
    for (;;) {
        pollfd item{master, POLLIN, 0};
        char bytes[256];
        if (::poll(&item, 1, 60000) <= 0)
            break;
        const ssize_t n = ::read(master, bytes, sizeof bytes);
        if (n <= 0)
            break;
        screen.append(bytes, static_cast<std::size_t>(n));
    }
    ::close(master);
    code = picora.Wait();
    return screen;
}

// A read on a pseudo-terminal of 80, 40 and 20 columns: every update of the bar starts with a
// carriage return, stays on its line and fits the terminal's width (its last column left free),
// so that it overwrites the one before; nothing becomes a replacement character.
TEST_F(TerminalRun, TheProgressBarOverwritesItsLineOnATerminalOfAnyWidth)
{
    Simulator_t receiver({"--quiet"});
    ASSERT_FALSE(receiver.Port().empty());
    for (const unsigned short columns : {80, 40, 20}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        int code = -1;
        const std::string screen =
            RunOnTerminal({"/serial", "/handle:4", "/read:" + Picture("four.bmp").string()}, columns, code);
        ASSERT_EQ(code, 0) << Visible(screen);
        EXPECT_EQ(test::ReadHostFile(Picture("four.bmp")).substr(0, 2), "BM");
        fs::remove(Picture("four.bmp"));

        EXPECT_EQ(screen.find("\xEF\xBF\xBD"), std::string::npos) << Visible(screen);
        // Each update ends by clearing the rest of the line.
        std::vector<std::string> updates;
        std::size_t from = 0;
        for (std::size_t end = screen.find("\x1b[K"); end != std::string::npos; end = screen.find("\x1b[K", from)) {
            updates.push_back(screen.substr(from, end - from));
            from = end + 3;
        }
        ASSERT_GE(updates.size(), 2u) << Visible(screen);
        for (const std::string& update : updates) {
            EXPECT_EQ(update.rfind("\r[", 0), 0u) << Visible(update);
            EXPECT_EQ(update.find('\n'), std::string::npos) << Visible(update);
            // The program's texts here are plain ASCII: a byte is a column.
            EXPECT_LT(update.size() - 1, columns) << Visible(update);
        }
        EXPECT_NE(updates.front().find("] 0% "), std::string::npos) << Visible(updates.front());
        const std::string& last = updates.back();
        EXPECT_NE(last.find("] 100% "), std::string::npos) << Visible(last);
        EXPECT_EQ(last.find_first_not_of('#', 2), last.find("] 100% ")) << "a full bar: " << Visible(last);
        // The bar's line ends once, at the end (the terminal shows a line end as CR LF).
        EXPECT_EQ(screen.substr(from), "\r\n") << Visible(screen);
    }
}

// A write of a bitmap that does not fit its slot: the message that says so starts on a line of
// its own, below the bar that showed the check, and the run ends with 1.
TEST_F(TerminalRun, AMessageWhileTheBarIsOnScreenStartsOnALineOfItsOwn)
{
    Simulator_t receiver({"--quiet"});
    ASSERT_FALSE(receiver.Port().empty());
    // A 1 x 1 bitmap of 24 bits: no slot of the receiver has that shape.
    const std::string bitmap{"BM\x3a\0\0\0\0\0\0\0\x36\0\0\0"
                             "\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0"
                             "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
                             "\0\0\xff\0",
                             58};
    const fs::path small = Picture("small.bmp");
    test::WriteHostFile(small, bitmap);
    int code = -1;
    const std::string screen = RunOnTerminal({"/serial", "/handle:4", "/write:" + small.string()}, 80, code);
    EXPECT_EQ(code, 1) << Visible(screen);
    const std::size_t message = screen.find("The bitmap ");
    ASSERT_NE(message, std::string::npos) << Visible(screen);
    ASSERT_NE(screen.rfind("\x1b[K", message), std::string::npos) << "the bar was on screen: " << Visible(screen);
    EXPECT_EQ(screen.substr(message - 5, 5), "\x1b[K\r\n") << Visible(screen);
}

// Ctrl-C (SIGINT), the terminal closing (SIGHUP) and a plain kill (SIGTERM), each sent at moments
// of the search, after it and during the transfer (the simulator's transcript tells when): the run
// ends with 1, leaves no file and gives the port's exclusivity back, and a second run, of the same
// user, reads from the same receiver, which a port left exclusive would refuse it. A transfer cut
// short leaves the receiver within its own exchange (at the raised rate) for a while, so there the
// port alone is looked at. Each signal is a test of its own, so that the three run side by side.
void TerminalRun::SignalAtEachMoment(int signal)
{
    struct Moment_t {
        const char* name;
        std::string frame;
        unsigned nth;
        bool readAfter;
    };
    const Moment_t moments[] = {
        {"the search's first request", Frame("<-host", 254), 1, true},
        {"the receiver's protocols during the search", Frame("->host", 253), 1, true},
        {"the image list after the search", Frame("<-host", 254), 2, true},
        {"the transfer's first pixels", Frame("->host", 124), 1, false},
    };
    for (const Moment_t& moment : moments) {
        SCOPED_TRACE(moment.name);
        Simulator_t receiver({"--line-rate"});
        ASSERT_FALSE(receiver.Port().empty());
        const fs::path target = Picture("cancelled.bmp");
        const int error = ::open((m_dir / "signalled.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Process_t picora({PICORA_EXECUTABLE, "/serial", "/handle:4", "/read:" + target.string()}, -1, error);
        ::close(error);
        const bool reached = receiver.AwaitFrame(moment.frame, moment.nth);
        picora.Signal(signal);
        const int code = picora.Wait();
        const std::string printed = test::ReadHostFile(m_dir / "signalled.err");
        ASSERT_TRUE(reached) << printed << receiver.Transcript();
        EXPECT_EQ(code, 1) << printed;
        EXPECT_EQ(printed.find("unexpected error"), std::string::npos) << printed;
        EXPECT_TRUE(fs::is_empty(m_dir / "pictures")) << "a cancelled read leaves no file";
        EXPECT_FALSE(PortIsExclusive(receiver.Port()));
        if (!moment.readAfter)
            continue;

        ASSERT_TRUE(receiver.AwaitRest()) << receiver.Transcript();
        const fs::path again = Picture("again.bmp");
        EXPECT_EQ(RunPicora({"/serial", "/handle:1", "/read:" + again.string()}, "again.err"), 0)
            << test::ReadHostFile(m_dir / "again.err") << receiver.Transcript();
        EXPECT_EQ(test::ReadHostFile(again).substr(0, 2), "BM");
        fs::remove(again);
    }
}

TEST_F(TerminalRun, CtrlCAtAnyMomentEndsTheRunWith1AndGivesThePortBack)
{
    SignalAtEachMoment(SIGINT);
}

TEST_F(TerminalRun, TheTerminalClosingAtAnyMomentEndsTheRunWith1AndGivesThePortBack)
{
    SignalAtEachMoment(SIGHUP);
}

TEST_F(TerminalRun, APlainKillAtAnyMomentEndsTheRunWith1AndGivesThePortBack)
{
    SignalAtEachMoment(SIGTERM);
}

// Once the bitmap is saved or the slot written, the transfer is done: Ctrl-C, the terminal closing
// or a plain kill sent again and again from then until the process has ended (while a serial
// line returns to 9600, as the transfer dialog ends, as the program ends) leaves the run ending
// with 0, the bitmap or the slot as the transfer made it and the port given back.
TEST_F(TerminalRun, AStopRequestAfterTheTransferIsDoneLeavesItDone)
{
    const struct {
        const char* name;
        bool usb;
        bool write;
        int signal;
    } cases[] = {
        {"a serial read, from the return to 9600 on", false, false, SIGINT},
        {"a serial write, from the return to 9600 on", false, true, SIGTERM},
        {"a USB read, from the bitmap's save on", true, false, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalReceiver_t receiver(c.usb, m_dir / "registry");
        const fs::path bitmap = Picture("done.bmp");
        // The picture written: slot 1's bytes in reverse order, another picture of its 16 colours.
        sim::ImageSlot_t written = receiver.Images().Slot(1);
        std::reverse(written.pixels.begin(), written.pixels.end());
        if (c.write)
            test::WriteHostFile(bitmap, ReferenceFile(written));
        const auto picora =
            StartPicora({c.usb ? "/usb" : "/serial", c.write ? "/handle:1" : "/handle:4",
                         (c.write ? "/write:" : "/read:") + bitmap.string()},
                        "done.err");
        bool reached = false;
        if (c.usb) {
            for (int waited = 0; !reached && waited < 30000; ++waited) {
                reached = fs::exists(bitmap);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else {
            reached = receiver.AwaitRateRequest(2);
        }
        const int code = picora->SignalUntilEnded(c.signal);
        const std::string printed = test::ReadHostFile(m_dir / "done.err");
        ASSERT_TRUE(reached) << printed;
        EXPECT_EQ(code, 0) << printed;
        EXPECT_EQ(printed.find("unexpected error"), std::string::npos) << printed;
        if (c.write) {
            EXPECT_EQ(receiver.Images().Slot(1).pixels, written.pixels);
        } else {
            EXPECT_EQ(test::ReadHostFile(bitmap), ReferenceFile(receiver.Images().Slot(4)));
        }
        if (!c.usb) {
            EXPECT_FALSE(PortIsExclusive(receiver.Port()));
        }
        fs::remove(bitmap);
    }
}

// A receiver that stops answering at the image-list request (on a serial line and on USB) or at
// the transfer's first request for pixels: the request to stop ends the run within a second, long
// before the link's own wait for an answer would, with exit code 1, no fatal-error report, no
// file and the port given back. A cancelled serial transfer asks the receiver for 9600 again, but
// does not wait long for a receiver that no longer answers.
TEST_F(TerminalRun, AStopRequestEndsTheWaitForASilentReceiverAtOnce)
{
    constexpr std::uint16_t imageListRequest = 877, pixelRequest = 884;
    // A third of the link's wait for an answer (3 s).
    constexpr long promptly = 1000;
    const struct {
        const char* name;
        bool usb;
        std::uint16_t silentFrom;
        int signal;
    } cases[] = {
        {"the image list on a serial line, Ctrl-C", false, imageListRequest, SIGINT},
        {"the image list on USB, a plain kill", true, imageListRequest, SIGTERM},
        {"the pixels on a serial line, the terminal closing", false, pixelRequest, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalReceiver_t receiver(c.usb, m_dir / "registry", c.silentFrom);
        const auto picora =
            StartPicora({c.usb ? "/usb" : "/serial", "/handle:4", "/read:" + Picture("silent.bmp").string()}, "silent.err");
        const bool reached = receiver.AwaitFrame(c.silentFrom);
        const auto signalled = std::chrono::steady_clock::now();
        picora->Signal(c.signal);
        const int code = picora->Wait();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count();
        const std::string printed = test::ReadHostFile(m_dir / "silent.err");
        ASSERT_TRUE(reached) << printed;
        EXPECT_EQ(code, 1) << printed;
        EXPECT_LT(took, promptly) << "the run went on after the request";
        EXPECT_EQ(printed.find("unexpected error"), std::string::npos) << printed;
        const fs::path reports = m_dir / "tmp" / "Korvel Error Reporting";
        EXPECT_FALSE(fs::exists(reports / "ErrorReport.xml"));
        EXPECT_TRUE(fs::is_empty(m_dir / "pictures"));
        if (!c.usb) {
            EXPECT_FALSE(PortIsExclusive(receiver.Port()));
        }
        fs::remove_all(reports);
    }
}

// Started under nohup, the run is not ended by the terminal closing during the search: it reads
// the image as asked.
TEST_F(TerminalRun, UnderNohupTheTerminalClosingLeavesTheRunGoingOn)
{
    Simulator_t receiver({"--line-rate"});
    ASSERT_FALSE(receiver.Port().empty());
    const fs::path target = Picture("kept.bmp");
    const int error = ::open((m_dir / "nohup.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Process_t picora({PICORA_EXECUTABLE, "/serial", "/handle:4", "/read:" + target.string()}, -1, error, SIGHUP);
    ::close(error);
    ASSERT_TRUE(receiver.AwaitFrame(Frame("<-host", 254), 1)) << receiver.Transcript();
    picora.Signal(SIGHUP);
    EXPECT_EQ(picora.Wait(), 0) << test::ReadHostFile(m_dir / "nohup.err");
    EXPECT_EQ(test::ReadHostFile(target).substr(0, 2), "BM");
    EXPECT_FALSE(PortIsExclusive(receiver.Port()));
}

} // namespace
