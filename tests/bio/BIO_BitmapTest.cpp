/*
 * Tests conversion between stored images, each given by biotest::Definition from bits per pixel,
 * orientation, rows, width and bytes per row, and bitmaps described by a 40-byte info header.
 * GetBitmapFormat gives the header, stride and palette size; ConvertImageToBitmap places each
 * stored pixel by orientation and widens depths (1 and 2 bits to 4, 16 and 32 to 24);
 * ConvertBitmapToImage goes back; and Channel_t::CheckBitmap decides which bitmap may be written
 * into an image. A round trip through all three must return the stored bytes. Refusals are checked
 * by exception type: UnsupportedImage_t for definitions or masks, and ImageMismatch_t or
 * InvalidBitmap_t from CheckBitmap together with the site each reports.
 */
#include "BIO_TestImages.h"

#include "bio/BIO_Bitmap.h"
#include "bio/BIO_Channel.h"
#include "bio/BIO_Exception.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using biotest::Definition;
using biotest::WordRow;
using Bytes = std::vector<std::uint8_t>;

// ---- header of the bitmap that matches an image ---------------------------------------------

struct FormatCase {
    const char* name;
    unsigned bits, orientation;
    int rows, width;
    int bmpWidth, bmpHeight;
    unsigned bitCount;
    std::size_t stride, paletteBytes;
};

class BitmapFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(BitmapFormat, WidthHeightDepthStrideAndPalette)
{
    const FormatCase& c = GetParam();
    const auto def = Definition(c.bits, c.orientation, c.rows, c.width, WordRow(c.width, c.bits));
    const bio::BitmapFormat_t f = bio::GetBitmapFormat(def);
    EXPECT_EQ(f.header.biSize, 40u);
    EXPECT_EQ(f.header.biWidth, c.bmpWidth);
    EXPECT_EQ(f.header.biHeight, c.bmpHeight);
    EXPECT_EQ(f.header.biBitCount, c.bitCount);
    EXPECT_EQ(f.header.biPlanes, 1);
    EXPECT_EQ(f.header.biCompression, 0u);
    EXPECT_EQ(f.header.Stride(), c.stride);
    // The bitmap's pixel bytes are stride times height, and biSizeImage must equal them.
    EXPECT_EQ(f.pixelBytes, c.stride * static_cast<std::size_t>(c.bmpHeight));
    EXPECT_EQ(f.header.biSizeImage, f.pixelBytes);
    EXPECT_EQ(f.paletteBytes, c.paletteBytes);
    // The stored size instead uses the image's own bytes per row times its rows.
    EXPECT_EQ(bio::GetImageSizes(def).pixelBytes, WordRow(c.width, c.bits) * static_cast<std::size_t>(c.rows));
}

