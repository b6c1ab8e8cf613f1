#pragma once
// The receiver's image slots and its side of the image protocol (packets 875 to 891): category
// and image lists, names, definitions, palettes and pixels, read and written through an open
// image. Every reply carries a fresh access value; the slots check that each request carries
// the latest one and that every open image is released exactly once. Plugged into a
// Receiver_t as a frame handler, beside the application layer.
//
// ReferenceBitmap is the receiver side's own conversion of a slot into the bitmap a host
// should make of it, written apart from the program's.

#include "sim/receiver/SIM_Pictures.h"
#include "sim/receiver/SIM_Scenario.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct ImageSlot_t {
    std::uint16_t handle = 0;
    bool readOnly = false;
    std::uint8_t category = 0;
    std::string name;
    std::array<std::uint8_t, 16> definition{}; // sent as it is
    std::vector<std::uint8_t> palette;         // 4 bytes an entry, as packet 887 carries it
    std::vector<std::uint8_t> pixels;          // the stored layout
};

struct ImagesSetup_t {
    std::vector<std::pair<std::uint8_t, std::string>> categories;
    std::vector<ImageSlot_t> slots;
    std::size_t readChunk = 400; // pixel bytes in each data reply of a read

    // Faults: replace a reply's data with these bytes as they are.
    std::optional<std::vector<std::uint8_t>> rawImageList; // 878
    std::optional<std::vector<std::uint8_t>> rawImageName; // 876
    std::optional<std::vector<std::uint8_t>> rawCategoryName; // 891
    // The data reply with this number (from 1, counted over each open) carries these bytes.
    std::optional<std::pair<unsigned, std::vector<std::uint8_t>>> rawDataReply;
    // Leave the palette request of a read unanswered (the host runs into its time-out).
    bool silentPalette = false;
};

// Builds a 16-byte definition: bits per pixel, orientation, rows, pixels per row, bytes per row.
std::array<std::uint8_t, 16> MakeDefinition(unsigned bits, unsigned orientation, int rows, int width,
                                            unsigned bytesPerRow);

// Lays the picture out in the slot's stored pixels (as its definition says: depth, orientation,
// rows, bytes per row), so that a host shows the picture as it is drawn; the picture is as wide
// and as high as the slot appears. Bits that no pixel of the picture covers (row padding) keep
// what they held.
void ShowPicture(ImageSlot_t& slot, const Picture_t& picture);

// An 8-bit slot of category 1 showing a picture: a gradient, a disc and a triangle placed by
// the seed, and the name (in capitals) on a white band.
ImageSlot_t PictureSlot(std::uint16_t handle, int rows, int width, const std::string& name, std::uint32_t seed);

// Three categories and five slots of several depths and orientations, one of them read-only,
// each showing a picture that tells its top from its bottom: what picora-sim offers.
ImagesSetup_t DemoImages();

class Images_t {
public:
    explicit Images_t(ImagesSetup_t setup);
    Images_t(const Images_t&) = delete;
    Images_t& operator=(const Images_t&) = delete;

    // The handler to put into Scenario_t::handlers; the slots must outlive the receiver.
    FrameHandler_t Handler();

    // What went against the protocol: a request with a stale access value, a release of an image
    // that was not open, a second open, data beyond the slot. Empty when all went right.
    std::vector<std::string> Violations() const;
    unsigned Opens() const;
    unsigned Closes() const;
    // The access value the last 883 carried, and the last one handed out before it.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> CloseValues() const;
    bool IsOpen() const;
    ImageSlot_t Slot(std::uint16_t handle) const;
    // Packets received, by id.
    unsigned Count(std::uint16_t id) const;
    // Sizes of the pixel bytes in each data packet the host wrote.
    std::vector<std::size_t> WrittenChunks() const;
    // The palette bytes of the host's last 887.
    std::vector<std::uint8_t> WrittenPalette() const;

    static void ReferenceBitmap(const ImageSlot_t& slot, std::vector<std::uint8_t>& info,
                                std::vector<std::uint8_t>& pixels);

private:
    bool OnFrame(Receiver_t& receiver, const Frame_t& frame);
    ImageSlot_t* Find(std::uint16_t handle);
    std::uint32_t Fresh();
    bool CheckAccess(const Frame_t& frame);
    void Violation(std::string text);

    mutable std::mutex m_lock;
    ImagesSetup_t m_setup;
    std::vector<std::string> m_violations;
    std::map<std::uint16_t, unsigned> m_counts;
    std::vector<std::size_t> m_written;
    std::vector<std::uint8_t> m_writtenPalette;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_closeValues;
    unsigned m_opens = 0, m_closes = 0;
    std::uint32_t m_seed = 0x1234567u;
    std::uint32_t m_access = 0; // the latest value handed out
    std::optional<std::uint16_t> m_open;
    std::size_t m_readOffset = 0, m_writeOffset = 0;
    unsigned m_dataReplies = 0;
};

} // namespace sim
