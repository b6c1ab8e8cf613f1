// The Picora program reads an image from the USB receiver with the lowest unit id, served by
// simulated receivers in this process: the bitmap is the receiver's reference conversion of
// the slot, and only the chosen receiver is opened again after the enumeration. A receiver it
// cannot open is named to the user with the reason.

#include "os/OS_UsbDevice.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Images.h"
#include "sim/receiver/SIM_UsbTransport.h"
#include "tests/support/Eventually.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UsbSimFolder.h"
#include "win/WIN_Utilities.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Unit_t {
    std::unique_ptr<sim::Application_t> application;
    std::unique_ptr<sim::Images_t> images;
    std::unique_ptr<sim::UsbTransport_t> usb;
};

Unit_t StartUnit(const std::string& socket, std::uint32_t unitId)
{
    Unit_t u;
    sim::ApplicationSetup_t app;
    app.product = {112, 320, {"Trail Unit Software Version 3.20"}};
    app.protocols = "P000 L001 A010 A600 D600 A601 T001 A907 D908";
    app.unitId = unitId;
    u.application = std::make_unique<sim::Application_t>(app);
    u.images = std::make_unique<sim::Images_t>(sim::DemoImages());
    sim::Scenario_t scenario;
    scenario.handlers.push_back(u.application->Handler());
    scenario.handlers.push_back(u.images->Handler());
    sim::UsbSetup_t usb;
    usb.unitId = unitId;
    u.usb = std::make_unique<sim::UsbTransport_t>(socket, usb, std::move(scenario));
    u.usb->Start();
    return u;
}

// Runs the program with the environment given added; its exit code, or -1 after 60 s.
int RunPicora(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log)
{
    std::vector<std::string> all = {PICORA_EXECUTABLE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = env;
    for (char** e = environ; *e != nullptr; ++e)
        envText.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -2;
    int status = 0;
    if (test::Eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(60)))
        return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

TEST(PicoraUsb, ReadsFromTheReceiverWithTheLowestUnitId)
{
    const test::TempFolder temp("picora-usb-e2e");
    const fs::path dir = temp.Path();
    fs::create_directories(dir / "usb");
    fs::create_directories(dir / "reg");
    {
        Unit_t nine = StartUnit((dir / "usb" / "a").string(), 9);
        Unit_t seven = StartUnit((dir / "usb" / "b").string(), 7);
        const fs::path out = dir / "out.bmp";
        const int code = RunPicora({"/usb", "/handle:3", "/read:" + out.string()},
                                   {"PICORA_USB_SIM=" + (dir / "usb").string(),
                                    "PICORA_REGISTRY_DIR=" + (dir / "reg").string()},
                                   dir / "picora.log");
        EXPECT_EQ(code, 0) << "see " << (dir / "picora.log");

        std::vector<unsigned char> info, pixels, refInfo, refPixels;
        win::ReadBitmapFile(out.string(), info, pixels);
        sim::Images_t::ReferenceBitmap(seven.images->Slot(3), refInfo, refPixels);
        EXPECT_EQ(info, refInfo);
        EXPECT_EQ(pixels, refPixels);
        // Unit 9 was opened by the enumeration alone; unit 7 also for the image list and the read.
        EXPECT_EQ(nine.usb->Sessions(), 1u);
        EXPECT_EQ(seven.usb->Sessions(), 3u);
        EXPECT_EQ(nine.images->Opens(), 0u);
        EXPECT_TRUE(seven.images->Violations().empty());
    }
}

// Another program holds the only receiver: the user learns which receiver could not be opened
// and why, not only that none was found.
TEST(PicoraUsb, AReceiverThatCannotBeOpenedIsNamedWithTheReason)
{
    // Only sockets in the folder are receivers: the registry and the files can live there too.
    const test::UsbSimFolder_t usb("picora-usb-held");
    const fs::path registry = fs::path(usb.Path()) / "reg";
    fs::create_directories(registry);
    const Unit_t unit = StartUnit(usb.Socket("a"), 4);
    int error = 0;
    const auto holder = os::OpenUsbReceiver(usb.Socket("a"), error);
    ASSERT_NE(holder, nullptr) << error;
    const fs::path out = registry / "out.bmp";
    const fs::path log = registry / "picora.log";
    EXPECT_EQ(RunPicora({"/usb", "/handle:3", "/read:" + out.string()},
                        {"PICORA_USB_SIM=" + usb.Path(), "PICORA_REGISTRY_DIR=" + registry.string()}, log),
              1);
    const std::string told = test::ReadHostFile(log);
    EXPECT_NE(told.find("the USB receiver " + usb.Socket("a") + " cannot be opened: it is busy: another program holds it"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("No receiver was found on USB."), std::string::npos) << told;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(unit.images->Opens(), 0u);
}

} // namespace
