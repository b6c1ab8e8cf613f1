/*
 * Simulates the receiver's side of the image exchanges and builds the image slots it serves.
 * OnFrame answers category and image lists, names and slot definitions, and then an open, read,
 * write and close sequence on one slot at a time. Open and every palette, read or write reply
 * carry a fresh access value from Fresh, which CheckAccess requires back in the host's next
 * packet. Mistakes are recorded as violation texts next to per-packet counts, all under m_lock.
 * ShowPicture and ReferenceBitmap share StoredAt and one bit addressing, so a picture drawn into a
 * slot's packed pixels reads back as the same bitmap.
 */
#include "sim/receiver/SIM_Images.h"

#include "sim/receiver/SIM_Receiver.h"

#include <algorithm>

namespace sim {

namespace {

// Packet ids of the image exchanges; OnFrame claims every id from kImageNameRequest to
// kCategoryName, and the reply ids in that range count as unexpected when the host sends them.
constexpr std::uint16_t kImageNameRequest = 875, kImageName = 876, kImageListRequest = 877, kImageList = 878;
constexpr std::uint16_t kDefinitionRequest = 879, kDefinition = 880, kOpen = 881, kKey = 882, kClose = 883;
constexpr std::uint16_t kCursor = 884, kData = 885, kPaletteRequest = 886, kPalette = 887;
constexpr std::uint16_t kCategoryListRequest = 888, kCategoryList = 889, kCategoryNameRequest = 890,
                        kCategoryName = 891;

// Appends the low width bytes of v, least significant first; Put(d, 0x07E0, 4) appends E0 07 00
// 00.
void Put(std::vector<std::uint8_t>& d, std::uint32_t v, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads width bytes little-endian; the caller must make sure they exist.
std::uint32_t Le(const std::uint8_t* p, std::size_t width)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// A field that runs past the end reads as 0xFFFFFFFF, so a missing 2-byte handle becomes 0xFFFF
// after the cast and fails the slot lookup.
std::uint32_t Le(const std::vector<std::uint8_t>& d, std::size_t at, std::size_t width)
{
    return d.size() >= at + width ? Le(d.data() + at, width) : 0xFFFFFFFFu;
}

// Rows and width are read back as signed 16-bit values from their little-endian pair.
int Signed(const std::array<std::uint8_t, 16>& d, std::size_t at)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8)));
}

// Bit k of a byte run, counting from bit 0 of the first byte.
bool BitAt(const std::vector<std::uint8_t>& bytes, std::size_t k)
{
    return (bytes[k / 8] >> (k % 8)) & 1u;
}

} // namespace

// Bytes 4–5 hold rows, 6–7 width and 8–9 bytes per row, all little-endian; bytes 10 to 15 stay
// zero.
std::array<std::uint8_t, 16> MakeDefinition(unsigned bits, unsigned orientation, int rows, int width,
                                            unsigned bytesPerRow)
{
    std::array<std::uint8_t, 16> d{};
    d[0] = 0x5A;
    d[1] = static_cast<std::uint8_t>(bits);
    d[2] = static_cast<std::uint8_t>(orientation);
    d[3] = 0xC3;
    d[4] = static_cast<std::uint8_t>(rows);
    d[5] = static_cast<std::uint8_t>(static_cast<unsigned>(rows) >> 8);
    d[6] = static_cast<std::uint8_t>(width);
    d[7] = static_cast<std::uint8_t>(static_cast<unsigned>(width) >> 8);
    d[8] = static_cast<std::uint8_t>(bytesPerRow);
    d[9] = static_cast<std::uint8_t>(bytesPerRow >> 8);
    return d;
}

namespace {

// The stored pixel (row, column) a picture shows at (x, y) from its top-left corner, for a slot
// of R stored rows of W pixels.
void StoredAt(unsigned orientation, int R, int W, int x, int y, int& r, int& c)
{
    // Orientations 1 and 3 swap the axes. With R=16, W=24 and orientation 1, the shown (0,0) is
    // stored at row 0, column 23. Any orientation above 2 takes the last case.
    switch (orientation) {
    case 0: r = y, c = x; break;
    case 1: r = x, c = W - 1 - y; break;
    case 2: r = R - 1 - y, c = W - 1 - x; break;
    default: r = R - 1 - x, c = y; break;
    }
}

} // namespace

