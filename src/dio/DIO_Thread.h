#pragma once
// A worker thread bound to a window and the private message: its procedure reaches the
// window's UI objects through proxies over the access point in its start record.

#include "afx/AFX_MessageQueue.h"
#include "dio/DIO_AccessPoint.h"
#include "glo/GLO_NonCopyable.h"
#include "thr/THR_Event.h"
#include "thr/THR_OsThread.h"

#include <cstdint>
#include <memory>

namespace dio {

class Thread_t : glo::NonCopyable_t {
public:
    struct StartRecord_t {
        thr::Event_t secondEvent;
        std::uint32_t creatingThreadId;
        void* parameter;
        UIAccessPoint_t accessPoint;
    };

    // The procedure receives the address of the StartRecord_t.
    using Procedure_t = unsigned (*)(void* startRecord);

    Thread_t(Procedure_t procedure, afx::Window_t window, std::uint32_t message, void* parameter,
             bool startSuspended);
    // Stop(3000) with failures swallowed, then the thread is joined: a worker is never left
    // running with pointers into freed objects. Its waits include the terminate event, which is
    // set by then, so it ends once its current call returns.
    virtual ~Thread_t();

    // True at once when the thread has ended (the terminate event is then left alone);
    // otherwise sets the terminate event and waits up to `milliseconds` for the thread.
    bool Stop(int milliseconds);
    void Resume() { m_thread->Resume(); }

    // A copy of the start record's access point (duplicated events).
    static UIAccessPoint_t AccessPoint(void* startRecord);
    static void* Parameter(void* startRecord);

    thr::Event_t& TerminateEvent() noexcept { return m_terminate; }
    bool HasEnded() const { return m_thread->HasEnded(); }
    // Set once the procedure has returned; can be waited on with other events.
    thr::Event_t& EndedEvent() noexcept { return m_thread->EndedEvent(); }

private:
    thr::Event_t m_terminate{true, false};
    thr::Event_t m_second{true, false};
    std::unique_ptr<StartRecord_t> m_start;
    std::unique_ptr<thr::OsThread_t> m_thread;
};

} // namespace dio
