#pragma once
// The framework's message box: the text, the application's name as caption, and the buttons,
// icon and default button that the box type names; the answer is the chosen button's id.

#include "afx/AFX_MessageBoxTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace afx {

// Runs the box modally over the active window and returns the button's id. Escape answers
// Cancel where the box has one, OK for an OK box, and does nothing otherwise. Asked for where
// no widget may be built (no Qt application, or off its thread), the text goes to standard
// error and the answer is the box's most cautious button (Cancel, No, Abort or OK), which a
// question says there too. A worker asks through its dialog's message box instead.
int ShowMessageBox(const std::string& text, std::uint32_t type, std::uint32_t helpId);
// The same titled `caption` (empty: the application's name).
int ShowMessageBox(const std::string& text, std::uint32_t type, std::uint32_t helpId, const std::string& caption);

// True on the Qt application's own thread, where widgets may be built.
bool OnUserInterfaceThread();

} // namespace afx