// Writes each pixel value bit by bit, least significant first, into the slot's packed rows, so bit
// depth and orientation come only from the definition.
void ShowPicture(ImageSlot_t& slot, const Picture_t& picture)
{
    const auto& def = slot.definition;
    const unsigned bits = def[1], orientation = def[2];
    const int R = Signed(def, 4), W = Signed(def, 6);
    // B can exceed width*bits/8; the extra bytes at the end of each row are never touched.
    const std::size_t B = static_cast<std::size_t>(def[8] | (def[9] << 8));
    const bool turned = orientation % 2 == 1;
    // Only the overlap of picture and slot is drawn; for a turned slot the shown width is the
    // stored row count.
    const int width = std::min(turned ? R : W, picture.Width());
    const int height = std::min(turned ? W : R, picture.Height());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int r = 0, c = 0;
            StoredAt(orientation, R, W, x, y, r, c);
            const std::uint32_t value = picture.At(x, y);
            for (unsigned k = 0; k < bits; ++k) {
                // Bit k of pixel (r, c) sits at r*B*8 + c*bits + k; with bits=4 and B=8, pixel
                // (1,3) starts at bit 76, the high half of byte 9.
                const std::size_t bit = static_cast<std::size_t>(r) * B * 8 + static_cast<std::size_t>(c) * bits + k;
                // A bit past the pixel buffer is dropped instead of written.
                if (bit / 8 >= slot.pixels.size())
                    continue;
                const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
                if ((value >> k) & 1u)
                    slot.pixels[bit / 8] |= mask;
                else
                    slot.pixels[bit / 8] &= static_cast<std::uint8_t>(~mask);
            }
        }
}

ImageSlot_t PictureSlot(std::uint16_t handle, int rows, int width, const std::string& name, std::uint32_t seed)
{
    // Rows are padded to whole 4-byte words; width 30 gives (240+31)/32*4 = 32 bytes per row.
    const unsigned bytesPerRow = (static_cast<unsigned>(width) * 8 + 31) / 32 * 4;
    ImageSlot_t slot;
    slot.handle = handle;
    slot.category = 1;
    slot.name = name;
    slot.definition = MakeDefinition(8, 0, rows, width, bytesPerRow);
    // Row padding keeps bytes of no picture, as a receiver's memory would.
    slot.pixels.resize(bytesPerRow * static_cast<unsigned>(rows));
    // Fill every byte first, so the padding keeps this pattern after ShowPicture overwrites the
    // visible pixels.
    for (std::size_t i = 0; i < slot.pixels.size(); ++i)
        slot.pixels[i] = static_cast<std::uint8_t>(i * 37 + seed);
    slot.palette = PicturePalette(8);

    // A gradient from one corner colour to another, darker towards the bottom.
    Picture_t picture(width, rows);
    // The seed picks which colour channel each of the across, down and reversed ramps drives.
    const unsigned hue = seed % 3;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            const auto across = static_cast<std::uint8_t>(width > 1 ? 255 * x / (width - 1) : 0);
            // The second ramp falls from 255 on the top row to 55 on the bottom one.
            const auto down = static_cast<std::uint8_t>(rows > 1 ? 255 - 200 * y / (rows - 1) : 255);
            const std::uint8_t c[3] = {across, down, static_cast<std::uint8_t>(255 - across)};
            picture.Set(x, y, CubeIndex(c[hue], c[(hue + 1) % 3], c[(hue + 2) % 3]));
        }
    // With 64 by 32 pixels, unit is 4, so the disc has radius 6 and the triangle is 8 wide.
    const int unit = std::max(1, std::min(width, rows) / 8);
    picture.Disc(width - 2 * unit - static_cast<int>(seed % 3) * unit, 2 * unit, unit + unit / 2, CubeIndex(255, 255, 0));
    picture.Triangle(2 * unit + static_cast<int>(seed % 2) * unit, rows - 3 * unit, 2 * unit, 2 * unit,
                     CubeIndex(255, 0, 0));
    std::string text;
    for (const char ch : name)
        text.push_back(static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch));
    // The text scales up by one step for each 64 pixels of width.
    const int scale = std::max(1, width / 64);
    // As much of the name as the picture has room for.
    while (!text.empty() && Picture_t::TextWidth(text, scale) > width - 2)
        text.pop_back();
    const int band = 9 * scale;
    // A white band 9*scale rows high is centred vertically, and the text starts one scale step
    // below its top.
    const int top = rows / 2 - band / 2;
    picture.Rect(0, top, width, band, White);
    picture.Text((width - Picture_t::TextWidth(text, scale)) / 2, top + scale, text, Black, scale);
    ShowPicture(slot, picture);
    return slot;
}

