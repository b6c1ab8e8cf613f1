#include "tui/TUI_ProgressDlgIntf.h"
#include "tui/TUI_ProgressView.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "thr/THR_Interrupt.h"
#include "win/WIN_SystemInfo.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace tui {

namespace {

// The Cancel request of the terminal dialog that runs now: Ctrl-C answers a question with its
// cautious button as it cancels the dialog.
std::atomic<thr::Event_t*> g_runningCancel{nullptr};

// The columns a terminal gives a character: two for the East Asian wide and full-width ones,
// none for a combining mark or a zero-width one.
std::size_t CharacterColumns(char32_t c)
{
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE00 && c <= 0xFE0F))
        return 0;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
        (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

// The longest beginning of UTF-8 text that takes at most `room` columns; `used` gets its columns.
std::string FitColumns(const std::string& utf8, std::size_t room, std::size_t& used)
{
    used = 0;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i)
            value = value << 6 | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        const std::size_t columns = CharacterColumns(value);
        if (used + columns > room)
            break;
        used += columns;
        at += length;
    }
    return utf8.substr(0, at);
}

// The bar's line: the bar of `position` percent (none when hidden), the figure and the text, in
// at most `room` columns (0: no limit). Where they do not fit, the text is shortened first, then
// the bar, and where not even the figure fits, it is cut too.
std::string BarLine(bool hidden, std::uint32_t position, std::string text, std::size_t room)
{
    constexpr std::size_t fullBar = 30;
    // "[", "] " and the figure at its widest ("100% "), so that the bar keeps its length.
    constexpr std::size_t frame = 8;
    constexpr std::size_t shortestBar = 5;
    // A text cut to fewer columns than this says nothing; it is left out.
    constexpr std::size_t shortestText = 5;
    const std::string figure = std::to_string(position) + "% ";
    std::size_t cells = hidden ? 0 : fullBar;
    std::size_t used = 0;
    if (room != 0) {
        // A line feed would take the line off its place, and a tab takes more than its column.
        std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
        const std::size_t head = hidden ? 0 : frame + fullBar;
        const std::string fitted = FitColumns(text, head < room ? room - head : 0, used);
        text = fitted.size() == text.size() || used >= shortestText ? fitted : std::string();
        if (!hidden && head > room)
            cells = room >= frame + shortestBar ? room - frame : 0;
    }
    if (hidden)
        return text;
    if (cells == 0)
        return FitColumns(figure, room, used);
    const std::size_t filled = position * cells / 100;
    return "[" + std::string(filled, '#') + std::string(cells - filled, ' ') + "] " + figure + text;
}

class TerminalView_t : public ProgressView_t {
public:
    TerminalView_t() : m_bar(win::IsTerminal(win::StandardStream_t::Error)) {}
    ~TerminalView_t() override { Arm(false); }

    void SetItemText(std::uint32_t item, const std::string& text) override
    {
        if (item == ItemDetailText || item == ItemStatusText) {
            std::string& slot = item == ItemDetailText ? m_detail : m_status;
            if (slot == text)
                return;
            slot = text;
            if (!m_bar && !text.empty())
                Line(text);
            Draw();
        }
    }

    void SetPos(std::uint32_t position) override
    {
        if (position > 100)
            position = 100;
        if (position == m_position)
            return;
        m_position = position;
        if (m_bar)
            Draw();
        else if (position / 10 != m_lastTenth) {
            // Without a terminal, one line every tenth keeps a log readable.
            m_lastTenth = position / 10;
            Line(std::to_string(position) + "%");
        }
    }

    void SetTitle(const std::string& text) override
    {
        m_title = text;
        Draw();
    }
    void HideProgress() override { m_hidden = true; }
    void SetBandsRunning(bool) override {}
    void SetCancelEnabled(bool) override {}
    void SetCancelCaption(const std::string&) override {}
    void Collapse() override { m_collapsed = true; }
    void Show() override
    {
        m_collapsed = false;
        Draw();
    }
    void Ended(int) override
    {
        if (m_bar)
            win::EndErrorLine();
    }

    thr::Event_t& CancelRequest() override { return m_cancel; }

    void Arm(bool armed) override
    {
        if (armed == m_armed)
            return;
        m_armed = armed;
        // Ctrl-C, the terminal closing and a plain kill are the Cancel button while the dialog
        // runs.
        if (armed) {
            m_interrupt.emplace(m_cancel);
            g_runningCancel = &m_cancel;
        } else {
            thr::Event_t* mine = &m_cancel;
            g_runningCancel.compare_exchange_strong(mine, nullptr);
            m_interrupt.reset();
        }
    }

private:
    void Line(const std::string& text)
    {
        std::fprintf(stderr, "%s\n", glo::ToTerminal(text).c_str());
        std::fflush(stderr);
    }

    void Draw()
    {
        if (!m_bar || m_collapsed)
            return;
        std::string text = m_detail.empty() ? m_title : m_detail;
        if (!m_status.empty())
            text += " " + m_status;
        // The width as it is now (the window may have been resized), the last column left free:
        // a line as wide as the terminal wraps on some, and the carriage return would then go
        // back to the start of its last piece only, leaving the rest on the screen.
        const unsigned columns = win::TerminalColumns(win::StandardStream_t::Error);
        const std::size_t room = columns > 1 ? columns - 1 : columns;
        // Only the texts come from outside and may hold what steers a terminal; the carriage
        // return that goes back to the start of the line and the escape that clears its rest
        // are the view's own.
        const std::string line = "\r" + BarLine(m_hidden, m_position, glo::ToTerminal(text), room) + "\x1b[K";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        win::MarkErrorLineOpen();
    }

