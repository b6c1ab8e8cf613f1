/*
 * Tests spo::CommFile_t against a pseudo-terminal from sim::PtyTransport_t: bounded and unbounded
 * reads and writes, time-outs, the abort event, how a write waits for its output to leave,
 * hang-ups, and refused or released opens. Each fixture test starts with the port already open on
 * the terminal's slave side, and the tests then drive the peer side through `pty`. Several tests
 * change what the system calls answer by building an os::System_t subclass that holds an
 * os::SystemOverride_t on itself. These tests rely on the port's ioctl requests reaching that
 * subclass's Ioctl for as long as the object lives.
 */
#include "os/OS_System.h"
#include "sim/receiver/SIM_Transport.h"
#include "spo/SPO_CommFile.h"
#include "spo/SPO_Exception.h"
#include "tests/support/Eventually.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <asm/termbits.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/ioctl.h>
#include <vector>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

// Only the path and the rate vary between the tests; every other argument is fixed here.
void OpenDefault(spo::CommFile_t& port, const std::string& path, std::uint32_t rate = 9600)
{
    port.Open(path, rate, spo::NoParity, 8, spo::OneStopBit, false, false, false, 16384, 4096, 0x11, 0x13, 256, 256);
}

class CommFileTest : public ::testing::Test {
protected:
    void SetUp() override { OpenDefault(port, pty.SlavePath()); }
    void Put(std::size_t count, std::uint8_t value = 0x5A)
    {
        const std::vector<std::uint8_t> bytes(count, value);
        ASSERT_TRUE(pty.Write(bytes.data(), bytes.size()));
    }
    sim::PtyTransport_t pty;
    spo::CommFile_t port;
    // Setting this event makes a waiting Read or Write throw glo::Terminate_t.
    thr::Event_t abort{true, false};
};

// 300 bytes are waiting, so the first read returns exactly the 256 limit and the remaining 44 come
// in one or more later reads.
TEST_F(CommFileTest, ReadsWhatHasArrivedAtMost256AtATime)
{
    Put(300);
    std::size_t first = 0, total = 0;
    while (total < 300) {
        const auto [bytes, count] = port.Read(1000, abort);
        ASSERT_GE(count, 1u);
        ASSERT_LE(count, 256u);
        EXPECT_EQ(bytes[0], 0x5A);
        if (first == 0)
            first = count;
        total += count;
    }
    EXPECT_EQ(first, 256u);
    EXPECT_EQ(total, 300u);
}

// A time-out of zero on a silent line throws, just as 30 ms does, rather than returning nothing.
TEST_F(CommFileTest, TimeOutZeroOnASilentLine)
{
    EXPECT_THROW(port.Read(0, abort), glo::Timeout_t);
    EXPECT_THROW(port.Read(30, abort), glo::Timeout_t);
}

// The abort is checked even when bytes are already waiting, both with a time-out and with -1,
// which means no limit.
TEST_F(CommFileTest, AbortWinsOverWaitingBytes)
{
    Put(10);
    abort.Set();
    EXPECT_THROW(port.Read(1000, abort), glo::Terminate_t);
    EXPECT_THROW(port.Read(-1, abort), glo::Terminate_t);
}

TEST_F(CommFileTest, AbortEndsAWaitWithoutLimit)
{
    // The watch lets the setter thread wait until the port is actually blocked on the abort's
    // descriptor, so the abort ends a wait that has started rather than being found already set.
    test::WaitWatch_t watch(abort.Descriptor());
    std::thread setter([&] {
        watch.AwaitWait();
        abort.Set();
    });
    EXPECT_THROW(port.Read(-1, abort), glo::Terminate_t);
    setter.join();
}

TEST_F(CommFileTest, WritesReachThePeer)
{
    const std::uint8_t bytes[] = {0x10, 0x03, 0xFF, 0x00};
    port.Write(bytes, sizeof bytes, 2000, abort);
    std::uint8_t got[16] = {};
    long n = 0;
    // Polls the peer for up to 500 ms until it returns a nonzero count.
    test::Eventually(
        [&] {
            n = pty.Read(got, sizeof got);
            return n != 0;
        },
        std::chrono::milliseconds(500));
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(got, got + 4), std::vector<std::uint8_t>(bytes, bytes + 4));
}