// Five slots of bit depths 1, 2, 4, 8 and 16, covering all four orientations, in three categories,
// with one read-only slot; each starts with zeroed pixels and gets a drawn picture.
ImagesSetup_t DemoImages()
{
    struct Shape {
        std::uint16_t handle;
        std::uint8_t category;
        bool readOnly;
        const char* name;
        unsigned bits, orientation;
        int rows, width;
    };
    const Shape shapes[] = {{1, 1, false, "Flag", 4, 0, 16, 16},     {2, 1, false, "Anchor", 8, 1, 16, 24},
                            {3, 2, true, "Logo", 1, 0, 32, 64},      {4, 2, false, "Splash", 16, 3, 40, 30},
                            {5, 3, false, "Custom", 2, 2, 12, 20}};
    ImagesSetup_t setup;
    setup.categories = {{1, "Waypoint symbols"}, {2, "Splash screens"}, {3, "Custom"}};
    for (const Shape& s : shapes) {
        ImageSlot_t slot;
        slot.handle = s.handle;
        slot.category = s.category;
        slot.readOnly = s.readOnly;
        slot.name = s.name;
        // Same word-aligned rows as PictureSlot at the slot's own depth; 20 pixels of 2 bits take
        // 8 bytes.
        const unsigned bytesPerRow = (static_cast<unsigned>(s.width) * s.bits + 31) / 32 * 4;
        slot.definition = MakeDefinition(s.bits, s.orientation, s.rows, s.width, bytesPerRow);
        slot.pixels.assign(bytesPerRow * static_cast<unsigned>(s.rows), 0);
        if (s.bits <= 8) {
            slot.palette = PicturePalette(s.bits);
        } else {
            // A 16-bit slot keeps three 4-byte colour masks in its palette, the 5-6-5 layout that
            // Rgb565 in case 4 packs, and ReferenceBitmap reads them back.
            for (std::uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu})
                Put(slot.palette, mask, 4);
        }
        const bool turned = s.orientation % 2 == 1;
        // The picture is drawn as it is shown, so a turned slot gets a picture rows wide and width
        // tall.
        Picture_t p(turned ? s.rows : s.width, turned ? s.width : s.rows);
        switch (s.handle) {
        case 1: // red and white stripes, a navy corner with a white cross at the top left
            for (int y = 0; y < p.Height(); ++y)
                p.Rect(0, y, p.Width(), 1, (y / 2) % 2 == 0 ? Red : White);
            p.Rect(0, 0, 8, 8, Navy);
            p.Rect(3, 1, 2, 6, White);
            p.Rect(1, 3, 6, 2, White);
            break;
        case 2: // a yellow arrow pointing up over a sky that darkens downwards, "UP" below it
            for (int y = 0; y < p.Height(); ++y)
                p.Rect(0, y, p.Width(), 1,
                       CubeIndex(static_cast<std::uint8_t>(153 - 6 * y), static_cast<std::uint8_t>(204 - 7 * y), 255));
            p.Triangle(7, 1, 6, 7, CubeIndex(255, 204, 0));
            p.Rect(5, 8, 5, 6, CubeIndex(255, 204, 0));
            p.Text(2, 16, "UP", White);
            break;
        case 3: // the name in a frame, a disc on the left and a triangle on the right
            p.Rect(0, 0, p.Width(), 1, 1);
            p.Rect(0, p.Height() - 1, p.Width(), 1, 1);
            p.Rect(0, 0, 1, p.Height(), 1);
            p.Rect(p.Width() - 1, 0, 1, p.Height(), 1);
            p.Text((p.Width() - Picture_t::TextWidth("PICORA")) / 2, 4, "PICORA", 1);
            p.Disc(12, 21, 5, 1);
            p.Triangle(51, 16, 6, 11, 1);
            break;
        case 4: // colours from red to blue across, darker downwards; "TOP" on white, a white disc
            for (int y = 0; y < p.Height(); ++y)
                for (int x = 0; x < p.Width(); ++x) {
                    const int shade = 255 - 6 * y;
                    p.Set(x, y,
                          Rgb565(static_cast<std::uint8_t>(shade * (39 - x) / 39), static_cast<std::uint8_t>(shade / 3),
                                 static_cast<std::uint8_t>(shade * x / 39)));
                }
            p.Rect(1, 1, 19, 9, Rgb565(255, 255, 255));
            p.Text(2, 2, "TOP", Rgb565(0, 0, 0));
            p.Disc(31, 19, 6, Rgb565(255, 255, 255));
            break;
        default: // greys from white to black across, a black "F" on white, a white triangle
            for (int x = 0; x < p.Width(); ++x)
                p.Rect(x, 0, 1, p.Height(), static_cast<std::uint32_t>(x * 4 / p.Width()));
            p.Rect(0, 1, 8, 10, 0);
            p.Text(2, 3, "F", 3);
            p.Triangle(15, 3, 3, 7, 0);
            break;
        }
        ShowPicture(slot, p);
        setup.slots.push_back(std::move(slot));
    }
    return setup;
}

