// The command-line transfer as a user without privileges runs it, against a simulated receiver
// whose port another program takes for itself between the search and the transfer: the user is
// told the port is busy, and no fatal-error report is made.

#include "app/Application.h"
#include "os/OS_System.h"
#include "tests/support/HostFiles.h"
#include "tests/support/SimImageReceiver.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Another program opens the port and takes it for itself just before the program's nth open of
// it (the search opens it first, the image list next); the refusal is the terminal's own.
class TakenAtOpen_t : public os::System_t {
public:
    TakenAtOpen_t(std::string port, unsigned nth) : m_port(std::move(port)), m_nth(nth), m_override(*this) {}
    ~TakenAtOpen_t() override
    {
        if (m_holder >= 0)
            ::close(m_holder);
    }
    TakenAtOpen_t(const TakenAtOpen_t&) = delete;
    TakenAtOpen_t& operator=(const TakenAtOpen_t&) = delete;

    int Open(const char* path, int flags, mode_t mode) override
    {
        if (m_port == path && ++m_opens == m_nth) {
            m_holder = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (m_holder >= 0)
                ::ioctl(m_holder, TIOCEXCL);
        }
        return os::System_t::Open(path, flags, mode);
    }

private:
    const std::string m_port;
    const unsigned m_nth;
    std::atomic<unsigned> m_opens{0};
    int m_holder = -1;
    os::SystemOverride_t m_override;
};

// In the unprivileged child: a receiver with slot 3 registered as the user's extra port, then
// Picora /serial /handle:3 /read:<folder>/out.bmp in this process, its standard error in
// <folder>/picora.err and the port's name in <folder>/port. Returns the exit code.
int ReadSlot3(const fs::path& folder, unsigned takenAt)
{
    ::setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    ::setenv("PICORA_REGISTRY_DIR", (folder / "registry").c_str(), 1);
    if (std::freopen((folder / "picora.err").c_str(), "w", stderr) == nullptr)
        return 120;
    test::SimImageReceiver_t receiver({test::EightBitSlot(3, 16, 16, "Splash")});
    std::ofstream(folder / "port") << receiver.Port();
    std::ofstream(folder / "registry" / "HKEY_LOCAL_MACHINE.reg")
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Korvel\\SerialPortSpecification]\n\"" << receiver.Port()
        << "\"=\"\"\n";
    receiver.Start();
    TakenAtOpen_t other(receiver.Port(), takenAt);
    const std::string read = "/read:" + (folder / "out.bmp").string();
    const char* argv[] = {"Picora", "/serial", "/handle:3", read.c_str()};
    app::Application_t application(4, argv);
    return application.Run();
}

TEST(BusyPort, APortTakenAfterTheSearchIsABusyMessageNotAReport)
{
    const struct {
        const char* name;
        unsigned takenAt; // 0: never
        int exitCode;
        bool busy;
    } cases[] = {
        {"nobody else holds the port", 0, 0, false},
        {"another program takes the port after the search", 2, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempFolder folder("picora-busy-port");
        fs::create_directories(folder / "tmp");
        fs::create_directories(folder / "registry");
        test::GiveToUnprivileged(folder.Path());
        EXPECT_EQ(test::RunUnprivileged([&] { return ReadSlot3(folder.Path(), c.takenAt); }), c.exitCode);
        const std::string err = test::ReadHostFile(folder / "picora.err");
        const std::string port = test::ReadHostFile(folder / "port");
        ASSERT_FALSE(port.empty());
        const std::string busy = "The serial port " + port + " is in use by another program.";
        EXPECT_EQ(err.find(busy) != std::string::npos, c.busy) << err;
        EXPECT_EQ(err.find("SPO_COMMFILE"), std::string::npos) << "a fatal-error report:\n" << err;
        EXPECT_FALSE(fs::exists(folder / "tmp" / "Korvel Error Reporting" / "ErrorReport.xml"));
        EXPECT_EQ(fs::exists(folder / "out.bmp"), !c.busy);
    }
}

} // namespace
