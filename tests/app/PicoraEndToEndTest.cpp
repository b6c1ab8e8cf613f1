// The real Picora program against a simulated receiver on a pseudo-terminal: command-line
// reads and writes, every failure row of the command line, messages holding texts of the code
// page, Ctrl-C during a read, a receiver that dies mid-transfer, and a user without root.

#include "tests/support/CodePageTexts.h"

#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Who a child process runs as: the test's user, or one without privileges (nobody under root).
enum class As_t { TestUser, Unprivileged };

// A child process with its standard output on a pipe (or a file) and standard error in a file.
class Child_t {
public:
    Child_t(const std::vector<std::string>& args, const fs::path& errFile, const fs::path& outFile = {},
            As_t as = As_t::TestUser)
    {
        int pipeFds[2] = {-1, -1};
        if (outFile.empty() && ::pipe(pipeFds) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            if (as == As_t::Unprivileged)
                test::detail::DropPrivileges();
            if (outFile.empty()) {
                ::dup2(pipeFds[1], STDOUT_FILENO);
            } else {
                std::freopen(outFile.c_str(), "w", stdout);
            }
            std::freopen(errFile.c_str(), "w", stderr);
            std::freopen("/dev/null", "r", stdin);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (outFile.empty()) {
            ::close(pipeFds[1]);
            m_out = pipeFds[0];
        }
    }
    ~Child_t()
    {
        if (m_pid > 0 && !m_waited) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_out >= 0)
            ::close(m_out);
    }

    // The next line of standard output; empty after 20 s or at its end.
    std::string ReadLine()
    {
        std::string line;
        for (;;) {
            pollfd item{m_out, POLLIN, 0};
            if (::poll(&item, 1, 20000) <= 0)
                return line;
            char c = 0;
            if (::read(m_out, &c, 1) != 1 || c == '\n')
                return line;
            line += c;
        }
    }
    void Signal(int signal) { ::kill(m_pid, signal); }
    // Whether the child ended within the time; its status is then kept for Wait.
    bool EndsWithin(int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 50) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_waited = true;
                m_status = status;
                return true;
            }
            ::usleep(50 * 1000);
        }
        return false;
    }
    int Wait()
    {
        int status = m_status;
        if (!m_waited)
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        m_waited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_waited = false;
    int m_status = 0;
};

struct Outcome_t {
    int exitCode;
    std::string out;
    std::string err;
};

struct Status_t {
    unsigned opens = 0, closes = 0, highestRate = 0, finalRate = 0, lastRequested = 0;
};

class PicoraEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir / "registry");
        fs::create_directories(m_dir / "tmp");
        ::setenv("PICORA_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
        ::setenv("TMPDIR", (m_dir / "tmp").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    }
    void TearDown() override
    {
        m_receiver.reset();
    }

    void StartReceiver(const std::vector<std::string>& options = {}, As_t as = As_t::TestUser)
    {
        std::vector<std::string> args{E2E_RECEIVER, m_dir.string()};
        args.insert(args.end(), options.begin(), options.end());
        m_receiver = std::make_unique<Child_t>(args, m_dir / "receiver.err", fs::path(), as);
        m_port = m_receiver->ReadLine();
        ASSERT_FALSE(m_port.empty()) << test::ReadHostFile(m_dir / "receiver.err");
    }

    Status_t StopReceiver()
    {
        m_receiver->Signal(SIGTERM);
        m_receiver->Wait();
        std::ifstream in(m_dir / "status");
        Status_t status;
        in >> status.opens >> status.closes >> status.highestRate >> status.finalRate >> status.lastRequested;
        return status;
    }

    Outcome_t Run(const std::vector<std::string>& arguments, As_t as = As_t::TestUser)
    {
        std::vector<std::string> args{PICORA_EXECUTABLE};
        args.insert(args.end(), arguments.begin(), arguments.end());
        Child_t picora(args, m_dir / "picora.err", m_dir / "picora.out", as);
        const int code = picora.Wait();
        return {code, test::ReadHostFile(m_dir / "picora.out"), test::ReadHostFile(m_dir / "picora.err")};
    }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // In /tmp itself: each test points TMPDIR into a folder of its own that ends with it.
    const test::TempFolder m_temp{"picora-e2e", "/tmp"};
    const fs::path m_dir = m_temp.Path();
    std::unique_ptr<Child_t> m_receiver;
    std::string m_port;
};

