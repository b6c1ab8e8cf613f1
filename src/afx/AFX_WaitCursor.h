#pragma once
// The wait cursor while the user interface's thread is busy with a long call: shown for the
// object's life, nested uses showing it once. The user interface installs how it is shown;
// without one (command-line mode) nothing is.

#include <functional>

namespace afx {

class WaitCursor_t {
public:
    WaitCursor_t();
    ~WaitCursor_t();
    WaitCursor_t(const WaitCursor_t&) = delete;
    WaitCursor_t& operator=(const WaitCursor_t&) = delete;
};

struct WaitCursorHooks_t {
    std::function<void()> show;
    std::function<void()> restore;
};
// Returns the previous hooks.
WaitCursorHooks_t SetWaitCursorHooks(WaitCursorHooks_t hooks);

} // namespace afx
