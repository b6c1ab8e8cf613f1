#pragma once
// The simulated receiver: the receiver's side of the serial link (blocks, ACK/NAK, resends,
// pieces of large frames in both directions, rate requests and pings) on a transport, run on a
// thread of its own.

#include "sim/receiver/SIM_Scenario.h"
#include "sim/receiver/SIM_Transcript.h"
#include "sim/receiver/SIM_Transport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace sim {

class Receiver_t {
public:
    Receiver_t(Scenario_t scenario, std::unique_ptr<Transport_t> transport);
    ~Receiver_t();
    Receiver_t(const Receiver_t&) = delete;
    Receiver_t& operator=(const Receiver_t&) = delete;

    void Start();
    void Stop();
    // The receiver's thread closes the line: the program's port vanishes.
    void Hangup();

    Transport_t& Transport() { return *m_transport; }
    Transcript_t& Transcript() { return m_transcript; }

    // Queues a frame for the program; one with an id above 255 or more than 255 bytes goes in pieces.
    void Send(Frame_t frame);
    // For another link layer (the USB side): frames the handlers send go to the outlet instead
    // of the serial line, and Feed hands it the frames the program sent. Set the outlet before
    // the first frame; the receiver is then not started.
    void SetOutlet(std::function<void(Frame_t)> outlet) { m_outlet = std::move(outlet); }
    void Feed(Frame_t frame) { Deliver(std::move(frame)); }
    // Forgets the frames queued and not yet started (a transfer the program aborted).
    void DropQueued();
    // Bytes put on the line as they are, ahead of any queued frame (noise, hand-made blocks).
    void SendRaw(std::vector<std::uint8_t> bytes);
    // Frames the program delivered (pieces joined), in order.
    std::vector<Frame_t> Received() const;
    bool WaitReceived(std::size_t count, int timeoutMs) const;
    // Number of queued frames the program has taken (acknowledged, and confirmed for pieces).
    std::size_t Delivered() const;
    bool WaitDelivered(std::size_t count, int timeoutMs) const;
    // Number of queued frames given up (no ACK after the sends allowed, refused, unconfirmed).
    std::size_t GivenUp() const;

    void SetFaults(const Faults_t& faults);
    // Turned off (the turn-off command), the receiver ignores every block until it is reset.
    void PowerOff() { m_poweredOn = false; }
    void Reset() { m_poweredOn = true; }
    bool IsPoweredOn() const { return m_poweredOn.load(); }
    // From the receiver's thread (a handler): back at 9600 baud and deaf to every block for
    // this long, as a receiver storing what it was given.
    void RestAt9600(int milliseconds);
    std::uint32_t Rate() const { return m_rate.load(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Piece_t {
        std::uint8_t id;
        std::vector<std::uint8_t> data;
        bool confirm = false; // a confirmation frame must follow the ACK
        std::uint16_t confirmPiece = 0;
        std::uint16_t frameId = 0;
        std::uint8_t seq = 0;
        bool noAck = false; // screen data: the program does not acknowledge it
    };
    struct Job_t {
        std::vector<Piece_t> pieces;
        std::uint32_t switchRate = 0; // change the line to this rate once the job is taken
    };
    struct Joining_t {
        bool active = false;
        std::uint16_t frameId = 0;
        std::uint32_t total = 0;
        std::uint8_t seq = 0;
        std::vector<std::uint8_t> bytes;
    };

    void Loop();
    void OnBytes(const std::uint8_t* bytes, std::size_t count);
    void OnBlock(const std::vector<std::uint8_t>& body);
    void OnText(const std::uint8_t* bytes, std::size_t count);
    void OnFrame(const Frame_t& frame);
    void OnPiece(const Frame_t& frame);
    void OnConfirmation(const Frame_t& frame);
    void Deliver(Frame_t frame);
    void Refuse(std::uint16_t piece, std::uint16_t frameId, std::uint8_t seq);
    void Confirm(std::uint8_t answerId, std::uint16_t piece, std::uint16_t frameId, std::uint8_t seq);

    void PutBlock(std::uint8_t id, const std::vector<std::uint8_t>& data, bool dataBlock, const char* note = "");
    void SendAck(std::uint8_t id);
    void SendNak(std::uint8_t firstByte);
    void SendPiece();
    void NextPiece();
    void FinishJob(bool taken, const char* note);
    void Pace(std::size_t count);
    void PutWire(const std::vector<std::uint8_t>& wire);
    void Record(Dir_t dir, std::uint8_t id, const std::vector<std::uint8_t>& data, bool bad, std::string note);
    Job_t MakeJob(Frame_t frame, const Faults_t& faults) const;
    void Wake();

    Scenario_t m_scenario;
    std::function<void(Frame_t)> m_outlet;
    std::unique_ptr<Transport_t> m_transport;
    Transcript_t m_transcript;
    std::thread m_thread;
    int m_wake = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hangup{false};
    std::atomic<std::uint32_t> m_rate{9600};
    std::atomic<bool> m_poweredOn{true};

    // Shared with callers.
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::deque<Frame_t> m_outbox;
    std::vector<std::vector<std::uint8_t>> m_raw;
    std::vector<Frame_t> m_received;
    std::size_t m_delivered = 0;
    std::size_t m_givenUp = 0;
    Faults_t m_newFaults;
    bool m_faultsChanged = false;

    // The receiver thread's own.
    Faults_t m_faults;
    std::minstd_rand m_random{12345};
    std::vector<std::uint8_t> m_rx;
    std::vector<std::uint8_t> m_text; // a text line being collected
    std::uint32_t m_textRate = 0;
    bool m_hungUp = false;
    Clock::time_point m_deafUntil{};
    unsigned m_acksWanted = 0;  // ACKs the receiver meant to send
    unsigned m_dataBlocksSent = 0;
    unsigned m_piecesReceived = 0;
    std::optional<Frame_t> m_lostAckFrame; // the frame whose ACK was lost: its resend is not acted on twice
    Joining_t m_joining;
    std::optional<Job_t> m_job;
    std::size_t m_piece = 0;
    bool m_awaitAck = false, m_awaitConfirm = false;
    int m_sends = 0;
    Clock::time_point m_deadline;
};

} // namespace sim
