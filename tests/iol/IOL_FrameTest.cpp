/*
 * Checks how byte dumps are formatted, that copied frames share one data buffer, that a frame
 * stream reads bytes in order, what text a bad frame reports, and how value packets turn values
 * into little-endian or zero-ended frames and refuse data too short to decode.
 */
#include "ioa/IOA_Packet.h"
#include "iol/IOL_Exception.h"
#include "iol/IOL_Frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace {

// Collects the dump in a string so whole rows can be compared at once.
std::string Dump(const iol::Bytes_t& bytes)
{
    std::ostringstream out;
    iol::DumpBytes(bytes.data(), bytes.data() + bytes.size(), out);
    return out.str();
}

TEST(DumpBytes, RowsOffsetsPaddingAndSideText)
{
    EXPECT_EQ(Dump({}), "");
    iol::Bytes_t bytes;
    for (int i = 0; i < 17; ++i)
        bytes.push_back(static_cast<std::uint8_t>('A' + i));
    // Byte 0x00 shows as '.' in the side text, while the space is kept as it is.
    bytes[1] = 0x00; // not printable
    bytes[2] = ' ';  // printable
    // The second row holds only the 17th byte, 'Q'; its 15 missing cells of three characters each
    // are 45 blanks, so the side text lines up with the first row.
    const std::string expected = "0000: 41 00 20 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   A. DEFGHIJKLMNOP\n"
                                 "0010: 51 " + std::string(45, ' ') + "  Q\n";
    EXPECT_EQ(Dump(bytes), expected);

    // DumpBytes leaves the stream in hexadecimal, so 255 written afterwards comes out as "ff".
    std::ostringstream out;
    iol::DumpBytes(bytes.data(), bytes.data() + 1, out);
    out << 255;
    EXPECT_EQ(out.str().substr(out.str().size() - 2), "ff") << "the stream is left in hexadecimal mode";
}

TEST(Frame, CopiesShareTheDataAndStreamsReadIt)
{
    const iol::Frame_t a(300, iol::Bytes_t{1, 2, 3});
    const iol::Frame_t b = a;
    // Equal addresses show that the copy shares the buffer rather than holding its own.
    EXPECT_EQ(&a.GetData(), &b.GetData());
    EXPECT_EQ(iol::Frame_t(7).GetSize(), 0u);

    iol::FrameStream_t in(a);
    std::uint16_t v = 0;
    bin::Read(in, v);
    // The bytes 01 02 read little-endian give 0x0201.
    EXPECT_EQ(v, 0x0201);
    const iol::Frame_t rest(9, in); // takes every byte left
    EXPECT_EQ(rest.GetData(), iol::Bytes_t{3});
}

TEST(BadFrame, MessageIsTheFrameDump)
{
    const iol::BadFrame_t bad(GLO_HERE, iol::Frame_t(875, iol::Bytes_t{0x41}));
    EXPECT_EQ(std::string(bad.what()), "Frame: (ID,DATA)\nID: 875\n0000: 41 " + std::string(45, ' ') + "  A\n");
}

// ---- value packets -------------------------------------------------------------------------

TEST(ValuePacket, EncodesLittleEndianAndText)
{
    EXPECT_EQ(ioa::CommandPacket_t(0x1234).Encode(), iol::Frame_t(10, iol::Bytes_t{0x34, 0x12}));
    EXPECT_EQ((ioa::Packet_t<882, std::uint32_t>(0x01020304).Encode()), iol::Frame_t(882, iol::Bytes_t{4, 3, 2, 1}));
    EXPECT_EQ((ioa::Packet_t<890, unsigned char>(7).Encode()), iol::Frame_t(890, iol::Bytes_t{7}));
    EXPECT_EQ((ioa::Packet_t<876, std::string>("ab").Encode()), iol::Frame_t(876, iol::Bytes_t{'a', 'b', 0}));
    EXPECT_EQ((ioa::Packet_t<876, std::string>("").Encode()), iol::Frame_t(876, iol::Bytes_t{0}));
    // -2 as a 16-bit two's complement value is 0xFFFE, sent low byte first.
    EXPECT_EQ(ioa::RgnBeginPacket_t(-2).Encode(), iol::Frame_t(75, iol::Bytes_t{0xFE, 0xFF}));
}

TEST(ValuePacket, DecodesIgnoringTrailingBytesAndRefusesShortData)
{
    ioa::CommandPacket_t command;
    command.Decode(iol::Frame_t(10, iol::Bytes_t{0x3A, 0x00, 0x99, 0x98}));
    // 0x3A is 58; the two trailing bytes are ignored.
    EXPECT_EQ(command.GetValue(), 58);

    ioa::Packet_t<876, std::string> name;
    name.Decode(iol::Frame_t(876, iol::Bytes_t{'x', 0, 'y'}));
    // The text ends at the first zero byte, so 'y' is dropped.
    EXPECT_EQ(name.GetValue(), "x");

    struct Case {
        const char* what;
        std::function<void()> decode;
    } cases[] = {
        {"u16 one byte short", [] { ioa::CommandPacket_t p; p.Decode(iol::Frame_t(10, iol::Bytes_t{1})); }},
        {"u32 one byte short",
         [] { ioa::ZftpAcceptPacket_t p; p.Decode(iol::Frame_t(91, iol::Bytes_t{1, 2, 3})); }},
        {"text without zero",
         [] { ioa::Packet_t<891, std::string> p; p.Decode(iol::Frame_t(891, iol::Bytes_t{'a', 'b'})); }},
        {"byte, no data", [] { ioa::Packet_t<890, unsigned char> p; p.Decode(iol::Frame_t(890)); }},
    };
    for (const auto& c : cases) {
        try {
            c.decode();
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const iol::BadFrame_t& e) {
            // rfind with start 0 is a prefix test on the dump text.
            EXPECT_EQ(std::string(e.what()).rfind("Frame: (ID,DATA)\nID: ", 0), 0u) << c.what;
        }
    }
    ioa::CommandPacket_t wrongId;
    // A frame with the wrong id raises an assertion, not BadFrame_t.
    EXPECT_THROW(wrongId.Decode(iol::Frame_t(11, iol::Bytes_t{1, 0})), glo::Assert_t);
}

} // namespace
