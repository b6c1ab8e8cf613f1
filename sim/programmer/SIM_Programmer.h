#pragma once
// The simulated data-card programmer: its firmware's side of the wire that the program's
// simulated back-end speaks (described beside that back-end), over a Unix socket named like a
// programmer in the PICORA_DCP_SIM folder. Written from the firmware's view, sharing nothing
// with the program.
//
// Firmware: vendor request 130 answers the card's identity; 129 and 134 start a page read or
// write at a chip and a page-aligned offset, 131 and 135 end them; 133 erases blocks one after
// the other, each giving a 12-byte status ("BlKe", chip, ordinal; big-endian) for pipe 0 (the
// request is taken at once; another request waits until the erase is done). Pipe 0 gives the
// queued statuses first, else raw pages from the read position, for as many bytes as read (past
// the chip's end, 0xFF); pipe 1 programs raw pages from the write position (a partial page
// waits for its rest; nothing is taken past the chip's end). A set-up that is misaligned, runs past the card or disagrees with
// the card's geometry is refused (a stall); so is any other request.
//
// Faults: factory bad blocks (never programmed or erased; their reads come back with bits
// flipped), grown bad blocks (from the k-th program into the block on, programs leave the
// cells as they were), a power cut at the k-th program or erase (that one torn, then the
// programmer is gone until Replug), a refused request, a short transfer, a transfer left
// waiting until the program aborts its pipe, a firmware that stops answering. Every request and
// transfer is logged.

#include "sim/programmer/SIM_Card.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sim::dcp {

// Vendor requests of the firmware.
inline constexpr std::uint8_t ReqStartRead = 129;
inline constexpr std::uint8_t ReqIdentify = 130;
inline constexpr std::uint8_t ReqEndRead = 131;
inline constexpr std::uint8_t ReqErase = 133;
inline constexpr std::uint8_t ReqStartWrite = 134;
inline constexpr std::uint8_t ReqEndWrite = 135;

struct CardFaults_t {
    std::set<std::uint32_t> factoryBad; // block numbers over the whole card
    // Block -> k: from the k-th program into the block on (counted from 1), nothing is programmed.
    std::map<std::uint32_t, std::uint32_t> grownBad;
    // Counted from 1 over page programs and block erases from the moment it is set.
    std::optional<std::uint64_t> powerCutAt;
    // Counted from 1 over vendor requests / bulk transfers from the moment it is set.
    std::optional<std::uint64_t> refuseRequestAt;
    std::optional<std::uint64_t> shortTransferAt; // half the bytes move
    std::optional<std::uint64_t> waitingTransferAt; // never served
    // Counted from 1 over vendor requests, resets and bulk transfers together: from this one on
    // the firmware hangs, taking what comes and serving nothing, until Replug (once).
    std::optional<std::uint64_t> silentAt;
    // Counted as silentAt: the `slowCount` messages from this one on are served at once, but
    // their answers go out `slowBy` later (answers on one connection keep their order).
    std::optional<std::uint64_t> slowAt;
    std::uint64_t slowCount = 1;
    std::chrono::milliseconds slowBy{0};
};

// One entry of the request log.
struct LogEntry_t {
    enum class Kind_t { Vendor, Reset, Read, Write };
    Kind_t kind = Kind_t::Vendor;
    std::uint8_t request = 0;           // vendor requests
    bool in = false;                    // vendor requests: device to host
    std::vector<std::uint8_t> data;     // a vendor request's data stage as sent by the host
    std::uint32_t size = 0;             // bytes asked for (reads, vendor requests) or sent (writes)
    std::uint32_t moved = 0;            // bytes given or taken
    bool refused = false;
    bool operator==(const LogEntry_t&) const = default;
};

class Programmer_t {
public:
    // Listens at `socketPath` (a stale socket there is replaced) with the card. Starts at once.
    Programmer_t(std::string socketPath, std::unique_ptr<Card_t> card, CardFaults_t faults = {});
    ~Programmer_t(); // stops, closes the card and removes the socket
    Programmer_t(const Programmer_t&) = delete;
    Programmer_t& operator=(const Programmer_t&) = delete;

    const std::string& SocketPath() const { return m_path; }

    // Unplug: every connection closes and the socket goes; the card's file keeps its pages.
    // Replug: the card is opened again from its file and the programmer listens again.
    void Unplug();
    void Replug();
    // Whether a power cut has taken it away (it stays away until Replug).
    bool Gone() const;

