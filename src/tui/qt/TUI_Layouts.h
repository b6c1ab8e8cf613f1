#pragma once
// Our layouts of the progress dialog templates: the transfer dialogs' (5884) and the receiver
// database transfers' (5807). Each control carries its item id.

#include <cstdint>

class QDialog;

namespace tui {

inline constexpr std::uint32_t DatabaseTransferTemplate = 5807;
// The caption of the Cancel button, a text the templates held.
inline constexpr std::uint32_t CancelCaptionString = 9700;

// Builds the controls of the template into the empty dialog: the bar (moving bands when
// indefinite), the three texts and Cancel. Another template is a glo::Assert_t.
void BuildProgressLayout(QDialog& dialog, std::uint32_t templateId, bool indefinite);

} // namespace tui
