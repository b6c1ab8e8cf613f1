/*
 * Tests the registry kept in per-hive text files in REGEDIT4 form, inside a folder the
 * RegistryFolder support object provides. RegKey_t opens or creates a path one level at a time
 * below the current-user root; RegValue_t reads a typed value, writes a default where none or a
 * faulty one is stored, and writes changes either on Flush or at once. The fixture reads and
 * writes hive text straight from the file to set up stored values and to see what a change wrote.
 * Caught copies what an exception said into a Failure, and the last test holds the hive's lock
 * from a forked process to check the bounded wait for it.
 */
#include "win/WIN_RegKey.h"
#include "win/WIN_RegValue.h"

#include "glo/GLO_Exception.h"
#include "os/OS_RegistryStore.h"
#include "os/OS_Tasks.h"

#include <gtest/gtest.h>

#include "tests/support/RegistryFolder.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Registry : public ::testing::Test {
protected:
    // The whole text of a hive's file, the current user's by default.
    std::string HiveText(const char* hive = "HKEY_CURRENT_USER") const { return registry.Hive(hive); }
    void WriteHive(const std::string& text, const char* hive = "HKEY_CURRENT_USER") const
    {
        registry.WriteHive(text, hive);
    }
    // A key under the current user's root, created.
    win::RegKey_t Key(const std::string& path = "Software\\Korvel\\Test\\Settings") const
    {
        // The KeyCreator_t tag makes each missing level of the path.
        return win::RegKey_t(win::CurrentUserKey(), path, win::RegKey_t::KeyCreator_t());
    }
    void WriteSettings(const std::string& values) const
    {
        // Replaces the whole current-user hive with one key holding the given value lines.
        WriteHive("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Korvel\\Test\\Settings]\n" + values);
    }

    test::RegistryFolder registry;
    // registry is declared first and so built first; dir refers to its path.
    const fs::path& dir = registry.Path();
};

// What a failure of class E said.
struct Failure {
    std::string source;
    int line = 0;
    std::uint32_t code = 0;
    std::string text;
    const char* what() const { return text.c_str(); }
    int GetLine() const { return line; }
    std::uint32_t GetCode() const { return code; }
};

template <class E, class F>
Failure Caught(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        Failure failure{e.GetSourceFile(), e.GetLine(), 0, e.what()};
        // Only win::Error_t and its subclasses have GetCode; if constexpr drops the call for other
        // types at compile time, and their code stays 0.
        if constexpr (std::is_base_of_v<win::Error_t, E>)
            failure.code = e.GetCode();
        return failure;
    }
    // Nothing thrown: a non-fatal failure and an empty Failure, so the caller's checks still run.
    ADD_FAILURE() << "nothing raised";
    return {};
}

