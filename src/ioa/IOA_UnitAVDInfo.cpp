/*
 * Encodes and decodes packet 38, which carries three u32 fields, seven bytes and one u8. It also
 * holds a fixed table of such records keyed by product id, built once on first use and shared by
 * every caller.
 */
#include "ioa/IOA_UnitAVDInfo.h"

#include "iol/IOL_Exception.h"

namespace ioa {

UnitAVDInfo_t::UnitAVDInfo_t(std::uint32_t a, std::uint32_t b, std::uint32_t c, const std::vector<std::uint8_t>& seven,
                             unsigned v, bool flag1, bool flag2)
    : iol::Packet_t(Id), first(a), second(b), third(c), firstFlag(flag1), secondFlag(flag2)
{
    GLO_VERIFY(seven.size() == bytes.size());
    GLO_VERIFY(v < 256);
    std::copy(seven.begin(), seven.end(), bytes.begin());
    value = static_cast<std::uint8_t>(v);
}

void UnitAVDInfo_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    iol::FrameStream_t in(frame);
    // Every field is read into a fresh record, and the whole record is assigned only after the
    // stream checks good; this is what leaves the flags cleared and the record untouched on
    // failure.
    UnitAVDInfo_t r;
    bin::Read(in, r.first);
    bin::Read(in, r.second);
    bin::Read(in, r.third);
    for (auto& b : r.bytes)
        bin::Read(in, b);
    bin::Read(in, r.value);
    if (!bin::IsGood(in))
        throw iol::BadFrame_t(GLO_HERE, frame);
    *this = r;
}

iol::Frame_t UnitAVDInfo_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, first);
    bin::Write(out, second);
    bin::Write(out, third);
    // The write order mirrors Decode, so a record that is encoded and then decoded gets the same
    // wire fields back but loses both flags.
    for (auto b : bytes)
        bin::Write(out, b);
    bin::Write(out, value);
    return MakeFrame(out);
}

const std::map<std::uint16_t, UnitAVDInfo_t>& GetUnitAVDInfoTable()
{
    static const std::map<std::uint16_t, UnitAVDInfo_t> table = [] {
        std::map<std::uint16_t, UnitAVDInfo_t> t;
        auto add = [&t](std::uint16_t product, std::uint32_t second, std::uint32_t third, std::uint8_t b0, std::uint8_t b1,
                        bool secondFlag) {
            // Every entry has first and value 0, firstFlag set and the same last five bytes. Only
            // second, third, the first two bytes and secondFlag differ: product 22, for example,
            // gets 786428, 28, 0x50, 0x10 and true.
            t.emplace(product, UnitAVDInfo_t(0, second, third, {b0, b1, 0x04, 0x91, 0x8D, 0x05, 0x41}, 0, true, secondFlag));
        };
        add(22, 786428, 28, 0x50, 0x10, true);
        add(36, 1048572, 28, 0x64, 0x10, true);
        add(39, 245756, 20, 0x40, 0x11, true);
        add(45, 1048572, 28, 0x64, 0x10, true);
        add(48, 62, 35, 0x50, 0x11, true);
        add(53, 58, 31, 0x44, 0x11, true);
        add(71, 70, 44, 0x64, 0x11, false);
        add(112, 58, 31, 0x44, 0x11, false);
        return t;
    }();
    return table;
}

} // namespace ioa
