#pragma once
// A thread of the process that is always joined: destroying the object waits for the thread.
// A thread created suspended runs its procedure only after Resume; one destroyed before that
// never runs it.

#include "thr/THR_Event.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace thr {

// Creation flag: start the thread suspended.
inline constexpr unsigned CreateSuspended = 4;

// Thread priorities, as the rest of the program names them.
inline constexpr int PriorityIdle = -15;
inline constexpr int PriorityLowest = -2;
inline constexpr int PriorityBelowNormal = -1;
inline constexpr int PriorityNormal = 0;
inline constexpr int PriorityAboveNormal = 1;
inline constexpr int PriorityHighest = 2;
inline constexpr int PriorityTimeCritical = 15;

// The id of the calling thread.
std::uint32_t CurrentThreadId() noexcept;

class OsThread_t {
public:
    using Procedure_t = unsigned (*)(void* argument);

    OsThread_t(Procedure_t procedure, void* argument, unsigned creationFlags);
    OsThread_t(std::function<unsigned()> procedure, unsigned creationFlags);
    OsThread_t(const OsThread_t&) = delete;
    OsThread_t& operator=(const OsThread_t&) = delete;
    // Waits for the thread to end. Whoever owns the object makes the thread end first
    // (normally by setting the event that its waits include).
    ~OsThread_t();

    std::uint32_t GetThreadId() const noexcept { return m_threadId; }
    // Lets a suspended thread run; no effect on a running one.
    void Resume();
    // A thread that was never resumed ends without running its procedure; true when that
    // happened (now or before).
    bool CancelIfSuspended();
    // Waits up to `milliseconds` (Infinite: forever) for the procedure to return.
    bool WaitEnded(int milliseconds);
    bool HasEnded() const { return m_ended.IsSet(); }
    // Set (manual reset) once the procedure has returned; can be waited on with other items.
    Event_t& EndedEvent() noexcept { return m_ended; }
    // The procedure's result; 0 until it has returned.
    unsigned GetExitCode() const;
    // Raising a priority above normal needs a privilege that a user rarely has; without it
    // the thread keeps its priority (it only runs a little later). Other failures raise
    // win::Error_t.
    void SetPriority(int priority);

private:
    enum class Gate_t { Suspended, Running, Cancelled };
    void Run(std::function<unsigned()> procedure);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Gate_t m_gate;
    bool m_idKnown = false;
    std::uint32_t m_threadId = 0;
    unsigned m_exitCode = 0;
    Event_t m_ended{true, false};
    std::thread m_thread;
};

} // namespace thr