TEST_F(Registry, PathsOpenOneLevelAtATimeAndTheKeyIsNamedByItsLastPart)
{
    // A trailing backslash is accepted; the key's name is its last non-empty part.
    const win::RegKey_t korvel(win::CurrentUserKey(), "Software\\Korvel\\", win::RegKey_t::KeyCreator_t());
    EXPECT_EQ(korvel.GetName(), "Korvel");
    // Software is made too; the path of Korvel, its only subkey, says so in the file.
    EXPECT_TRUE(win::CurrentUserKey().SubKeyExists("Software"));
    // Software is created too, but the file holds only the key that has no subkeys, its parent
    // coming from its path.
    EXPECT_EQ(HiveText(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Korvel]\n");
    EXPECT_EQ(win::CurrentUserKey().GetName(), "HKEY_CURRENT_USER");

    // Reading a missing level names that level, with the code for "not found".
    const Failure missing = Caught<win::RegError_t>([] { win::RegKey_t(win::CurrentUserKey(), "Software\\Missing\\Deeper"); });
    EXPECT_EQ(missing.GetLine(), 554);
    EXPECT_EQ(missing.GetCode(), win::RegNotFound);
    EXPECT_NE(std::string(missing.what()).find("; Reg name: Missing"), std::string::npos) << missing.what();

    // A leading backslash or an empty level is an assertion.
    for (const char* bad : {"\\Software", "Software\\\\Korvel"}) {
        SCOPED_TRACE(bad);
        try {
            win::RegKey_t(win::CurrentUserKey(), bad);
            ADD_FAILURE();
        } catch (const glo::Assert_t& e) {
            EXPECT_EQ(e.GetLine(), 226);
            EXPECT_STREQ(e.GetSourceFile(), "WIN_RegKey");
        }
    }
    // Key names are compared without regard to case.
    EXPECT_TRUE(win::CurrentUserKey().SubKeyExists("software"));
    EXPECT_FALSE(korvel.SubKeyExists("Picora"));
}

TEST_F(Registry, CompanyMachineKeyIsReadOnlyAndMayBeMissing)
{
    EXPECT_FALSE(win::CompanyMachineKeyExists());
    // With no machine hive, the company key cannot be built; asking for it creates no file.
    EXPECT_THROW(win::CompanyMachineKey(), win::RegError_t);
    EXPECT_FALSE(fs::exists(dir / "HKEY_LOCAL_MACHINE.reg"));

    WriteHive("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Korvel\\SerialPortSpecification]\n\"/dev/ttyUSB3\"=\"\"\n",
              "HKEY_LOCAL_MACHINE");
    // A failed first build is tried again.
    EXPECT_TRUE(win::CompanyMachineKeyExists());
    const win::RegKey_t ports(win::CompanyMachineKey(), "SerialPortSpecification");
    ASSERT_EQ(ports.GetValueCount(), 1u);
    EXPECT_EQ(ports.GetValueName(0), "/dev/ttyUSB3");
}

TEST_F(Registry, EnumerationByIndex)
{
    const win::RegKey_t parent = Key("Software\\Korvel");
    win::RegKey_t(parent, "B", win::RegKey_t::KeyCreator_t());
    win::RegKey_t(parent, "a", win::RegKey_t::KeyCreator_t());
    ASSERT_EQ(parent.GetSubKeyCount(), 2u);
    // Subkeys come in order without regard to case, so "a" comes before "B" though 'B' sorts
    // before 'a' byte by byte.
    EXPECT_EQ(win::RegKey_t(parent, 0u).GetName(), "a");
    EXPECT_EQ(win::RegKey_t(parent, 1u).GetName(), "B");
    // Index 2 of 2 subkeys is an assertion, as is value index 0 of none.
    EXPECT_EQ(Caught<glo::Assert_t>([&] { win::RegKey_t(parent, 2u); }).GetLine(), 174);
    EXPECT_EQ(parent.GetValueCount(), 0u);
    EXPECT_EQ(Caught<glo::Assert_t>([&] { parent.GetValueName(0); }).GetLine(), 252);
}

TEST_F(Registry, ValuesAreReadWithDefaultsAndWrittenBack)
{
    const win::RegKey_t key = Key();
    {
        // Each value that is missing is written with its default when constructed.
        win::RegValue_t<std::string> text(key, "DefaultDirectory", std::string("/home/ann"));
        win::RegValue_t<bool> flag(key, "TurnOff", false);
        win::RegValue_t<std::uint8_t> byte(key, "Byte", std::uint8_t{7});
        win::RegValue_t<unsigned int> number(key, "Number", 9600u);
        EXPECT_EQ(text.GetValue(), "/home/ann");
        EXPECT_FALSE(flag.GetValue());
        EXPECT_EQ(number.GetValue(), 9600u);
    }
    // unsigned int is stored as 4 little-endian bytes: 9600 is 0x2580, written 80,25,00,00. bool
    // and std::uint8_t take one byte and text is quoted.
    EXPECT_EQ(HiveText().substr(HiveText().find("\"DefaultDirectory\"")), "\"DefaultDirectory\"=\"/home/ann\"\n"
                                                                          "\"TurnOff\"=hex:00\n"
                                                                          "\"Byte\"=hex:07\n"
                                                                          "\"Number\"=hex:80,25,00,00\n");
    // Read again: the stored values win over other defaults.
    win::RegValue_t<std::string> text(key, "DefaultDirectory", std::string("elsewhere"));
    win::RegValue_t<unsigned int> number(key, "Number", 1u);
    EXPECT_EQ(text.GetValue(), "/home/ann");
    EXPECT_EQ(number.GetValue(), 9600u);
}

// A 32-bit enumeration, stored as 4 bytes like unsigned int.
enum class Direction_t : std::uint32_t { Send = 0, Receive = 1 };

TEST_F(Registry, ValueOfTheWrongTypeOrSizeIsRepairedWithTheDefault)
{
    // Each case stores V in one form, reads it with a default, and names the form V must have in
    // the file afterwards.
    struct Case {
        const char* name;
        const char* stored;
        std::function<std::string(const win::RegKey_t&)> read; // the value read, as text
        const char* rewritten;
    } const cases[] = {
        {"number as dword", "dword:00000005",
         [](const win::RegKey_t& k) { return std::to_string(win::RegValue_t<unsigned int>(k, "V", 3u).GetValue()); }, "hex:03,00,00,00"},
        {"number of 2 bytes", "hex:05,00",
         [](const win::RegKey_t& k) { return std::to_string(win::RegValue_t<unsigned int>(k, "V", 3u).GetValue()); }, "hex:03,00,00,00"},
        {"flag of 4 bytes", "hex:00,00,00,00",
         [](const win::RegKey_t& k) { return std::to_string(win::RegValue_t<bool>(k, "V", true).GetValue()); }, "hex:01"},
        {"flag as text", "\"1\"",
         [](const win::RegKey_t& k) { return std::to_string(win::RegValue_t<bool>(k, "V", true).GetValue()); }, "hex:01"},
        {"text as binary", "hex:41,00",
         [](const win::RegKey_t& k) { return win::RegValue_t<std::string>(k, "V", std::string("d")).GetValue(); }, "\"d\""},
        {"text as expandable text", "hex(2):41,00",
         [](const win::RegKey_t& k) { return win::RegValue_t<std::string>(k, "V", std::string("d")).GetValue(); }, "\"d\""},
        {"enumeration of 1 byte", "hex:01",
         [](const win::RegKey_t& k) {
             // A 1-byte value for a 4-byte enumeration is replaced by the default Receive, written
             // as 01,00,00,00.
             return std::to_string(static_cast<int>(win::RegValue_t<Direction_t>(k, "V", Direction_t::Receive).GetValue()));
         },
         "hex:01,00,00,00"},
        // Right type and size: kept as it is.
        {"flag of any non-zero byte", "hex:02",
         [](const win::RegKey_t& k) { return std::to_string(win::RegValue_t<bool>(k, "V", false).GetValue()); }, "hex:01"},
        {"flag 00", "hex:00",
         [](const win::RegKey_t& k) { return std::to_string(win::RegValue_t<bool>(k, "V", true).GetValue()); }, "hex:00"},
    };
    // expected[i] is what cases[i] reads, kept beside the table.
    const std::string expected[] = {"3", "3", "1", "1", "d", "d", "1", "1", "0"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The whole hive is rewritten for each case, so no case sees another's value.
        WriteSettings(std::string("\"V\"=") + c.stored + "\n");
        EXPECT_EQ(c.read(Key()), expected[i]);
        EXPECT_NE(HiveText().find(std::string("\"V\"=") + c.rewritten + "\n"), std::string::npos) << HiveText();
    }
}

TEST_F(Registry, WithoutADefaultAFaultyValueIsRaised)
{
    WriteSettings("\"Number\"=dword:00000005\n\"Text\"=hex(2):41,00\n");
    const win::RegKey_t key = Key();
    const Failure wrong =
        Caught<win::RegError_t>([&] { win::RegValue_t<unsigned int>(key, "Number", glo::Optional_t<unsigned int>()); });
    EXPECT_EQ(wrong.GetLine(), 599);
    EXPECT_EQ(wrong.GetCode(), 0u);
    // Expandable text read as plain text is refused, and so is QueryString of a missing value.
    EXPECT_EQ(Caught<win::RegError_t>([&] { win::ConstRegValue_t<std::string>(key, "Text"); }).GetLine(), 293);
    std::string text;
    EXPECT_EQ(Caught<win::RegError_t>([&] { key.QueryString("Missing", text); }).GetLine(), 277);

    // A missing value without a default stays empty and is not written.
    win::ConstRegValue_t<std::string> absent(key, "Absent");
    // A missing value with no default leaves the optional empty, and reading it is the optional's
    // own assertion.
    EXPECT_FALSE(absent.GetOptional());
    try {
        absent.GetValue();
        ADD_FAILURE();
    } catch (const glo::Assert_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "GLO_Optional");
        EXPECT_EQ(e.GetLine(), 94);
    }
    // Nothing of the absent value reaches the file.
    EXPECT_EQ(HiveText().find("Absent"), std::string::npos);
}

