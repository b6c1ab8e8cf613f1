#pragma once
// Every block that crossed the line, with its direction and time, so that tests wait for and
// assert on sequences instead of sleeping.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

enum class Dir_t { FromHost, ToHost };

struct Entry_t {
    Dir_t dir = Dir_t::FromHost;
    double ms = 0;              // since the transcript began
    std::uint8_t id = 0;        // the block's id byte
    std::vector<std::uint8_t> data;
    bool bad = false;           // failed the receiver's check (from host) or was spoilt on purpose (to host)
    std::uint32_t hostRate = 0; // the program's port rate when the block was handled
    std::string note;           // "dropped", "corrupt checksum", ...

    // The first one or two data bytes as a little-endian number (an ACK's id, a command value).
    unsigned Word() const;
};

class Transcript_t {
public:
    using Entries_t = std::vector<Entry_t>;

    Transcript_t();
    void Add(Entry_t entry);
    Entries_t Entries() const;
    void Clear();

    // Waits until the predicate holds over the entries or the time passes; true when it holds.
    bool WaitFor(const std::function<bool(const Entries_t&)>& predicate, int timeoutMs) const;
    // Number of entries that match.
    std::size_t Count(const std::function<bool(const Entry_t&)>& match) const;

    // Called for each entry as it is added (on the receiver's thread).
    void SetObserver(std::function<void(const Entry_t&)> observer);

    std::string ToText() const;
    static std::string ToText(const Entry_t& entry);

private:
    std::chrono::steady_clock::time_point m_start;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    Entries_t m_entries;
    std::function<void(const Entry_t&)> m_observer;
};

} // namespace sim
