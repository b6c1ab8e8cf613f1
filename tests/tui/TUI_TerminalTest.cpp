// The terminal program's messages and progress lines: texts of the program's code page reach the
// terminal as UTF-8, with nothing in them that steers it. The program links this with the code
// page it is run under. On a real pseudo-terminal the progress bar keeps to one line that fits
// the terminal's width, and a message starts on a line of its own.

#include "err/ERR_FatalDialog.h"
#include "glo/GLO_Locale.h"
#include "tests/support/CodePageTexts.h"
#include "tui/TUI_ProgressDlgIntf.h"
#include "tui/TUI_ProgressView.h"

#include <gtest/gtest.h>

#include <pty.h>

#include <functional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(Terminal, MessagesAndProgressLinesShowTheCodePageAsUtf8)
{
    const auto rows = test::CodePageTexts(glo::SystemLocale().CodePage().Number());
    ASSERT_FALSE(rows.empty());
    for (const test::CodePageText_t& row : rows) {
        SCOPED_TRACE(row.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(tui::ShowMessageBox("Saved " + row.text, tui::MbOk, 0), tui::IdOk);
        {
            const auto view = tui::MakeTerminalView();
            view->SetItemText(tui::ItemDetailText, "Reading " + row.text);
        }
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, "Saved " + row.terminal + "\nReading " + row.terminal + "\n");
    }
}

// Standard error on a new pseudo-terminal of `columns` columns (0: one that does not tell its
// size) for as long as the object lives; Screen() is what reached the terminal.
class TerminalOnStandardError_t {
public:
    explicit TerminalOnStandardError_t(unsigned short columns)
    {
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        Resize(columns);
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_slave, STDERR_FILENO);
    }
    ~TerminalOnStandardError_t()
    {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_slave);
        ::close(m_master);
    }
    TerminalOnStandardError_t(const TerminalOnStandardError_t&) = delete;
    TerminalOnStandardError_t& operator=(const TerminalOnStandardError_t&) = delete;

    // As the window's owner does when the user resizes it.
    void Resize(unsigned short columns) const
    {
        winsize size{24, columns, 0, 0};
        if (::ioctl(m_master, TIOCSWINSZ, &size) != 0)
            throw std::runtime_error("TIOCSWINSZ");
    }

    std::string Screen()
    {
        std::fflush(stderr);
        pollfd item{m_master, POLLIN, 0};
        char bytes[4096];
        while (::poll(&item, 1, 100) == 1) {
            const ssize_t n = ::read(m_master, bytes, sizeof bytes);
            if (n <= 0)
                break;
            m_screen.append(bytes, static_cast<std::size_t>(n));
        }
        return m_screen;
    }

private:
    int m_master = -1, m_slave = -1, m_saved = -1;
    std::string m_screen;
};

// The columns a terminal gives UTF-8 text: two for the East Asian wide characters of the tests'
// texts (hiragana, katakana), one for the rest.
std::size_t Columns(const std::string& utf8)
{
    std::size_t columns = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t value = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i)
            value = value << 6 | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        columns += value >= 0x3000 && value <= 0x30FF ? 2 : 1;
        at += length;
    }
    return columns;
}

// Control bytes made visible, for a failure message.
std::string Visible(const std::string& bytes)
{
    std::string shown;
    for (const char c : bytes)
        shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\x1b' ? "\\e" : std::string(1, c);
    return shown;
}

// The bar's updates, each from its carriage return to the escape that clears the rest of its
// line.
std::vector<std::string> Updates(const std::string& screen)
{
    std::vector<std::string> updates;
    for (std::size_t from = screen.find('\r'); from != std::string::npos;) {
        const std::size_t end = screen.find("\x1b[K", from);
        if (end == std::string::npos)
            break;
        updates.push_back(screen.substr(from + 1, end - from - 1));
        from = screen.find('\r', end);
    }
    return updates;
}

