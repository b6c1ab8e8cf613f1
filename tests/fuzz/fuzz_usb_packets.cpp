// What a USB receiver sends, as the link's readers take it: packets on the interrupt pipe (reads
// of 64 bytes) and on the bulk pipe (reads of 4096 bytes), each put together from its reads and
// then read as an application packet, a start-up answer or a data announcement. The session
// starts when a start answer is taken, as in the link.
//
// Input: packets of [pipe byte: bit 0 set for bulk][u24 length][bytes], the last one cut short
// by the input's end.
//
// Checks: the reads put a packet together byte for byte; only the link's own failure is raised,
// and only for a packet that breaks a rule; what is read agrees with the header's own fields.

#include "FuzzCheck.h"
#include "iou/IOU_UsbLink.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t MaxInput = 1 << 18; // room for a packet past the largest the link takes

std::uint32_t Field(const std::uint8_t* p, int width)
{
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// Puts a packet together the way a reader does: reads of the pipe's chunk, a read that fills
// its chunk saying more follows (so a packet of whole chunks ends with an empty read).
void Collect(iou::UsbLink_t::RawBytes_t& packet, const std::uint8_t* bytes, std::size_t size)
{
    packet.Clear();
    std::size_t at = 0;
    for (;;) {
        std::uint8_t* to = packet.NextRead();
        const std::size_t got = std::min<std::size_t>(packet.chunk, size - at);
        std::memcpy(to, bytes + at, got);
        at += got;
        if (!packet.Took(got))
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    iou::UsbLink_t::RawBytes_t interrupt(iou::InterruptChunk);
    iou::UsbLink_t::RawBytes_t bulk(iou::BulkChunk);
    bool started = false;

    for (std::size_t at = 0; at + 4 <= size;) {
        const bool onBulk = (data[at] & 1) != 0;
        const std::size_t length = std::min<std::size_t>(Field(data + at + 1, 3), size - at - 4);
        const std::uint8_t* bytes = data + at + 4;
        at += 4 + length;
        iou::UsbLink_t::RawBytes_t& packet = onBulk ? bulk : interrupt;

        try {
            Collect(packet, bytes, length);
        } catch (const iou::Exception_t&) {
            FUZZ_CHECK(length > iou::MaxPacketSize);
            return 0; // the reader ends; the link keeps its failure
        }
        FUZZ_CHECK(length <= iou::MaxPacketSize);
        FUZZ_CHECK(packet.used == length && std::memcmp(packet.bytes.data(), bytes, length) == 0);
        if (onBulk && length == 0)
            continue; // nothing waiting

        // An exact copy, so that a read past the packet's end is seen.
        const auto copy = std::make_unique<std::uint8_t[]>(length);
        std::memcpy(copy.get(), bytes, length);
        iou::Received_t got;
        try {
            got = iou::ReadPacket(copy.get(), length, started);
        } catch (const iou::Exception_t& e) {
            const int line = e.GetLine();
            FUZZ_CHECK(line == 472 || line == 484 || line == 502 || line == 512 || line == 524);
            FUZZ_CHECK((line == 472) == (length < iou::HeaderSize));
            return 0;
        }
        FUZZ_CHECK(length >= iou::HeaderSize);
        const std::uint8_t type = bytes[0];
        const std::uint32_t announced = Field(bytes + 8, 4);
        FUZZ_CHECK(got.id == Field(bytes + 4, 2));
        switch (got.kind) {
        case iou::Received_t::Kind_t::Application:
            FUZZ_CHECK(started && type == iou::ApplicationLayer);
            FUZZ_CHECK(got.size == announced && got.size == length - iou::HeaderSize);
            FUZZ_CHECK(got.data == copy.get() + iou::HeaderSize);
            break;
        case iou::Received_t::Kind_t::DataAvailable:
            FUZZ_CHECK(started && type == iou::UsbLayer && got.id == iou::DataAvailable && announced == 0);
            break;
        case iou::Received_t::Kind_t::MaxPacket:
            FUZZ_CHECK(started && type == iou::UsbLayer && announced == 4 && length >= iou::HeaderSize + 4);
            FUZZ_CHECK(got.value + iou::HeaderSize == Field(bytes + iou::HeaderSize, 4));
            FUZZ_CHECK(got.value + iou::HeaderSize >= iou::MinPacketSize &&
                       got.value + iou::HeaderSize <= iou::MaxPacketSize);
            break;
        case iou::Received_t::Kind_t::Started:
            FUZZ_CHECK(type == iou::UsbLayer && announced == 4 && length >= iou::HeaderSize + 4);
            FUZZ_CHECK(got.value == Field(bytes + iou::HeaderSize, 4));
            started = true;
            break;
        case iou::Received_t::Kind_t::Dropped:
            // Nothing the link acts on: another layer, another id, or the session not started.
            FUZZ_CHECK(type != iou::ApplicationLayer || !started);
            FUZZ_CHECK(type != iou::UsbLayer || got.id != iou::SessionStarted);
            FUZZ_CHECK(type != iou::UsbLayer || !started ||
                       (got.id != iou::DataAvailable && got.id != iou::MaxPacket));
            break;
        }
    }
    return 0;
}
