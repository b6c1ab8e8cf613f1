#include "tui/TUI_ProgressDlgIntf.h"
#include "tui/TUI_ProgressView.h"

#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "thr/THR_Interrupt.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

namespace tui {

namespace {

// Texts of the program are in the system code page; the terminal reads UTF-8.
std::string ForTerminal(const std::string& text)
{
    try {
        return glo::ToUtf8(text, glo::SystemLocale());
    } catch (...) {
        return text;
    }
}

class TerminalView_t : public ProgressView_t {
public:
    TerminalView_t() : m_bar(::isatty(STDERR_FILENO) == 1) {}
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
        // Ctrl-C is the Cancel button while the dialog runs.
        if (armed)
            m_interrupt.emplace(m_cancel);
        else
            m_interrupt.reset();
    }

private:
    void Line(const std::string& text)
    {
        std::fprintf(stderr, "%s\n", ForTerminal(text).c_str());
        std::fflush(stderr);
    }

    void Draw()
    {
        if (!m_bar || m_collapsed)
            return;
        constexpr unsigned width = 30;
        const unsigned filled = m_hidden ? 0 : m_position * width / 100;
        std::string line = "\r";
        if (!m_hidden)
            line += "[" + std::string(filled, '#') + std::string(width - filled, ' ') + "] " +
                    std::to_string(m_position) + "% ";
        line += m_detail.empty() ? m_title : m_detail;
        if (!m_status.empty())
            line += " " + m_status;
        line = ForTerminal(line) + "\x1b[K";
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
    std::fprintf(stderr, "%s\n", ForTerminal(text).c_str());
    std::fflush(stderr);
    return IdOk;
}

} // namespace tui
