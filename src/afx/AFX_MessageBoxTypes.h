#pragma once
// Message box types and the ids of the standard dialog buttons, which are also a message box's
// answers and a dialog's results.

#include <cstdint>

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

} // namespace afx
