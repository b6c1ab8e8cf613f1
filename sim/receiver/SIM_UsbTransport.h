#pragma once
// The simulated receiver on USB: it listens on a Unix socket that the program's simulated USB
// back-end finds in the PICORA_USB_SIM folder, and speaks the receiver's side of the USB layer
// there: the driver's answers (API version, packet size), the start request and its unit id,
// the largest-packet question, the interrupt announcement of waiting data, and application
// packets over bulk. Application frames go to and come from the same handlers as on serial
// (application channel, image slots), through a Receiver_t that is never put on a line.
//
// The socket's wire (four connections: driver requests, interrupt, bulk-in, bulk-out) is
// described beside the program's back-end; this side is written from the receiver's view.

#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Scenario.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class UsbTransport_t;
struct UsbPacket_t;

struct UsbSetup_t {
    std::uint32_t unitId = 0;
    std::uint32_t apiVersion = 1;
    std::uint16_t packetSize = 64; // the driver's USB packet size; 0 is a broken driver
    // Bytes of the driver's answers; nullopt: the proper width (4 for the version, 2 for the size).
    std::optional<std::size_t> versionAnswerSize;
    bool answerStart = true; // false: the start request goes unanswered
    // The answer to the largest-packet question (header included); nullopt: no answer.
    std::optional<std::uint32_t> largestPacket = 4096;
    // Sees each packet the program wrote first; true when it took the packet (nothing else is
    // done with it). Runs on the receiver's thread.
    std::function<bool(UsbTransport_t&, const UsbPacket_t&)> hostHook;
    bool keepHostPackets = true; // false: only counted (long runs)
};

// One USB-level packet the program wrote, as the receiver put it together.
struct UsbPacket_t {
    std::uint8_t type = 0;
    std::uint16_t id = 0;
    std::uint32_t size = 0; // as the header says
    std::vector<std::uint8_t> bytes; // the whole packet, header included
};

class UsbTransport_t {
public:
    // Listens at `socketPath` (a stale socket there is replaced). The handlers of `scenario`
    // answer the application frames.
    UsbTransport_t(std::string socketPath, UsbSetup_t setup, Scenario_t scenario);
    ~UsbTransport_t(); // stops and removes the socket
    UsbTransport_t(const UsbTransport_t&) = delete;
    UsbTransport_t& operator=(const UsbTransport_t&) = delete;

    void Start();
    void Stop();
    const std::string& SocketPath() const { return m_path; }
    Receiver_t& Receiver() { return m_receiver; }

    // Queues an application frame for the program and announces it.
    void Send(Frame_t frame);
    // Bytes as they are: one message on the interrupt pipe; one bulk packet, announced or not.
    void SendInterrupt(std::vector<std::uint8_t> bytes);
    void SendBulk(std::vector<std::uint8_t> bytes, bool announce);
    // Closes the program's connections, as a receiver pulled out of its socket.
    void Disconnect();

    // What the program wrote, in order: the packets put together, and the length of each write
    // (0 for a zero-length packet).
    std::vector<UsbPacket_t> HostPackets() const;
    std::vector<std::size_t> HostWrites() const;
    // Waits until the program has written `count` packets in all.
    bool WaitHostPackets(std::size_t count, int timeoutMs) const;
    // Waits until every bulk packet queued for the program is on its way (in the bulk pipe).
    bool WaitBulkTaken(int timeoutMs) const;
    // Sessions opened so far (driver connections accepted).
    unsigned Sessions() const;

private:
    struct Conn_t {
        int fd = -1;
        std::vector<std::uint8_t> in; // bytes read and not yet used
        std::vector<std::uint8_t> out; // bytes to send; those before outAt have gone
        std::size_t outAt = 0;
    };
    // A message for the interrupt pipe, sent once the bulk pipe has taken `after` bytes: what
    // it announces has then begun in the pipe.
    struct Interrupt_t {
        std::vector<std::uint8_t> bytes;
        std::uint64_t after = 0;
    };
    void Loop();
    void Accept();
    void EndSession();
    // The program closed its link: what it wrote before that has left the program (a real
    // receiver has taken it in), so it is still read and acted on; then the session ends.
    void EndClosedSession();
    bool Pump(Conn_t& conn); // reads what is waiting; false when the program closed it
    // Reads what is left on the connection, up to its end.
    void Drain(Conn_t& conn);
    void OnDriverRequests();
    // Moves the queued bulk packets into the bulk pipe and sends what it has room for, then the
    // interrupt messages whose bulk data are in; false when the program closed a pipe.
    bool SendQueued();
    void OnHostWrites();
    // A packet's header (its first 12 bytes, fewer in a shorter packet) and the rest.
    void OnHostPacket(const std::vector<std::uint8_t>& head, std::vector<std::uint8_t> data);
    void PutInterrupt(const std::vector<std::uint8_t>& bytes);
    void QueueBulk(std::vector<std::uint8_t> packet);
    static std::vector<std::uint8_t> UsbLayerPacket(std::uint16_t id, const std::vector<std::uint8_t>& data,
                                                    std::uint8_t type = 0);
    void Wake();

    std::string m_path;
    UsbSetup_t m_setup;
    Receiver_t m_receiver;
    int m_listen = -1;
    int m_wake = -1;
    std::atomic<bool> m_wakePending{false};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    // Shared with callers.
    std::deque<Interrupt_t> m_pendingInterrupt;
    std::deque<std::vector<std::uint8_t>> m_bulkOut; // the receiver's bulk-in queue; {} is a zero-length packet
    std::uint64_t m_bulkQueued = 0; // bytes of bulk messages queued in this session
    std::uint64_t m_bulkSent = 0;   // and those the bulk pipe has taken
    std::uint64_t m_lastBulkStart = 0; // where the last one queued begins
    std::vector<UsbPacket_t> m_hostPackets;
    std::size_t m_hostPacketCount = 0;
    std::vector<std::size_t> m_hostWrites;
    unsigned m_sessions = 0;
    bool m_disconnect = false;

    // The thread's own.
    Conn_t m_control, m_interrupt, m_bulkIn, m_bulkOutConn;
    // A host packet being put together: its header, then the rest, which becomes the frame's
    // data without another copy.
    std::vector<std::uint8_t> m_joiningHead, m_joining;
};

} // namespace sim
