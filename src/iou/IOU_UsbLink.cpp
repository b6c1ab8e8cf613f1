#include "iou/IOU_UsbLink.h"

#include "bin/BIN_LittleEndian.h"
#include "win/WIN_Exception.h"

#include <cerrno>
#include <cstring>

namespace iou {

std::uint8_t* UsbLink_t::RawBytes_t::NextRead()
{
    if (bytes.size() - used < chunk) {
        // Room for one read past the largest packet, so that a packet of exactly that size
        // still finds room for the read that sees its end.
        if (bytes.size() >= MaxPacketSize + chunk)
            throw Exception_t(GLO_HERE, "a receiver packet larger than the link takes");
        const std::size_t grown = bytes.size() * 4;
        bytes.resize(grown < MaxPacketSize + chunk ? grown : MaxPacketSize + chunk);
    }
    return bytes.data() + used;
}

bool UsbLink_t::RawBytes_t::Took(std::size_t got)
{
    used += static_cast<std::uint32_t>(got);
    if (got == chunk)
        return true;
    if (used > MaxPacketSize)
        throw Exception_t(GLO_HERE, "a receiver packet larger than the link takes");
    return false;
}

Received_t ReadPacket(const std::uint8_t* p, std::size_t used, bool started)
{
    if (used < HeaderSize)
        throw Exception_t(GLO_UNIT("IOU_UsbLink", 472));
    Received_t packet;
    packet.id = bin::GetU16(p + 4);
    const std::uint8_t type = p[0];
    const std::uint32_t size = bin::GetU32(p + 8);
    if (type == ApplicationLayer) {
        if (!started)
            return packet;
        if (size != used - HeaderSize)
            throw Exception_t(GLO_UNIT("IOU_UsbLink", 484));
        packet.kind = Received_t::Kind_t::Application;
        packet.data = p + HeaderSize;
        packet.size = size;
        return packet;
    }
    if (type != UsbLayer)
        return packet;
    // A u32 is read only where the header says 4 data bytes and the packet holds them.
    const bool holdsU32 = size == 4 && used >= HeaderSize + 4;
    if (packet.id == DataAvailable && started) {
        if (size != 0)
            throw Exception_t(GLO_UNIT("IOU_UsbLink", 502));
        packet.kind = Received_t::Kind_t::DataAvailable;
    } else if (packet.id == MaxPacket && started) {
        if (!holdsU32)
            throw Exception_t(GLO_UNIT("IOU_UsbLink", 512));
        const std::uint32_t largest = bin::GetU32(p + HeaderSize);
        // Checked before anything is derived from it: the data size must leave room for data
        // and stay within what the link itself carries.
        if (largest < MinPacketSize || largest > MaxPacketSize)
            throw Exception_t(GLO_UNIT("IOU_UsbLink", 512));
        packet.kind = Received_t::Kind_t::MaxPacket;
        packet.value = largest - HeaderSize;
    } else if (packet.id == SessionStarted) {
        if (!holdsU32)
            throw Exception_t(GLO_UNIT("IOU_UsbLink", 524));
        packet.kind = Received_t::Kind_t::Started;
        packet.value = bin::GetU32(p + HeaderSize);
    }
    return packet;
}

UsbLink_t::UsbLink_t(const thr::Event_t& abortEvent, const std::string& devicePath) : iol::Link_t(abortEvent)
{
    int error = 0;
    m_device = os::OpenUsbReceiver(devicePath, error);
    if (!m_device)
        throw CannotOpen_t(GLO_UNIT("IOU_UsbLink", 47), error);

    std::uint8_t version[4] = {};
    std::size_t returned = 0;
    Control(os::UsbRequestApiVersion, version, sizeof version, returned);
    if (returned != sizeof version)
        throw Exception_t(GLO_UNIT("IOU_UsbLink", 59));
    if (bin::GetU32(version) > 1)
        throw FutureApi_t(GLO_UNIT("IOU_UsbLink", 64));

    std::uint8_t packetSize[2] = {};
    Control(os::UsbRequestPacketSize, packetSize, sizeof packetSize, returned);
    m_packetSize = bin::GetU16(packetSize);
    // The packet size divides every write's length: a driver reporting 0 cannot be used.
    if (returned != sizeof packetSize || m_packetSize == 0)
        throw Exception_t(GLO_UNIT("IOU_UsbLink", 74));

    m_bulkReader = std::make_unique<thr::WorkerThread_t>(&BulkReaderProc, this, false);
    m_interruptReader = std::make_unique<thr::WorkerThread_t>(&InterruptReaderProc, this, false);
    m_bulkReader->Thread().SetPriority(thr::PriorityTimeCritical);
    m_interruptReader->Thread().SetPriority(thr::PriorityTimeCritical);

    WritePacket(iol::Frame_t(StartSession), GetDefaultTimeout(), UsbLayer);
    if (!AwaitStartUp(&UsbLink_t::IsStarted, thr::Deadline_t(GetDefaultTimeout()))) {
        std::lock_guard<std::mutex> guard(m_failureLock);
        if (m_failure)
            RaiseReaderFailure();
        throw glo::Timeout_t(GLO_UNIT("IOU_UsbLink", 104));
    }

    WritePacket(iol::Frame_t(RequestMaxPacket), GetDefaultTimeout(), UsbLayer);
    if (!AwaitStartUp(&UsbLink_t::HasMaxDataSize, thr::Deadline_t(GetDefaultTimeout()))) {
        // A receiver that does not say takes what every receiver takes; a reader failure
        // stays stored for the next Read or Write.
        std::lock_guard<std::mutex> guard(m_maxDataLock);
        if (m_maxDataSize == 0)
            m_maxDataSize = FallbackMaxDataSize;
    }
}

bool UsbLink_t::AwaitStartUp(bool (UsbLink_t::*answered)() const, const thr::Deadline_t& deadline)
{
    for (;;) {
        // Reset before looking, so that an answer taken after the look still ends the wait.
        m_startUpAnswer.Reset();
        if ((this->*answered)())
            return true;
        switch (thr::WaitForAny({AbortEvent(), m_readerError, m_startUpAnswer}, deadline.Remaining())) {
        case 0:
            throw glo::Terminate_t(GLO_HERE);
        case 1:
        case thr::WaitTimeout:
            return (this->*answered)();
        case 2:
            break;
        default:
            throw win::Error_t(GLO_HERE);
        }
    }
}

bool UsbLink_t::HasMaxDataSize() const
{
    return GetMaxDataSize() != 0;
}

UsbLink_t::~UsbLink_t()
{
    m_interruptReader.reset();
    m_bulkReader.reset();
    m_device.reset();
}

std::uint32_t UsbLink_t::GetUnitId() const
{
    std::lock_guard<std::mutex> guard(m_unitIdLock);
    return m_unitId;
}

std::uint32_t UsbLink_t::GetMaxDataSize() const
{
    std::lock_guard<std::mutex> guard(m_maxDataLock);
    return m_maxDataSize;
}

bool UsbLink_t::IsStarted() const
{
    std::lock_guard<std::mutex> guard(m_startedLock);
    return m_started;
}

// Requests made while opening must be answered at once.
void UsbLink_t::Control(std::uint32_t code, void* out, std::size_t size, std::size_t& returned)
{
    returned = 0;
    if (m_device->Control(code, out, size, returned) != 0)
        throw Exception_t(GLO_UNIT("IOU_UsbLink", 560));
}

std::size_t UsbLink_t::WaitOverlapped(os::UsbPipe_t pipe, void* buffer, std::size_t size, int timeout,
                                      thr::Event_t& abort)
{
    return TransferCount(m_device->Transfer(pipe, buffer, size, timeout, abort.Descriptor()));
}

std::size_t UsbLink_t::TransferCount(const os::UsbResult_t& result)
{
    if (!result.started)
        throw Exception_t(GLO_UNIT("IOU_UsbLink", 678));
    switch (result.error) {
    case 0:
        return result.count;
    case ECANCELED:
        throw glo::Terminate_t(GLO_UNIT("IOU_UsbLink", 701));
    case ETIMEDOUT:
        throw glo::Timeout_t(GLO_UNIT("IOU_UsbLink", 717));
    default:
        throw Exception_t(GLO_UNIT("IOU_UsbLink", 710));
    }
}

iol::Frame_t UsbLink_t::Read(int timeout)
{
    {
        std::lock_guard<std::mutex> guard(m_failureLock);
        if (m_failure)
            RaiseReaderFailure();
    }
    const thr::Deadline_t deadline(timeout);
    for (;;) {
        // A queued packet is taken without touching the event: its signal may stay set, and
        // a later Read that finds the queue empty resets it before it waits.
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            if (!m_queue.empty())
                return TakeFront();
        }
        // Reset before looking again, so that a packet queued after the look still ends the wait.
        m_packetAvailable.Reset();
        m_packetSignalled = false;
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            if (!m_queue.empty())
                return TakeFront();
        }
        switch (thr::WaitForAny({AbortEvent(), m_readerError, m_packetAvailable}, deadline.Remaining())) {
        case 0:
            throw glo::Terminate_t(GLO_UNIT("IOU_UsbLink", 190));
        case 1: {
            std::lock_guard<std::mutex> guard(m_failureLock);
            if (m_failure)
                RaiseReaderFailure();
            throw glo::Assert_t(GLO_UNIT("IOU_UsbLink", 194));
        }
        case 2: {
            std::lock_guard<std::mutex> guard(m_queueLock);
            if (!m_queue.empty())
                return TakeFront();
            // The signal of a packet that an earlier Read already took: wait on.
            break;
        }
        case thr::WaitTimeout:
            throw glo::Timeout_t(GLO_UNIT("IOU_UsbLink", 216));
        default:
            throw win::Error_t(GLO_UNIT("IOU_UsbLink", 219));
        }
    }
}