TEST_F(CommFileTest, AWriteNobodyTakesRunsOutOrIsAborted)
{
    // With nobody reading, a 1 MiB write cannot finish. The 100 ms limit ends it with Timeout_t,
    // and with no limit only the already set abort ends it.
    const std::vector<std::uint8_t> big(1 << 20, 0x41);
    EXPECT_THROW(port.Write(big.data(), big.size(), 100, abort), glo::Timeout_t);
    abort.Set();
    EXPECT_THROW(port.Write(big.data(), big.size(), -1, abort), glo::Terminate_t);
}

// The line as the port sees it through the seam: output that stays queued, and the order of
// the requests.
class StuckLine_t : public test::WaitWatch_t {
public:
    using test::WaitWatch_t::WaitWatch_t;
    // Every request is recorded under the lock because Requests() may read the list from another
    // thread. TIOCOUTQ is answered with `stuck` when that is 0 or more, and every other request
    // goes to the real line.
    int Ioctl(int descriptor, unsigned long request, void* argument) override
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            requests.push_back(request);
        }
        if (request == TIOCOUTQ && stuck >= 0) {
            *static_cast<int*>(argument) = stuck;
            return 0;
        }
        return test::WaitWatch_t::Ioctl(descriptor, request, argument);
    }
    std::vector<unsigned long> Requests()
    {
        const std::lock_guard<std::mutex> hold(lock);
        return requests;
    }

    // -1 lets the line answer the queue size itself.
    std::atomic<int> stuck{-1};
    std::mutex lock;
    std::vector<unsigned long> requests;
};

TEST_F(CommFileTest, AWriteReturnsOnlyOnceItsBytesHaveLeft)
{
    // Written, then the queue looked at, then the line drained: a rate change right after the
    // write cannot catch the bytes still on their way.
    StuckLine_t line;
    const std::uint8_t bytes[] = {0x10, 0x06, 0x02};
    port.Write(bytes, sizeof bytes, 2000, abort);
    const std::vector<unsigned long> requests = line.Requests();
    // TCSBRK is the drain; the checks require a TIOCOUTQ look both before it and after it.
    const auto drain = std::find(requests.begin(), requests.end(), static_cast<unsigned long>(TCSBRK));
    ASSERT_NE(drain, requests.end());
    EXPECT_NE(std::find(requests.begin(), drain, static_cast<unsigned long>(TIOCOUTQ)), drain);
    EXPECT_NE(std::find(drain, requests.end(), static_cast<unsigned long>(TIOCOUTQ)), requests.end())
        << "and looked at again after the drain";
}

TEST_F(CommFileTest, BytesThatStayQueuedAreAFailureOrEndWithTheAbort)
{
    // `stuck` is set to 40, so the output queue never empties no matter how long the port waits.
    StuckLine_t line(abort.Descriptor());
    line.stuck = 40;
    const std::uint8_t byte = 0x41;
    try {
        port.Write(&byte, 1, 50, abort);
        FAIL() << "went on with bytes still queued";
    } catch (const spo::CommError_t& e) {
        EXPECT_EQ(e.GetMask(), 0u);
        EXPECT_STREQ(e.what(), "Unknown Communications Error: 0");
    }
    // Without a time-out only the abort ends the wait, set once the port waits for the line.
    const unsigned before = line.Waits();
    std::thread setter([&] {
        line.AwaitWait(before + 1);
        abort.Set();
    });
    EXPECT_THROW(port.Write(&byte, 1, -1, abort), glo::Terminate_t);
    setter.join();
}

// A line that hangs up while the port waits for its output to leave (an adapter pulled, the
// other end closed) can no longer say what it holds: the write failed, whichever look finds it.
class HangsUpInTheDrain_t : public os::System_t {
public:
    // The first `answers` looks at the output queue are answered (with `queued` bytes, or by the
    // line itself when queued < 0); every later look finds the line gone.
    HangsUpInTheDrain_t(unsigned answers, int queued) : m_answers(answers), m_queued(queued), m_override(*this) {}
    // `m_looks` counts only TIOCOUTQ requests. Once `m_answers` looks have been answered, every
    // later look fails with EIO.
    int Ioctl(int descriptor, unsigned long request, void* argument) override
    {
        if (request == TIOCOUTQ) {
            if (m_looks++ >= m_answers) {
                errno = EIO;
                return -1;
            }
            if (m_queued >= 0) {
                *static_cast<int*>(argument) = m_queued;
                return 0;
            }
        }
        return os::System_t::Ioctl(descriptor, request, argument);
    }

private:
    unsigned m_looks = 0;
    const unsigned m_answers;
    const int m_queued;
    os::SystemOverride_t m_override;
};

