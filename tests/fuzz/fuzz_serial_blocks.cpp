// Serial line bytes through the block state machine, fed in chunks of a size the input picks.
// Checks: every frame fits one block and goes back through the transmitter to the same frame;
// the value packets decode any frame's data or refuse it as a bad frame.

#include "FuzzCheck.h"
#include "ioa/IOA_Packet.h"
#include "iol/IOL_Exception.h"
#include "ios/IOS_BaudRqst.h"
#include "ios/IOS_Exception.h"
#include "ios/IOS_Framing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MaxInput = 1 << 14;

std::vector<iol::Frame_t> FeedAll(ios::Receiver_t& receiver, const std::uint8_t* data, std::size_t size,
                                  std::size_t chunk)
{
    std::vector<iol::Frame_t> frames;
    for (std::size_t at = 0; at < size; at += chunk) {
        const std::size_t n = std::min(chunk, size - at);
        bool more = true;
        try {
            receiver.Feed(data + at, n);
        } catch (const ios::BadRcvBlock_t& bad) {
            // The refusal names the block it refused: its dump begins with the byte that the
            // NAK will carry.
            const std::string text = bad.what();
            const std::string header = "RcvBlock: (ID,SZ,DATA,CKSM)\n";
            FUZZ_CHECK(text.rfind(header, 0) == 0);
            if (text.size() > header.size()) {
                char first[16];
                std::snprintf(first, sizeof first, "0000: %02x ", static_cast<unsigned>(bad.GetFirstByte()));
                FUZZ_CHECK(text.compare(header.size(), std::strlen(first), first) == 0);
            }
        }
        while (more) {
            try {
                more = receiver.FeedKept();
            } catch (const ios::BadRcvBlock_t&) {
            }
        }
        while (receiver.HasFrame())
            frames.push_back(receiver.TakeFrame());
    }
    return frames;
}

template <class Packet>
void TryDecode(const iol::Frame_t& frame)
{
    Packet packet;
    try {
        packet.Decode(iol::Frame_t(packet.GetId(), frame.GetData()));
    } catch (const iol::BadFrame_t&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    const std::size_t chunk = data[0] % 17 == 0 ? size : data[0] % 17;
    ios::Receiver_t receiver(nullptr);
    thr::Event_t abort(true, false);
    ios::Transmitter_t transmitter(nullptr, abort);

    for (const iol::Frame_t& frame : FeedAll(receiver, data + 1, size - 1, chunk)) {
        FUZZ_CHECK(frame.GetId() < 256 && frame.GetSize() < 256);
        const std::vector<std::uint8_t> wire = transmitter.Build(frame);
        ios::Receiver_t again(nullptr);
        const auto back = FeedAll(again, wire.data(), wire.size(), wire.size());
        FUZZ_CHECK(back.size() == 1 && back[0] == frame);

        TryDecode<ios::BaudAcpt_t>(frame);
        TryDecode<ioa::CommandPacket_t>(frame);
        TryDecode<ioa::ZftpAcceptPacket_t>(frame);
        TryDecode<ioa::Packet_t<876, std::string>>(frame);
    }
    return 0;
}
