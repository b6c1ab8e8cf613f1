#pragma once
// Key pre-translation as the framework's message loop did it: before a key reaches the focused
// control, each window from the focus up to its top-level window that takes part may use it
// (the innermost first). Dialogs that host other dialogs decide so what Enter does.

class QEvent;

namespace afx {

class PreTranslator_t {
public:
    virtual ~PreTranslator_t() = default;
    // True when the window used the event; the control then never sees it.
    virtual bool PreTranslateMessage(const QEvent& event) = 0;
};

// Installs the one filter of the application that offers keys to the windows; again is nothing.
// Needs the Qt application.
void InstallPreTranslation();

} // namespace afx
