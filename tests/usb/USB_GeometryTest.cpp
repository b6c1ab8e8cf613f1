// Erase, write, verify, read and blank test on every card geometry, one chip and two, with bad
// blocks at the chip edges.

#include "tests/usb/USB_Scene.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

using namespace usbtest;

// ---- every geometry ----

// An output stream buffer that compares what comes with an image followed by erased bytes,
// keeping nothing: a whole card's bytes need not fit in memory.
struct CardImageSink_t : std::streambuf {
    explicit CardImageSink_t(const std::string& i) : image(i) {}
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i, ++count) {
            const char expected = count < image.size() ? image[count] : '\xFF';
            if (s[i] != expected && mismatches++ == 0)
                first = count;
        }
        return n;
    }
    int_type overflow(int_type c) override
    {
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }
    const std::string& image;
    std::uint64_t count = 0, mismatches = 0, first = 0;
};

struct Geometry_t {
    const char* name;
    std::uint8_t device;
    std::uint8_t chips;
};

class GeometryTest : public ::testing::TestWithParam<Geometry_t> {};

// Bad blocks on both sides of each chip edge and at the card's end; the image crosses the first
// chip edge where the chips are small enough to write one whole.
TEST_P(GeometryTest, EraseWriteVerifyReadAndBlankTest)
{
    const auto [name, device, chips] = GetParam();
    test::DcpRig_t rig({0x98, device, chips, true});
    const auto chip = rig.Chip();
    const std::uint32_t perChip = chip.BlocksPerChip();
    const std::uint32_t blocks = perChip * chips;
    std::set<std::uint16_t> bad{static_cast<std::uint16_t>(perChip - 1), static_cast<std::uint16_t>(blocks - 1)};
    if (chips > 1)
        bad.insert(static_cast<std::uint16_t>(perChip));
    rig.PlantTable(0, {std::vector<std::uint16_t>(bad.begin(), bad.end())});
    auto card = rig.Open();
    const std::uint32_t b = chip.blockBytes;
    EXPECT_EQ(card->Capacity(), std::uint64_t{blocks - bad.size()} * b);

    Phased progress(0, usb::Phase_t::Started);
    card->Erase(progress);
    EXPECT_EQ(progress.GetDone(), blocks);
    EXPECT_TRUE(card->IsBlank(progress));
    EXPECT_EQ(progress.GetPhase(), usb::Phase_t::BlankCheck);

    const std::uint64_t size = chips > 1 && chip.chipBytes <= (8u << 20) ? chip.chipBytes + 3 * b : 5 * b + 300;
    std::string image = Image(size, device);
    std::istringstream in(image);
    card->WriteAll(in, static_cast<std::uint32_t>(size), progress);
    std::istringstream again(image);
    EXPECT_TRUE(card->Verify(again, static_cast<std::uint32_t>(size), progress));
    EXPECT_FALSE(card->IsBlank(progress));
    for (std::uint16_t k : bad)
        EXPECT_TRUE(BlockErased(rig, k)) << "bad block " << k;

    // The last page of the image is padded with 0xFF, as the rest of the card reads.
    image.resize((size + chip.pageBytes - 1) / chip.pageBytes * chip.pageBytes, '\xFF');
    CardImageSink_t sink(image);
    std::ostream out(&sink);
    card->ReadAll(out, progress);
    EXPECT_EQ(progress.GetPhase(), usb::Phase_t::Reading);
    EXPECT_EQ(progress.GetDone(), progress.GetTotal());
    EXPECT_EQ(sink.count, card->Capacity());
    EXPECT_EQ(sink.mismatches, 0u) << "first at " << sink.first;
}

INSTANTIATE_TEST_SUITE_P(
    Cards, GeometryTest,
    ::testing::Values(Geometry_t{"EA_1", 0xEA, 1}, Geometry_t{"EA_2", 0xEA, 2}, Geometry_t{"E5_1", 0xE5, 1},
                      Geometry_t{"E3_2", 0xE3, 2}, Geometry_t{"E6_1", 0xE6, 1}, Geometry_t{"E6_2", 0xE6, 2},
                      Geometry_t{"73_1", 0x73, 1}, Geometry_t{"73_2", 0x73, 2}, Geometry_t{"75_1", 0x75, 1},
                      Geometry_t{"75_2", 0x75, 2}, Geometry_t{"76_1", 0x76, 1}, Geometry_t{"76_2", 0x76, 2},
                      Geometry_t{"79_1", 0x79, 1}, Geometry_t{"79_2", 0x79, 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
