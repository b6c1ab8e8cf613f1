/*
 * Tests bin's byte streams and little-endian helpers. WriteSample encodes one field of each width
 * and two zero-terminated texts, SampleBytes is the exact result, and ExpectSample decodes it and
 * then checks for a clean end; the sample is written to memory and to a file and read back from
 * memory and through the chunked test buffer. Further tests fix reads past the end (end-of-file
 * and fail, never bad, target unchanged), Peek, ReadCString, standard positioning and a failed
 * open, and the last reads and writes little-endian fields in plain byte arrays.
 */
#include "bin/BIN_Stream.h"
#include "bin/BIN_LittleEndian.h"

#include "tests/support/ChunkedBuffer.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

// Fields of every width as an encoder writes them, and the bytes they must give.
void WriteSample(bin::ostream& out)
{
    bin::Write(out, std::uint8_t{0xA5});
    bin::Write(out, std::uint16_t{0x1234});
    bin::Write(out, std::uint32_t{0xDEADBEEF});
    // -2 in 32-bit two's complement is 0xFFFFFFFE, written FE FF FF FF.
    bin::Write(out, std::int32_t{-2});
    // 1.5 as an IEEE 754 double is 0x3FF8000000000000, whose bytes low first end F8 3F.
    bin::Write(out, 1.5);
    bin::WriteCString(out, "Ab c");
    bin::WriteCString(out, "");
}

// The literal is split so no hex escape swallows the next character, as "\x3F" followed by "Ab"
// would merge into one escape; the s suffix covers the joined literal and keeps every zero byte.
const std::string SampleBytes = "\xA5"
                                "\x34\x12"
                                "\xEF\xBE\xAD\xDE"
                                "\xFE\xFF\xFF\xFF"
                                "\x00\x00\x00\x00\x00\x00\xF8\x3F"
                                "Ab c\0"
                                "\0"s;

void ExpectSample(bin::istream& in)
{
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::int32_t s32 = 0;
    double real = 0;
    // Both start as "old" so a read that fails to replace them shows.
    std::string text = "old", empty = "old";
    bin::Read(in, u8);
    bin::Read(in, u16);
    bin::Read(in, u32);
    bin::Read(in, s32);
    bin::Read(in, real);
    bin::ReadCString(in, text);
    bin::ReadCString(in, empty);
    ASSERT_TRUE(bin::IsGood(in));
    EXPECT_EQ(u8, 0xA5);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(s32, -2);
    EXPECT_EQ(real, 1.5);
    EXPECT_EQ(text, "Ab c"); // blanks are bytes like any other
    EXPECT_EQ(empty, "");
    // Then the clean end: end-of-file and fail, never bad.
    unsigned char byte = 7;
    // One more byte read must meet the end and leave byte at 7.
    bin::Get(in, byte);
    EXPECT_TRUE(in.eof());
    EXPECT_TRUE(in.fail());
    EXPECT_FALSE(in.bad());
    EXPECT_EQ(byte, 7);
}

TEST(BinStream, FieldsAreLittleEndianAndReadBackInMemory)
{
    bin::stringstream s;
    WriteSample(s);
    EXPECT_TRUE(s.good());
    EXPECT_EQ(s.str(), SampleBytes);
    ExpectSample(s); // the read position starts at the first byte
}

TEST(BinStream, FieldsReadAcrossBufferEdges)
{
    for (std::size_t chunk : {1u, 2u, 3u, 5u, 64u}) {
        SCOPED_TRACE(chunk);
        test::ChunkedBuffer buffer(SampleBytes, chunk);
        bin::istream in(&buffer);
        ExpectSample(in);
    }
}

