/*
 * Simulates the receiver's screen capture: a product number selects the capture kind, bits per
 * pixel, fixed colour table and byte transform, and the handler answers a screen command with a
 * header, palette sections and pixel sections built from a ScreenSetup_t. The checking side uses
 * the same setup: ShowPicture draws a picture into the stored buffer by undoing the product's
 * transform, and ReferenceBitmap reads the buffer back as a host would, into a BMP header, colour
 * table and rows. StoredAt and the Rearranged and Unarranged pair keep those two paths consistent
 * with each other.
 */
#include "sim/receiver/SIM_Screen.h"

#include "sim/receiver/SIM_Receiver.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace sim {

namespace {

// Packet 10 carries a command word; 32 in its first two bytes asks for the screen, which is
// answered in packets 69.
constexpr std::uint16_t kCommand = 10, kScreen = 69, kCmdScreen = 32;

// Appends v little-endian in width bytes; higher bytes are dropped, so Put(d, 0x1234, 1) appends
// only 0x34.
void Put(std::vector<std::uint8_t>& d, std::uint32_t v, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Fixed colour tables indexed by pixel value, as red, green, blue; products without one send their
// own colours.
const std::vector<Rgb_t> kMono{{255, 255, 255}, {0, 0, 0}};
const std::vector<Rgb_t> kGreys{{255, 255, 255}, {192, 192, 192}, {128, 128, 128}, {0, 0, 0}};
const std::vector<Rgb_t> kWindows16{{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                    {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
const std::vector<Rgb_t> kOwn16{{128, 128, 128}, {0, 0, 0},       {0, 0, 128},     {0, 0, 255},
                                {0, 128, 0},     {0, 255, 0},     {0, 128, 128},   {0, 255, 255},
                                {128, 0, 0},     {255, 0, 0},     {128, 128, 255}, {128, 255, 128},
                                {255, 128, 0},   {255, 255, 0},   {192, 192, 192}, {255, 255, 255}};

// Reverses the bit order of a byte: 0x01 becomes 0x80, 0x06 becomes 0x60.
std::uint8_t Flip(std::uint8_t b)
{
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<std::uint8_t>((r << 1) | ((b >> i) & 1));
    return r;
}

// Swaps the two halves of a byte: 0x12 becomes 0x21.
std::uint8_t Nibbles(std::uint8_t b) { return static_cast<std::uint8_t>(((b & 0x0F) << 4) | ((b & 0xF0) >> 4)); }

// What the host must do to the bytes before it reads pixels out of them.
std::vector<std::uint8_t> Rearranged(const std::vector<std::uint8_t>& in, std::uint32_t transform)
{
    const std::size_t n = in.size();
    std::vector<std::uint8_t> out = in;
    switch (transform) {
    case 1: // the even bytes, then the odd ones
        // For n = 4, {a, b, c, d} becomes {a, c, b, d}; with an odd n the last byte keeps its
        // place from the copy.
        for (std::size_t k = 0; k < n / 2; ++k) {
            out[k] = in[2 * k];
            out[n / 2 + k] = in[2 * k + 1];
        }
        break;
    case 2:
        std::transform(in.begin(), in.end(), out.begin(), Nibbles);
        break;
    case 3:
        // The host reads the last 28 bytes as zero, whatever was sent.
        for (std::size_t k = n - 28; k < n; ++k)
            out[k] = 0;
        break;
    case 4: // rows 19 to 252 of 204 bytes: a 44-byte margin, then bytes 42 to 201 nibble-swapped
        std::fill(out.begin(), out.end(), 0);
        // Output row k takes source row 19 + k, so row 19, column 42 (byte 3918) lands at byte 44;
        // everything outside the copied windows stays zero, and both indexes are checked against
        // n.
        for (std::size_t row = 19, k = 0; row <= 252; ++row, ++k)
            for (std::size_t j = 0; j < 160; ++j) {
                const std::size_t to = k * 204 + 44 + j;
                if (to < n && row * 204 + 42 + j < n)
                    out[to] = Nibbles(in[row * 204 + 42 + j]);
            }
        break;
    case 5:
        std::transform(in.begin(), in.end(), out.begin(), Flip);
        break;
    case 6:
        // Reverses the whole buffer bit by bit: the last bit sent becomes the first read.
        for (std::size_t k = 0; k < n; ++k)
            out[k] = Flip(in[n - 1 - k]);
        break;
    default:
        break;
    }
    return out;
}

// The bytes to send so that the host, rearranging them, reads `out`; bytes the host never
// reads keep what `sent` held there.
std::vector<std::uint8_t> Unarranged(const std::vector<std::uint8_t>& out, std::uint32_t transform,
                                     const std::vector<std::uint8_t>& sent)
{
    const std::size_t n = out.size();
    std::vector<std::uint8_t> in = out;
    switch (transform) {
    case 1:
        // Puts the first half back on the even bytes and the second half on the odd ones, undoing
        // case 1.
        for (std::size_t k = 0; k < n / 2; ++k) {
            in[2 * k] = out[k];
            in[2 * k + 1] = out[n / 2 + k];
        }
        break;
    // Cases 2, 5 and 6 undo themselves, so the same operation serves both directions.
    case 2:
        std::transform(out.begin(), out.end(), in.begin(), Nibbles);
        break;
    case 3:
        // The host clears these bytes, so what was sent there before stays.
        for (std::size_t k = n - 28; k < n; ++k)
            in[k] = sent[k];
        break;
    case 4:
        in = sent;
        for (std::size_t row = 19, k = 0; row <= 252; ++row, ++k)
            for (std::size_t j = 0; j < 160; ++j) {
                const std::size_t to = k * 204 + 44 + j;
                if (to < n && row * 204 + 42 + j < n)
                    in[row * 204 + 42 + j] = Nibbles(out[to]);
            }
        break;
    case 5:
        std::transform(out.begin(), out.end(), in.begin(), Flip);
        break;
    case 6:
        for (std::size_t k = 0; k < n; ++k)
            in[k] = Flip(out[n - 1 - k]);
        break;
    default:
        break;
    }
    return in;
}

// The stored row and column of the pixel a host shows at (X, Y) from the picture's top-left
// corner.
void StoredAt(const ScreenSetup_t& s, std::uint32_t X, std::uint32_t Y, std::uint32_t& r, std::uint32_t& c)
{
    // flagA 1 turns the picture a quarter turn, so X runs along stored rows; flagB picks the
    // direction. For 160 by 120 with both flags 0, (0, 0) maps to row 119, column 159. A flagB
    // other than 0 or 1 leaves row and column at 0.
    const bool across = s.flagA == 1;
    r = c = 0;
    if (!across && s.flagB == 0) { c = s.width - 1 - X; r = s.height - 1 - Y; }
    if (!across && s.flagB == 1) { c = X; r = Y; }
    if (across && s.flagB == 0) { r = X; c = s.width - 1 - Y; }
    if (across && s.flagB == 1) { r = s.height - 1 - X; c = Y; }
}

} // namespace

std::optional<ScreenKind_t> ScreenKindOf(std::uint16_t product)
{
    // Each entry gives, in order, the capture kind, bits per pixel, the fixed colour table (empty
    // when the receiver sends its own) and the transform number Rearranged applies; products not
    // listed have no screen capture.
    switch (product) {
    case 95: return ScreenKind_t{0, 1, kMono, 0};
    case 59: case 140: return ScreenKind_t{0, 1, kMono, 5};
    case 48: case 146: return ScreenKind_t{0, 2, kGreys, 0};
    case 118: return ScreenKind_t{0, 4, kOwn16, 0};
    case 101: return ScreenKind_t{1, 2, kGreys, 0};
    case 113: return ScreenKind_t{1, 2, kGreys, 1};
    case 111: case 290: return ScreenKind_t{2, 4, kWindows16, 0};
    case 282: return ScreenKind_t{2, 4, kWindows16, 6};
    case 136: case 145: return ScreenKind_t{3, 4, {}, 0};
    case 306: return ScreenKind_t{3, 4, {}, 2};
    case 158: return ScreenKind_t{3, 4, {}, 3};
    case 166: return ScreenKind_t{3, 4, {}, 4};
    case 144: case 365: return ScreenKind_t{3, 8, {}, 0};
    default: return std::nullopt;
    }
}

std::size_t Screen_t::SectionWidth(std::uint16_t product)
{
    const auto kind = ScreenKindOf(product);
    const std::uint32_t k = kind ? kind->kind : 0;
    // Kind 0 and unknown products use 2-byte section numbers, kind 1 one byte, kinds 2 and 3 four
    // bytes.
    return k == 0 ? 2 : k == 1 ? 1 : 4;
}

std::vector<std::uint8_t> Screen_t::HeaderData(const ScreenSetup_t& s)
{
    std::vector<std::uint8_t> d;
    const std::size_t width = SectionWidth(s.product);
    // Section number 0 marks the header, written in the product's section width.
    Put(d, 0, width);
    // Four-byte sections carry the two flags, two fixed bytes, four-byte geometry and then the
    // whole remap table; other widths write the flags, two fixed words and the geometry as eight
    // 2-byte words.
    if (width == 4) {
        d.insert(d.end(), {s.flagA, s.flagB, 0xAA, 0xBB});
        Put(d, s.bytesPerRow, 4);
        Put(d, s.bits, 4);
        Put(d, s.width, 4);
        Put(d, s.height, 4);
        d.insert(d.end(), s.remap.begin(), s.remap.end());
    } else {
        for (const std::uint32_t v : {std::uint32_t{s.flagA}, std::uint32_t{s.flagB}, 0x5555u, 0xAAAAu, s.bytesPerRow,
                                      s.bits, s.width, s.height})
            Put(d, v, 2);
    }
    return d;
}

ScreenSetup_t DemoScreen(std::uint16_t product)
{
    const std::optional<ScreenKind_t> kind = ScreenKindOf(product);
    // Throws for any product ScreenKindOf does not know.
    if (!kind)
        throw std::invalid_argument("product " + std::to_string(product) + " has no screen capture");
    ScreenSetup_t s;
    s.product = product;
    s.bits = kind->bits;
    s.width = 160;
    s.height = 120;
    // Rounds up to whole bytes: 160 pixels at 4 bits give 80 bytes, at 1 bit 20.
    s.bytesPerRow = (s.width * s.bits + 7) / 8;
    // An identity table repeating every 2^bits entries: with 2 bits it runs 0, 1, 2, 3, 0, 1 and
    // so on.
    for (unsigned i = 0; i < s.remap.size(); ++i)
        s.remap[i] = static_cast<std::uint8_t>(i % (1u << s.bits));
    // Only receivers without a fixed table send their colours: the pictures' own.
    if (kind->palette.empty()) {
        const std::vector<std::uint8_t> palette = PicturePalette(s.bits);
        // Takes the first three bytes of each full group of four; a trailing partial group is
        // ignored.
        for (std::size_t at = 0; at + 3 < palette.size(); at += 4)
            s.colours.push_back({palette[at], palette[at + 1], palette[at + 2]});
    }
    Screen_t::ShowPicture(s, Screen_t::Picture(s, "PICORA"));
    return s;
}

Screen_t::Screen_t(ScreenSetup_t setup) : m_setup(std::move(setup)) {}

FrameHandler_t Screen_t::Handler()
{
    // The handler holds this, so the Screen_t must stay alive while the receiver may call it.
    return [this](Receiver_t& receiver, const Frame_t& frame) { return OnFrame(receiver, frame); };
}

unsigned Screen_t::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

bool Screen_t::OnFrame(Receiver_t& receiver, const Frame_t& frame)
{
    // Anything but packet 10 carrying command 32 in its first two bytes, little-endian, is left
    // for other handlers.
    if (frame.id != kCommand || frame.data.size() < 2 || (frame.data[0] | (frame.data[1] << 8)) != kCmdScreen)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // Counted before the silent and stall checks, so every request shows in Requests() even when
    // nothing is answered.
    ++m_requests;
    const ScreenSetup_t& s = m_setup;
    if (s.silent)
        return true;
    const std::size_t width = SectionWidth(s.product);
    // rawHeader replaces the built header byte for byte.
    receiver.Send(Frame_t{kScreen, s.rawHeader ? *s.rawHeader : HeaderData(s)});
    if (s.stallAfterHeader)
        return true;
    // Extra frames go right after the header, ahead of palette and pixels.
    for (const auto& extra : s.extra)
        receiver.Send(Frame_t{kScreen, extra});

    std::vector<Frame_t> palette;
    // Colours are split coloursPerSection to a frame, so 16 colours at 6 a section give frames of
    // 6, 6 and 4; each starts with section number 2 in the section width and four fixed bytes.
    for (std::size_t at = 0; at < s.colours.size(); at += s.coloursPerSection) {
        Frame_t f{kScreen, {}};
        Put(f.data, 2, width);
        Put(f.data, 0xDEADBEEF, 4);
        for (std::size_t k = at; k < std::min(s.colours.size(), at + s.coloursPerSection); ++k)
            f.data.insert(f.data.end(), {s.colours[k][2], s.colours[k][1], s.colours[k][0]}); // blue, green, red
        palette.push_back(std::move(f));
    }
    std::vector<Frame_t> pixels;
    // Pixel sections carry section number 1, the 4-byte offset of their first byte and up to chunk
    // bytes: a 9600-byte buffer in chunks of 1000 gives ten frames, the last holding 600 bytes at
    // offset 9000.
    for (std::size_t at = 0; at < s.buffer.size(); at += s.chunk) {
        Frame_t f{kScreen, {}};
        Put(f.data, 1, width);
        Put(f.data, static_cast<std::uint32_t>(at), 4);
        const std::size_t end = std::min(s.buffer.size(), at + s.chunk);
        f.data.insert(f.data.end(), s.buffer.begin() + static_cast<std::ptrdiff_t>(at),
                      s.buffer.begin() + static_cast<std::ptrdiff_t>(end));
        pixels.push_back(std::move(f));
    }
    // Drops one pixel section by index; an index past the end drops nothing.
    if (s.leaveOut && *s.leaveOut < pixels.size())
        pixels.erase(pixels.begin() + static_cast<std::ptrdiff_t>(*s.leaveOut));
    // The fixed seed gives the same order on every run, and the last section keeps its place at
    // the end.
    if (s.shuffle && pixels.size() > 2) {
        std::minstd_rand random(4711);
        std::shuffle(pixels.begin(), pixels.end() - 1, random);
    }
    // Palette sections go first by default; with paletteLast they follow the first pixel section
    // instead. The frames are queued in the order of these calls.
    if (!s.paletteLast)
        for (auto& f : palette)
            receiver.Send(std::move(f));
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        receiver.Send(std::move(pixels[k]));
        if (k == 0 && s.paletteLast)
            for (auto& f : palette)
                receiver.Send(std::move(f));
    }
    return true;
}

void Screen_t::ReferenceBitmap(const ScreenSetup_t& s, const std::vector<Rgb_t>& receiverPalette,
                               std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels)
{
    // Expects a product that ScreenKindOf knows.
    const ScreenKind_t kind = *ScreenKindOf(s.product);
    // A fixed table takes precedence; otherwise the colours the receiver sent, as the caller
    // passes them.
    const std::vector<Rgb_t>& colours = kind.palette.empty() ? receiverPalette : kind.palette;
    // 1-bit pixels stay at depth 1, 2-bit pixels widen to depth 4, and 4- and 8-bit pixels use
    // depth 8.
    const unsigned depth = kind.bits == 1 ? 1 : kind.bits == 2 ? 4 : 8;
    // Reads the bytes as the host sees them after applying the product's transform.
    const std::vector<std::uint8_t> bytes = Rearranged(s.buffer, kind.transform);

    // The picture, X to the right and Y down from the top-left corner.
    const bool across = s.flagA == 1;
    const std::uint32_t picW = across ? s.height : s.width, picH = across ? s.width : s.height;
    const auto indexAt = [&](std::uint32_t X, std::uint32_t Y) {
        std::uint32_t r = 0, c = 0;
        StoredAt(s, X, Y, r, c);
        // Pixels are packed from the low bits of each byte: at 4 bits, column 3 starts at bit 12,
        // the high half of byte 1.
        const std::size_t bit = static_cast<std::size_t>(c) * s.bits;
        const unsigned value = (bytes[r * s.bytesPerRow + bit / 8] >> (bit % 8)) & ((1u << s.bits) - 1);
        // Kind 2 passes the stored value through the remap table the header carries.
        return kind.kind == 2 ? s.remap[value] : value;
    };

    // Rows are padded to a multiple of four bytes: 160 pixels at depth 4 are 640 bits, 20 words,
    // 80 bytes; 150 pixels at depth 1 are 150 bits, 5 words, 20 bytes.
    const std::size_t stride = ((picW * depth + 31) / 32) * 4;
    info.clear();
    // A 40-byte BMP info header: size, width, positive height (rows stored bottom up), one plane,
    // bit depth, four zero fields, 2^bits colours used and zero important colours.
    Put(info, 40, 4);
    Put(info, picW, 4);
    Put(info, picH, 4);
    Put(info, 1, 2);
    Put(info, depth, 2);
    for (int k = 0; k < 4; ++k)
        Put(info, 0, 4);
    Put(info, 1u << kind.bits, 4);
    Put(info, 0, 4);
    // One blue, green, red, zero entry per value; values past the end of the table are black.
    for (std::size_t k = 0; k < (std::size_t{1} << kind.bits); ++k) {
        const Rgb_t c = k < colours.size() ? colours[k] : Rgb_t{0, 0, 0};
        info.insert(info.end(), {c[2], c[1], c[0], 0});
    }
    pixels.assign(stride * picH, 0);
    for (std::uint32_t Y = 0; Y < picH; ++Y) {
        // Picture row Y goes to bitmap row picH - 1 - Y, as the rows are stored bottom up.
        std::uint8_t* row = &pixels[(picH - 1 - Y) * stride];
        for (std::uint32_t X = 0; X < picW; ++X) {
            const unsigned v = indexAt(X, Y);
            switch (depth) {
            case 8: row[X] = static_cast<std::uint8_t>(v); break;
            // Depth 4 puts an even X in the high half of the byte; depth 1 fills each byte from
            // its top bit down.
            case 4: row[X / 2] |= static_cast<std::uint8_t>(X % 2 ? v : v << 4); break;
            default: row[X / 8] |= static_cast<std::uint8_t>(v << (7 - X % 8)); break;
            }
        }
    }
}

void Screen_t::ShowPicture(ScreenSetup_t& s, const Picture_t& picture)
{
    // The buffer grows to a full screen first, even for a product without a capture.
    if (s.buffer.size() < std::size_t{s.bytesPerRow} * s.height)
        s.buffer.resize(std::size_t{s.bytesPerRow} * s.height);
    const std::optional<ScreenKind_t> found = ScreenKindOf(s.product);
    if (!found)
        return; // a product without a screen capture never sends its screen
    const ScreenKind_t& kind = *found;
    // Drawing happens on the host's view of the bytes, and Unarranged then turns it back, keeping
    // the bytes the host never reads.
    std::vector<std::uint8_t> bytes = Rearranged(s.buffer, kind.transform);
    const bool across = s.flagA == 1;
    // Only the overlap of the picture and the screen is drawn.
    const auto picW = std::min<std::uint32_t>(across ? s.height : s.width, static_cast<std::uint32_t>(picture.Width()));
    const auto picH = std::min<std::uint32_t>(across ? s.width : s.height, static_cast<std::uint32_t>(picture.Height()));
    const unsigned mask = (1u << s.bits) - 1;
    for (std::uint32_t Y = 0; Y < picH; ++Y)
        for (std::uint32_t X = 0; X < picW; ++X) {
            // Values are cut to the pixel width, so 5 at 2 bits draws as 1.
            unsigned value = picture.At(static_cast<int>(X), static_cast<int>(Y)) & mask;
            if (kind.kind == 2) {
                // The value the receiver sends is the one the host's table turns into this one.
                const auto* sent = std::find(s.remap.begin(), s.remap.begin() + (mask + 1), value);
                if (sent == s.remap.begin() + (mask + 1))
                    continue;
                value = static_cast<unsigned>(sent - s.remap.begin());
            }
            std::uint32_t r = 0, c = 0;
            StoredAt(s, X, Y, r, c);
            const std::size_t bit = static_cast<std::size_t>(c) * s.bits;
            std::uint8_t& byte = bytes[r * s.bytesPerRow + bit / 8];
            // Clears the pixel's bits and sets the new value: at 2 bits and bit 6 the mask is
            // 0xC0.
            byte = static_cast<std::uint8_t>((byte & ~(mask << (bit % 8))) | (value << (bit % 8)));
        }
    s.buffer = Unarranged(bytes, kind.transform, s.buffer);
}

Picture_t Screen_t::Picture(const ScreenSetup_t& s, const std::string& word)
{
    const bool across = s.flagA == 1;
    // Width and height trade places when flagA turns the screen, so the picture is in the host's
    // orientation.
    const int width = static_cast<int>(across ? s.height : s.width);
    const int height = static_cast<int>(across ? s.width : s.height);
    const std::uint32_t top = (1u << s.bits) - 1;
    // Diagonal bands through every value, from the top-left corner.
    Picture_t p(width, height);
    if (s.bits > 1)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                p.Set(x, y, static_cast<std::uint32_t>((x + y) * (top + 1) / std::max(1, width + height - 1)));
    // The shapes scale with an eighth of the shorter side, at least 1: 15 for 160 by 120.
    const int unit = std::max(1, std::min(width, height) / 8);
    p.Disc(width - 2 * unit, height - 2 * unit, unit + unit / 2, top);
    p.Triangle(2 * unit, height - 3 * unit, 2 * unit, 2 * unit, top);
    // As much of the word as fits, on a box of value 0, in the highest value, at the top left.
    std::string text = word;
    // Drops letters from the end until the text fits two columns short of the width; it may end up
    // empty.
    while (!text.empty() && Picture_t::TextWidth(text) > width - 2)
        text.pop_back();
    p.Rect(0, 0, Picture_t::TextWidth(text) + 2, 9, 0);
    p.Text(1, 1, text, top);
    return p;
}

} // namespace sim
