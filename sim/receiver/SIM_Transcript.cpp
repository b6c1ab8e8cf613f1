/*
 * Keeps a mutex-guarded list of entries stamped with milliseconds since construction. Add stamps
 * and stores each one, wakes every WaitFor caller, then calls the observer. Entries, Count and
 * WaitFor read the list under the same mutex. ToText renders one entry, or a snapshot of the whole
 * list, as lines of text.
 */
#include "sim/receiver/SIM_Transcript.h"

#include <cstdio>

namespace sim {

unsigned Entry_t::Word() const
{
    // Empty data gives 0 and a single byte gives that byte; bytes 34 12 give 0x1234, and any bytes
    // after the second are ignored.
    unsigned v = 0;
    if (!data.empty())
        v = data[0];
    if (data.size() > 1)
        v |= static_cast<unsigned>(data[1]) << 8;
    return v;
}

Transcript_t::Transcript_t() : m_start(std::chrono::steady_clock::now()) {}

void Transcript_t::Add(Entry_t entry)
{
    // The stamp is taken before the lock, so under contention the times of neighbouring entries
    // need not rise in list order.
    entry.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
    std::function<void(const Entry_t&)> observer;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back(entry);
        // The observer is copied under the lock and called after it is released, so an observer
        // may call Entries, Count or Add without deadlocking on m_lock.
        observer = m_observer;
    }
    m_changed.notify_all();
    if (observer)
        observer(entry);
}

void Transcript_t::SetObserver(std::function<void(const Entry_t&)> observer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_observer = std::move(observer);
}

Transcript_t::Entries_t Transcript_t::Entries() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries;
}

void Transcript_t::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.clear();
}

bool Transcript_t::WaitFor(const std::function<bool(const Entries_t&)>& predicate, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // The predicate is checked first, so one that already holds returns at once; it runs with the
    // mutex held and must not call back into this transcript.
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return predicate(m_entries); });
}

std::size_t Transcript_t::Count(const std::function<bool(const Entry_t&)>& match) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::size_t n = 0;
    for (const auto& e : m_entries)
        n += match(e) ? 1 : 0;
    return n;
}

std::string Transcript_t::ToText(const Entry_t& e)
{
    char head[96];
    std::snprintf(head, sizeof head, "%10.1f ms %s id %3u size %3zu", e.ms, e.dir == Dir_t::ToHost ? "->host" : "<-host",
                  static_cast<unsigned>(e.id), e.data.size());
    std::string line = head;
    if (e.hostRate != 0)
        line += " @" + std::to_string(e.hostRate);
    if (e.bad)
        line += " BAD";
    if (!e.note.empty())
        line += " (" + e.note + ")";
    line += ":";
    // At most 16 data bytes are printed; a 17th byte adds a single " ..." and ends the line.
    std::size_t shown = 0;
    for (auto b : e.data) {
        if (++shown > 16) {
            line += " ...";
            break;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned>(b));
        line += hex;
    }
    return line;
}

std::string Transcript_t::ToText() const
{
    std::string text;
    // Entries() copies the list under the lock, so the formatting runs unlocked on a snapshot.
    for (const auto& e : Entries())
        text += ToText(e) + "\n";
    return text;
}

} // namespace sim