// With 0 answers the first look fails. With 1 answer and 40 queued, the second look fails while
// bytes are still queued. With 1 answer and -1, the line answers the first look and the look after
// the drain fails. Every case must throw with EIO as its code.
TEST_F(CommFileTest, ALineThatHangsUpInTheDrainFailsTheWrite)
{
    const struct {
        const char* name;
        unsigned answers;
        int queued;
    } cases[] = {
        {"at the first look", 0, -1},
        {"while bytes are still queued", 1, 40},
        {"after the drain", 1, -1},
    };
    const std::uint8_t bytes[] = {0x10, 0x06, 0x02};
    for (const auto& c : cases) {
        HangsUpInTheDrain_t line(c.answers, c.queued);
        try {
            port.Write(bytes, sizeof bytes, 2000, abort);
            ADD_FAILURE() << c.name << ": the write reported its bytes sent";
        } catch (const spo::CommFileError_t& e) {
            EXPECT_EQ(e.GetCode(), static_cast<std::uint32_t>(EIO)) << c.name;
        }
    }
}

// 14400 has no termios B-constant, so these rates are set as plain numbers; the peer's HostRate
// confirms the line really changed.
TEST_F(CommFileTest, AnyRateIncludingOnesWithoutAConstant)
{
    EXPECT_EQ(port.GetBaudRate(), 9600u);
    for (std::uint32_t rate : {14400u, 115200u, 110u, 9600u}) {
        port.SetBaudRate(rate);
        EXPECT_EQ(port.GetBaudRate(), rate);
        EXPECT_EQ(pty.HostRate(), rate) << "the peer sees the line as set";
    }
}

// The hang-up comes while the read waits without a limit. The read must throw instead of spinning,
// and a later write on the same port fails too.
TEST_F(CommFileTest, AVanishedPortIsACommunicationFailureNotABusyLoop)
{
    test::WaitWatch_t watch(abort.Descriptor());
    std::thread closer([&] {
        watch.AwaitWait();
        pty.Hangup();
    });
    EXPECT_THROW(port.Read(-1, abort), spo::CommFileError_t);
    closer.join();
    const std::uint8_t byte = 1;
    EXPECT_THROW(port.Write(&byte, 1, 100, abort), spo::CommFileError_t);
}

TEST(CommFileOpen, RefusesWhatIsNotAFreeTerminal)
{
    const test::TempFolder folder("spo-not-a-tty");
    const std::string file = (folder / "plain-file").string();
    std::ofstream(file) << "keep";
    sim::PtyTransport_t pty;
    spo::CommFile_t holder;
    OpenDefault(holder, pty.SlavePath());
    // Another program that took its line for itself, without the lock: the open lets root in.
    sim::PtyTransport_t taken;
    // The raw open takes no lock of the kind CommFile_t uses; TIOCEXCL alone marks the line
    // exclusive.
    const int other = ::open(taken.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);

    struct Case {
        const char* name;
        std::string path;
        std::uint32_t code;
    } cases[] = {
        {"missing", "/dev/picora-no-such-port", ENOENT},
        {"character device, not a terminal", "/dev/null", ENOTTY},
        {"plain file", file, ENOTTY},
        {"held by another", pty.SlavePath(), EBUSY},
        {"held exclusively by another program", taken.SlavePath(), EBUSY},
    };
    // The descriptor count taken before the cases proves that no refused open leaves a descriptor
    // behind.
    const std::size_t before = test::OpenDescriptors();
    for (const auto& c : cases) {
        spo::CommFile_t port;
        try {
            OpenDefault(port, c.path);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const spo::CommFileError_t& e) {
            EXPECT_EQ(e.GetCode(), c.code) << c.name;
            // The sub-id is the decimal text of the error code.
            EXPECT_EQ(e.GetSubId(), std::to_string(c.code)) << c.name;
        }
        EXPECT_FALSE(port.IsOpen()) << c.name;
    }
    EXPECT_EQ(test::OpenDescriptors(), before) << "a refused open leaves no descriptor behind";
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep") << "nothing written to a port that was refused";
    std::uint8_t got[8];
    EXPECT_EQ(pty.Read(got, sizeof got), 0) << "nothing written to the held port";
    // TIOCGEXCL shows that the refused open did not clear the other program's exclusive mark.
    int stillTaken = 0;
    EXPECT_EQ(::ioctl(other, TIOCGEXCL, &stillTaken), 0);
    EXPECT_EQ(stillTaken, 1) << "the other program keeps its line to itself";
    ::close(other);
}