// Under the queue lock.
iol::Frame_t UsbLink_t::TakeFront()
{
    iol::Frame_t frame = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedBytes -= HeaderSize + frame.GetSize();
    return frame;
}

void UsbLink_t::Write(const iol::Frame_t& frame, int timeout)
{
    WritePacket(frame, timeout, ApplicationLayer);
}

void UsbLink_t::WritePacket(const iol::Frame_t& frame, int timeout, std::uint8_t type)
{
    {
        std::lock_guard<std::mutex> guard(m_failureLock);
        if (m_failure)
            RaiseReaderFailure();
    }
    if (frame.GetSize() > MaxPacketSize - HeaderSize)
        throw Exception_t(GLO_HERE, "a packet larger than the link carries");
    // Only the owner's thread writes, so one buffer serves every packet.
    std::vector<std::uint8_t>& buffer = m_writeBuffer;
    buffer.resize(HeaderSize + frame.GetSize());
    std::memset(buffer.data(), 0, HeaderSize);
    buffer[0] = type;
    bin::PutLE(&buffer[4], frame.GetId(), 2);
    bin::PutLE(&buffer[8], static_cast<std::uint32_t>(frame.GetSize()), 4);
    if (frame.GetSize() > 0)
        std::memcpy(&buffer[HeaderSize], frame.GetData().data(), frame.GetSize());

    // Whole pieces of 4096 bytes, then the rest; a transfer that fills its last USB packet is
    // ended by a packet of no bytes. Every piece must go out whole: a short write would leave
    // the receiver with half a packet, so it is a failure, never a packet sent.
    const bool zeroLength = buffer.size() % m_packetSize == 0;
    const os::UsbResult_t result =
        m_device->WritePieces(buffer.data(), buffer.size(), BulkChunk, zeroLength, timeout, AbortEvent().Descriptor());
    if (TransferCount(result) != buffer.size())
        throw Exception_t(GLO_UNIT("IOU_UsbLink", 710));
}

