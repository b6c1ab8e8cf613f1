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
        if (m_bar && m_drawn)
            std::fputs("\n", stderr);
        m_drawn = false;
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
        constexpr unsigned width = 30;
        const unsigned filled = m_hidden ? 0 : m_position * width / 100;
        std::string text = m_detail.empty() ? m_title : m_detail;
        if (!m_status.empty())
            text += " " + m_status;
        // Only the texts come from outside and may hold what steers a terminal; the carriage
        // return that goes back to the start of the line and the escape that clears its rest
        // are the view's own.
        std::string line = "\r";
        if (!m_hidden)
            line += "[" + std::string(filled, '#') + std::string(width - filled, ' ') + "] " +
                    std::to_string(m_position) + "% ";
        line += glo::ToTerminal(text) + "\x1b[K";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        m_drawn = true;
    }

    bool m_bar;
    bool m_armed = false;
    bool m_hidden = false;
    bool m_collapsed = false;
    bool m_drawn = false;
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

void Print(const std::string& text, const char* end)
{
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