Images_t::Images_t(ImagesSetup_t setup) : m_setup(std::move(setup)) {}

// The lambda holds this, so the images part must outlive every receiver it is put into.
FrameHandler_t Images_t::Handler()
{
    return [this](Receiver_t& receiver, const Frame_t& frame) { return OnFrame(receiver, frame); };
}

// Each accessor copies its value under m_lock, since frames are handled on the receiver's side.
std::vector<std::string> Images_t::Violations() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_violations;
}
unsigned Images_t::Opens() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_opens;
}
unsigned Images_t::Closes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_closes;
}
std::vector<std::pair<std::uint32_t, std::uint32_t>> Images_t::CloseValues() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_closeValues;
}
bool Images_t::IsOpen() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_open.has_value();
}
ImageSlot_t Images_t::Slot(std::uint16_t handle) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& slot : m_setup.slots)
        if (slot.handle == handle)
            return slot;
    return {};
}
unsigned Images_t::Count(std::uint16_t id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_counts.find(id);
    return found == m_counts.end() ? 0 : found->second;
}
std::vector<std::uint8_t> Images_t::WrittenPalette() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_writtenPalette;
}
std::vector<std::size_t> Images_t::WrittenChunks() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_written;
}

// Returns a pointer into m_setup.slots; callers hold m_lock, and the pointer stays valid only
// while the slot list is left as it is.
ImageSlot_t* Images_t::Find(std::uint16_t handle)
{
    for (auto& slot : m_setup.slots)
        if (slot.handle == handle)
            return &slot;
    return nullptr;
}

// Advances a linear congruential seed and mixes it with the previous access value; the result
// becomes the value CheckAccess expects next.
std::uint32_t Images_t::Fresh()
{
    // A different value every time, never the one before.
    m_seed = m_seed * 1103515245u + 12345u;
    m_access = (m_seed >> 1) ^ (m_access + 1);
    return m_access;
}

