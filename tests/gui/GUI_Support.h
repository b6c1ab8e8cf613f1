#pragma once
// What the GUI tests share: the sandbox (a private temporary folder and registry), pictures of
// what was shown, and driving widgets from inside the modal loops that show them.

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <vector>

#include <filesystem>
#include <functional>
#include <string>

namespace gui {

// The test program's private folder, with TMPDIR and PICORA_REGISTRY_DIR pointing into it.
const std::filesystem::path& Sandbox();
// A new empty folder inside the sandbox.
std::filesystem::path NewFolder(const std::string& name);

// Where the pictures go: PICORA_SCREENSHOT_DIR, else <build>/screenshots.
std::filesystem::path ScreenshotFolder();
// Saves the widget as <screenshots>/<name>.png and fails the test when the picture is all one
// colour (nothing was drawn).
QImage SaveScreenshot(QWidget& widget, const std::string& name);
bool HasSeveralColours(const QImage& image);
int CountColours(const QImage& image);

// Runs `action` once `condition` holds, checking every few milliseconds from the event loop
// (so from inside modal loops too). After `timeoutMs` the test fails and `onTimeout` runs (to
// end the modal loop the test is stuck in).
void When(std::function<bool()> condition, std::function<void()> action, int timeoutMs = 20000,
          std::function<void()> onTimeout = {});

// A sequence of steps that drives windows from inside the modal loops that show them: each
// step's action runs once its condition holds, from the event loop and never inside the step
// before it (an action may open a modal window of its own). A step that never gets its
// condition fails the test, and every modal window is closed.
class Script_t {
public:
    Script_t() = default;
    Script_t(const Script_t&) = delete;
    Script_t& operator=(const Script_t&) = delete;
    ~Script_t();

    Script_t& Step(std::string name, std::function<bool()> ready, std::function<void()> action);
    // Starts with the first step; each step may wait up to `stepTimeoutMs`.
    void Start(int stepTimeoutMs = 60000);
    bool Done() const noexcept { return m_next == m_steps.size(); }
    // The step waited for, for messages.
    std::string Current() const;

private:
    struct Step_t {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> action;
    };
    void Poll();

    std::vector<Step_t> m_steps;
    std::size_t m_next = 0;
    int m_timeoutMs = 60000;
    std::chrono::steady_clock::time_point m_deadline;
    QTimer* m_timer = nullptr;
};

// The visible top-level dialog with the layout id, or null.
QWidget* FindDialog(unsigned templateId);
// The visible message box, or null.
QWidget* FindMessageBox();
// The text of the visible message box, empty when there is none.
std::string MessageBoxText();
// The visible top-level window of that object name, or null.
QWidget* FindWindowNamed(const char* objectName);
// Clicks the button of the message box whose object name is the button id.
void ClickMessageBoxButton(QWidget& box, int buttonId);
// Ends every modal window still open (used when a test got stuck).
void CloseModals();

} // namespace gui
