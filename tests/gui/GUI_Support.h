#pragma once
// What the GUI tests share: the sandbox (a private temporary folder and registry), pictures of
// what was shown, and driving widgets from inside the modal loops that show them.

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

namespace gui {

// The test program's private folder, with TMPDIR and PICORA_REGISTRY_DIR pointing into it.
const std::filesystem::path& Sandbox();
// A new empty folder inside the sandbox.
std::filesystem::path NewFolder(const std::string& name);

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

// The visible top-level dialog with the layout id, or null.
QWidget* FindDialog(unsigned templateId);
// The visible message box, or null.
QWidget* FindMessageBox();
// Clicks the button of the message box whose object name is the button id.
void ClickMessageBoxButton(QWidget& box, int buttonId);
// Ends every modal window still open (used when a test got stuck).
void CloseModals();

} // namespace gui