    bool m_bar;
    bool m_armed = false;
    bool m_hidden = false;
    bool m_collapsed = false;
    std::uint32_t m_position = 0;
    std::uint32_t m_lastTenth = 0;
    std::string m_title, m_status, m_detail;
    thr::Event_t m_cancel{true, false};
    std::optional<thr::InterruptGuard_t> m_interrupt;
};

std::mutex g_viewMutex;
ViewFactory_t g_factory;
MessageBoxView_t g_messageBoxView;

thread_local const std::string* t_caption = nullptr;

// The prompt after a question: %0 the buttons, %1 the one Enter takes.
constexpr std::uint32_t AnswerPromptString = 9755;

// Every text of a box starts on a line of its own, below a progress bar left on the screen.
void Print(const std::string& text, const char* end)
{
    win::EndErrorLine();
    std::fprintf(stderr, "%s%s", glo::ToTerminal(text).c_str(), end);
    std::fflush(stderr);
}

// One line from standard input; false at its end or when the running dialog is cancelled.
bool ReadAnswer(std::string& line)
{
    line.clear();
    for (;;) {
        thr::Event_t* cancel = g_runningCancel;
        const thr::WaitItem_t input = thr::WaitItem_t::Readable(win::StandardDescriptor(win::StandardStream_t::Input));
        const std::size_t ready = cancel != nullptr ? thr::WaitForAny({input, *cancel}, thr::Infinite)
                                                    : thr::WaitForAny({input}, thr::Infinite);
        if (ready != 0)
            return false;
        char c = 0;
        const long n = win::ReadStandardInput(&c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        if (c != '\r')
            line += c;
    }
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The button a typed answer names: its whole name, or its first letter where no other button
// of the box shares it; Enter alone takes the default. 0: none.
int ButtonAnswered(const std::string& typed, std::uint32_t type)
{
    std::string answer = typed;
    answer.erase(0, answer.find_first_not_of(" \t"));
    answer.erase(answer.find_last_not_of(" \t") + 1);
    if (answer.empty())
        return afx::DefaultAnswer(type);
    answer = Lower(answer);
    const std::vector<int> buttons = afx::MessageBoxButtons(type);
    for (int id : buttons)
        if (Lower(afx::ButtonName(id)) == answer)
            return id;
    if (answer.size() == 1) {
        int found = 0;
        for (int id : buttons) {
            if (Lower(afx::ButtonName(id)).front() != answer.front())
                continue;
            if (found != 0)
                return 0;
            found = id;
        }
        return found;
    }
    return 0;
}

// The terminal's message box: the text on standard error; a question is asked on the terminal.
int TerminalMessageBox(const std::string& text, std::uint32_t type)
{
    Print(t_caption != nullptr && !t_caption->empty() ? *t_caption + ": " + text : text, "\n");
    const std::vector<int> buttons = afx::MessageBoxButtons(type);
    if (buttons.size() == 1)
        return buttons.front();
    if (!win::IsTerminal(win::StandardStream_t::Input)) {
        Print(afx::UnaskedAnswerText(type), "\n");
        return afx::CautiousAnswer(type);
    }
    std::string names;
    for (int id : buttons)
        names += (names.empty() ? "" : " / ") + afx::ButtonName(id);
    const std::string prompt = glo::StringResource_t(AnswerPromptString, GLO_HERE)
                                   .Format({names, afx::ButtonName(afx::DefaultAnswer(type))}, GLO_HERE);
    for (;;) {
        Print(prompt, "");
        std::string typed;
        if (!ReadAnswer(typed)) {
            Print("", "\n");
            return afx::CautiousAnswer(type);
        }
        if (const int id = ButtonAnswered(typed, type); id != 0)
            return id;
    }
}

} // namespace

std::unique_ptr<ProgressView_t> MakeTerminalView()
{
    return std::make_unique<TerminalView_t>();
}

ViewFactory_t SetViewFactory(ViewFactory_t factory)
{
    std::lock_guard<std::mutex> lock(g_viewMutex);
    std::swap(g_factory, factory);
    return factory;
}

ViewFactory_t SetViewFactory(std::function<std::unique_ptr<ProgressView_t>()> factory)
{
    if (!factory)
        return SetViewFactory(ViewFactory_t());
    return SetViewFactory([factory = std::move(factory)](const ViewSpec_t&) { return factory(); });
}

std::unique_ptr<ProgressView_t> MakeView(const ViewSpec_t& spec)
{
    ViewFactory_t factory;
    {
        std::lock_guard<std::mutex> lock(g_viewMutex);
        factory = g_factory;
    }
    return factory ? factory(spec) : MakeTerminalView();
}

MessageBoxView_t SetMessageBoxView(MessageBoxView_t view)
{
    std::lock_guard<std::mutex> lock(g_viewMutex);
    std::swap(g_messageBoxView, view);
    return view;
}

int ShowMessageBox(const std::string& text, std::uint32_t type, std::uint32_t helpId)
{
    MessageBoxView_t view;
    {
        std::lock_guard<std::mutex> lock(g_viewMutex);
        view = g_messageBoxView;
    }
    if (view)
        return view(text, type, helpId);
    return TerminalMessageBox(text, type);
}

int ShowCaptionedMessageBox(const std::string& caption, const std::string& text, std::uint32_t type,
                            std::uint32_t helpId)
{
    const std::string* outer = t_caption;
    t_caption = &caption;
    struct Restore_t {
        const std::string* outer;
        ~Restore_t() { t_caption = outer; }
    } restore{outer};
    return ShowMessageBox(text, type, helpId);
}

const std::string& MessageBoxCaption()
{
    static const std::string none;
    return t_caption != nullptr ? *t_caption : none;
}

} // namespace tui
