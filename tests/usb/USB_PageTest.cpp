// The page codec against the page format's own vectors and the tests' bit-by-bit page writer.

#include "tests/support/DcpPages.h"
#include "usb/USB_Exception.h"
#include "usb/USB_Page.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Spare(const Bytes& raw, std::uint32_t pageSize)
{
    // The spare area: the raw bytes after the first pageSize.
    return Bytes(raw.begin() + pageSize, raw.end());
}

Bytes Data512(std::initializer_list<std::uint8_t> head)
{
    // 512 zero bytes with head copied to the front.
    Bytes data(512, 0);
    std::copy(head.begin(), head.end(), data.begin());
    return data;
}

// Every raw page the codec builds from `data` as `page`.
Bytes Build(const Bytes& data, std::uint32_t page, std::uint32_t spare)
{
    // The spare is appended zero-filled, and BuildSpare fills it in place from the data and the
    // counter set as the page number.
    usb::Page_t codec(static_cast<std::uint32_t>(data.size()), spare);
    Bytes raw(data);
    raw.resize(data.size() + spare);
    codec.SetCounter(page);
    codec.BuildSpare(raw.data());
    return raw;
}

void Check(Bytes& raw, std::uint32_t pageSize, std::uint32_t counter)
{
    // The spare size is whatever follows pageSize in raw; Check repairs raw in place when it can
    // and throws PageCorrupted_t when it cannot.
    usb::Page_t codec(pageSize, static_cast<std::uint32_t>(raw.size() - pageSize));
    codec.SetCounter(counter);
    codec.Check(raw.data());
}

TEST(PageCodesTest, CrcAndCodeMatchTheFormatVectors)
{
    const std::string digits = "123456789";
    // 0x6F91 is the CRC of "123456789" from 0xFFFF; the fast Crc16 and the bit-by-bit BitCrc must
    // both give it.
    EXPECT_EQ(usb::Crc16(0xFFFF, digits.data(), digits.size()), 0x6F91);
    EXPECT_EQ(test::dcp::BitCrc(0xFFFF, reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()), 0x6F91);

    // In these 16-byte spares the first byte is the page number (5, then 1), and bytes 14 and 15
    // hold the stored code, low byte first, which is 00 00 for all-zero data.
    const Bytes zeros5 = {0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x6A, 0xF6, 0x00, 0x00};
    const Bytes abc1 = {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCB, 0x2A, 0x35, 0xA0};
    EXPECT_EQ(Spare(Build(Data512({}), 5, 16), 512), zeros5);
    EXPECT_EQ(Spare(Build(Data512({0x41, 0x42, 0x43}), 1, 16), 512), abc1);
    // The tests' own writer is pinned by the same vectors.
    EXPECT_EQ(Spare(test::dcp::RawPage(Data512({}), 5, 16), 512), zeros5);
    EXPECT_EQ(Spare(test::dcp::RawPage(Data512({0x41, 0x42, 0x43}), 1, 16), 512), abc1);
}

TEST(PageCodesTest, FastCodesEqualTheBitByBitOnes)
{
    // 400 rounds with seed 7 compare fast and bit-by-bit codes on random data of up to 519 bytes
    // and spare of up to 16, empty lengths included, from a random CRC start.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        const std::size_t dataLength = random() % 520;
        const std::size_t spareLength = random() % 17;
        Bytes data(dataLength), spare(spareLength);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random());
        for (auto& b : spare)
            b = static_cast<std::uint8_t>(random());
        const std::uint16_t start = static_cast<std::uint16_t>(random());
        ASSERT_EQ(usb::Crc16(start, data.data(), data.size()), test::dcp::BitCrc(start, data.data(), data.size()));
        ASSERT_EQ(usb::PageEcc(data.data(), data.size(), spare.data(), spare.size()),
                  test::dcp::BitEcc(data.data(), data.size(), spare.data(), spare.size()));
    }
}