// Every update of the bar fits the terminal as it is then (its last column left free, so that no
// terminal wraps the line and the next carriage return overwrites it whole): the text is
// shortened first and the bar only once the text is gone. A terminal that does not tell its width
// gets the whole line. The text is long, in the code page's own characters (two columns each
// under 932); the last row's window is made narrower after the first update.
TEST(Terminal, TheProgressBarFitsTheTerminalsWidthAtEachUpdate)
{
    const test::CodePageText_t& name = test::FolderText(glo::SystemLocale().CodePage().Number());
    std::string text = "Receiving", fullText = "Receiving";
    while (text.size() < 60) {
        text += " " + name.text;
        fullText += " " + name.terminal;
    }
    struct Case_t {
        unsigned short first, then; // the columns at the first update and at the later ones
    };
    for (const Case_t& c : {Case_t{80, 80}, Case_t{40, 40}, Case_t{20, 20}, Case_t{0, 0}, Case_t{80, 20}}) {
        SCOPED_TRACE(std::to_string(c.first) + ", then " + std::to_string(c.then) + " columns");
        TerminalOnStandardError_t terminal(c.first);
        {
            const auto view = tui::MakeTerminalView();
            view->SetItemText(tui::ItemDetailText, text);
            terminal.Resize(c.then);
            for (const std::uint32_t position : {5u, 50u, 100u})
                view->SetPos(position);
            view->Ended(1);
        }
        const std::string screen = terminal.Screen();
        const std::vector<std::string> updates = Updates(screen);
        ASSERT_EQ(updates.size(), 4u) << Visible(screen);
        EXPECT_EQ(screen.substr(screen.size() - 2), "\r\n") << "the bar's line ends once: " << Visible(screen);
        for (const std::string& update : updates) {
            SCOPED_TRACE(Visible(update));
            const unsigned columns = &update == &updates.front() ? c.first : c.then;
            EXPECT_EQ(update.find('\n'), std::string::npos);
            if (columns != 0) {
                EXPECT_LT(Columns(update), columns);
            }
            const std::size_t close = update.find("] ");
            ASSERT_EQ(update.rfind('[', 0), 0u);
            ASSERT_NE(close, std::string::npos);
            const std::size_t cells = close - 1;
            const std::string shown = update.substr(update.find("% ", close) + 2);
            EXPECT_EQ(fullText.rfind(shown, 0), 0u) << "a beginning of the text";
            EXPECT_TRUE(cells == 30 || shown.empty()) << "the bar shortened while there was text";
            EXPECT_GE(cells, 5u);
            if (columns == 0 || columns >= 80) {
                EXPECT_EQ(cells, 30u);
            }
            if (columns == 0) {
                EXPECT_EQ(shown, fullText);
            }
        }
        EXPECT_NE(updates.back().find("] 100% "), std::string::npos);
        EXPECT_EQ(updates.back().find(' '), updates.back().find("] 100% ") + 1) << "a full bar";
    }
}

// A message shown while the bar is on screen (a message box, the fatal report) starts on a line
// of its own, below the bar's last state; the bar then goes on, and its line ends once.
TEST(Terminal, AMessageShownWhileTheBarIsOnScreenStartsOnALineOfItsOwn)
{
    struct Case_t {
        const char* name;
        std::function<void(const std::string&)> show;
    };
    const Case_t cases[] = {
        {"a message box", [](const std::string& text) { tui::ShowMessageBox(text, tui::MbOk, 0); }},
        {"the fatal report", [](const std::string& text) { err::ShowMessage(text); }},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalOnStandardError_t terminal(80);
        {
            const auto view = tui::MakeTerminalView();
            view->SetItemText(tui::ItemDetailText, "Checking the bitmap...");
            view->SetPos(1);
            c.show("The bitmap does not fit.");
            view->SetPos(2);
            view->Ended(2);
        }
        const std::string screen = terminal.Screen();
        EXPECT_NE(screen.find("1% Checking the bitmap...\x1b[K\r\nThe bitmap does not fit.\r\n\r["), std::string::npos)
            << Visible(screen);
        EXPECT_EQ(screen.substr(screen.find("2% ")), "2% Checking the bitmap...\x1b[K\r\n") << Visible(screen);
    }
}

} // namespace
