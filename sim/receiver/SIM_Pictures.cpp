/*
 * Draws colour values into a width-by-height grid, and builds the palettes and colour indices that
 * such pictures use. Picture_t keeps its values row by row at index y * width + x. Set is the only
 * place that clips, and Rect, Disc, Triangle and Text all paint through it, so any shape may hang
 * off an edge. PicturePalette, CubeIndex and Rgb565 turn colours into the values that a slot of a
 * given depth stores.
 */
#include "sim/receiver/SIM_Pictures.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace sim {

namespace {

// Rows of five dots, the leftmost in bit 4.
struct Glyph_t {
    char c;
    std::array<std::uint8_t, 7> rows;
};

constexpr Glyph_t kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
};

// Linear search of the font. A character not in it, lower case included, yields null, and Text
// leaves its cell blank.
const Glyph_t* GlyphOf(char c)
{
    for (const Glyph_t& g : kFont)
        if (g.c == c)
            return &g;
    return nullptr;
}

constexpr std::uint8_t kPlain[16][3] = {{0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
                                        {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {192, 192, 192},
                                        {128, 128, 128}, {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
                                        {255, 0, 0},     {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};

// Rounds a 0 to 255 level to the nearest of six cube steps: level 200 gives (1000 + 127) / 255 =
// 4, and level 25 gives 152 / 255 = 0.
std::uint32_t Step(std::uint8_t level) { return (static_cast<std::uint32_t>(level) * 5 + 127) / 255; }

} // namespace

// Negative sizes clamp to zero, giving an empty picture in which every drawing call does nothing.
Picture_t::Picture_t(int width, int height, std::uint32_t background)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_values(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), background)
{
}

void Picture_t::Set(int x, int y, std::uint32_t value)
{
    // Points outside the picture are dropped silently; this check is what lets every other drawing
    // call clip.
    if (x >= 0 && y >= 0 && x < m_width && y < m_height)
        m_values[static_cast<std::size_t>(y) * m_width + x] = value;
}

void Picture_t::Rect(int x, int y, int width, int height, std::uint32_t value)
{
    // A width or height of zero or less paints nothing.
    for (int j = y; j < y + height; ++j)
        for (int i = x; i < x + width; ++i)
            Set(i, j, value);
}

void Picture_t::Disc(int cx, int cy, int radius, std::uint32_t value)
{
    // The bound radius * radius + radius sits slightly above the circle's square and rounds the
    // edge out. With radius 1 it is 2, so the corners (1, 1) pass and the disc is a full 3 by 3
    // block.
    for (int j = -radius; j <= radius; ++j)
        for (int i = -radius; i <= radius; ++i)
            if (i * i + j * j <= radius * radius + radius)
                Set(cx + i, cy + j, value);
}

void Picture_t::Triangle(int cx, int top, int halfBase, int height, std::uint32_t value)
{
    for (int row = 0; row < height; ++row) {
        // The half width grows linearly from 0 at the apex to halfBase on the last row: halfBase 4
        // and height 5 give 0, 1, 2, 3, 4. A height of 1 draws one row at the full base without
        // dividing by zero.
        const int half = height > 1 ? halfBase * row / (height - 1) : halfBase;
        for (int i = -half; i <= half; ++i)
            Set(cx + i, top + row, value);
    }
}

void Picture_t::Text(int x, int y, const std::string& text, std::uint32_t value, int scale)
{
    for (std::size_t k = 0; k < text.size(); ++k) {
        const Glyph_t* glyph = GlyphOf(text[k]);
        if (glyph == nullptr)
            continue;
        // The cell advances with k even for a skipped character, so an unknown character still
        // takes its 6 * scale columns.
        const int left = x + static_cast<int>(k) * 6 * scale;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if ((glyph->rows[static_cast<std::size_t>(row)] >> (4 - col)) & 1u)
                    Rect(left + col * scale, y + row * scale, scale, scale, value);
    }
}

int Picture_t::TextWidth(const std::string& text, int scale)
{
    // The last character's gap column is not counted: "AB" at scale 2 is (2 * 6 - 1) * 2 = 22
    // columns.
    return text.empty() ? 0 : (static_cast<int>(text.size()) * 6 - 1) * scale;
}

std::vector<std::uint8_t> PicturePalette(unsigned bits)
{
    std::vector<std::uint8_t> palette;
    auto add = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) { palette.insert(palette.end(), {r, g, b, 0}); };
    switch (bits) {
    case 1:
        add(255, 255, 255);
        add(0, 0, 128);
        break;
    case 2:
        for (std::uint8_t level : {255, 170, 85, 0})
            add(level, level, level);
        break;
    case 4:
        for (const auto& c : kPlain)
            add(c[0], c[1], c[2]);
        break;
    case 8:
        for (const auto& c : kPlain)
            add(c[0], c[1], c[2]);
        // The 216 cube entries follow the sixteen plain colours at indices 16 to 231. Each channel
        // is step * 51, so its values are 0, 51, 102, 153, 204 and 255.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    add(static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                        static_cast<std::uint8_t>(b * 51));
        // Twenty-four greys from 8 to 238, in steps of 10, fill indices 232 to 255, for 256
        // entries and 1024 bytes in all.
        for (int k = 0; k < 24; ++k) {
            const auto level = static_cast<std::uint8_t>(8 + k * 10);
            add(level, level, level);
        }
        break;
    // Any other depth, 16 bits included, gets an empty palette.
    default:
        break;
    }
    return palette;
}

std::uint32_t CubeIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    // Follows the cube's layout in the 8-bit palette: pure red (255, 0, 0) gives 16 + 36 * 5 =
    // 196, and the palette entry there is (255, 0, 0).
    return 16 + 36 * Step(red) + 6 * Step(green) + Step(blue);
}

std::uint32_t Rgb565(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    // Drops the low bits of each channel: white gives 0xFFFF, and (255, 128, 0) gives 31 << 11 |
    // 32 << 5 = 0xFC00.
    return (static_cast<std::uint32_t>(red >> 3) << 11) | (static_cast<std::uint32_t>(green >> 2) << 5) | (blue >> 3);
}

} // namespace sim
