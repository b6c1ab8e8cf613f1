#pragma once
// The progress record that a worker fills and a monitor thread or a dialog reads.

#include "glo/GLO_NonCopyable.h"
#include "glo/GLO_StopWatch.h"
#include "thr/THR_CriticalSection.h"
#include "thr/THR_Event.h"

#include <cstdint>

namespace thr {

// Done never exceeds total. Every operation holds the lock for its whole duration and, except
// the readers, calls Changed while still holding it: an override of Changed must not wait for
// a thread that takes the same lock.
class Progress_t : glo::NonCopyable_t {
public:
    explicit Progress_t(std::uint32_t total = 0, std::uint32_t done = 0);
    virtual ~Progress_t();

    void Increment();
    void Add(std::uint32_t count);
    void SetDone(std::uint32_t value);
    // The total never drops below the done count.
    void SetTotal(std::uint32_t value);

    // done x 100 / total; exactly 0 when the total is 0.
    double Percent() const;
    std::uint32_t GetDone() const;
    std::uint32_t GetTotal() const;

    // Readers hold it to read several fields as one state.
    CriticalSection_t& Lock() const noexcept { return m_lock; }

protected:
    virtual void Changed() {}

private:
    mutable CriticalSection_t m_lock;
    std::uint32_t m_done;
    std::uint32_t m_total;
};

// A progress record in phases. Beginning a phase sets the change event (auto-reset), which
// the monitor thread waits on together with its stop event.
template <class Phase>
class PhasedProgress_t : public Progress_t {
public:
    PhasedProgress_t(std::uint32_t total, Phase phase, std::uint32_t done = 0)
        : Progress_t(total, done), m_phase(phase)
    {
        m_phaseWatch.Start();
    }

    void SetPhase(Phase phase, std::uint32_t total)
    {
        ScopedLock_t lock(Lock());
        SetDone(0);
        SetTotal(total);
        m_phaseWatch.Start();
        m_changeEvent.Set();
        m_phase = phase;
        Changed();
    }

    Phase GetPhase() const
    {
        ScopedLock_t lock(Lock());
        return m_phase;
    }

    // Started whenever a phase begins and never stopped: its elapsed time is the phase's.
    glo::StopWatch_t GetPhaseStopWatch() const
    {
        ScopedLock_t lock(Lock());
        return m_phaseWatch;
    }

    Event_t& ChangeEvent() noexcept { return m_changeEvent; }

private:
    Event_t m_changeEvent{false, false};
    Phase m_phase;
    glo::StopWatch_t m_phaseWatch;
};

} // namespace thr
