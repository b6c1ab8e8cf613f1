#pragma once
// The error report's test fixture: a private temporary folder and registry for the whole test
// program, and every report's visible outcome.

#include "err/ERR_FatalDialog.h"
#include "err/ERR_LogFile.h"
#include "glo/GLO_Exception.h"
#include "tests/support/HostFiles.h"
#include "tests/support/Sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace errtest {

// A private temporary folder and registry for the whole test program, set before first use.
inline const fs::path& Sandbox()
{
    return test::Sandbox("picora-err-test");
}
// Made before the first test and removed when the program ends; listing the tests makes nothing.
struct SandboxEnvironment_t : ::testing::Environment {
    void SetUp() override { ASSERT_FALSE(Sandbox().empty()); }
};
inline const bool s_sandboxReady = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment_t) != nullptr;

inline void SetInstallDir(const std::string& folder)
{
    std::string text = "REGEDIT4\n\n";
    if (!folder.empty())
        text += "[HKEY_LOCAL_MACHINE\\Software\\Korvel\\ErrorReporter]\n\"InstallDir\"=\"" + folder + "\"\n";
    test::WriteHostFile(Sandbox() / "registry" / "HKEY_LOCAL_MACHINE.reg", text);
}

inline std::size_t CountOf(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Every report's visible outcome.
class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_sandboxReady);
        fs::remove_all(err::LogFolderPath());
        SetInstallDir({});
        m_previousDialog = err::SetFallbackDialog([this](const err::FallbackContent_t& c) { shown.push_back(c); });
        m_previousBox = err::SetMessageBox([this](const std::string& text) { messages.push_back(text); });
        // The folder is made again on demand: the path is computed once per process.
        err::LogFolderPath();
        fs::create_directories(err::LogFolderPath());
        fs::permissions(err::LogFolderPath(), fs::perms::owner_all);
    }
    void TearDown() override
    {
        err::SetFallbackDialog(m_previousDialog);
        err::SetMessageBox(m_previousBox);
        err::SetCommandLineMode(false);
    }

    static void Fail(const std::string& message)
    {
        try {
            throw glo::Exception_t(GLO_HERE, message, "sub-7");
        } catch (const glo::Exception_t& e) {
            err::FatalDialog_t report(e);
        }
    }
    static std::string Log() { return test::ReadHostFile(err::LogFilePath()); }

    std::vector<err::FallbackContent_t> shown;
    std::vector<std::string> messages;

private:
    err::FallbackDialog_t m_previousDialog;
    err::MessageBox_t m_previousBox;
};

} // namespace errtest
