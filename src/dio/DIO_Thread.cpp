/*
 * Starts a worker with a start record it owns, holding the parameter, the creating thread's id and
 * an access point on the terminate event. On destruction it stops the worker by setting that event
 * and then joins it.
 */
#include "dio/DIO_Thread.h"

namespace dio {

Thread_t::Thread_t(Procedure_t procedure, afx::Window_t window, std::uint32_t message, void* parameter,
                   bool startSuspended)
    : m_start(std::make_unique<StartRecord_t>(StartRecord_t{m_second.Duplicate(), thr::CurrentThreadId(), parameter,
                                                            UIAccessPoint_t(std::move(window), message, m_terminate)}))
{
    m_thread = std::make_unique<thr::OsThread_t>(procedure, m_start.get(), thr::CreateSuspended);
    if (!startSuspended)
        m_thread->Resume();
}

Thread_t::~Thread_t()
{
    // A thread never resumed ends without running its procedure.
    if (m_thread->CancelIfSuspended()) {
        m_thread.reset();
        return;
    }
    try {
        Stop(3000);
    } catch (...) {
        // The thread is joined below all the same.
    }
    // Set again if the thread is still running after Stop, which covers a Stop that threw before
    // setting it; the reset that follows then ends the thread.
    if (!m_thread->HasEnded())
        m_terminate.Set();
    m_thread.reset();
}

bool Thread_t::Stop(int milliseconds)
{
    if (m_thread->HasEnded())
        return true;
    m_terminate.Set();
    return m_thread->WaitEnded(milliseconds);
}

UIAccessPoint_t Thread_t::AccessPoint(void* startRecord)
{
    return static_cast<StartRecord_t*>(startRecord)->accessPoint;
}

void* Thread_t::Parameter(void* startRecord)
{
    return static_cast<StartRecord_t*>(startRecord)->parameter;
}

} // namespace dio
