/*
 * Runs a procedure on a std::thread behind a gate held by a mutex and condition variable. Run
 * first publishes its thread id, then waits until Resume opens the gate or CancelIfSuspended
 * closes it. The constructor blocks until the id is published. m_ended is set after the procedure
 * returns or after a cancel, and the destructor cancels a thread that is still suspended before
 * joining it.
 */
#include "thr/THR_OsThread.h"

#include "win/WIN_Exception.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace thr {

std::uint32_t CurrentThreadId() noexcept
{
    // This kernel thread id is what setpriority in SetPriority takes to reach this single thread.
    return static_cast<std::uint32_t>(::gettid());
}

OsThread_t::OsThread_t(Procedure_t procedure, void* argument, unsigned creationFlags)
    : OsThread_t(std::function<unsigned()>([procedure, argument] { return procedure(argument); }), creationFlags)
{
}

OsThread_t::OsThread_t(std::function<unsigned()> procedure, unsigned creationFlags)
    : m_gate((creationFlags & CreateSuspended) != 0 ? Gate_t::Suspended : Gate_t::Running)
{
    try {
        m_thread = std::thread(&OsThread_t::Run, this, std::move(procedure));
    } catch (const std::system_error& failure) {
        throw win::Error_t(GLO_HERE, static_cast<std::uint32_t>(failure.code().value()));
    }
    // The id is known as soon as the constructor returns, as callers expect.
    std::unique_lock lock(m_mutex);
    // Waits for Run to publish m_threadId, so GetThreadId is valid when the constructor returns.
    m_changed.wait(lock, [this] { return m_idKnown; });
}

OsThread_t::~OsThread_t()
{
    // A thread that is never resumed would wait at the gate forever, and the join below would
    // hang.
    CancelIfSuspended();
    if (m_thread.joinable())
        m_thread.join();
}

bool OsThread_t::CancelIfSuspended()
{
    bool cancelled = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_gate == Gate_t::Suspended)
            m_gate = Gate_t::Cancelled;
        // Also true for a thread cancelled earlier. False once the thread has been let run.
        cancelled = m_gate == Gate_t::Cancelled;
    }
    m_changed.notify_all();
    return cancelled;
}

void OsThread_t::Run(std::function<unsigned()> procedure)
{
    {
        std::unique_lock lock(m_mutex);
        m_threadId = CurrentThreadId();
        m_idKnown = true;
        m_changed.notify_all();
        // The id is published and the gate waited on under one lock, so a Resume made between the
        // two is not missed.
        m_changed.wait(lock, [this] { return m_gate != Gate_t::Suspended; });
        if (m_gate == Gate_t::Cancelled) {
            lock.unlock();
            // Set on cancel as well, so WaitEnded returns true while the exit code stays 0.
            m_ended.Set();
            return;
        }
    }
    const unsigned result = procedure();
    {
        std::lock_guard lock(m_mutex);
        // Stored before m_ended is set, so a caller that sees the end reads the real result.
        m_exitCode = result;
    }
    m_ended.Set();
}

void OsThread_t::Resume()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_gate == Gate_t::Suspended)
            m_gate = Gate_t::Running;
    }
    m_changed.notify_all();
}

bool OsThread_t::WaitEnded(int milliseconds)
{
    return m_ended.Wait(milliseconds);
}

unsigned OsThread_t::GetExitCode() const
{
    std::lock_guard lock(m_mutex);
    return m_exitCode;
}

void OsThread_t::SetPriority(int priority)
{
    // Linux threads have a nice value of their own: 0 is normal, -20 the most urgent.
    int nice = 0;
    // Examples: 1 gives nice -5, 2 gives -10, -1 gives 5, -2 gives 10. 15 or more gives -20, and
    // -15 or less gives 19.
    if (priority >= PriorityTimeCritical)
        nice = -20;
    else if (priority <= PriorityIdle)
        nice = 19;
    else
        nice = -5 * priority;
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(m_threadId), nice) == 0)
        return;
    // A thread that has ended has no priority left to set.
    if (errno == EPERM || errno == EACCES || errno == ESRCH)
        return;
    throw win::Error_t(GLO_HERE);
}

} // namespace thr