TEST_F(Registry, AssignWaitsForFlushAndSetWritesAtOnce)
{
    const win::RegKey_t key = Key();
    {
        win::RegValue_t<std::string> device(key, "LastDevice", std::string());
        // Assign only keeps the value; the stored one stays empty until Flush.
        device.Assign("Roamer");
        EXPECT_EQ(win::ConstRegValue_t<std::string>(key, "LastDevice").GetValue(), "");
        device.Flush();
        EXPECT_EQ(win::ConstRegValue_t<std::string>(key, "LastDevice").GetValue(), "Roamer");
        // Set writes at once.
        device.Set("Wayfinder");
        EXPECT_EQ(win::ConstRegValue_t<std::string>(key, "LastDevice").GetValue(), "Wayfinder");
        // Left unflushed, so the destructor's not writing can be seen below.
        device.Assign("lost");
    }
    // The destructor does not write.
    EXPECT_EQ(win::ConstRegValue_t<std::string>(key, "LastDevice").GetValue(), "Wayfinder");
}

// A setting too large for the settings file its reader takes is refused with a code of its own,
// "File too large", naming the file; what was stored stays, and the file is not written.
TEST_F(Registry, ASettingThatWouldPassTheFilesLimitIsRefusedWithItsCode)
{
    const win::RegKey_t key = Key();
    key.SetString("LastDevice", "Trail Unit");
    const std::string before = HiveText();
    // 6 MiB (6 << 20 bytes) of 0x5A.
    const std::vector<std::uint8_t> large(6u << 20, 0x5A);
    const Failure failure = Caught<win::RegError_t>([&] { key.SetValue("Data", win::RegBinary, large.data(), large.size()); });
    EXPECT_EQ(failure.line, 620);
    // The code is EFBIG and the message names the value and the hive file.
    EXPECT_EQ(failure.code, static_cast<std::uint32_t>(EFBIG));
    EXPECT_NE(failure.text.find("File too large; Reg name: Data; Reg file: " + registry.HiveFile().string()), std::string::npos)
        << failure.text;
    // Its size, not a text of many megabytes, is what a failure shows.
    EXPECT_EQ(HiveText().size(), before.size());
    EXPECT_TRUE(HiveText() == before);
    EXPECT_EQ(win::ConstRegValue_t<std::string>(key, "LastDevice").GetValue(), "Trail Unit");
}

} // namespace

