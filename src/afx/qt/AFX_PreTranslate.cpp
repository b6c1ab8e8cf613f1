/*
 * Installs one application-wide event filter. It offers each key press to the PreTranslator_t
 * windows from the receiving widget up to its top-level window, and swallows the key when one of
 * them uses it.
 */
#include "afx/qt/AFX_PreTranslate.h"

#include "afx/qt/AFX_Guard.h"
#include "glo/GLO_Exception.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace afx {

namespace {

class Filter_t : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        // A key not used goes on to the parents, passing this filter again: only its first
        // receiver counts.
        QWidget* focus = QApplication::focusWidget();
        auto* target = static_cast<QWidget*>(watched);
        // When a widget has focus, only that widget counts as the receiver; with no focus, the key
        // is taken only at a top-level window.
        if (focus != nullptr ? target != focus : !target->isWindow())
            return false;
        bool used = false;
        // Guard keeps a translator's exception out of Qt's event loop; a translator that throws
        // leaves the key unused.
        Guard([&] {
            for (QWidget* window = target; window != nullptr && !used; window = window->parentWidget()) {
                if (auto* translator = dynamic_cast<PreTranslator_t*>(window))
                    used = translator->PreTranslateMessage(*event);
                if (window->isWindow())
                    break;
            }
        });
        return used;
    }
};

} // namespace

void InstallPreTranslation()
{
    static QPointer<QObject> installed;
    QCoreApplication* application = QCoreApplication::instance();
    glo::Verify(application != nullptr, GLO_HERE);
    // The filter is a child of the application, so it is destroyed with it and the QPointer
    // becomes null; a later application then gets a filter of its own.
    if (!installed.isNull() && installed->parent() == application)
        return;
    installed = new Filter_t(application);
    application->installEventFilter(installed);
}

} // namespace afx