// The CRC sums runs of 256 bytes in four lanes side by side and joins them: lengths around and
// over several such runs, aligned or not, equal the bit-by-bit sum.
TEST(PageCodesTest, CrcOverSeveralRunsOfLanesEqualsTheBitByBitOne)
{
    std::mt19937 random(11);
    Bytes data(1100);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    for (const std::size_t length : {255u, 256u, 257u, 263u, 511u, 512u, 520u, 768u, 1029u, 1100u}) {
        // Each length is centred in the 1100 bytes, so every length but 1100 starts at an offset
        // that is not a multiple of 4, 255 at 422 for example, while 1100 starts at 0.
        const std::size_t offset = (data.size() - length) / 2;
        const std::uint16_t start = static_cast<std::uint16_t>(random());
        EXPECT_EQ(usb::Crc16(start, data.data() + offset, length), test::dcp::BitCrc(start, data.data() + offset, length))
            << length;
    }
}

TEST(PageCheckTest, OneFlippedDataBitHasTheSyndromeThatNamesIt)
{
    Bytes raw = test::dcp::RawPage(Data512({0x41, 0x42, 0x43}), 1, 16);
    // Bit 3 of data byte 100 is flipped; the code recomputed over data and the first 14 spare
    // bytes, XOR the stored one, gives the syndrome pinned at 0xC646, and Check must repair the
    // page to equal the original.
    raw[100] ^= 1 << 3;
    const std::uint16_t stored = static_cast<std::uint16_t>(raw[526] | (raw[527] << 8));
    EXPECT_EQ(usb::PageEcc(raw.data(), 512, raw.data() + 512, 14) ^ stored, 0xC646);
    Check(raw, 512, 1);
    EXPECT_EQ(raw, test::dcp::RawPage(Data512({0x41, 0x42, 0x43}), 1, 16));
}

struct Geometry_t {
    const char* name;
    std::uint32_t pageSize;
    std::uint32_t spareSize;
};

class EveryBitTest : public ::testing::TestWithParam<Geometry_t> {};

// One flipped bit anywhere in a page reads back right; two flipped bits never pass unnoticed.
TEST_P(EveryBitTest, SingleFlipsAreCorrectedAndDoubleFlipsRaise)
{
    // Page number 0x12345 and random data from seed 11; every bit of data and spare is flipped
    // once.
    const auto [name, p, s] = GetParam();
    std::mt19937 random(11);
    Bytes data(p);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    const std::uint32_t page = 0x12345;
    const Bytes good = test::dcp::RawPage(data, page, s);
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        Bytes raw = good;
        raw[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        // Each single flip must pass; the next assertion compares all but the last two bytes, the
        // stored code, which Check leaves as it is.
        ASSERT_NO_THROW(Check(raw, p, page)) << "bit " << bit;
        // A flip in the stored code leaves the code wrong and the data right.
        ASSERT_TRUE(std::equal(raw.begin(), raw.end() - 2, good.begin())) << "bit " << bit;
    }
    // 3000 random pairs of distinct bits must each throw, except pairs that both fall in the
    // stored code.
    for (int round = 0; round < 3000; ++round) {
        const std::size_t a = random() % (good.size() * 8);
        std::size_t b = random() % (good.size() * 8);
        if (a == b)
            continue;
        // Two flips in the stored code alone leave data and CRC intact.
        if (a / 8 >= good.size() - 2 && b / 8 >= good.size() - 2)
            continue;
        Bytes raw = good;
        raw[a / 8] ^= static_cast<std::uint8_t>(1u << (a % 8));
        raw[b / 8] ^= static_cast<std::uint8_t>(1u << (b % 8));
        ASSERT_THROW(Check(raw, p, page), usb::PageCorrupted_t) << "bits " << a << ", " << b;
    }
}