// Another process holding the lock of the hive's file (a second Picora stopped in a debugger):
// a change waits for it a bounded time and then fails, naming the file and leaving it as it was;
// a lock let go within that time lets the change through.
TEST_F(Registry, AChangeWaitsForAnotherProcessesLockOnlySoLong)
{
    const win::RegKey_t key = Key();
    key.SetString("Folder", "before");
    const std::string before = HiveText();
    std::vector<std::string> reports;
    // The reporter captures reports by reference; it is reset at the end, since reports is a local
    // of this test.
    os::RegistryStore_t::Instance().SetReporter([&](const std::string& text) { reports.push_back(text); });

    struct Case_t {
        const char* name;
        // -1 holds the lock until the release pipe is closed; otherwise the lock is held for that
        // many milliseconds.
        int releaseAfterMs; // -1: held until the change has ended
        bool goesThrough;
    };
    const Case_t cases[] = {
        {"held past the wait", -1, false},
        {"let go within the wait", 1000, true},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        const pid_t holder = ::fork();
        ASSERT_GE(holder, 0);
        // The child opens the lock file beside the hive, takes an exclusive flock, tells the
        // parent through ready, then holds the lock until released or for the set time.
        if (holder == 0) {
            // Only the test's end of the release pipe may keep it open.
            ::close(ready[0]);
            ::close(release[1]);
            const std::string lock = registry.HiveFile().string() + ".lock";
            const int descriptor = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
            // _exit leaves without running exit handlers or flushing streams the child shares with
            // the test.
            if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0)
                ::_exit(1);
            char byte = 'x';
            if (::write(ready[1], &byte, 1) != 1)
                ::_exit(1);
            if (c.releaseAfterMs < 0)
                static_cast<void>(::read(release[0], &byte, 1));
            else
                ::usleep(static_cast<useconds_t>(c.releaseAfterMs) * 1000);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char byte = 0;
        // The parent waits until the child holds the lock, so the change is sure to meet it.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other process holds the lock";
        ::close(ready[0]);

        // The change runs on another thread so that the test can bound how long it waits.
        auto change = std::async(std::launch::async, [&]() -> std::optional<Failure> {
            try {
                key.SetString("Folder", "after");
                return std::nullopt;
            } catch (const win::RegError_t& e) {
                return Failure{e.GetSourceFile(), e.GetLine(), e.GetCode(), e.what()};
            }
        });
        // The wait lets the store's lock wait run out with 10 seconds to spare.
        const bool ended = change.wait_for(std::chrono::milliseconds(os::HiveLockWaitMs + 10000)) == std::future_status::ready;
        ::close(release[1]);
        int status = 0;
        ::waitpid(holder, &status, 0);
        ASSERT_TRUE(ended) << "the change still waits for the lock";
        const std::optional<Failure> failed = change.get();

        if (c.goesThrough) {
            // The message is streamed only when the check fails, that is when failed holds a
            // value, so failed is never read empty.
            EXPECT_FALSE(failed) << failed->text;
            EXPECT_NE(HiveText().find("\"Folder\"=\"after\""), std::string::npos) << HiveText();
            EXPECT_TRUE(reports.empty());
        } else {
            ASSERT_TRUE(failed) << "the change went through a lock another process holds";
            const Failure& failure = *failed;
            EXPECT_EQ(failure.line, 394);
            // The code is os::LockedByAnother, and the message names the lock and the hive file.
            EXPECT_EQ(failure.code, static_cast<std::uint32_t>(os::LockedByAnother));
            EXPECT_NE(failure.text.find("Locked by another process"), std::string::npos) << failure.text;
            EXPECT_NE(failure.text.find("; Reg file: " + registry.HiveFile().string()), std::string::npos) << failure.text;
            // The hive text is unchanged.
            EXPECT_EQ(HiveText(), before) << "nothing of the change is written";
            // The reporter is called exactly once, naming the locked file.
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_NE(reports[0].find("the settings file " + registry.HiveFile().string() + " is locked by another process"),
                      std::string::npos)
                << reports[0];
            // No temporary file of the refused write is left in the folder.
            for (const auto& entry : fs::directory_iterator(dir))
                EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        }
    }
    // Resets the reporter so that nothing calls into this test's locals after it ends.
    os::RegistryStore_t::Instance().SetReporter(nullptr);
}