TEST_F(PicoraEndToEnd, ReadGivesTheReferenceBitmapAtAHigherRateAndReturnsTo9600)
{
    StartReceiver();
    const Outcome_t outcome = Run({"/serial", "/handle:3", "/read:" + Path("out.bmp")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(test::ReadHostFile(m_dir / "out.bmp"), test::ReadHostFile(m_dir / "ref3.bmp"));
    const Status_t status = StopReceiver();
    EXPECT_GT(status.highestRate, 9600u) << "the pixels move at the raised rate";
    EXPECT_EQ(status.finalRate, 9600u);
    EXPECT_EQ(status.lastRequested, 9600u);
    EXPECT_EQ(status.opens, status.closes);
}

// The ports are tried in the order of names without regard to case, where letters upper-cased
// come before the underscore: of two receivers, the one on porta serves the read, not the one
// on port_b, which a lower-cased order would put first.
// The README's try-out as a user without root runs it: the user starts the receiver and reads
// from it twice. The terminal keeps a port exclusive while the receiver holds its side, so each
// run must give that back for the search and the transfer after it to open the port again.
TEST_F(PicoraEndToEnd, AUserWithoutRootReadsFromTheSameReceiverTwice)
{
    test::GiveToUnprivileged(m_dir);
    StartReceiver({}, As_t::Unprivileged);
    for (const char* name : {"first.bmp", "second.bmp"}) {
        const Outcome_t outcome = Run({"/serial", "/handle:3", "/read:" + Path(name)}, As_t::Unprivileged);
        EXPECT_EQ(outcome.exitCode, 0) << name << "\n" << outcome.err;
        EXPECT_TRUE(test::ReadHostFile(m_dir / name) == test::ReadHostFile(m_dir / "ref3.bmp"))
            << name << " is not the receiver's picture";
    }
    const Status_t status = StopReceiver();
    EXPECT_EQ(status.opens, 2u) << "each run reached the image slots";
    EXPECT_EQ(status.opens, status.closes);
}

TEST_F(PicoraEndToEnd, SerialUsesTheFirstReceiverInPortOrder)
{
    std::vector<std::unique_ptr<Child_t>> receivers;
    for (const char* name : {"port_b", "porta"}) {
        const fs::path dir = m_dir / (std::string("receiver-") + name);
        fs::create_directories(dir);
        receivers.push_back(std::make_unique<Child_t>(
            std::vector<std::string>{E2E_RECEIVER, dir.string(), "--port-link", Path(name)},
            m_dir / (std::string(name) + ".err")));
        ASSERT_EQ(receivers.back()->ReadLine(), Path(name)) << test::ReadHostFile(m_dir / (std::string(name) + ".err"));
    }
    const Outcome_t outcome = Run({"/serial", "/handle:3", "/read:" + Path("out.bmp")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<unsigned> opens;
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        receivers[i]->Signal(SIGTERM);
        receivers[i]->Wait();
        std::ifstream in(m_dir / (i == 0 ? "receiver-port_b" : "receiver-porta") / "status");
        unsigned n = 99;
        in >> n;
        opens.push_back(n);
    }
    EXPECT_EQ(opens, (std::vector<unsigned>{0, 1})) << "image opens on port_b, porta";
}

TEST_F(PicoraEndToEnd, WriteChangesTheSlotAndASecondReadShowsIt)
{
    StartReceiver();
    // Slot 4 has slot 3's definition: slot 3's picture goes into it.
    Outcome_t outcome = Run({"-SERIAL", "-Handle:4", "-Write:" + Path("ref3.bmp")});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    outcome = Run({"/serial", "/handle:4", "/read:" + Path("again.bmp")});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(test::ReadHostFile(m_dir / "again.bmp"), test::ReadHostFile(m_dir / "ref3.bmp"));
    EXPECT_NE(test::ReadHostFile(m_dir / "again.bmp"), test::ReadHostFile(m_dir / "ref4.bmp"));
}

// What stands at the path of a read is treated as an editor treats it: a named pipe is refused
// with the reason and stays a pipe; a link is followed, the file it leads to gets the bitmap and
// keeps its permission bits, and the link stays.
TEST_F(PicoraEndToEnd, AReadRefusesWhatIsNoFileAndWritesThroughALink)
{
    StartReceiver();
    ASSERT_EQ(::mkfifo(Path("pipe.bmp").c_str(), 0600), 0);
    Outcome_t outcome = Run({"/serial", "/handle:3", "/read:" + Path("pipe.bmp")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("Not a regular file"), std::string::npos) << outcome.err;
    EXPECT_EQ(fs::symlink_status(m_dir / "pipe.bmp").type(), fs::file_type::fifo);

    fs::create_directory(m_dir / "pictures");
    test::WriteHostFile(m_dir / "pictures" / "three.bmp", std::string("the old file"));
    fs::permissions(m_dir / "pictures" / "three.bmp", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("pictures/three.bmp", m_dir / "link.bmp");
    outcome = Run({"/serial", "/handle:3", "/read:" + Path("link.bmp")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    std::error_code error;
    EXPECT_EQ(fs::read_symlink(m_dir / "link.bmp", error), "pictures/three.bmp");
    EXPECT_TRUE(test::ReadHostFile(m_dir / "pictures" / "three.bmp") == test::ReadHostFile(m_dir / "ref3.bmp"))
        << "the file the link leads to holds the bitmap";
    EXPECT_EQ(fs::status(m_dir / "pictures" / "three.bmp").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PicoraEndToEnd, FailureRowsGiveTheirTextsAndExitCodes)
{
    StartReceiver();
    struct Case_t {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* stdoutHas;
        const char* stderrHas;
    };
    const std::string out = "/read:" + Path("none.bmp");
    const Case_t cases[] = {
        {"unknown handle", {"/serial", "/handle:77", out}, 1, "", "no image with the handle 77"},
        {"write to a read-only slot", {"/serial", "/handle:5", "/write:" + Path("ref5.bmp")}, 1, "", "read-only"},
        {"bad command line", {"/serial", "/bogus"}, 1, "", "The command line is not valid."},
        {"incomplete line", {"/serial", "/handle:3"}, 1, "", "Usage:"},
        {"negative handle", {"/serial", "/handle:-1", out}, 1, "", "The command line is not valid."},
        {"help", {"/?"}, 0, "Usage:", ""},
        {"help then bogus", {"/?", "/Bogus"}, 1, "", "The command line is not valid."},
        // A failure no caller handles: the fatal report's headline and introduction above its record.
        {"bitmap in a folder that does not exist", {"/serial", "/handle:3", "/read:" + Path("missing/x.bmp")}, 1, "",
         "\nAn unexpected error occurred. Please send the text below to the support service.\nError report:\n"
         "App: Picora\nAt: "},
    };
    for (const Case_t& c : cases) {
        const Outcome_t outcome = Run(c.args);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << "\n" << outcome.err;
        EXPECT_NE(outcome.out.find(c.stdoutHas), std::string::npos) << c.name << ": " << outcome.out;
        EXPECT_NE(outcome.err.find(c.stderrHas), std::string::npos) << c.name << ": " << outcome.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(outcome.err, "") << c.name;
        }
    }
    EXPECT_FALSE(fs::exists(m_dir / "none.bmp"));
}

// A bitmap file whose name holds a text of the program's code page, refused by the write: the
// message on standard error names the file as UTF-8, unassigned bytes shown as U+FFFD.
TEST_F(PicoraEndToEnd, AFailureNamingATextOfTheCodePageReachesTheTerminalAsUtf8)
{
    StartReceiver();
    for (const std::uint32_t codePage : {1252u, 932u}) {
        ::setenv("PICORA_CODEPAGE", std::to_string(codePage).c_str(), 1);
        for (const test::CodePageText_t& row : test::CodePageTexts(codePage)) {
            if (!test::IsValid(row))
                continue;
            SCOPED_TRACE(std::to_string(codePage) + " " + row.name);
            std::ofstream(m_dir / (row.utf8 + ".bmp")) << "no bitmap";
            const Outcome_t outcome = Run({"/serial", "/handle:4", "/write:" + Path(row.utf8 + ".bmp")});
            EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
            EXPECT_NE(outcome.err.find(Path(row.terminal + ".bmp")), std::string::npos) << outcome.err;
        }
    }
    ::unsetenv("PICORA_CODEPAGE");
}

TEST_F(PicoraEndToEnd, CtrlCDuringAReadCancelsWithoutAFile)
{
    StartReceiver({"--line-rate", "--announce-reads"});
    std::ofstream(m_dir / "old.bmp") << "the old file";
    Child_t picora({PICORA_EXECUTABLE, "/serial", "/handle:9", "/read:" + Path("old.bmp")}, m_dir / "picora.err",
                   m_dir / "picora.out");
    ASSERT_EQ(m_receiver->ReadLine(), "reading");
    ::usleep(300 * 1000);
    picora.Signal(SIGINT);
    EXPECT_EQ(picora.Wait(), 1) << test::ReadHostFile(m_dir / "picora.err");
    EXPECT_EQ(test::ReadHostFile(m_dir / "old.bmp"), "the old file") << "a cancelled read leaves the old file";
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().string().find("old.bmp."), std::string::npos) << "left behind: " << entry.path();
    const Status_t status = StopReceiver();
    EXPECT_EQ(status.opens, status.closes) << "the receiver gets its close";
    // Whether the receiver's accept arrives depends on the frame it was sending when the
    // cancel came; the program must ask for 9600 in every case.
    EXPECT_EQ(status.lastRequested, 9600u) << "the cancelled transfer asks for 9600 again";
}

#if PICORA_WIZARD
TEST_F(PicoraEndToEnd, WithoutArgumentsTheWizardRunsUntilClosedWithoutAReport)
{
    // A desktop session has its runtime folder; without one Qt says so.
    fs::create_directories(m_dir / "runtime");
    fs::permissions(m_dir / "runtime", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (m_dir / "runtime").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Child_t picora({PICORA_EXECUTABLE}, m_dir / "picora.err", m_dir / "picora.out");
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("XDG_RUNTIME_DIR");
    // The wizard waits for its user.
    EXPECT_FALSE(picora.EndsWithin(3000)) << test::ReadHostFile(m_dir / "picora.err");
    picora.Signal(SIGTERM);
    EXPECT_EQ(picora.Wait(), 128 + SIGTERM);
    EXPECT_EQ(test::ReadHostFile(m_dir / "picora.err"), "");
    EXPECT_FALSE(fs::exists(m_dir / "tmp" / "Korvel Error Reporting" / "ErrorReport.xml"));
}
#endif

TEST_F(PicoraEndToEnd, ReceiverDyingMidTransferGivesTheSerialTimeoutText)
{
    StartReceiver({"--die-after", "12"});
    const Outcome_t outcome = Run({"/serial", "/handle:9", "/read:" + Path("dead.bmp")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("does not answer on the serial port"), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(m_dir / "dead.bmp"));
}

} // namespace