void Images_t::Violation(std::string text)
{
    m_violations.push_back(std::move(text));
}

// A packet passes only while an image is open and its first four bytes equal the latest access
// value; each failure adds one violation text.
bool Images_t::CheckAccess(const Frame_t& frame)
{
    if (!m_open) {
        Violation("packet " + std::to_string(frame.id) + " without an open image");
        return false;
    }
    if (frame.data.size() < 4) {
        Violation("packet " + std::to_string(frame.id) + " without an access value");
        return false;
    }
    const std::uint32_t value = Le(frame.data, 0, 4);
    if (value != m_access) {
        Violation("packet " + std::to_string(frame.id) + " carries access " + std::to_string(value) + ", latest " +
                  std::to_string(m_access));
        return false;
    }
    return true;
}

bool Images_t::OnFrame(Receiver_t& receiver, const Frame_t& frame)
{
    // Ids outside the range return false, so the next handler in the chain can take the frame.
    if (frame.id < kImageNameRequest || frame.id > kCategoryName)
        return false;
    std::unique_lock<std::mutex> guard(m_lock);
    // Counted before any checks, so rejected packets are counted too.
    ++m_counts[frame.id];
    std::vector<Frame_t> replies;
    // Replies are only collected under the lock and sent after it is released.
    auto reply = [&](std::uint16_t id, std::vector<std::uint8_t> data) { replies.push_back({id, std::move(data)}); };
    auto text = [](const std::string& s) {
        std::vector<std::uint8_t> d(s.begin(), s.end());
        d.push_back(0);
        return d;
    };

    switch (frame.id) {
    case kCategoryListRequest: {
        std::vector<std::uint8_t> ids;
        // One byte per category id, in setup order.
        for (const auto& [id, name] : m_setup.categories)
            ids.push_back(id);
        reply(kCategoryList, ids);
        break;
    }
    case kCategoryNameRequest: {
        std::string name;
        // Empty data or an unknown id leaves the name empty, which goes out as a lone terminating
        // zero; a repeated id answers with its last name.
        for (const auto& [id, n] : m_setup.categories)
            if (!frame.data.empty() && id == frame.data[0])
                name = n;
        reply(kCategoryName, m_setup.rawCategoryName ? *m_setup.rawCategoryName : text(name));
        break;
    }
    case kImageListRequest: {
        std::vector<std::uint8_t> d;
        for (const auto& slot : m_setup.slots) {
            // Four bytes per slot: the handle, 1 for writable or 0 for read-only, and the
            // category.
            Put(d, slot.handle, 2);
            d.push_back(slot.readOnly ? 0 : 1);
            d.push_back(slot.category);
        }
        reply(kImageList, m_setup.rawImageList ? *m_setup.rawImageList : d);
        break;
    }
    case kImageNameRequest:
    case kDefinitionRequest: {
        const ImageSlot_t* slot = Find(static_cast<std::uint16_t>(Le(frame.data, 0, 2)));
        // An unknown handle gets no reply, only a violation.
        if (slot == nullptr) {
            Violation("no slot " + std::to_string(Le(frame.data, 0, 2)));
            break;
        }
        if (frame.id == kImageNameRequest)
            reply(kImageName, m_setup.rawImageName ? *m_setup.rawImageName : text(slot->name));
        else
            reply(kDefinition, {slot->definition.begin(), slot->definition.end()});
        break;
    }
    case kOpen: {
        const std::uint16_t handle = static_cast<std::uint16_t>(Le(frame.data, 0, 2));
        // Opening over an open image is recorded, but the open still goes ahead when the slot
        // exists.
        if (m_open)
            Violation("image " + std::to_string(handle) + " opened while " + std::to_string(*m_open) + " is open");
        if (Find(handle) == nullptr) {
            Violation("open of a missing slot " + std::to_string(handle));
            break;
        }
        ++m_opens;
        m_open = handle;
        // Each open restarts reading and writing at byte 0 and the count of data replies at zero.
        m_readOffset = m_writeOffset = 0;
        m_dataReplies = 0;
        std::vector<std::uint8_t> d;
        Put(d, Fresh(), 4);
        reply(kKey, d);
        break;
    }
    case kClose: {
        ++m_closes;
        // The pair is the value sent and the one expected; the image is closed even when the check
        // fails, and no reply goes out.
        m_closeValues.emplace_back(Le(frame.data, 0, 4), m_access);
        CheckAccess(frame);
        m_open.reset();
        break;
    }
    case kPaletteRequest: {
        if (!CheckAccess(frame))
            break;
        // A silent palette request draws no Fresh, so the host's current access value stays valid.
        if (m_setup.silentPalette)
            break;
        // The dereference holds because m_open is set only after Find succeeds for that handle.
        const ImageSlot_t& slot = *Find(*m_open);
        std::vector<std::uint8_t> d;
        Put(d, Fresh(), 4);
        d.insert(d.end(), slot.palette.begin(), slot.palette.end());
        reply(kPalette, d);
        break;
    }
    case kPalette: {
        if (!CheckAccess(frame))
            break;
        ImageSlot_t& slot = *Find(*m_open);
        // CheckAccess has already ensured at least four bytes, so the offset is in range.
        m_writtenPalette.assign(frame.data.begin() + 4, frame.data.end());
        // The colour masks of a true-colour slot are the receiver's own; only colours change.
        if (slot.definition[1] <= 8)
            slot.palette = m_writtenPalette;
        std::vector<std::uint8_t> d;
        Put(d, Fresh(), 4);
        // A palette write is acknowledged with a palette-request id that carries only the new
        // access value.
        reply(kPaletteRequest, d);
        break;
    }
    case kCursor: {
        if (!CheckAccess(frame))
            break;
        const ImageSlot_t& slot = *Find(*m_open);
        const std::uint32_t before = m_access;
        std::vector<std::uint8_t> d;
        Put(d, Fresh(), 4);
        // Each read returns up to readChunk bytes from the current offset; once the offset reaches
        // the end the reply holds only the access value.
        const std::size_t n = std::min(m_setup.readChunk, slot.pixels.size() - m_readOffset);
        d.insert(d.end(), slot.pixels.begin() + static_cast<std::ptrdiff_t>(m_readOffset),
                 slot.pixels.begin() + static_cast<std::ptrdiff_t>(m_readOffset + n));
        m_readOffset += n;
        ++m_dataReplies;
        // The counter is 1-based since the open, so a first of 2 replaces the second data reply
        // after opening.
        if (m_setup.rawDataReply && m_setup.rawDataReply->first == m_dataReplies) {
            d = m_setup.rawDataReply->second;
            // What the host now holds: the value this reply carries, else the one before.
            m_access = d.size() >= 4 ? Le(d, 0, 4) : before;
        }
        reply(kData, d);
        break;
    }
    case kData: {
        if (!CheckAccess(frame))
            break;
        ImageSlot_t& slot = *Find(*m_open);
        // Each chunk's length goes into m_written, including one that would overflow the slot;
        // that one is not copied and leaves the write offset where it was.
        const std::size_t n = frame.data.size() - 4;
        m_written.push_back(n);
        if (m_writeOffset + n > slot.pixels.size()) {
            Violation("write beyond the slot");
        } else {
            std::copy(frame.data.begin() + 4, frame.data.end(),
                      slot.pixels.begin() + static_cast<std::ptrdiff_t>(m_writeOffset));
            m_writeOffset += n;
        }
        std::vector<std::uint8_t> d;
        Put(d, Fresh(), 4);
        reply(kCursor, d);
        break;
    }
    default:
        Violation("unexpected packet " + std::to_string(frame.id));
        break;
    }
    // Send runs without m_lock held; the frame counts as taken even when it broke a rule.
    guard.unlock();
    for (auto& r : replies)
        receiver.Send(std::move(r));
    return true;
}

