/*
 * Builds the transfer progress dialog from the ProgressDlgTemplate layout, with a FatalDialog_t as
 * its reporter.
 */
#include "xfr/XFR_ProgressDlg.h"

#include "err/ERR_FatalDialog.h"

namespace xfr {

ProgressDlg_t::ProgressDlg_t(unsigned showDelay, int indefinite)
    : tui::ProgressDlg_t(showDelay, indefinite, ProgressDlgTemplate, std::make_unique<err::FatalDialog_t>())
{
}

} // namespace xfr
