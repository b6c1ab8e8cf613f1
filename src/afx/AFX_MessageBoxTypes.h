#pragma once
// Message box types and the ids of the standard dialog buttons, which are also a message box's
// answers and a dialog's results.

#include <cstdint>
#include <string>
#include <vector>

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

inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int IdAbort = 3;
inline constexpr int IdRetry = 4;
inline constexpr int IdIgnore = 5;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
inline constexpr int IdTryAgain = 10;
inline constexpr int IdContinue = 11;

// The button ids of a box type, in the order they are shown.
std::vector<int> MessageBoxButtons(std::uint32_t type);
// The box's most cautious button: Cancel, No or Abort where it has one, else its first.
int CautiousAnswer(std::uint32_t type);
// The button the box type makes the default (Enter).
int DefaultAnswer(std::uint32_t type);
// A button's name as the user reads it, without its accelerator mark.
std::string ButtonName(int id);
// What is said where a question is answered without anyone to ask: the cautious answer.
std::string UnaskedAnswerText(std::uint32_t type);

} // namespace afx
