// The default prompt for a missing medium asked from a real worker in command-line mode: the
// question goes through the worker's dialog to the terminal, which reads the answer; where
// standard input is no terminal it is answered Cancel, and the terminal says so.

#include "dio/DIO_Thread.h"
#include "err/ERR_FatalDialog.h"
#include "glo/GLO_StringResource.h"
#include "mpl/MPL_MediaPrompter.h"
#include "tui/TUI_ProgressDlg.h"
#include "tui/TUI_WorkerLadder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Turns any fatal-error report into a test failure instead of showing it.
class NoReports_t : public err::FatalDialogIntf_t {
public:
    void Report(const char*, int, const std::string& message, const std::string&, const glo::Optional_t<std::uintptr_t>&,
                const std::vector<std::uintptr_t>&) override
    {
        ADD_FAILURE() << "a fatal-error report: " << message;
    }
};

// A progress dialog of the terminal whose worker runs `body` with the proxies every worker has.
class WorkerDialog_t : public tui::ProgressDlg_t {
public:
    // The body is kept and runs later, on the worker thread started in OnInitDialog.
    explicit WorkerDialog_t(std::function<void()> body)
        : tui::ProgressDlg_t(0, 0, tui::TransferDialogTemplate, std::make_unique<NoReports_t>()), m_body(std::move(body))
    {
    }
    ~WorkerDialog_t() override { m_thread.reset(); }

protected:
    bool OnInitDialog() override
    {
        const bool result = tui::ProgressDlg_t::OnInitDialog();
        // The worker starts only after the base dialog has set itself up, so Window() is valid.
        // `this` is the parameter that Proc reads back.
        m_thread = std::make_unique<dio::Thread_t>(Proc, Window(), dio::ProxyMessage, this, false);
        return result;
    }
    void StopWorker() override { m_thread.reset(); }

private:
    // Runs on the worker thread. The proxies reach the dialog through the access point. After a
    // normal run the progress is marked done before it closes; after an exception the failure is
    // recorded and the dialog closes without being marked done. Either way the modal loop ends.
    static unsigned Proc(void* start)
    {
        dio::UIAccessPoint_t accessPoint = dio::Thread_t::AccessPoint(start);
        auto& dialog = *static_cast<WorkerDialog_t*>(dio::Thread_t::Parameter(start));
        tui::WorkerProxies_t proxies(accessPoint);
        try {
            dialog.m_body();
            proxies.progress.SetDone();
            proxies.progress.Close();
        } catch (const std::exception& failure) {
            ADD_FAILURE() << failure.what();
            proxies.progress.Close();
        }
        return 0;
    }

    std::function<void()> m_body;
    std::unique_ptr<dio::Thread_t> m_thread;
};

// Standard input is `fd` while it lives.
class Input_t {
public:
    // Keeps a duplicate of standard input, then points descriptor 0 at `fd`. The destructor
    // restores it and closes the duplicate; copying is deleted so that happens only once.
    explicit Input_t(int fd) : m_saved(::dup(STDIN_FILENO)) { ::dup2(fd, STDIN_FILENO); }
    ~Input_t()
    {
        ::dup2(m_saved, STDIN_FILENO);
        ::close(m_saved);
    }
    Input_t(const Input_t&) = delete;
    Input_t& operator=(const Input_t&) = delete;

private:
    int m_saved;
};

// The prompt from a worker, and what the terminal showed meanwhile.
int AskFromAWorker(std::string& printed)
{
    // Standard error is captured across the whole modal run, because the terminal's question and
    // messages are looked for there. The prompt's own answer comes back through `answer`, set on
    // the worker thread.
    int answer = 0;
    testing::internal::CaptureStderr();
    WorkerDialog_t dialog([&] { answer = mpl::DefaultPrompter().Prompt("Insert the disk into %s.", "/media/cdrom"); });
    EXPECT_EQ(dialog.DoModal(), tui::IdOk);
    printed = testing::internal::GetCapturedStderr();
    return answer;
}

// Counts overlapping matches too, because each search restarts one past the last hit: "aaa" holds
// "aa" twice.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(DefaultPrompterInCommandLineMode, WithoutATerminalTheQuestionIsAnsweredCancelAndSaysSo)
{
    // /dev/null as standard input is no terminal.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    std::string printed;
    int answer = 0;
    {
        // The scope ends before the descriptor closes, so standard input is restored first.
        const Input_t input(null);
        answer = AskFromAWorker(printed);
    }
    ::close(null);
    EXPECT_EQ(answer, dsk::MediaPrompterIntf_t::Cancelled);
    EXPECT_EQ(Count(printed, "Insert Medium: Insert the disk into /media/cdrom.\n"), 1u) << printed;
    // The text formatted from resource 9756 with "Cancel" is expected exactly once.
    EXPECT_EQ(Count(printed, glo::StringResource_t(9756, GLO_HERE).Format("Cancel", GLO_HERE)), 1u) << printed;
}

TEST(DefaultPrompterInCommandLineMode, OnATerminalTheAnswerTypedIsTheButton)
{
    struct Case_t {
        const char* name;
        const char* typed;
        int answer;
        // How often the "OK / Cancel" question is expected to appear.
        std::size_t prompts;
    };
    const Case_t cases[] = {
        {"ok", "ok\n", tui::IdOk, 1},
        {"Enter takes OK", "\n", tui::IdOk, 1},
        {"Cancel", "Cancel\n", tui::IdCancel, 1},
        {"first letter", "c\n", tui::IdCancel, 1},
        {"asked again", "maybe\n  OK \n", tui::IdOk, 2},
        {"end of input (Ctrl-D)", "\x04", tui::IdCancel, 1},
    };
    for (const Case_t& c : cases) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal. grantpt and unlockpt must succeed before the slave side can be opened.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        // What the user types before the question comes waits in the terminal's line.
        const std::string typed = c.typed;
        // Bytes written to the master are input on the slave side.
        ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        std::string printed;
        int answer = 0;
        {
            const Input_t input(slave);
            answer = AskFromAWorker(printed);
        }
        ::close(slave);
        ::close(master);
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(Count(printed, "Insert Medium: Insert the disk into /media/cdrom.\n"), 1u) << c.name << printed;
        EXPECT_EQ(Count(printed, "OK / Cancel (Enter: OK)? "), c.prompts) << c.name << printed;
        // On a terminal the text from resource 9756 never appears, even when Cancel is typed.
        EXPECT_EQ(Count(printed, glo::StringResource_t(9756, GLO_HERE).Format("Cancel", GLO_HERE)), 0u) << c.name;
    }
}

} // namespace
