#pragma once
// Enter-key handling for dialogs that host other dialogs, button tests, the default button,
// and the rule for drawing results.

#include "glo/GLO_Optional.h"

class QEvent;
class QWidget;
class QAbstractButton;

namespace afx {

// Only Enter pressed without Ctrl or Shift, with a focus window, is considered: a focused button
// other than a radio button is clicked; otherwise the default button, when there is one.
// True when the key was used.
bool HandleEnterKey(const QEvent& event, QWidget* focus, QAbstractButton* defaultButton);
// A null control is a glo::Assert_t.
bool IsButton(const QWidget* control);
bool IsRadioButton(const QWidget* control);
// The item id of the dialog's default push button.
glo::Optional_t<unsigned> GetDefaultButtonId(const QWidget& dialog);

// Never true here: the old consumer systems whose drawing results were unreliable.
bool IsWindows9x();
// A false result is gdi::RenderFailed_t with the file and line, unless the last system error
// says the target went away (a bad handle, access denied).
void VerifyGdiResult(bool succeeded, const char* sourceFile, int line);

} // namespace afx