// A 512-byte page with 16 spare bytes and a 256-byte page with 8.
INSTANTIATE_TEST_SUITE_P(Geometries, EveryBitTest,
                         ::testing::Values(Geometry_t{"Page512", 512, 16}, Geometry_t{"Page256", 256, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageCheckTest, PagesThatPassAndPagesThatDoNot)
{
    const Bytes data = Data512({0x41, 0x42, 0x43});
    const Bytes good = test::dcp::RawPage(data, 8, 16);

    // Both stored code bytes are damaged, yet the page passes since the CRC shows the data is
    // right.
    Bytes codeOnly = good; // damage to the stored code alone: the CRC holds
    codeOnly[526] ^= 0xFF;
    codeOnly[527] ^= 0x5A;
    EXPECT_NO_THROW(Check(codeOnly, 512, 8));

    // An all-0xFF raw page passes under any page number and is left all 0xFF.
    Bytes erased(528, 0xFF);
    EXPECT_NO_THROW(Check(erased, 512, 77));
    Bytes erased256(264, 0xFF);
    EXPECT_NO_THROW(Check(erased256, 256, 0));
    EXPECT_EQ(erased256, Bytes(264, 0xFF));
    // Any byte other than 0xFF makes the page one to check, and this one fails.
    Bytes nearlyErased(528, 0xFF); // one byte short of erased: checked, and refused
    nearlyErased[527] = 0xFE;
    nearlyErased[100] = 0x00;
    EXPECT_THROW(Check(nearlyErased, 512, 5), usb::PageCorrupted_t);

    // Data of all 0xFF with a real spare passes only under its own number, 3.
    Bytes ffData = test::dcp::RawPage(Bytes(512, 0xFF), 3, 16); // checked like any page
    EXPECT_NO_THROW(Check(ffData, 512, 3));
    EXPECT_THROW(Check(ffData, 512, 4), usb::PageCorrupted_t);

    // A page starting with the page-0 marker passes with garbage after it, but only as page 0.
    Bytes marked(528, 0x33); // the page-0 marker, garbage in the spare
    std::copy(usb::PageZeroMarker, usb::PageZeroMarker + usb::PageZeroMarkerSize, marked.begin());
    EXPECT_NO_THROW(Check(marked, 512, 0));
    EXPECT_THROW(Check(marked, 512, 1), usb::PageCorrupted_t);

    // Codes valid for page 7 fail when read as page 8; the message shows 8 in hex and GetPage
    // returns 8.
    Bytes elsewhere = test::dcp::RawPage(data, 7, 16); // right codes, wrong place
    try {
        Check(elsewhere, 512, 8);
        FAIL() << "a page from elsewhere passed";
    } catch (const usb::PageCorrupted_t& e) {
        EXPECT_STREQ(e.what(), "Data card is corrupted at page 0x8");
        EXPECT_EQ(e.GetPage(), 8u);
    }
    // 0x1000000 needs 25 bits; written and checked under that same number, the page must still
    // fail.
    Bytes high = test::dcp::RawPage(data, 0x1000000, 16); // numbers have 24 bits
    EXPECT_THROW(Check(high, 512, 0x1000000), usb::PageCorrupted_t);
}

TEST(PageCheckTest, ACrcThatFailsUnderAMatchingCodeIsCorruption)
{
    // Two data bytes of odd parity exchanged: the same bytes at the same odd-parity places, so
    // the code cannot see it; the CRC can.
    Bytes data = Data512({0x01});
    // Bytes 0 and 10 hold 0x01 and 0x02; swapping them in the raw page leaves the stored code
    // equal to the recomputed one, so only the CRC catches it.
    data[10] = 0x02;
    Bytes raw = test::dcp::RawPage(data, 2, 16);
    std::swap(raw[0], raw[10]);
    const std::uint16_t stored = static_cast<std::uint16_t>(raw[526] | (raw[527] << 8));
    ASSERT_EQ(usb::PageEcc(raw.data(), 512, raw.data() + 512, 14), stored);
    EXPECT_THROW(Check(raw, 512, 2), usb::PageCorrupted_t);
}

TEST(PageStreamTest, FromStreamPadsTheLastPageAndStopsAtTheLimit)
{
    // With 100 input bytes and a limit of 1000, FromStream returns the full page size 512, takes
    // 100 from the limit, pads with 0xFF and builds the spare for counter 0.
    usb::Page_t codec(512, 16);
    std::istringstream in(std::string(100, 'a'));
    Bytes raw(528);
    std::uint64_t limit = 1000;
    EXPECT_EQ(codec.FromStream(in, raw.data(), limit), 512u);
    EXPECT_FALSE(codec.IsDone());
    EXPECT_EQ(limit, 900u);
    Bytes data(512, 0xFF);
    std::fill_n(data.begin(), 100, 'a');
    EXPECT_EQ(raw, test::dcp::RawPage(data, 0, 16));
    // With the stream empty the next call returns 0 and reports done.
    EXPECT_EQ(codec.FromStream(in, raw.data(), limit), 0u);
    EXPECT_TRUE(codec.IsDone());

    // With 600 bytes and a limit of 10, only 10 bytes are read and the stream stops at position
    // 10, yet 512 is returned and the limit drops to 0; the next call returns 0.
    std::istringstream more(std::string(600, 'b'));
    limit = 10; // nothing past the limit is taken from the stream
    EXPECT_EQ(codec.FromStream(more, raw.data(), limit), 512u);
    EXPECT_EQ(limit, 0u);
    EXPECT_EQ(more.tellg(), 10);
    EXPECT_EQ(codec.FromStream(more, raw.data(), limit), 0u);
}

TEST(PageStreamTest, ProtectedPagesGoToAStreamAsZerosAndCountAsErased)
{
    // 256-byte pages: 2 and 3 cover bytes 512 to 1023.
    usb::Page_t codec(256, 8);
    // The counter is set before each ToStream; pages 2 and 3 go out as zeros while pages 1 and 4
    // keep their data.
    codec.SetProtect(true);
    std::ostringstream out;
    for (std::uint32_t page = 1; page <= 4; ++page) {
        Bytes raw = test::dcp::RawPage(Bytes(256, 0x5A), page, 8);
        codec.SetCounter(page);
        codec.ToStream(out, raw.data());
    }
    const std::string bytes = out.str();
    EXPECT_EQ(bytes, std::string(256, 0x5A) + std::string(512, '\0') + std::string(256, 0x5A));

    // A programmed page of zeros counts as erased in a protected page. IsErased moves the counter
    // on by one per call, so the second and third calls look at pages 3 and 4 without SetCounter.
    const Bytes programmed = test::dcp::RawPage(Bytes(256, 0), 2, 8);
    bool erased = false;
    codec.SetCounter(2);
    codec.IsErased(programmed.data(), erased);
    EXPECT_TRUE(erased);
    codec.IsErased(programmed.data(), erased); // page 3: protected too
    EXPECT_TRUE(erased);
    codec.IsErased(programmed.data(), erased); // page 4 is not
    EXPECT_FALSE(erased);
}

TEST(PageStreamTest, VerifyComparesAtMostTheLimit)
{
    // With limit 300 the comparison covers 300 bytes and the trailing x is not compared; the next
    // call returns 0 since the limit is spent.
    usb::Page_t codec(512, 16);
    Bytes data(512, 0x11);
    Bytes raw = test::dcp::RawPage(data, 0, 16);
    std::istringstream in(std::string(300, 0x11) + "x");
    bool equal = false;
    std::uint64_t limit = 300;
    EXPECT_EQ(codec.VerifyStream(in, raw.data(), equal, limit), 300u);
    EXPECT_TRUE(equal);
    EXPECT_EQ(codec.VerifyStream(in, raw.data(), equal, limit), 0u);
}

TEST(PageStreamTest, AStreamGoneBadIsAFailure)
{
    // A stream buffer whose underflow throws std::runtime_error; FromStream reports it as
    // glo::Exception_t.
    struct Failing_t : std::streambuf {
        int_type underflow() override { throw std::runtime_error("disk gone"); }
    } failing;
    std::istream in(&failing);
    usb::Page_t codec(512, 16);
    Bytes raw(528);
    std::uint64_t limit = 512;
    EXPECT_THROW(codec.FromStream(in, raw.data(), limit), glo::Exception_t);
}

TEST(PageCodecTest, APageMustDivide512)
{
    // Page sizes must divide 512: 1024 and 384 fail the assertion, 256 passes.
    EXPECT_THROW(usb::Page_t(1024, 16), glo::Assert_t);
    EXPECT_THROW(usb::Page_t(384, 16), glo::Assert_t);
    EXPECT_NO_THROW(usb::Page_t(256, 8));
}

} // namespace
