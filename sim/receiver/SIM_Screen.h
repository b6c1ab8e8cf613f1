#pragma once
// The receiver's display and its side of the screen capture: on command 32 it sends its
// screen as packets 69 (a header, then pixel and palette sections, in the order the setup
// asks for). Plugged into a Receiver_t as a frame handler, ahead of the application layer.
//
// The receiver keeps its own table of how each product sends its screen (one product of each
// kind of the program's table and a few more), and ReferenceBitmap is the receiver side's own
// idea of the bitmap a host should make of a screen, written apart from the program's.

#include "sim/receiver/SIM_Pictures.h"
#include "sim/receiver/SIM_Scenario.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

using Rgb_t = std::array<std::uint8_t, 3>; // red, green, blue

// How a product sends its screen.
struct ScreenKind_t {
    std::uint32_t kind = 0;       // 0: u16 section field and 16-byte header, 1: u8 and 16, 2 and 3: u32 and 36
    std::uint32_t bits = 1;       // the bitmap's depth and palette size
    std::vector<Rgb_t> palette;   // fixed colours; empty for receivers that send theirs (kind 3)
    std::uint32_t transform = 0;  // how the host must rearrange the bytes (0 to 6)
};

// The receiver's table; nullopt for a product without a screen capture.
std::optional<ScreenKind_t> ScreenKindOf(std::uint16_t product);

struct ScreenSetup_t {
    std::uint16_t product = 0;   // chooses the section-field width
    std::uint8_t flagA = 0, flagB = 1;
    std::uint32_t bytesPerRow = 0, bits = 1, width = 0, height = 0;
    std::array<std::uint8_t, 16> remap{}; // kind 2
    std::vector<std::uint8_t> buffer;     // the bytes as the receiver sends them
    std::vector<Rgb_t> colours;           // palette sections (kind 3)
    std::size_t chunk = 200;              // pixel bytes per packet
    std::size_t coloursPerSection = 40;
    bool shuffle = false;                 // pixel sections out of order; the last one stays last
    bool paletteLast = false;             // palette sections after the pixels have begun

    // Faults.
    bool silent = false;                               // command 32 goes unanswered
    bool stallAfterHeader = false;                     // the header, then nothing
    std::optional<std::vector<std::uint8_t>> rawHeader; // the first packet's data as they are
    std::vector<std::vector<std::uint8_t>> extra;      // packets 69 sent right after the header
    std::optional<std::size_t> leaveOut;                // this pixel section (from 0) is not sent
};

// A screen of 160 x 120 pixels showing Picture(..., "PICORA") as the product sends it (its depth,
// its colour table where it sends one). The product must have a screen capture.
ScreenSetup_t DemoScreen(std::uint16_t product);

class Screen_t {
public:
    explicit Screen_t(ScreenSetup_t setup);
    Screen_t(const Screen_t&) = delete;
    Screen_t& operator=(const Screen_t&) = delete;

    FrameHandler_t Handler();
    unsigned Requests() const; // command 32 received

    // The bitmap a host should make of the screen: 40-byte header, palette, bottom-up rows.
    // `receiverPalette` holds the colours a kind-3 receiver has sent (by entry).
    static void ReferenceBitmap(const ScreenSetup_t& screen, const std::vector<Rgb_t>& receiverPalette,
                                std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels);

    // Lays the picture out in the screen's buffer (sized to bytes per row times height when it
    // is smaller), so that a host shows it as it is drawn: as the product's kind, transform and
    // remap table and the setup's orientation flags say. Bytes the host never reads keep what
    // they held. For kind 2 a value that the remap table does not reach is left out.
    static void ShowPicture(ScreenSetup_t& screen, const Picture_t& picture);
    // A picture of the screen's size as a host shows it: bands through every value, a disc at
    // the bottom right, a triangle at the bottom left and (as much as fits of) the word at the
    // top left.
    static Picture_t Picture(const ScreenSetup_t& screen, const std::string& word);

    // The section-field width of a product's packets.
    static std::size_t SectionWidth(std::uint16_t product);
    // The first packet's data for the setup: section 0 and the header.
    static std::vector<std::uint8_t> HeaderData(const ScreenSetup_t& screen);

private:
    bool OnFrame(Receiver_t& receiver, const Frame_t& frame);

    mutable std::mutex m_lock;
    ScreenSetup_t m_setup;
    unsigned m_requests = 0;
};

} // namespace sim
