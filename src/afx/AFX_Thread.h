#pragma once
// The worker thread used by the serial port probes: started suspended, resumed unless asked
// not to, stopped through its stop event and always joined.

#include "thr/THR_Event.h"
#include "thr/THR_OsThread.h"

#include <cstdint>
#include <memory>

namespace afx {

struct ThreadContext_t {
    thr::Event_t* stopEvent;
    thr::Event_t* secondEvent;
    std::uint32_t creatingThreadId;
    std::uintptr_t user;
};

class Thread_t {
public:
    // The procedure receives the address of the thread's ThreadContext_t.
    using Procedure_t = unsigned (*)(void* context);

    Thread_t(Procedure_t procedure, std::uintptr_t user, bool startSuspended);
    Thread_t(const Thread_t&) = delete;
    Thread_t& operator=(const Thread_t&) = delete;
    // Stop(3000), then the thread is joined: a probe still running has its stop event set.
    ~Thread_t();

    // As thr::WorkerThread_t::Stop.
    bool Stop(int milliseconds);
    void Resume() { m_thread->Resume(); }

    thr::Event_t& StopEvent() noexcept { return m_stop; }
    thr::Event_t& SecondEvent() noexcept { return m_second; }
    thr::OsThread_t& Thread() noexcept { return *m_thread; }

private:
    thr::Event_t m_stop{true, false};
    thr::Event_t m_second{true, false};
    ThreadContext_t m_context;
    std::unique_ptr<thr::OsThread_t> m_thread;
};

} // namespace afx