    // Runs `f` on the card while the firmware is held still; throws when it is unplugged.
    void WithCard(const std::function<void(Card_t&)>& f);
    // Faults change while it runs; counters of the "At" faults start again from here.
    void SetFaults(CardFaults_t faults);
    // Called on the firmware's thread after each request or transfer is served (with the
    // number of requests and transfers served since the hook was set, from 1), before its
    // answer goes out.
    // It runs with the firmware held: it must not call the programmer.
    void OnServed(std::function<void(std::uint64_t)> hook);
    // Called on the firmware's thread when it has fallen silent (CardFaults_t::silentAt) and
    // leaves its first message unanswered. It runs with the firmware held: it must not call
    // the programmer.
    void OnSilent(std::function<void()> hook);

    std::vector<LogEntry_t> Log() const;
    void ClearLog();
    // Page programs and block erases done since the last SetFaults (torn ones included).
    std::uint64_t Operations() const;
    // Sessions the program opened so far.
    unsigned Sessions() const;

    struct Conn_t;

private:
    void Listen();
    void Loop();
    void Accept();
    void Serve(Conn_t& conn);
    void Introduce(Conn_t& conn);
    void EndSession();
    void Wake();
    // The parts of the firmware; each runs under m_lock.
    void OnControl(Conn_t& conn);
    void OnRead(Conn_t& conn);
    void OnWrite(Conn_t& conn);
    bool Vendor(std::uint8_t request, bool in, const std::vector<std::uint8_t>& data, std::uint32_t length,
                std::vector<std::uint8_t>& answer);
    bool StartTransfer(const std::vector<std::uint8_t>& setup, bool write);
    bool Erase(const std::vector<std::uint8_t>& setup);
    void EraseNext();
    void FinishErasing();
    void ProgramPage(std::uint32_t page, const std::uint8_t* raw);
    // Counts one program or erase: Failing when the power goes during this one, Off after.
    enum class Power_t { On, Failing, Off };
    Power_t CountOperation();
    void ReadRaw(std::uint32_t page, std::uint32_t at, std::uint8_t* out, std::uint32_t count);
    void Served();
    std::uint64_t NextTransfer();
    // Counts one message for silentAt and slowAt: true when the firmware hangs from it on.
    bool Silenced();
    // Sends the answer to the message last counted, late when that one is slow.
    void Answer(Conn_t& conn, std::vector<std::uint8_t> answer);

    const std::string m_path;
    std::string m_cardFile;
    Identity_t m_identity;
    std::optional<Chip_t> m_chip;

    mutable std::mutex m_lock;
    std::unique_ptr<Card_t> m_card;
    CardFaults_t m_faults;
    std::function<void(std::uint64_t)> m_hook;
    std::function<void()> m_silentHook;
    std::uint64_t m_messages = 0; // requests, resets and transfers, for silentAt and slowAt
    bool m_silent = false;
    bool m_slow = false; // the message last counted is answered late
    std::vector<LogEntry_t> m_log;
    std::uint64_t m_operations = 0, m_requests = 0, m_transfers = 0, m_served = 0;
    std::map<std::uint32_t, std::uint32_t> m_programsInBlock;
    std::uint32_t m_noise = 0x9E3779B9; // the bad blocks' noise, deterministic
    unsigned m_sessions = 0;
    bool m_gone = false;

    // Firmware state.
    enum class Mode_t { Idle, Reading, Writing } m_mode = Mode_t::Idle;
    std::uint32_t m_chipIndex = 0;
    std::uint64_t m_position = 0;           // raw byte of the card where the page stream stands
    std::uint64_t m_end = 0;                // raw byte where the chip ends
    std::vector<std::uint8_t> m_partial;    // a raw page being written, not yet whole
    std::deque<std::uint8_t> m_statuses;    // erase statuses waiting for pipe 0
    struct Erasure_t {
        std::uint32_t block, chip, ordinal;
    };
    std::deque<Erasure_t> m_erasing;        // blocks of an erase request not yet erased

    // The thread's own.
    int m_listen = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<Conn_t> m_control, m_in, m_out;
    std::vector<std::unique_ptr<Conn_t>> m_pending; // connected, tag not yet read
};

} // namespace sim::dcp
