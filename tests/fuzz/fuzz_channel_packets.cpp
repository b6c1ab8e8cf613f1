// The application channel's replies decoded from any bytes: product data, capability lists,
// clock, map memory, unit name and unit records. Checks: each either decodes or refuses the
// frame as a bad frame; what decodes encodes and decodes again to the same values; a refused
// frame leaves the packet as it was.

#include "FuzzCheck.h"
#include "ioa/IOA_Exception.h"
#include "ioa/IOA_Packets.h"
#include "ioa/IOA_ProductData.h"
#include "ioa/IOA_Protocols.h"
#include "ioa/IOA_UnitAVDInfo.h"
#include "iol/IOL_Exception.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Hands the same input bytes to each reply packet type in turn. RoundTrip decodes them as a frame
// carrying that packet's own id. A refused frame must leave the packet equal to a
// default-constructed copy, and a decoded one must survive encoding and decoding again unchanged.
// Product data and the capability list get extra checks on when they refuse, how many entries they
// hold and whether they can be queried.
constexpr std::size_t MaxInput = 4096;

// Same is a comparison given per packet type, since each check compares only the fields that type
// exposes.
template <class Packet, class Same>
void RoundTrip(const iol::Bytes_t& bytes, Same same)
{
    Packet packet;
    // The copy is taken before decoding so that a refusal can be checked for partial writes into
    // the packet.
    const Packet before = packet;
    try {
        packet.Decode(iol::Frame_t(packet.GetId(), bytes));
    } catch (const iol::BadFrame_t&) {
        FUZZ_CHECK(same(packet, before));
        return;
    }
    Packet again;
    // A fresh packet decodes the encoder's output, so any field lost or changed by encoding shows
    // up as a mismatch.
    again.Decode(packet.Encode());
    FUZZ_CHECK(same(packet, again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    const iol::Bytes_t bytes(data, data + size);

    RoundTrip<ioa::ProductData_t>(bytes, [](const ioa::ProductData_t& a, const ioa::ProductData_t& b) {
        return a.GetProductId() == b.GetProductId() && a.GetSoftwareVersion() == b.GetSoftwareVersion() &&
               a.GetDescriptions() == b.GetDescriptions();
    });
    ioa::ProductData_t product;
    try {
        product.Decode(iol::Frame_t(ioa::ProductData_t::Id, bytes));
        (void)product.Description();
    } catch (const iol::BadFrame_t&) {
        // Product data may be refused only when the input is shorter than 4 bytes; longer inputs
        // must decode and yield a description.
        FUZZ_CHECK(size < 4);
    }

    ioa::Protocols_t list;
    list.Decode(iol::Frame_t(ioa::Protocols_t::Id, bytes)); // never refuses
    // Each entry takes 3 bytes and leftover bytes are dropped, so 10 bytes give 3 entries.
    FUZZ_CHECK(list.Size() == size / 3);
    // The query may raise an ioa::Exception_t on arbitrary entries, which is allowed; only a crash
    // or another exception fails.
    try {
        (void)list.Supports('A', 100, {{100, 108}, {200}});
    } catch (const ioa::Exception_t&) {
    }
    RoundTrip<ioa::Protocols_t>(bytes, [](const ioa::Protocols_t& a, const ioa::Protocols_t& b) {
        return a.GetEntries() == b.GetEntries();
    });

    RoundTrip<ioa::TimeData_t>(bytes, [](const ioa::TimeData_t& a, const ioa::TimeData_t& b) {
        return a.month == b.month && a.day == b.day && a.year == b.year && a.hour == b.hour && a.minute == b.minute &&
               a.second == b.second;
    });
    RoundTrip<ioa::ZtileRgnInfo_t>(bytes, [](const ioa::ZtileRgnInfo_t& a, const ioa::ZtileRgnInfo_t& b) {
        // The comparison also requires the decoded status to be no greater than MaxStatus, so an
        // out-of-range status fails the check.
        return a.first == b.first && a.second == b.second && a.memorySize == b.memorySize && a.status == b.status &&
               a.status <= ioa::ZtileRgnInfo_t::MaxStatus;
    });
    RoundTrip<ioa::DataRqst_t>(bytes, [](const ioa::DataRqst_t& a, const ioa::DataRqst_t& b) {
        return a.GetKinds() == b.GetKinds();
    });
    RoundTrip<ioa::UnitNamePacket_t>(bytes, [](const ioa::UnitNamePacket_t& a, const ioa::UnitNamePacket_t& b) {
        return a.GetValue() == b.GetValue();
    });
    RoundTrip<ioa::UnitAVDInfo_t>(bytes, [](const ioa::UnitAVDInfo_t& a, const ioa::UnitAVDInfo_t& b) {
        return a.first == b.first && a.second == b.second && a.third == b.third && a.bytes == b.bytes &&
               a.value == b.value;
    });
    return 0;
}
