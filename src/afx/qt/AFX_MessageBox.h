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
// error and the answer is the box's most cautious button (Cancel, No, Abort or OK).
int ShowMessageBox(const std::string& text, std::uint32_t type, std::uint32_t helpId);

// The button ids of a box type, in the order they are shown.
std::vector<int> MessageBoxButtons(std::uint32_t type);
int CautiousAnswer(std::uint32_t type);

// True on the Qt application's own thread, where widgets may be built.
bool OnUserInterfaceThread();

} // namespace afx
