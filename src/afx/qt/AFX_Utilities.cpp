/*
 * Key and button helpers for dialogs, plus VerifyGdiResult, which turns a failed drawing call into
 * gdi::RenderFailed_t unless errno shows the target went away.
 */
#include "afx/qt/AFX_Utilities.h"

#include "afx/qt/AFX_InitControlMember.h"
#include "gdi/GDI_Exception.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <cerrno>

namespace afx {

bool HandleEnterKey(const QEvent& event, QWidget* focus, QAbstractButton* defaultButton)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(event);
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    // Only Ctrl and Shift stop the key; Alt and the keypad modifier do not.
    if (key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    if (focus == nullptr)
        return false;
    // A focused radio button is not clicked, so Enter on it goes to the default button instead.
    if (IsButton(focus) && !IsRadioButton(focus)) {
        static_cast<QAbstractButton*>(focus)->click();
        return true;
    }
    if (defaultButton != nullptr) {
        defaultButton->click();
        return true;
    }
    return false;
}

bool IsButton(const QWidget* control)
{
    glo::Verify(control != nullptr, GLO_UNIT("AFX_Utilities", 27));
    return qobject_cast<const QAbstractButton*>(control) != nullptr;
}

bool IsRadioButton(const QWidget* control)
{
    glo::Verify(control != nullptr, GLO_UNIT("AFX_Utilities", 44));
    return qobject_cast<const QRadioButton*>(control) != nullptr;
}

glo::Optional_t<unsigned> GetDefaultButtonId(const QWidget& dialog)
{
    // findChildren searches every descendant. The first default push button found gives the
    // answer, which is empty when that button has no item id.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->isDefault())
            return GetControlId(*button);
    return {};
}

bool IsWindows9x()
{
    return false;
}

void VerifyGdiResult(bool succeeded, const char* sourceFile, int line)
{
    if (succeeded)
        return;
    // errno is read before anything else can change it; a bad descriptor or denied access counts
    // as the target having gone, and passes silently.
    const int lastError = errno;
    if (IsWindows9x() || lastError == EBADF || lastError == EACCES)
        return;
    throw gdi::RenderFailed_t(sourceFile, line);
}

} // namespace afx
