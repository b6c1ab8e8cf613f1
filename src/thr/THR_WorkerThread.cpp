#include "thr/THR_WorkerThread.h"

namespace thr {

WorkerThread_t::WorkerThread_t(Procedure_t procedure, void* user, bool startSuspended)
    : m_context{&m_stop, &m_second, user}
{
    m_thread = std::make_unique<OsThread_t>(procedure, &m_context, startSuspended ? CreateSuspended : 0u);
}

WorkerThread_t::~WorkerThread_t()
{
    // A thread never resumed cannot see its stop event: it ends without running.
    if (!m_thread->CancelIfSuspended()) {
        try {
            Stop(3000);
        } catch (...) {
        }
    }
    // Never abandoned: the thread uses the events and the context held here.
    m_thread.reset();
}

bool WorkerThread_t::Stop(int milliseconds)
{
    if (m_thread->WaitEnded(0))
        return true;
    m_stop.Set();
    return m_thread->WaitEnded(milliseconds);
}

} // namespace thr