unsigned UsbLink_t::RunReader(void* context, void (UsbLink_t::*reader)(thr::Event_t&), const char* sourceFile,
                                int line)
{
    auto* c = static_cast<thr::ThreadContext_t*>(context);
    auto* link = static_cast<UsbLink_t*>(c->user);
    try {
        (link->*reader)(*c->stopEvent);
    } catch (const glo::Terminate_t&) {
    } catch (const glo::Exception_t& e) {
        link->StoreReaderFailure(Exception_t(e.GetSourceFile(), e.GetLine(), e.what()));
    } catch (...) {
        link->StoreReaderFailure(Exception_t(sourceFile, line));
    }
    return 0;
}

unsigned UsbLink_t::BulkReaderProc(void* context)
{
    return RunReader(context, &UsbLink_t::BulkReader, GLO_UNIT("IOU_UsbLink", 389));
}

unsigned UsbLink_t::InterruptReaderProc(void* context)
{
    return RunReader(context, &UsbLink_t::InterruptReader, GLO_UNIT("IOU_UsbLink", 455));
}

void UsbLink_t::ReadWhole(os::UsbPipe_t pipe, RawBytes_t& packet, thr::Event_t& stop)
{
    packet.Clear();
    while (packet.Took(WaitOverlapped(pipe, packet.NextRead(), packet.chunk, thr::Infinite, stop))) {
    }
}

