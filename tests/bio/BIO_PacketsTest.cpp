/*
 * Checks each image packet's decode and encode on its own, with no link: the image definition, the
 * image list, the palette, and the name, key, open and raw packets. Each test feeds hand-built
 * frames and pins what is kept and what is dropped. Through ExpectRaise it also pins the source
 * unit and line of each refusal.
 */
#include "BIO_TestImages.h"

#include "bio/BIO_Exception.h"
#include "bio/BIO_ImageListPacket.h"
#include "bio/BIO_PalettePacket.h"
#include "bio/BIO_Packets.h"
#include "bio/BIO_RawPacket.h"
#include "iol/IOL_Exception.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fails the test if f returns normally. A glo::Exception_t must name the given unit and line; any
// other exception escapes to gtest.
template <class F>
void ExpectRaise(F&& f, const char* unit, int line)
{
    try {
        f();
        ADD_FAILURE() << "nothing raised";
    } catch (const glo::Exception_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), unit);
        EXPECT_EQ(e.GetLine(), line);
    }
}

TEST(ImageDefinition, DecodesSixteenBytesKeepsTheRestAndRefusesShortOrTurnedTooFar)
{
    // Bytes 4–5 (FE FF) read as signed give -2 rows. Bytes 6–7 give 0x0120 = 288 pixels and bytes
    // 8–9 give 0x0240 = 576 bytes a row. The seventeenth byte is extra.
    Bytes data = {9, 16, 3, 7, 0xFE, 0xFF, 0x20, 0x01, 0x40, 0x02, 1, 8, 10, 20, 30, 5, 0xEE};
    bio::D908ImgDef_t def;
    def.Decode(iol::Frame_t(880, data));
    EXPECT_EQ(def.GetBitsPerPixel(), 16u);
    EXPECT_EQ(def.GetOrientation(), 3u);
    EXPECT_EQ(def.GetRows(), -2) << "rows are read as signed";
    EXPECT_EQ(def.GetPixelsPerRow(), 288);
    EXPECT_EQ(def.GetBytesPerRow(), 576u);
    EXPECT_TRUE(def.HasTransparentColor());
    EXPECT_EQ(def.GetTransparentBlue(), 30);
    data.pop_back();
    EXPECT_EQ(def.Encode().GetData(), data) << "sent back as received, trailing bytes dropped";

    // A failed decode must leave the earlier definition as it was, which the comparison below
    // checks.
    const bio::D908ImgDef_t before = def;
    ExpectRaise([&] { def.Decode(iol::Frame_t(880, Bytes(15, 1))); }, "BIO_D908ImgDef", 79);
    Bytes turned = data;
    turned[2] = 4;
    EXPECT_THROW(def.Decode(iol::Frame_t(880, turned)), bio::UnsupportedImage_t);
    ExpectRaise([&] { def.Decode(iol::Frame_t(880, turned)); }, "BIO_D908ImgDef", 85);
    EXPECT_EQ(def, before);
    // A frame with another packet id raises glo::Assert_t rather than a bad-frame error.
    EXPECT_THROW(def.Decode(iol::Frame_t(881, data)), glo::Assert_t);
}

TEST(ImageListPacket, WholeEntriesOnlyAndTheirFlags)
{
    bio::ImageListPacket_t list;
    // Entries are four bytes each: the handle low byte first, then two one-byte fields. The second
    // entry gives handle 0x1234, 7 and 4, and the three trailing bytes are dropped.
    list.Decode(iol::Frame_t(878, Bytes{1, 0, 0, 3, 0x34, 0x12, 7, 4, 9, 9, 9}));
    ASSERT_EQ(list.GetEntries().size(), 2u);
    EXPECT_EQ(list.GetEntries()[1], (bio::ImageListPacket_t::Entry_t{0x1234, 7, 4}));
    EXPECT_EQ(list.Encode().GetData(), (Bytes{1, 0, 0, 3, 0x34, 0x12, 7, 4}));
    // An empty reply decodes to no entries and clears the earlier ones.
    list.Decode(iol::Frame_t(878, Bytes{}));
    EXPECT_TRUE(list.GetEntries().empty());
    ExpectRaise([&] { list.Decode(iol::Frame_t(877, {})); }, "BIO_ImageListPacket", 85);
}

TEST(PalettePacket, ReadsTheDefinitionsEntryCountAndNoMore)
{
    struct Case {
        unsigned bits;
        std::size_t entries;
    };
    // Depths up to 8 bits read 2^bits entries; 16 and 32 bits read three mask words.
    for (const Case c : {Case{1, 2}, Case{4, 16}, Case{8, 256}, Case{16, 3}, Case{32, 3}}) {
        SCOPED_TRACE(c.bits);
        const auto def = biotest::Definition(c.bits, 0, 1, 1, 4);
        Bytes data = {4, 3, 2, 1};
        for (std::size_t i = 0; i < c.entries * 4; ++i)
            data.push_back(static_cast<std::uint8_t>(i));
        bio::PalettePacket_t palette(def);
        data.push_back(0xAA); // ignored
        palette.Decode(iol::Frame_t(887, data));
        // The first four bytes, 04 03 02 01, read low byte first as 0x01020304, and the first
        // entry 00 01 02 03 reads as 0x03020100.
        EXPECT_EQ(palette.GetAccess(), 0x01020304u);
        ASSERT_EQ(palette.GetPalette().size(), c.entries);
        EXPECT_EQ(palette.GetPalette()[0], 0x03020100u);
        data.pop_back();
        EXPECT_EQ(palette.Encode().GetData(), data);

        data.pop_back();
        // One byte short of the last entry is refused, and the earlier palette stays.
        ExpectRaise([&] { palette.Decode(iol::Frame_t(887, data)); }, "BIO_PalettePacket", 99);
        EXPECT_EQ(palette.GetPalette().size(), c.entries) << "unchanged";
    }
}

TEST(ValuePackets, NamesNeedTheirTerminatorAndValuesTheirBytes)
{
    bio::ImageNamePacket_t name;
    name.Decode(iol::Frame_t(876, Bytes{0}));
    EXPECT_EQ(name.GetValue(), "");
    EXPECT_THROW(name.Decode(iol::Frame_t(876, Bytes{'a'})), iol::BadFrame_t);
    bio::ImageKeyPacket_t key;
    EXPECT_THROW(key.Decode(iol::Frame_t(882, Bytes{1, 2, 3})), iol::BadFrame_t);
    // The open packet carries the handle low byte first.
    EXPECT_EQ(bio::ImageOpenPacket_t(0x1234).Encode(), iol::Frame_t(881, Bytes{0x34, 0x12}));

    bio::RawPacket_t raw(885);
    raw.Decode(iol::Frame_t(885, Bytes{}));
    EXPECT_TRUE(raw.GetBytes().empty());
    ExpectRaise([&] { raw.Decode(iol::Frame_t(889, {})); }, "BIO_RawPacket", 62);
}

} // namespace
