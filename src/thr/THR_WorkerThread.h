#pragma once
// A thread that owns its stop event: Stop sets the event and waits a given time for the
// thread; destroying the object stops the thread and joins it.

#include "thr/THR_Event.h"
#include "thr/THR_OsThread.h"

#include <memory>

namespace thr {

struct ThreadContext_t {
    Event_t* stopEvent;
    Event_t* secondEvent;
    void* user;
};

class WorkerThread_t {
public:
    // The procedure receives the address of the thread's ThreadContext_t.
    using Procedure_t = unsigned (*)(void* context);

    WorkerThread_t(Procedure_t procedure, void* user, bool startSuspended);
    WorkerThread_t(const WorkerThread_t&) = delete;
    WorkerThread_t& operator=(const WorkerThread_t&) = delete;
    // Stop(3000); a thread that is still running then is joined all the same: its waits
    // include the stop event, which is set, so it ends once its current call returns.
    ~WorkerThread_t();

    // True when the thread has ended, at once when it already had (the stop event is then
    // left alone); otherwise sets the stop event and waits up to `milliseconds` for it.
    bool Stop(int milliseconds);

    Event_t& StopEvent() noexcept { return m_stop; }
    Event_t& SecondEvent() noexcept { return m_second; }
    OsThread_t& Thread() noexcept { return *m_thread; }
    void Resume() { m_thread->Resume(); }

private:
    Event_t m_stop{true, false};
    Event_t m_second{true, false};
    ThreadContext_t m_context;
    std::unique_ptr<OsThread_t> m_thread;
};

} // namespace thr