void UsbLink_t::BulkReader(thr::Event_t& stop)
{
    // One buffer for every packet: it keeps the size the largest packet so far grew it to.
    RawBytes_t packet(BulkChunk);
    for (;;) {
        if (thr::WaitForAny({stop, m_dataAvailable}, thr::Infinite) == 0)
            return;
        // Data announced from here on set the event again; what was announced before is in the
        // pipe already, as the receiver sends its data before announcing them.
        m_dataAvailable.Reset();
        m_dataSignalled = false;
        for (;;) {
            ReadWhole(os::UsbPipe_t::BulkIn, packet, stop);
            if (packet.used == 0)
                break; // nothing more waiting
            Dispatch(packet);
        }
    }
}

void UsbLink_t::InterruptReader(thr::Event_t& stop)
{
    RawBytes_t packet(InterruptChunk);
    for (;;) {
        ReadWhole(os::UsbPipe_t::Interrupt, packet, stop);
        Dispatch(packet);
    }
}

void UsbLink_t::Dispatch(const RawBytes_t& raw)
{
    const Received_t packet = ReadPacket(raw.bytes.data(), raw.used, IsStarted()); // released before any other lock
    switch (packet.kind) {
    case Received_t::Kind_t::Application: {
        // The frame is made outside the lock, so that Read never waits for the copy.
        iol::Frame_t frame(packet.id, iol::Bytes_t(packet.data, packet.data + packet.size));
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            // A receiver that sends faster than the program reads, without end, is not
            // followed into exhausting memory.
            if (m_queuedBytes + HeaderSize + frame.GetSize() > MaxQueuedBytes)
                throw Exception_t(GLO_HERE, "the receiver sent more packets than the link keeps");
            m_queuedBytes += HeaderSize + frame.GetSize();
            m_queue.push_back(std::move(frame));
        }
        if (!m_packetSignalled.exchange(true))
            m_packetAvailable.Set();
        break;
    }
    case Received_t::Kind_t::DataAvailable:
        if (!m_dataSignalled.exchange(true))
            m_dataAvailable.Set();
        break;
    case Received_t::Kind_t::MaxPacket:
        {
            std::lock_guard<std::mutex> guard(m_maxDataLock);
            m_maxDataSize = packet.value;
        }
        m_startUpAnswer.Set();
        break;
    case Received_t::Kind_t::Started:
        {
            std::lock_guard<std::mutex> guard(m_unitIdLock);
            m_unitId = packet.value;
        }
        {
            std::lock_guard<std::mutex> guard(m_startedLock);
            m_started = true;
        }
        m_startUpAnswer.Set();
        break;
    case Received_t::Kind_t::Dropped:
        break;
    }
}

void UsbLink_t::StoreReaderFailure(const Exception_t& failure)
{
    {
        std::lock_guard<std::mutex> guard(m_failureLock);
        if (m_failure)
            return;
        m_failure.emplace(failure);
    }
    m_readerError.Set();
}

// Under the failure lock. The failure stays stored: every later Read and Write raises it again.
void UsbLink_t::RaiseReaderFailure()
{
    m_readerError.Reset();
    throw Exception_t(*m_failure);
}

} // namespace iou