TEST(CommFileOpen, ClosingFreesThePortForTheNextHolder)
{
    sim::PtyTransport_t pty;
    {
        // The port is destroyed at the end of this block without calling Close, and the next open
        // must still succeed.
        spo::CommFile_t first;
        OpenDefault(first, pty.SlavePath());
    }
    spo::CommFile_t second;
    EXPECT_NO_THROW(OpenDefault(second, pty.SlavePath(), 14400));
    EXPECT_EQ(second.GetBaudRate(), 14400u);
}

// The exclusivity of a line lives on the terminal while anyone holds it open, here the peer:
// a user without privileges (nobody under root) gets a port again only if every way the port
// lets the line go gave it back.
class RefusesLineSettings_t : public os::System_t {
public:
    RefusesLineSettings_t() : m_override(*this) {}
    int Ioctl(int descriptor, unsigned long request, void* argument) override
    {
        // Failing TCSETS2 makes Open fail after it has already taken the line.
        if (request == TCSETS2) {
            errno = EIO;
            return -1;
        }
        return os::System_t::Ioctl(descriptor, request, argument);
    }

private:
    os::SystemOverride_t m_override;
};

TEST(CommFileOpen, EveryWayOfLettingGoLetsAUserOpenThePortAgain)
{
    const test::TempFolder folder("spo-unprivileged");
    test::GiveToUnprivileged(folder.Path());
    // Each way returns what still holds a port while the line is opened again.
    using LetGo_t = std::function<std::unique_ptr<spo::CommFile_t>(const std::string& path, const std::string& elsewhere)>;
    const struct {
        const char* name;
        LetGo_t letGo;
    } ways[] = {
        {"closed",
         [](const std::string& path, const std::string&) {
             auto port = std::make_unique<spo::CommFile_t>();
             OpenDefault(*port, path);
             port->Close();
             return port;
         }},
        {"destroyed",
         [](const std::string& path, const std::string&) {
             spo::CommFile_t port;
             OpenDefault(port, path);
             return std::unique_ptr<spo::CommFile_t>();
         }},
        {"opened on another line",
         [](const std::string& path, const std::string& elsewhere) {
             auto port = std::make_unique<spo::CommFile_t>();
             OpenDefault(*port, path);
             OpenDefault(*port, elsewhere);
             return port;
         }},
        {"an open that failed after taking the line",
         [](const std::string& path, const std::string&) {
             const RefusesLineSettings_t refuses;
             auto port = std::make_unique<spo::CommFile_t>();
             try {
                 OpenDefault(*port, path);
             } catch (const spo::CommFileError_t&) {
             }
             return port;
         }},
    };
    // RunUnprivileged returns the lambda's result. Bit i is set for way i when the line stayed
    // refused, so only "opened on another line" failing gives 4.
    const int failed = test::RunUnprivileged([&] {
        ::setenv("TMPDIR", folder.Path().c_str(), 1);
        int failures = 0;
        for (std::size_t i = 0; i < std::size(ways); ++i) {
            sim::PtyTransport_t line, elsewhere;
            try {
                // `holding` stays alive through the next open, so the line must be released even
                // while the old object still exists.
                const auto holding = ways[i].letGo(line.SlavePath(), elsewhere.SlavePath());
                spo::CommFile_t next;
                OpenDefault(next, line.SlavePath());
            } catch (const spo::CommFileError_t& e) {
                std::fprintf(stderr, "%s: %s\n", ways[i].name, e.what());
                failures |= 1 << i;
            }
        }
        return failures;
    });
    EXPECT_EQ(failed, 0) << "a bit for each way after which the port stayed refused";
}

} // namespace
