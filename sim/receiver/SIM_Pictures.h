#pragma once
// Pictures the simulated receiver keeps in its image slots and on its screen: shapes, gradients
// and a few words, so that a person looking at a transferred bitmap tells at a glance a right
// transfer from a turned, mirrored or scrambled one. A picture holds colour values (palette
// indices, or 16-bit colours for a true-colour slot) with X to the right and Y down from its
// top-left corner, as a person sees it; the slot and the screen lay it out the way they store it.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class Picture_t {
public:
    Picture_t(int width, int height, std::uint32_t background = 0);

    int Width() const noexcept { return m_width; }
    int Height() const noexcept { return m_height; }
    std::uint32_t At(int x, int y) const { return m_values[static_cast<std::size_t>(y) * m_width + x]; }

    // Every drawing clips to the picture.
    void Set(int x, int y, std::uint32_t value);
    void Rect(int x, int y, int width, int height, std::uint32_t value);
    void Disc(int cx, int cy, int radius, std::uint32_t value);
    // A triangle pointing up: its apex at (cx, top), its base `height` rows lower and
    // 2 * halfBase + 1 wide.
    void Triangle(int cx, int top, int halfBase, int height, std::uint32_t value);
    // Capital letters, digits and spaces (anything else is a space) in a 5 by 7 font; each
    // character takes 6 * scale columns, its top-left corner at (x, y).
    void Text(int x, int y, const std::string& text, std::uint32_t value, int scale = 1);
    static int TextWidth(const std::string& text, int scale = 1);

private:
    int m_width, m_height;
    std::vector<std::uint32_t> m_values;
};

// Palettes as the receiver keeps them (red, green, blue, 0 for each entry) for pictures of a
// depth: 1 bit white and navy; 2 bits white to black in four greys; 4 bits sixteen plain
// colours (black, navy, green, teal, maroon, purple, olive, silver, grey, blue, lime, aqua,
// red, fuchsia, yellow, white); 8 bits a 6x6x6 colour cube (index 16 + 36 r + 6 g + b, each
// 0 to 5) over the sixteen, and 24 greys from 232.
std::vector<std::uint8_t> PicturePalette(unsigned bits);
// The 8-bit palette's index nearest to a colour, and a 16-bit colour (5, 6 and 5 bits).
std::uint32_t CubeIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
std::uint32_t Rgb565(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Names of the sixteen plain colours' indices.
enum Plain_t : std::uint32_t {
    Black, Navy, Green, Teal, Maroon, Purple, Olive, Silver, Grey, Blue, Lime, Aqua, Red, Fuchsia, Yellow, White
};

} // namespace sim
