#pragma once
// The framework's message box: the text, the application's name as caption, and the buttons,
// icon and default button that the box type names; the answer is the chosen button's id.

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace afx {

// Box types: the buttons in the low four bits, the icon in the next four, the default button
// in the four after.
inline constexpr std::uint32_t MbOk = 0x0;
inline constexpr std::uint32_t MbOkCancel = 0x1;
inline constexpr std::uint32_t MbAbortRetryIgnore = 0x2;
inline constexpr std::uint32_t MbYesNoCancel = 0x3;
inline constexpr std::uint32_t MbYesNo = 0x4;
inline constexpr std::uint32_t MbRetryCancel = 0x5;
inline constexpr std::uint32_t MbCancelTryContinue = 0x6;
inline constexpr std::uint32_t MbIconError = 0x10;
inline constexpr std::uint32_t MbIconQuestion = 0x20;
inline constexpr std::uint32_t MbIconWarning = 0x30;
inline constexpr std::uint32_t MbIconInformation = 0x40;
inline constexpr std::uint32_t MbDefButton2 = 0x100;
inline constexpr std::uint32_t MbDefButton3 = 0x200;

// Button ids.
inline constexpr int IdOkButton = 1;
inline constexpr int IdCancelButton = 2;
inline constexpr int IdAbort = 3;
inline constexpr int IdRetry = 4;
inline constexpr int IdIgnore = 5;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
inline constexpr int IdTryAgain = 10;
inline constexpr int IdContinue = 11;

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
