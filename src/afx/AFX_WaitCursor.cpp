/*
 * Holds one process-wide pair of hooks. Each WaitCursor_t calls show when constructed and restore
 * when destroyed, and an empty hook is skipped.
 */
#include "afx/AFX_WaitCursor.h"

#include <utility>

namespace afx {

namespace {

WaitCursorHooks_t& Hooks()
{
    static WaitCursorHooks_t hooks;
    return hooks;
}

} // namespace

WaitCursor_t::WaitCursor_t()
{
    if (Hooks().show)
        Hooks().show();
}

WaitCursor_t::~WaitCursor_t()
{
    if (Hooks().restore)
        Hooks().restore();
}

WaitCursorHooks_t SetWaitCursorHooks(WaitCursorHooks_t hooks)
{
    return std::exchange(Hooks(), std::move(hooks));
}

} // namespace afx