// Orientations 1 and 3 swap the sides, so 10 rows of 20 give a bitmap 10 wide and 20 high. Strides
// in the table are row bytes rounded up to 4: 10 pixels at 4 bits are 5 bytes, stride 8; 5 pixels
// at 24 bits are 15, stride 16. The palette takes 4 bytes an entry: 16 entries for 4 bits, 256 for
// 8, none for 24.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapFormat,
    testing::Values(FormatCase{"OneBitBecomesFourBit", 1, 0, 8, 10, 10, 8, 4, 8, 64},
                    FormatCase{"TwoBitQuarterTurn", 2, 1, 10, 20, 10, 20, 4, 8, 64},
                    FormatCase{"FourBitHalfTurn", 4, 2, 5, 7, 7, 5, 4, 4, 64},
                    FormatCase{"EightBitClockwise", 8, 3, 3, 9, 3, 9, 8, 4, 1024},
                    FormatCase{"SixteenBitIs24", 16, 0, 2, 5, 5, 2, 24, 16, 0},
                    FormatCase{"ThirtyTwoBitIs24", 32, 1, 4, 3, 4, 3, 24, 12, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- where each stored pixel lands, per orientation ----------------------------------------

// Picture coordinates from the top-left corner: the picture each orientation shows.
struct Picture {
    int X, Y;
};
// Maps stored row r and column c of an R by W image to the position each orientation shows,
// counted from the top-left. With R 3 and W 5, orientation 1 puts stored (0, 0) at X 0, Y 4, and
// orientation 2 puts it at X 4, Y 2.
Picture Expected(unsigned o, int r, int c, int R, int W)
{
    switch (o) {
    case 0: return {c, r};
    case 1: return {r, W - 1 - c};
    case 2: return {W - 1 - c, R - 1 - r};
    default: return {R - 1 - r, c};
    }
}

TEST(BitmapPixels, EveryOrientationPlacesEachPixelWhereThePictureHasIt)
{
    const int R = 3, W = 5;
    for (unsigned o = 0; o < 4; ++o) {
        SCOPED_TRACE(o);
        // 8 bytes per row for 5 pixels leave three padding bytes per row at zero.
        const auto def = Definition(8, o, R, W, 8);
        Bytes stored(8 * R, 0);
        // Each pixel gets a distinct nonzero value, 1 to 15, so a misplaced or dropped pixel
        // shows.
        for (int r = 0; r < R; ++r)
            for (int c = 0; c < W; ++c)
                stored[static_cast<std::size_t>(r * 8 + c)] = static_cast<std::uint8_t>(1 + r * W + c);
        Bytes pixels, palette;
        bio::ConvertImageToBitmap(def, stored, bio::Palette_t(256), pixels, palette);
        const auto f = bio::GetBitmapFormat(def);
        for (int r = 0; r < R; ++r)
            for (int c = 0; c < W; ++c) {
                const Picture p = Expected(o, r, c, R, W);
                // Picture rows count from the top but a positive biHeight stores the bottom row
                // first, so picture row Y is memory row biHeight - 1 - Y.
                const int m = f.header.biHeight - 1 - p.Y;
                EXPECT_EQ(pixels[static_cast<std::size_t>(m) * f.header.Stride() + static_cast<std::size_t>(p.X)],
                          1 + r * W + c)
                    << "r=" << r << " c=" << c;
            }
    }
}

TEST(BitmapPixels, OneBitImageFillsTheHighNibbleOfTheLastRowAndAFourBitPalette)
{
    // 1 bit, 8 rows, 10 wide, 4 bytes per row: 32 stored bytes; the 4-bit bitmap 10 pixels wide
    // has stride 8 and 64 pixel bytes.
    const auto def = Definition(1, 0, 8, 10, 4);
    Bytes stored(32, 0);
    // Stored pixels fill each byte from its lowest bit, while the 4-bit bitmap puts the first
    // pixel in the high nibble.
    stored[0] = 0x01; // row 0, column 0
    stored[4] = 0x02; // row 1, column 1
    bio::Palette_t palette = {0x00332211u, 0x00665544u};
    Bytes pixels, bmpPalette;
    bio::ConvertImageToBitmap(def, stored, palette, pixels, bmpPalette);
    ASSERT_EQ(pixels.size(), 64u);
    EXPECT_EQ(pixels[7 * 8], 0x10);     // memory row 7 is stored row 0
    EXPECT_EQ(pixels[6 * 8], 0x01);     // column 1: the low nibble
    ASSERT_EQ(bmpPalette.size(), 64u);
    // Entry 0x00332211 is written as 33 22 11 00: its three low bytes in reverse order, then a
    // zero; the other 14 of the 16 entries stay zero.
    EXPECT_EQ((Bytes{bmpPalette.begin(), bmpPalette.begin() + 8}), (Bytes{0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0}));
    EXPECT_TRUE(std::all_of(bmpPalette.begin() + 8, bmpPalette.end(), [](auto b) { return b == 0; }));
}

TEST(BitmapPixels, SixteenBitMasksScaleComponentsBothWays)
{
    const auto def = Definition(16, 0, 1, 2, 4);
    const bio::Palette_t masks = {0xF800, 0x07E0, 0x001F};
    Bytes pixels, bmpPalette;
    // Two 16-bit pixels read low first: 0xFFFF, all three fields full, and 0xF800, only the field
    // of masks[0].
    bio::ConvertImageToBitmap(def, Bytes{0xFF, 0xFF, 0x00, 0xF8}, masks, pixels, bmpPalette);
    // A full 5-bit field, 31, becomes 248 and a full 6-bit field, 63, becomes 252, moved to the
    // top of the byte; 0xF800 gives 0 0 248, so the field of masks[0] is the third byte of the
    // 24-bit pixel.
    EXPECT_EQ((Bytes{pixels.begin(), pixels.begin() + 6}), (Bytes{248, 252, 248, 0, 0, 248}));
    EXPECT_TRUE(bmpPalette.empty());

    bio::BitmapInfoHeader_t header = bio::GetBitmapFormat(def).header;
    Bytes stored;
    bio::Palette_t palette = masks;
    // Going back, 255 keeps its top 5 or 6 bits, giving 0xFFFF and 0xF800; the last two zeros pad
    // the 6-byte row to its stride of 8.
    bio::ConvertBitmapToImage(def, stored, palette, header, Bytes{255, 255, 255, 0, 0, 255, 0, 0}, {});
    EXPECT_EQ(stored, (Bytes{0xFF, 0xFF, 0x00, 0xF8}));
    EXPECT_EQ(palette, (bio::Palette_t{0, 0, 0})) << "the masks go back as zeros";

    // A 32-bit bitmap: the fourth byte of each pixel is not a colour.
    header.biBitCount = 32;
    palette = masks;
    // The 7s fill each pixel's fourth byte and must not change the result.
    bio::ConvertBitmapToImage(def, stored, palette, header, Bytes{255, 255, 255, 7, 0, 0, 255, 7}, {});
    EXPECT_EQ(stored, (Bytes{0xFF, 0xFF, 0x00, 0xF8}));
}

// ---- a read followed by a write gives the stored bytes back --------------------------------

struct Depth {
    unsigned bits;
    bio::Palette_t masks; // for more than 8 bits
};

// Each case pairs an orientation with a depth; masks are given only for depths over 8 bits.
class RoundTrip : public testing::TestWithParam<std::tuple<unsigned, Depth>> {};

TEST_P(RoundTrip, StoredImageSurvivesBitmapAndBack)
{
    const auto [o, depth] = GetParam();
    const int R = 7, W = 11;
    const unsigned B = WordRow(W, depth.bits);
    const auto def = Definition(depth.bits, o, R, W, B);
    // The seed is fixed per case so a failure repeats with the same pixels.
    std::mt19937 random(o * 100 + depth.bits);
    // Values keep only bits the conversion is expected to carry: up to 8 bits the pixel's own
    // bits, above 8 the union of the masks, so with 0x7C00, 0x03E0 and 0x001F the top bit of 16
    // stays clear.
    std::uint32_t valueMask = depth.bits >= 32 ? 0xFFFFFFFFu : (1u << depth.bits) - 1;
    if (depth.bits > 8)
        valueMask = depth.masks[0] | depth.masks[1] | depth.masks[2];

    // Built pixel by pixel so that padding stays zero, as the conversion leaves it.
    Bytes stored(B * R, 0);
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < W; ++c) {
            const std::uint32_t v = static_cast<std::uint32_t>(random()) & valueMask;
            const std::size_t bit = static_cast<std::size_t>(c) * depth.bits;
            // Each value goes in bit by bit from bit c*bits of its row, lowest bit first, the same
            // packing as the one-bit test.
            for (unsigned k = 0; k < depth.bits; ++k)
                if ((v >> k) & 1u)
                    stored[r * B + (bit + k) / 8] |= static_cast<std::uint8_t>(1u << ((bit + k) % 8));
        }
    bio::Palette_t palette = depth.masks;
    // Up to 8 bits the palette is 2^bits random entries with only the low 24 bits set, matching
    // the zero fourth byte of each bitmap palette entry.
    if (depth.bits <= 8) {
        for (std::size_t i = 0; i < (std::size_t{1} << depth.bits); ++i)
            palette.push_back(static_cast<std::uint32_t>(random()) & 0xFFFFFF);
    }

    Bytes pixels, bmpPalette;
    bio::ConvertImageToBitmap(def, stored, palette, pixels, bmpPalette);
    const auto f = bio::GetBitmapFormat(def);
    Bytes info(40);
    // The info block is the 40-byte header followed by the bitmap palette, and CheckBitmap must
    // return the palette's byte count.
    f.header.ToBytes(info.data());
    info.insert(info.end(), bmpPalette.begin(), bmpPalette.end());
    EXPECT_EQ(bio::Channel_t::CheckBitmap(def, info, pixels), bmpPalette.size());

    Bytes back;
    // Up to 8 bits a zeroed palette of the same size is passed to be filled from the bitmap
    // palette; above 8 the masks are passed.
    bio::Palette_t backPalette = depth.bits > 8 ? depth.masks : bio::Palette_t(palette.size());
    bio::ConvertBitmapToImage(def, back, backPalette, f.header, pixels, bmpPalette);
    EXPECT_EQ(back, stored);
    if (depth.bits <= 8) {
        EXPECT_EQ(backPalette, palette);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllOrientationsAndDepths, RoundTrip,
    testing::Combine(testing::Values(0u, 1u, 2u, 3u),
                     testing::Values(Depth{1, {}}, Depth{2, {}}, Depth{4, {}}, Depth{8, {}},
                                     Depth{16, {0xF800, 0x07E0, 0x001F}}, Depth{16, {0x7C00, 0x03E0, 0x001F}},
                                     Depth{32, {0xFF0000, 0xFF00, 0xFF}})),
    [](const auto& info) {
        const auto& d = std::get<1>(info.param);
        // The first mask is in the name so the two 16-bit depths, beginning 0xF800 and 0x7C00, get
        // different names.
        return "o" + std::to_string(std::get<0>(info.param)) + "_b" + std::to_string(d.bits) + "_" +
               std::to_string(d.masks.empty() ? 0 : d.masks[0]);
    });

// ---- definitions and masks that cannot be converted safely ---------------------------------

struct BadDefinition {
    const char* name;
    unsigned bits, orientation;
    int rows, width;
    unsigned bytesPerRow;
};

class UnsupportedDefinition : public testing::TestWithParam<BadDefinition> {};

TEST_P(UnsupportedDefinition, IsRefusedBeforeAnythingIsSizedOrRead)
{
    const BadDefinition& c = GetParam();
    const auto def = Definition(c.bits, c.orientation, c.rows, c.width, c.bytesPerRow);
    // Each entry point must throw for the definition alone; CheckBitmap gets 104 zero bytes and
    // the conversion 64 bytes and three palette entries, on which the refusal does not depend.
    EXPECT_THROW(bio::GetImageSizes(def), bio::UnsupportedImage_t);
    EXPECT_THROW(bio::GetBitmapFormat(def), bio::UnsupportedImage_t);
    EXPECT_THROW(bio::Channel_t::CheckBitmap(def, Bytes(40 + 64)), bio::UnsupportedImage_t);
    Bytes pixels, palette;
    EXPECT_THROW(bio::ConvertImageToBitmap(def, Bytes(64), bio::Palette_t(3), pixels, palette), bio::UnsupportedImage_t);
}

// Orientation 4 beyond 0 to 3, depths 0, 3 and 24, negative sizes, 4 pixels of 16 bits needing 8
// bytes with 7 per row, and two cases with large products: 32767 rows of 4096 stored bytes, and
// 32767 bitmap rows of 200 pixels at 3 bytes each.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsupportedDefinition,
    testing::Values(BadDefinition{"OrientationFour", 8, 4, 4, 4, 4}, BadDefinition{"ZeroBits", 0, 0, 4, 4, 4},
                    BadDefinition{"ThreeBits", 3, 0, 4, 4, 4}, BadDefinition{"TwentyFourBits", 24, 0, 4, 4, 12},
                    BadDefinition{"NegativeRows", 8, 0, -3, 4, 4}, BadDefinition{"NegativeWidth", 8, 0, 4, -1, 4},
                    BadDefinition{"RowTooShort", 16, 0, 4, 4, 7},
                    BadDefinition{"StoredOverCap", 8, 0, 32767, 4, 4096},
                    BadDefinition{"BitmapOverCap", 16, 0, 32767, 200, 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorMasks, ZeroWideOrOutsideThePixelAreRefused)
{
    const auto def = Definition(16, 0, 1, 2, 4);
    // A zero first mask, a third mask whose bits 5 to 8 also belong to 0x07E0, and a first mask
    // above the 16 pixel bits.
    const bio::Palette_t bad[] = {{0, 0x07E0, 0x001F}, {0xF800, 0x07E0, 0x01FF}, {0x1F0000, 0x07E0, 0x001F}};
    for (const auto& masks : bad) {
        EXPECT_THROW(bio::AnalyseMasks(def, masks), bio::UnsupportedImage_t);
        Bytes pixels, palette;
        EXPECT_THROW(bio::ConvertImageToBitmap(def, Bytes(4), masks, pixels, palette), bio::UnsupportedImage_t);
    }
    // 0xF800 is 5 bits from bit 11, 0x07E0 is 6 bits wide, 0x001F starts at bit 0.
    const auto m = bio::AnalyseMasks(def, {0xF800, 0x07E0, 0x001F});
    EXPECT_EQ(m[0].shift, 11u);
    EXPECT_EQ(m[0].width, 5u);
    EXPECT_EQ(m[1].width, 6u);
    EXPECT_EQ(m[2].shift, 0u);
}

// ---- which bitmaps may be written into an image ---------------------------------------------

struct CheckCase {
    const char* name;
    unsigned bits, orientation;
    int rows, width;
    // The bitmap:
    int bmpWidth, bmpHeight;
    unsigned bitCount, compression, biSize;
    std::size_t infoSize;
    int line; // 0: accepted; OwnSite: raised at a site of the program's own
    bool mismatch; // else InvalidBitmap_t
};

// A refusal whose line no report fixes names the source file itself.
constexpr int OwnSite = -1;

// For OwnSite only the source file name, with its extension, is compared; otherwise the source tag
// without extension and the value of GetLine must both match.
void ExpectRaisedAt(const glo::Exception_t& e, int line)
{
    if (line == OwnSite) {
        EXPECT_STREQ(e.GetSourceFile(), "BIO_Channel.cpp");
        return;
    }
    EXPECT_STREQ(e.GetSourceFile(), "BIO_Channel");
    EXPECT_EQ(e.GetLine(), line);
}

class CheckBitmap : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckBitmap, RaisesTheRightFailureAtTheRightLine)
{
    const CheckCase& c = GetParam();
    const auto def = Definition(c.bits, c.orientation, c.rows, c.width, WordRow(c.width, c.bits));
    bio::BitmapInfoHeader_t h;
    h.biSize = c.biSize;
    h.biWidth = c.bmpWidth;
    h.biHeight = c.bmpHeight;
    h.biBitCount = static_cast<std::uint16_t>(c.bitCount);
    h.biCompression = c.compression;
    // The buffer is at least 40 bytes so ToBytes has room, then resized to infoSize: 39 cuts the
    // header, larger sizes add zero palette bytes.
    Bytes info(std::max<std::size_t>(c.infoSize, 40));
    h.ToBytes(info.data());
    info.resize(c.infoSize);
    if (c.line == 0) {
        // Accepted, CheckBitmap returns the bytes after the header: 1064 - 40 = 1024 for
        // EightBitFits, 1076 - 52 = 1024 for the larger header, 40 - 40 = 0 for the 32-bit bitmap.
        EXPECT_EQ(bio::Channel_t::CheckBitmap(def, info), c.infoSize - c.biSize);
        return;
    }
    try {
        bio::Channel_t::CheckBitmap(def, info);
        ADD_FAILURE() << "accepted";
    } catch (const bio::ImageMismatch_t& e) {
        EXPECT_TRUE(c.mismatch);
        ExpectRaisedAt(e, c.line);
    } catch (const bio::InvalidBitmap_t& e) {
        EXPECT_FALSE(c.mismatch);
        ExpectRaisedAt(e, c.line);
    }
}

// Accepted: 4 bits into a 1-bit image, 8 into 4 at the header stage, 32 into 16, and a quarter
// turn with swapped sides; refused as a mismatch: compression, 24 into 8, 16 into 16, 3 bits,
// unswapped sides and a negative height; refused as invalid: a palette of the wrong size, and
// header sizes the info block cannot hold or below 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckBitmap,
    testing::Values(
        CheckCase{"EightBitFits", 8, 0, 4, 6, 6, 4, 8, 0, 40, 40 + 1024, 0, false},
        CheckCase{"FourBitIntoOneBit", 1, 0, 4, 6, 6, 4, 4, 0, 40, 40 + 64, 0, false},
        CheckCase{"EightBitIntoFourBitPassesTheHeaderCheck", 4, 0, 4, 6, 6, 4, 8, 0, 40, 40 + 1024, 0, false},
        CheckCase{"LargerHeaderWithFullPalette", 8, 0, 4, 6, 6, 4, 8, 0, 52, 52 + 1024, 0, false},
        CheckCase{"ThirtyTwoIntoSixteen", 16, 0, 4, 6, 6, 4, 32, 0, 40, 40, 0, false},
        CheckCase{"Compressed", 8, 0, 4, 6, 6, 4, 8, 1, 40, 40 + 1024, 351, true},
        CheckCase{"TwentyFourIntoEight", 8, 0, 4, 6, 6, 4, 24, 0, 40, 40, 351, true},
        CheckCase{"SixteenIntoSixteen", 16, 0, 4, 6, 6, 4, 16, 0, 40, 40, 351, true},
        CheckCase{"ThreeBitBitmap", 4, 0, 4, 6, 6, 4, 3, 0, 40, 40 + 32, 351, true},
        CheckCase{"QuarterTurnNeedsSwappedSize", 8, 1, 10, 20, 20, 10, 8, 0, 40, 40 + 1024, 372, true},
        CheckCase{"QuarterTurnSwapped", 8, 1, 10, 20, 10, 20, 8, 0, 40, 40 + 1024, 0, false},
        CheckCase{"TopDown", 8, 0, 4, 6, 6, -4, 8, 0, 40, 40 + 1024, 372, true},
        CheckCase{"ShortPaletteDespiteClrUsed", 8, 0, 4, 6, 6, 4, 8, 0, 40, 40 + 64, 379, false},
        CheckCase{"PaletteOnTrueColour", 16, 0, 4, 6, 6, 4, 24, 0, 40, 44, 379, false},
        CheckCase{"InfoShorterThanHeader", 8, 0, 4, 6, 6, 4, 8, 0, 40, 39, OwnSite, false},
        CheckCase{"HeaderSizeBeyondInfo", 8, 0, 4, 6, 6, 4, 8, 0, 2000, 40 + 1024, OwnSite, false},
        CheckCase{"HeaderSizeBelowForty", 8, 0, 4, 6, 6, 4, 8, 0, 12, 40 + 1024, OwnSite, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckBitmapPixels, ShortPixelsAndIndicesBeyondTheImageAreRefused)
{
    // 4 bits, 2 rows, 3 wide, 4 bytes per row; the bitmap is raised to 8 bits, so 3 pixels take a
    // 4-byte stride and 8 pixel bytes in all.
    const auto def = Definition(4, 0, 2, 3, 4);
    bio::BitmapInfoHeader_t h = bio::GetBitmapFormat(def).header;
    h.biBitCount = 8; // stride 4
    Bytes info(40);
    h.ToBytes(info.data());
    info.resize(40 + 1024);

    // 7 bytes are one short of two rows.
    EXPECT_THROW(bio::Channel_t::CheckBitmap(def, info, Bytes(7)), bio::InvalidBitmap_t);
    // 15 is the largest index a 4-bit image holds, and 0xEE sits only in each row's padding byte.
    EXPECT_NO_THROW(bio::Channel_t::CheckBitmap(def, info, Bytes{15, 0, 1, 0xEE, 2, 3, 4, 0xEE}))
        << "padding is not a pixel";
    // Index 16 needs a fifth bit.
    EXPECT_THROW(bio::Channel_t::CheckBitmap(def, info, Bytes{15, 16, 1, 0, 2, 3, 4, 0}), bio::ImageMismatch_t);

    // The conversion refuses the same bitmap on its own and reads only the rows it checked.
    Bytes stored;
    bio::Palette_t palette(16);
    EXPECT_THROW(bio::ConvertBitmapToImage(def, stored, palette, h, Bytes{15, 16, 1, 0, 2, 3, 4, 0}, {}),
                 bio::ImageMismatch_t);
    bio::ConvertBitmapToImage(def, stored, palette, h, Bytes{1, 2, 3, 0, 4, 5, 6, 0, 0xFF}, {});
    // Memory row 0, holding 1 2 3, is the bottom and becomes stored row 1; stored row 0 comes from
    // 4 5 6 and packs as 0x54 0x06, first pixel in the low nibble; each row is padded to 4 bytes,
    // and the ninth input byte lies beyond the rows read.
    EXPECT_EQ(stored, (Bytes{0x54, 0x06, 0, 0, 0x21, 0x03, 0, 0}));
}

} // namespace
