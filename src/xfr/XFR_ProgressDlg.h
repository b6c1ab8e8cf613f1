#pragma once
// The progress dialog of the receiver database transfers: layout 5807 and a reporter of its own.

#include "tui/TUI_ProgressDlg.h"

#include <cstdint>

namespace xfr {

inline constexpr std::uint32_t ProgressDlgTemplate = 5807;

class ProgressDlg_t : public tui::ProgressDlg_t {
public:
    // The dialogs of this system pass no delay and not indefinite; the window has no parent.
    ProgressDlg_t(unsigned showDelay, int indefinite);
};

} // namespace xfr
