#pragma once
// The link to a receiver on USB. Application packets go out as bulk writes; the receiver
// announces waiting data on the interrupt pipe, and two reader threads owned by the link
// collect what it sends and queue the application packets for Read. Opening performs the
// USB-layer start-up, which yields the unit id and the largest packet the receiver takes.
//
// USB packet, both directions, little-endian:
//   0  u8   type: 0 USB layer, 20 application layer
//   1  u8   reserved      2 u16 reserved
//   4  u16  packet id
//   6  u8   reserved      7 u8  reserved
//   8  u32  data size
//   12      data

#include "iol/IOL_Link.h"
#include "iou/IOU_Exception.h"
#include "os/OS_UsbDevice.h"
#include "thr/THR_Deadline.h"
#include "thr/THR_Event.h"
#include "thr/THR_WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace iou {

inline constexpr std::uint32_t HeaderSize = 12;
inline constexpr std::uint8_t UsbLayer = 0;
inline constexpr std::uint8_t ApplicationLayer = 20;

// USB-layer packet ids.
inline constexpr std::uint16_t DataAvailable = 2;
inline constexpr std::uint16_t StartSession = 5;
inline constexpr std::uint16_t SessionStarted = 6;
inline constexpr std::uint16_t RequestMaxPacket = 16;
inline constexpr std::uint16_t MaxPacket = 17;

// Bounds of the largest packet a receiver may announce (header included): at least one
// full-speed packet, at most MaxPacketSize. Nothing larger is taken from a receiver either.
inline constexpr std::uint32_t MinPacketSize = 64;
inline constexpr std::uint32_t MaxPacketSize = 0x10000;
// The maximum data size when the receiver never answers the question.
inline constexpr std::uint32_t FallbackMaxDataSize = 255;
// The most the queue of received application packets holds (data and a header's worth for each
// packet) before the receiver is taken to flood the link, which then fails.
inline constexpr std::size_t MaxQueuedBytes = 16u * 1024 * 1024;
// Pieces of a bulk write and a bulk read.
inline constexpr std::size_t BulkChunk = 4096;
inline constexpr std::size_t InterruptChunk = 64;

// What one received USB packet says (ReadPacket).
struct Received_t {
    enum class Kind_t {
        Dropped,       // a packet the link ignores
        Application,   // an application packet: `id` and `data`
        DataAvailable, // bulk data is waiting
        MaxPacket,     // `value` is the maximum data size
        Started,       // `value` is the unit id
    };
    Kind_t kind = Kind_t::Dropped;
    std::uint16_t id = 0;
    const std::uint8_t* data = nullptr; // into the packet's bytes
    std::uint32_t size = 0;
    std::uint32_t value = 0;
};

// Reads one packet the receiver sent (`size` bytes, header included); `started`: the session
// has started (packet 6 was taken). iou::Exception_t for a malformed one.
Received_t ReadPacket(const std::uint8_t* bytes, std::size_t size, bool started);

class UsbLink_t : public iol::Link_t {
public:
    // One received USB packet, put together from reads of `chunk` bytes: a read that fills its
    // chunk says that more follows. Grows by four times when fewer than `chunk` bytes are free.
    struct RawBytes_t {
        explicit RawBytes_t(std::uint32_t growthChunk) : chunk(growthChunk), bytes(growthChunk) {}
        // Starts the next packet.
        void Clear() { used = 0; }
        // Where the next read of `chunk` bytes goes; iou::Exception_t once the packet has grown
        // past MaxPacketSize.
        std::uint8_t* NextRead();
        // Takes the count of that read: true when the packet goes on. iou::Exception_t when the
        // packet ends larger than MaxPacketSize.
        bool Took(std::size_t got);

        std::uint32_t chunk;
        std::uint32_t used = 0;
        std::vector<std::uint8_t> bytes; // its size is the capacity
    };

    // Opens the receiver's device path and runs the start-up exchange. The abort event is
    // duplicated; the caller may drop its own.
    UsbLink_t(const thr::Event_t& abortEvent, const std::string& devicePath);
    // Stops the interrupt reader, then the bulk reader (both are joined), then closes the device.
    ~UsbLink_t() override;

    iol::Frame_t Read(int timeout) override;
    void Write(const iol::Frame_t& frame, int timeout) override;

    std::uint32_t GetUnitId() const;
    std::uint32_t GetMaxDataSize() const override;
    std::uint16_t GetUsbPacketSize() const noexcept { return m_packetSize; }

private:
    void Control(std::uint32_t code, void* out, std::size_t size, std::size_t& returned);
    void WritePacket(const iol::Frame_t& frame, int timeout, std::uint8_t type);
    std::size_t WaitOverlapped(os::UsbPipe_t pipe, void* buffer, std::size_t size, int timeout, thr::Event_t& abort);
    // The byte count of a finished transfer, or its failure raised.
    static std::size_t TransferCount(const os::UsbResult_t& result);
    // Reads one whole packet from a reader's pipe.
    void ReadWhole(os::UsbPipe_t pipe, RawBytes_t& packet, thr::Event_t& stop);
    // Takes the bytes of an application packet into the queue. The reader keeps its buffer.
    void Dispatch(const RawBytes_t& packet);
    iol::Frame_t TakeFront();
    bool IsStarted() const;
    // Waits for a start-up answer: true when `answered` holds, false when the time-out passed
    // or a reader failed (its failure stays stored); glo::Terminate_t on the abort event.
    bool AwaitStartUp(bool (UsbLink_t::*answered)() const, const thr::Deadline_t& deadline);
    bool HasMaxDataSize() const;

    static unsigned BulkReaderProc(void* context);
    static unsigned InterruptReaderProc(void* context);
    // A reader's failure is kept for the reading thread; a stop ends the reader quietly.
    static unsigned RunReader(void* context, void (UsbLink_t::*reader)(thr::Event_t&), const char* sourceFile,
                              int line);
    void BulkReader(thr::Event_t& stop);
    void InterruptReader(thr::Event_t& stop);
    void StoreReaderFailure(const Exception_t& failure);
    [[noreturn]] void RaiseReaderFailure();

    thr::Event_t m_packetAvailable{true, false};
    thr::Event_t m_dataAvailable{true, false};
    // Cleared by the thread that resets the event, after the reset; the event is set only by
    // the one who finds its flag cleared. A burst of packets then costs one signal, not one
    // system call each.
    std::atomic<bool> m_packetSignalled{false};
    std::atomic<bool> m_dataSignalled{false};
    thr::Event_t m_readerError{true, false};
    // Set when a start-up answer (session started, largest packet) has been taken.
    thr::Event_t m_startUpAnswer{true, false};

    mutable std::mutex m_queueLock;
    std::deque<iol::Frame_t> m_queue;
    std::size_t m_queuedBytes = 0;
    std::uint16_t m_packetSize = 0;
    mutable std::mutex m_startedLock;
    bool m_started = false;
    mutable std::mutex m_maxDataLock;
    std::uint32_t m_maxDataSize = 0;
    mutable std::mutex m_unitIdLock;
    std::uint32_t m_unitId = 0;
    mutable std::mutex m_failureLock;
    std::optional<Exception_t> m_failure;

    std::unique_ptr<os::UsbDevice_t> m_device;
    std::vector<std::uint8_t> m_writeBuffer;
    // Declared last: destroyed (stopped and joined) first, the interrupt reader before the bulk reader.
    std::unique_ptr<thr::WorkerThread_t> m_bulkReader;
    std::unique_ptr<thr::WorkerThread_t> m_interruptReader;
};

} // namespace iou
