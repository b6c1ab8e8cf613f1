/*
 * Keeps a per-thread chain of modal failure scopes, linked through m_outer, and sends each
 * exception Guard catches to the innermost scope's catcher, else to the thread's pending slot.
 */
#include "afx/qt/AFX_Guard.h"

#include <utility>

namespace afx {

namespace {
// The user interface runs on one thread: these are that thread's.
thread_local ModalFailureScope_t* t_innermost = nullptr;
thread_local std::exception_ptr t_pending;
} // namespace

ModalFailureScope_t::ModalFailureScope_t(std::function<void(std::exception_ptr)> catcher)
    : m_catcher(std::move(catcher)), m_outer(t_innermost)
{
    // Scopes must end in the reverse order of their creation, because the destructor restores
    // whichever scope was innermost when this one began.
    t_innermost = this;
}

ModalFailureScope_t::~ModalFailureScope_t()
{
    t_innermost = m_outer;
}

void Guard(const std::function<void()>& work) noexcept
{
    try {
        work();
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        // If no catcher is set, or the catcher itself throws, the failure falls through to the
        // pending slot, which keeps only the first failure until it is taken.
        try {
            if (t_innermost != nullptr && t_innermost->m_catcher) {
                t_innermost->m_catcher(failure);
                return;
            }
        } catch (...) {
        }
        if (!t_pending)
            t_pending = failure;
    }
}

std::exception_ptr TakePendingFailure()
{
    return std::exchange(t_pending, nullptr);
}

} // namespace afx
