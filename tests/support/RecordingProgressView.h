#pragma once
// A progress view that writes down what a transfer dialog shows and plays the user who closes
// the dialog once it is done, for tests that drive transfer dialogs through their workers and
// monitors. The journal may be read from any thread.

#include "tests/support/QuietProgressView.h"
#include "tui/TUI_ProgressDlgIntf.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace test {

// Whether the lines of `expected` that were shown came in that order. A monitor may miss a
// phase that ends before it wakes, never reorder them; a line shown again in a row counts once.
inline bool ShownInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    const auto rank = [&](const std::string& line) { return std::find(expected.begin(), expected.end(), line); };
    auto last = expected.begin();
    for (const std::string& line : lines) {
        const auto at = rank(line);
        if (at == expected.end())
            continue;
        if (at < last)
            return false;
        last = at;
    }
    return true;
}

class Journal_t {
public:
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    void AddBox(std::string text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_boxes.push_back(std::move(text));
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::vector<std::string> Boxes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_boxes;
    }
    bool Has(const std::string& line) const
    {
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
        m_boxes.clear();
    }
    // The Cancel button of the dialog that runs now, null between dialogs.
    std::atomic<thr::Event_t*> cancel{nullptr};

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_boxes;
};

// Lines: "<item> <text>" (the percent line only when it is emptied), "title <text>", "hide",
// "done" (the dialog was made done), "ended <result>".
class RecordingProgressView_t : public QuietProgressView_t {
public:
    explicit RecordingProgressView_t(Journal_t& journal) : m_journal(journal) { m_journal.cancel = &CancelRequest(); }
    ~RecordingProgressView_t() override { m_journal.cancel = nullptr; }

    void SetItemText(std::uint32_t item, const std::string& text) override
    {
        if (item != tui::ItemPercentText || text.empty())
            m_journal.Add(std::to_string(item) + " " + text);
    }
    void SetTitle(const std::string& text) override { m_journal.Add("title " + text); }
    void HideProgress() override { m_journal.Add("hide"); }
    void SetCancelCaption(const std::string&) override
    {
        m_done = true;
        m_journal.Add("done");
    }
    // The finished dialog enables its button again: the user closes it.
    void SetCancelEnabled(bool enabled) override
    {
        if (enabled && m_done)
            CancelRequest().Set();
    }
    void Ended(int result) override { m_journal.Add("ended " + std::to_string(result)); }

private:
    Journal_t& m_journal;
    bool m_done = false;
};

// A media dialog keeps Cancel enabled to the end: the user closes it once it is done and its
// bar hidden. This view does so.
class ClosingProgressView_t : public RecordingProgressView_t {
public:
    using RecordingProgressView_t::RecordingProgressView_t;
    void SetCancelCaption(const std::string& caption) override
    {
        RecordingProgressView_t::SetCancelCaption(caption);
        m_done = true;
    }
    void HideProgress() override
    {
        RecordingProgressView_t::HideProgress();
        if (m_done)
            CancelRequest().Set();
    }

private:
    bool m_done = false;
};

} // namespace test
