// A receiver's screen stream from any bytes, and the region and file-download packets.
// Input: a product selector byte, then packets 69 as [length u8][bytes]. The first packet's
// section field is forced to 0 and empty packets are skipped (both are the program's own
// verified expectations, not bad input). Checks: the stream is either refused as a bad screen
// or bad frame, or completes into a bitmap whose sizes follow from its header; decoded region
// and download packets encode and decode again to the same values.

#include "FuzzCheck.h"
#include "bio/BIO_ScreenFormat.h"
#include "ioa/IOA_RegionUpload.h"
#include "ioa/IOA_Zftp.h"
#include "iol/IOL_Exception.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

constexpr std::size_t MaxInput = 8192;

void Screen(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return;
    const auto& formats = bio::GetScreenFormats();
    auto row = formats.begin();
    std::advance(row, data[0] % formats.size());
    const bio::ScreenFormat_t format = row->second;
    const std::size_t sectionWidth = format.kind == 0 ? 2 : format.kind == 1 ? 1 : 4;

    std::vector<iol::Bytes_t> packets;
    for (std::size_t at = 1; at < size;) {
        const std::size_t n = data[at++];
        const std::size_t end = at + n < size ? at + n : size;
        if (end > at)
            packets.emplace_back(data + at, data + end);
        at = end;
    }
    if (packets.empty())
        return;
    packets[0].insert(packets[0].begin(), sectionWidth, 0);

    bio::ScreenAssembler_t assembler(format);
    try {
        assembler.Header(iol::Frame_t(69, packets[0]));
        bool complete = false;
        for (std::size_t k = 1; k < packets.size() && !complete; ++k)
            complete = assembler.Section(iol::Frame_t(69, packets[k]));
        if (!complete)
            return;
        const bio::ScreenHeader_t& h = assembler.GetHeader();
        if (h.flagA > 1 || h.flagB > 1)
            return; // asserted by design when the first pixel is placed
        bio::ApplyScreenTransform(assembler.Buffer(), format.transform);
        std::vector<std::uint8_t> info, pixels;
        bio::MakeScreenBitmap(format, h, assembler.Palette(), assembler.Buffer(), info, pixels);
        const std::size_t entries = std::size_t{1} << format.bitsPerPixel;
        const std::size_t bitCount = format.bitsPerPixel == 1 ? 1 : format.bitsPerPixel == 2 ? 4 : 8;
        const std::size_t biWidth = h.flagA ? h.height : h.width, biHeight = h.flagA ? h.width : h.height;
        FUZZ_CHECK(info.size() == 40 + 4 * entries);
        FUZZ_CHECK(pixels.size() == (biWidth * bitCount + 31) / 32 * 4 * biHeight);
    } catch (const bio::BadScreen_t&) {
    } catch (const iol::BadFrame_t&) {
    }
}

template <class Packet, class Same>
void RoundTrip(const iol::Bytes_t& bytes, Same same)
{
    Packet packet;
    try {
        packet.Decode(iol::Frame_t(packet.GetId(), bytes));
    } catch (const iol::BadFrame_t&) {
        return;
    }
    Packet again;
    again.Decode(packet.Encode());
    FUZZ_CHECK(same(packet, again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    Screen(data, size);

    const iol::Bytes_t bytes(data, data + size);
    RoundTrip<ioa::RgnStatus_t>(bytes, [](const auto& a, const auto& b) { return a.GetStatus() == b.GetStatus(); });
    RoundTrip<ioa::RgnData_t>(bytes, [](const auto& a, const auto& b) {
        return a.GetOffset() == b.GetOffset() && a.GetBytes() == b.GetBytes();
    });
    RoundTrip<ioa::ZftpRequest_t>(bytes, [](const auto& a, const auto& b) {
        return a.first == b.first && a.second == b.second && a.third == b.third && a.fileName == b.fileName;
    });
    RoundTrip<ioa::ZftpError_t>(bytes, [](const auto& a, const auto& b) { return a.code == b.code && a.text == b.text; });
    RoundTrip<ioa::ZftpData_t>(bytes, [](const auto& a, const auto& b) { return a.toggle == b.toggle && a.bytes == b.bytes; });
    return 0;
}