// Every read that runs past the end: end-of-file and fail, target unchanged, never bad; once
// failed, a later read of data that would fit does nothing either.
TEST(BinStream, ReadPastTheEndFailsCleanlyAndLeavesTargetUnchanged)
{
    struct Case {
        const char* name;
        std::string data;
        // True when the read left its target unchanged; the text case checks only the stream
        // state.
        std::function<bool(bin::istream&)> readIsUnchanged;
    };
    const std::vector<Case> cases = {
        {"byte from nothing", "",
         [](bin::istream& in) { unsigned char b = 9; bin::Get(in, b); return b == 9; }},
        {"u16 from one byte", "\x01",
         [](bin::istream& in) { std::uint16_t v = 9; bin::Read(in, v); return v == 9; }},
        {"u32 from three bytes", "\x01\x02\x03",
         [](bin::istream& in) { std::uint32_t v = 9; bin::Read(in, v); return v == 9; }},
        {"raw block from three bytes", "\x01\x02\x03",
         [](bin::istream& in) { char t[4] = {'w', 'x', 'y', 'z'}; bin::Read(in, t, 4);
                                return std::string(t, 4) == "wxyz"; }},
        {"text without its zero byte", "abc",
         [](bin::istream& in) { std::string t; bin::ReadCString(in, t); return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bin::stringstream in(c.data);
        EXPECT_TRUE(c.readIsUnchanged(in));
        EXPECT_TRUE(in.eof());
        EXPECT_TRUE(in.fail());
        EXPECT_FALSE(in.bad());
        EXPECT_FALSE(bin::IsGood(in));

        // Cleared and rewound so any data is back in reach, then failed: Get must still read
        // nothing.
        in.clear();
        in.seekg(0);
        in.setstate(std::ios_base::failbit);
        unsigned char b = 9;
        bin::Get(in, b);
        EXPECT_EQ(b, 9) << "a failed stream reads nothing";
    }
}

TEST(BinStream, PeekLooksWithoutConsumingAndMarksOnlyTheEnd)
{
    bin::stringstream in("\xFF"s);
    EXPECT_EQ(bin::Peek(in), 0xFF); // a 0xFF byte is no end
    EXPECT_EQ(bin::Peek(in), 0xFF);
    unsigned char b = 0;
    bin::Get(in, b);
    EXPECT_EQ(b, 0xFF);

    // At the end of a body whose optional tail is absent: the stream stays good for IsGood,
    // even when a reader looks twice.
    EXPECT_EQ(bin::Peek(in), -1);
    EXPECT_EQ(bin::Peek(in), -1);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.fail());
    EXPECT_NE(bin::IsGood(in), nullptr);
}

TEST(BinStream, ReadCStringReplacesTheTextAndConsumesTheZero)
{
    // The two zeros in a row hold an empty text, which the second call reads.
    bin::stringstream in("first\0\0second\0"s);
    std::string text = "leftover";
    bin::ReadCString(in, text);
    EXPECT_EQ(text, "first");
    bin::ReadCString(in, text);
    EXPECT_EQ(text, "");
    bin::ReadCString(in, text);
    EXPECT_EQ(text, "second");
    EXPECT_TRUE(bin::IsGood(in));
    EXPECT_FALSE(in.eof()) << "the zero byte ends the text before the end of the data";
}

TEST(BinStream, StandardPositioningWorksOnTheMemoryStream)
{
    bin::stringstream s("0123456789"s);
    // Seeking to the end reports the size, 10; seekg(3) and ignore(2) leave position 5, so Get
    // reads '5'.
    s.seekg(0, std::ios_base::end);
    EXPECT_EQ(s.tellg(), 10);
    s.seekg(3);
    s.ignore(2);
    unsigned char b = 0;
    bin::Get(s, b);
    EXPECT_EQ(b, '5');

    std::vector<unsigned char> rest{bin::ByteInputIterator(s), bin::ByteInputIterator()};
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "6789");
    EXPECT_TRUE(s.eof());
}

class BinFileStream : public ::testing::Test {
protected:
    const test::TempFolder m_folder{"bin-test"};
    // Declared after m_folder, so it is initialised after it, from the folder's path.
    const std::filesystem::path m_dir = m_folder.Path();
};

TEST_F(BinFileStream, WritesRawBytes)
{
    const auto path = m_dir / "data.bin";
    {
        bin::ofstream out(path);
        ASSERT_TRUE(out.is_open());
        WriteSample(out);
        // CR, LF and 0x1A are bytes that text-mode I/O can change, so they test the raw write.
        const std::string crlf = "\r\n\x1A";
        bin::WriteBytes(crlf.begin(), crlf.end(), out);
        EXPECT_TRUE(out.good());
    }
    EXPECT_EQ(std::filesystem::file_size(path), SampleBytes.size() + 3);

    EXPECT_EQ(test::ReadHostFile(path), SampleBytes + "\r\n\x1A"); // no text conversion of any kind
}

TEST_F(BinFileStream, OpenFailuresSetTheFailStateInsteadOfRaising)
{
    // The parent folder does not exist, so the open fails; the stream shows it by its state, and a
    // later write keeps it failed.
    bin::ofstream nowhere(m_dir / "no-such-folder" / "out.bin");
    EXPECT_FALSE(nowhere.is_open());
    EXPECT_TRUE(nowhere.fail());
    bin::Write(nowhere, std::uint32_t{1});
    EXPECT_TRUE(nowhere.fail());
}

TEST(BinLittleEndian, FieldsInMemoryLowByteFirstAtEveryWidth)
{
    // High bytes set, so that a sign or a lost shift shows; the byte after each field stays put.
    const unsigned char bytes[] = {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8, 0x55};
    EXPECT_EQ(bin::GetU16(bytes), 0x9281u);
    EXPECT_EQ(bin::GetU24(bytes), 0xA39281u);
    EXPECT_EQ(bin::GetU32(bytes), 0xB4A39281u);
    EXPECT_EQ(bin::GetU64(bytes), 0xF8E7D6C5B4A39281ull);
    // 0x9281 as signed 16 bits is 37505 - 65536 = -28031, that is -0x6D7F; a lost sign would give
    // +37505.
    EXPECT_EQ(bin::GetS16(bytes), -0x6D7F);
    EXPECT_EQ(bin::GetS32(bytes), static_cast<std::int32_t>(0xB4A39281u));

    // GetLE reads width bytes and PutLE writes them back; the 0x55 just after shows PutLE writes
    // exactly width bytes.
    for (std::size_t width = 1; width <= 8; ++width) {
        unsigned char out[9];
        std::fill(std::begin(out), std::end(out), 0x55);
        bin::PutLE(out, bin::GetLE(bytes, width), width);
        EXPECT_TRUE(std::equal(bytes, bytes + width, out)) << width;
        EXPECT_EQ(out[width], 0x55) << width;
    }
    std::vector<std::uint8_t> appended;
    // Width 3 keeps the three low bytes of 0x0102030405, low first: 05 04 03.
    bin::AppendLE(appended, 0x0102030405ull, 3);
    EXPECT_EQ(appended, (std::vector<std::uint8_t>{0x05, 0x04, 0x03}));
}

} // namespace
