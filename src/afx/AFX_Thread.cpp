#include "afx/AFX_Thread.h"

namespace afx {

Thread_t::Thread_t(Procedure_t procedure, std::uintptr_t user, bool startSuspended)
    : m_context{&m_stop, &m_second, thr::CurrentThreadId(), user}
{
    m_thread = std::make_unique<thr::OsThread_t>(procedure, &m_context, thr::CreateSuspended);
    if (!startSuspended)
        m_thread->Resume();
}

Thread_t::~Thread_t()
{
    // A thread never resumed cannot see its stop event: it ends without running.
    if (!m_thread->CancelIfSuspended()) {
        try {
            Stop(3000);
        } catch (...) {
        }
    }
    m_thread.reset();
}

bool Thread_t::Stop(int milliseconds)
{
    if (m_thread->WaitEnded(0))
        return true;
    m_stop.Set();
    return m_thread->WaitEnded(milliseconds);
}

} // namespace afx