// Builds the 40-byte BMP info header with its colour table and the bottom-up pixel rows that the
// slot should show, for comparing against what the host decodes.
void Images_t::ReferenceBitmap(const ImageSlot_t& slot, std::vector<std::uint8_t>& info,
                               std::vector<std::uint8_t>& pixels)
{
    const auto& def = slot.definition;
    const unsigned bits = def[1], orientation = def[2];
    const int R = Signed(def, 4), W = Signed(def, 6);
    const std::size_t B = static_cast<std::size_t>(def[8] | (def[9] << 8));
    const bool turned = orientation % 2 == 1;
    const int width = turned ? R : W, height = turned ? W : R;
    // Depths of 1 to 3 bits widen to 4, 4 to 8 stay as they are, and deeper slots become 24-bit
    // colour.
    const unsigned depth = bits <= 3 ? 4 : bits <= 8 ? bits : 24;
    // A 16-pixel row at depth 4 takes (64+31)/32*4 = 8 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) * depth + 31) / 32 * 4;

    info.assign(40, 0);
    auto put = [&](std::size_t at, std::uint32_t v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            info[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // Size, width, height, one plane and bit count; a positive height means the rows are stored
    // bottom-up, and offset 20 holds the image size.
    put(0, 40, 4);
    put(4, static_cast<std::uint32_t>(width), 4);
    put(8, static_cast<std::uint32_t>(height), 4);
    put(12, 1, 2);
    put(14, depth, 2);
    put(20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)), 4);
    if (depth <= 8) {
        // Receiver entries are red, green, blue; bitmap entries blue, green, red.
        for (std::size_t i = 0; i < (std::size_t{1} << depth); ++i) {
            std::uint8_t e[4] = {0, 0, 0, 0};
            // Entries past 2^bits, or past the end of the slot's palette, stay black.
            if (i < (std::size_t{1} << bits) && slot.palette.size() >= (i + 1) * 4) {
                e[0] = slot.palette[i * 4 + 2];
                e[1] = slot.palette[i * 4 + 1];
                e[2] = slot.palette[i * 4];
            }
            info.insert(info.end(), e, e + 4);
        }
    }

    pixels.assign(stride * static_cast<std::size_t>(height), 0);
    for (int Y = 0; Y < height; ++Y)
        for (int X = 0; X < width; ++X) {
            int r = 0, c = 0;
            StoredAt(orientation, R, W, X, Y, r, c);
            std::uint32_t value = 0;
            for (unsigned k = 0; k < bits; ++k)
                if (BitAt(slot.pixels, static_cast<std::size_t>(r) * B * 8 + static_cast<std::size_t>(c) * bits + k))
                    value |= 1u << k;
            // Shown row Y goes into bitmap row height-1-Y.
            std::uint8_t* line = pixels.data() + static_cast<std::size_t>(height - 1 - Y) * stride;
            if (depth <= 8) {
                for (unsigned k = 0; k < depth; ++k) {
                    // Bitmap pixels are packed from the top bit of each byte, the reverse of the
                    // slot's order.
                    const std::size_t bit = static_cast<std::size_t>(X) * depth + k; // from the top bit
                    if ((value >> (depth - 1 - k)) & 1u)
                        line[bit / 8] = static_cast<std::uint8_t>(line[bit / 8] | (0x80u >> (bit % 8)));
                }
            } else {
                // Each mask's bits are gathered into a component and scaled to 8 bits; the 0xF800
                // mask on 0xF800 gives 31, which becomes 248.
                for (int m = 0; m < 3; ++m) {
                    const std::uint32_t mask = Le(slot.palette, static_cast<std::size_t>(m) * 4, 4);
                    std::uint32_t component = 0;
                    unsigned width = 0;
                    for (unsigned k = 0; k < 32; ++k)
                        if ((mask >> k) & 1u)
                            component |= ((value >> k) & 1u) << width++;
                    // The third colour is written first, so each triple goes out blue, green, red.
                    line[static_cast<std::size_t>(X) * 3 + static_cast<std::size_t>(2 - m)] =
                        static_cast<std::uint8_t>(component << (8 - width));
                }
            }
        }
}

} // namespace sim
