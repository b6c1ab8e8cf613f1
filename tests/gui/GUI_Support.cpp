/*
 * Helpers for the GUI tests. They provide sandbox folders, colour counting and PNG screenshots,
 * polling from whichever event loop is running (When and Script_t), lookups of visible top-level
 * windows and message boxes, and a way out of stuck modal loops. When and Script_t both poll with
 * a QTimer, so they work only while an event loop, modal ones included, is running. On timeout
 * they record a gtest failure and by default call CloseModals, so the loop the test is blocked in
 * can end.
 */
#include "tests/gui/GUI_Support.h"

#include "afx/qt/AFX_InitControlMember.h"
#include "tests/support/Sandbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace gui {

const fs::path& Sandbox()
{
    return test::Sandbox("picora-gui-test");
}

// The counter gives each call a new name within the run. NewFolder("in") twice gives in-1 and then
// in-2 under the sandbox.
fs::path NewFolder(const std::string& name)
{
    static int counter = 0;
    const fs::path folder = Sandbox() / (name + "-" + std::to_string(++counter));
    fs::create_directories(folder);
    return folder;
}

// Counting stops once more than 64 distinct colours are seen, returning 65. Callers only compare
// the count with 1.
int CountColours(const QImage& image)
{
    std::set<QRgb> colours;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            colours.insert(rgb.pixel(x, y));
            if (colours.size() > 64)
                return static_cast<int>(colours.size());
        }
    return static_cast<int>(colours.size());
}

bool HasSeveralColours(const QImage& image)
{
    return !image.isNull() && CountColours(image) > 1;
}

// An empty variable counts as unset. The fallback is a screenshots folder beside the application's
// own directory.
fs::path ScreenshotFolder()
{
    const char* configured = std::getenv("PICORA_SCREENSHOT_DIR");
    // Run by hand, the pictures still go beside the build's other outputs.
    return configured != nullptr && *configured != '\0'
               ? fs::path(configured)
               : fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "screenshots";
}

QImage SaveScreenshot(QWidget& widget, const std::string& name)
{
    const fs::path folder = ScreenshotFolder();
    fs::create_directories(folder);
    const QImage image = widget.grab().toImage();
    const fs::path file = folder / (name + ".png");
    // The parent is created as well, because a name containing '/' places the file in a subfolder
    // of the screenshot folder.
    fs::create_directories(file.parent_path());
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG")) << file;
    EXPECT_TRUE(HasSeveralColours(image)) << name << ": the picture is a single colour";
    return image;
}

// The timer has no parent. It deletes itself with deleteLater on success or timeout and polls
// every 5 ms. The busy flag lives in a shared_ptr so that every copy of the lambda sees the same
// flag.
void When(std::function<bool()> condition, std::function<void()> action, int timeoutMs, std::function<void()> onTimeout)
{
    auto* timer = new QTimer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto busy = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [=] {
        // An action that opens a modal window of its own runs the event loop again.
        if (*busy)
            return;
        *busy = true;
        // The timer is stopped before action runs, so the action runs once even if it spins a
        // nested loop that would let the timer fire again.
        if (condition()) {
            timer->stop();
            timer->deleteLater();
            action();
        } else if (std::chrono::steady_clock::now() > deadline) {
            timer->stop();
            timer->deleteLater();
            // A failure runs onTimeout if one was given, otherwise CloseModals, so a stuck modal
            // loop can return.
            ADD_FAILURE() << "the awaited state never came";
            if (onTimeout)
                onTimeout();
            else
                CloseModals();
        }
        *busy = false;
    });
    timer->start(5);
}

// Only visible widgets count, so a dialog that was created but not yet shown, or already hidden,
// gives null. The first match among the top-level widgets wins.
QWidget* FindDialog(unsigned templateId)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const glo::Optional_t<std::uint32_t> id = afx::GetTemplateId(*widget);
        if (widget->isVisible() && id && id.Get() == templateId)
            return widget;
    }
    return nullptr;
}

Script_t::~Script_t()
{
    delete m_timer;
}

Script_t& Script_t::Step(std::string name, std::function<bool()> ready, std::function<void()> action)
{
    m_steps.push_back({std::move(name), std::move(ready), std::move(action)});
    return *this;
}

// Restarts at the first step and replaces any earlier timer, so a second Start never leaves two
// pollers. Each step gets its own deadline of stepTimeoutMs, and polling runs every 10 ms.
void Script_t::Start(int stepTimeoutMs)
{
    m_timeoutMs = stepTimeoutMs;
    m_next = 0;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
    delete m_timer;
    m_timer = new QTimer;
    QObject::connect(m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer->start(10);
}

std::string Script_t::Current() const
{
    return m_next < m_steps.size() ? m_steps[m_next].name : std::string("(done)");
}

// When a step is ready, the index moves on and the deadline is reset before the action is queued,
// so each step has the full timeout.
void Script_t::Poll()
{
    if (Done()) {
        m_timer->stop();
        return;
    }
    Step_t& step = m_steps[m_next];
    if (step.ready()) {
        ++m_next;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
        // The action may run a modal loop: it runs apart, and the polling goes on inside it.
        QTimer::singleShot(0, [action = step.action] { action(); });
        return;
    }
    if (std::chrono::steady_clock::now() > m_deadline) {
        QWidget* modal = QApplication::activeModalWidget();
        ADD_FAILURE() << "the step \"" << step.name << "\" never became ready; the window in front: "
                      << (modal != nullptr ? modal->objectName().toStdString() : std::string("none"))
                      << "; a message box says: " << MessageBoxText();
        // Setting m_next to the size makes Done() true, so later polls stop the timer instead of
        // retrying the failed step.
        m_next = m_steps.size();
        m_timer->stop();
        CloseModals();
    }
}

QWidget* FindMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && qobject_cast<QMessageBox*>(widget) != nullptr)
            return widget;
    return nullptr;
}

std::string MessageBoxText()
{
    auto* box = qobject_cast<QMessageBox*>(FindMessageBox());
    return box != nullptr ? box->text().toStdString() : std::string();
}

QWidget* FindWindowNamed(const char* objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == QLatin1String(objectName))
            return widget;
    return nullptr;
}

// Buttons are found by an object name equal to the decimal button id. A missing one fails through
// ASSERT_NE, which returns from this function only.
void ClickMessageBoxButton(QWidget& box, int buttonId)
{
    auto* button = box.findChild<QAbstractButton*>(QString::number(buttonId));
    ASSERT_NE(button, nullptr) << "no button " << buttonId;
    button->click();
}

// Up to ten modal windows are handled. An enabled Cancel control is clicked so the dialog ends its
// own way. Otherwise the window is closed, and a QMessageBox is also finished with done(0).
void CloseModals()
{
    for (int i = 0; i < 10; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            return;
        if (QWidget* cancel = afx::FindControl(*modal, afx::IdCancel))
            if (auto* button = qobject_cast<QAbstractButton*>(cancel); button != nullptr && button->isEnabled()) {
                button->click();
                continue;
            }
        modal->close();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->done(0);
        // Pending events are handled so the closed window's loop can unwind before
        // activeModalWidget is asked again. The click branch skips this step and goes straight to
        // the next round.
        QApplication::processEvents();
    }
}

} // namespace gui
