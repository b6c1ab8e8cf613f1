// Screen capture: the format table, the capture buffer against hostile streams, and whole
// captures through the screen-shot dialog against the simulated receiver, compared with the
// bitmaps the receiver side computes on its own.

#include "bio/BIO_GpsScreenShotThread.h"
#include "bio/BIO_ScreenFormat.h"
#include "glo/GLO_StringResource.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Screen.h"
#include "sim/receiver/SIM_Transport.h"
#include "sim/receiver/SIM_UsbTransport.h"
#include "tests/support/QuietProgressView.h"
#include "tests/support/UsbSimFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The same seed gives the same bytes, so each screen's buffer can be rebuilt.
Bytes Noise(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(random());
    return b;
}

// ---- Format table and capture buffer --------------------------------------------------------

TEST(ScreenFormatTest, TableHasOneRowPerProduct)
{
    // Ordered by product number: 109 products from 48 to 365, with product 100 absent. The failure
    // test below uses that gap.
    const auto& formats = bio::GetScreenFormats();
    EXPECT_EQ(formats.size(), 109u);
    EXPECT_EQ(formats.begin()->first, 48);
    EXPECT_EQ(formats.rbegin()->first, 365);
    EXPECT_EQ(formats.count(100), 0u);
    const bio::ScreenFormat_t& f = formats.at(282);
    EXPECT_EQ(f.kind, 2u);
    EXPECT_EQ(f.bitsPerPixel, 4u);
    EXPECT_EQ(f.transform, 6u);
}

// Builds a data packet: the section number in sectionWidth bytes, then the optional value in four
// bytes, both low byte first, then the rest. Packet(2, 1, 10, eleven bytes) gives 01 00 0A 00 00
// 00 followed by the eleven bytes.
iol::Frame_t Packet(std::size_t sectionWidth, std::uint32_t section, std::optional<std::uint32_t> value, Bytes rest)
{
    Bytes d;
    for (std::size_t i = 0; i < sectionWidth; ++i)
        d.push_back(static_cast<std::uint8_t>(section >> (8 * i)));
    if (value)
        for (int i = 0; i < 4; ++i)
            d.push_back(static_cast<std::uint8_t>(*value >> (8 * i)));
    d.insert(d.end(), rest.begin(), rest.end());
    return iol::Frame_t(69, d);
}

sim::ScreenSetup_t Small(std::uint16_t product, std::uint32_t bits, std::uint32_t width, std::uint32_t height)
{
    sim::ScreenSetup_t s;
    s.product = product;
    s.bits = bits;
    s.width = width;
    s.height = height;
    // Rows are rounded up to whole bytes only. Sixteen pixels of 1 bit give 2 bytes a row, 20
    // bytes over 10 rows; four pixels of 4 bits give 2 bytes a row, 8 bytes over 4 rows.
    s.bytesPerRow = (width * bits + 7) / 8;
    s.buffer = Noise(std::size_t{s.bytesPerRow} * height, product);
    return s;
}

TEST(ScreenAssemblerTest, HostileStreamsAreRefusedWithoutTouchingMemoryOrPalettes)
{
    const auto& formats = bio::GetScreenFormats();
    const bio::ScreenFormat_t mono = formats.at(95), standard = formats.at(111), receiver16 = formats.at(136);
    // Copies the first sixteen entries of the shared table's palette, to prove at the end that no
    // case wrote into it.
    const Bytes fixedBefore(reinterpret_cast<const std::uint8_t*>(standard.palette),
                            reinterpret_cast<const std::uint8_t*>(standard.palette + 16));
    struct Case {
        const char* name;
        bio::ScreenFormat_t format;
        sim::ScreenSetup_t screen;
        std::vector<iol::Frame_t> sections;
        enum { Refused, Asserted, BadFrame, Completes, Waits } outcome;
    };
    auto mono10 = Small(95, 1, 16, 10);      // 20 bytes
    auto std4 = Small(111, 4, 4, 4);         // 8 bytes
    auto wrongDepth = Small(95, 2, 16, 10);
    auto huge = Small(95, 1, 8, 1);
    // 60000 rows of 100 bytes ask for 6,000,000 bytes.
    huge.height = 60000;
    huge.bytesPerRow = 100;
    auto narrowRows = Small(95, 1, 16, 10);
    // One byte a row is less than the 2 bytes that 16 pixels of 1 bit need.
    narrowRows.bytesPerRow = 1;
    auto badRemap = std4;
    // Index 16 is past the sixteen palette entries.
    badRemap.remap[3] = 16;
    auto remapOk = std4;
    for (std::uint8_t k = 0; k < 16; ++k)
        remapOk.remap[k] = static_cast<std::uint8_t>(15 - k);
    // Mono packets use a two-byte section number; the others use four. Against the 20-byte mono
    // buffer, 10 + 11 = 21 runs past the end, and 0xFFFFFFF0 + 32 wraps a 32-bit sum. A lone chunk
    // at 15 + 5 reaches the end with bytes 0 to 14 missing, while chunks 10–15, 0–10 and 15–20
    // cover it in any order. Ten then seven colours of three bytes make 17, one more than sixteen.
    const Case cases[] = {
        {"chunk past the buffer", mono, mono10, {Packet(2, 1, 10, Bytes(11, 1))}, Case::Refused},
        {"offset past the buffer", mono, mono10, {Packet(2, 1, 0xFFFFFFF0u, Bytes(32, 1))}, Case::Refused},
        {"holes when the last chunk arrives", mono, mono10, {Packet(2, 1, 15, Bytes(5, 1))}, Case::Refused},
        {"chunks out of order fill the buffer", mono, mono10,
         {Packet(2, 1, 10, Bytes(5, 1)), Packet(2, 1, 0, Bytes(10, 2)), Packet(2, 1, 15, Bytes(5, 3))}, Case::Completes},
        {"unknown section dropped", mono, mono10, {Packet(2, 7, 0, Bytes(20, 1))}, Case::Waits},
        {"header depth differs from the table", mono, wrongDepth, {}, Case::Refused},
        {"buffer over the cap", mono, huge, {}, Case::Refused},
        {"rows too narrow for the width", mono, narrowRows, {}, Case::Refused},
        {"remap beyond the palette", standard, badRemap, {}, Case::Refused},
        {"palette section on a fixed palette is dropped", standard, remapOk,
         {Packet(4, 2, 0, Bytes(48, 0x77)), Packet(4, 1, 0, Bytes(8, 1))}, Case::Completes},
        {"more colours than the palette holds", receiver16, Small(136, 4, 4, 4),
         {Packet(4, 2, 0, Bytes(3 * 10, 1)), Packet(4, 2, 0, Bytes(3 * 7, 1))}, Case::Refused},
        {"data packet too short for its offset", mono, mono10, {Packet(2, 1, std::nullopt, {1, 2})}, Case::BadFrame},
        {"empty data packet", mono, mono10, {iol::Frame_t(69)}, Case::Asserted},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh assembler, and the header comes from the sim's own encoding of
        // the screen.
        bio::ScreenAssembler_t assembler(c.format);
        try {
            assembler.Header(iol::Frame_t(69, sim::Screen_t::HeaderData(c.screen)));
            bool complete = false;
            for (const auto& s : c.sections)
                complete = assembler.Section(s);
            EXPECT_EQ(complete, c.outcome == Case::Completes) << c.name;
            // Getting here without a raise is right only for the cases that complete or wait.
            EXPECT_TRUE(c.outcome == Case::Completes || c.outcome == Case::Waits) << c.name;
        } catch (const bio::BadScreen_t&) {
            EXPECT_EQ(c.outcome, Case::Refused) << c.name;
        } catch (const iol::BadFrame_t&) {
            EXPECT_EQ(c.outcome, Case::BadFrame) << c.name;
        } catch (const glo::Assert_t&) {
            EXPECT_EQ(c.outcome, Case::Asserted) << c.name;
        }
    }
    const Bytes fixedAfter(reinterpret_cast<const std::uint8_t*>(standard.palette),
                           reinterpret_cast<const std::uint8_t*>(standard.palette + 16));
    // The dropped palette section left the fixed palette as it was.
    EXPECT_EQ(fixedAfter, fixedBefore);
}

TEST(ScreenAssemblerTest, FirstPacketChecks)
{
    const bio::ScreenFormat_t mono = bio::GetScreenFormats().at(95);
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"section 1 first", Packet(2, 1, std::nullopt, Bytes(16, 0)).GetData()},
    };
    for (const auto& c : cases) {
        bio::ScreenAssembler_t assembler(mono);
        // Both an empty first packet and one that starts with section 1 raise glo::Assert_t, not
        // BadScreen_t.
        EXPECT_THROW(assembler.Header(iol::Frame_t(69, c.data)), glo::Assert_t) << c.name;
    }
    // A short header counts its missing bytes as zero: no width, no screen.
    bio::ScreenAssembler_t assembler(mono);
    EXPECT_THROW(assembler.Header(iol::Frame_t(69, Bytes{0, 0, 0, 0, 0, 0})), bio::BadScreen_t);
}

TEST(ScreenTransformTest, BuffersTooShortForTheirTransformAreRefused)
{
    struct Case {
        std::uint32_t transform;
        std::size_t size;
        bool refused;
    } cases[] = {
        {1, 10, true}, {1, 12, false}, {3, 27, true}, {3, 28, false}, {4, 256 * 204 - 1, true}, {4, 256 * 204, false},
        {2, 1, false}, {5, 1, false}, {6, 1, false},
    };
    // Minimum sizes by transform: 1 refuses 10 bytes and takes 12, 3 refuses 27 and takes 28, and
    // 4 needs 256 × 204 = 52224. Transforms 2, 5 and 6 take a single byte.
    for (const auto& c : cases) {
        Bytes buffer(c.size, 0x5A);
        if (c.refused) {
            EXPECT_THROW(bio::ApplyScreenTransform(buffer, c.transform), bio::BadScreen_t) << c.transform;
            EXPECT_EQ(buffer, Bytes(c.size, 0x5A)) << "left alone";
        } else {
            EXPECT_NO_THROW(bio::ApplyScreenTransform(buffer, c.transform)) << c.transform;
            // An accepted buffer keeps its size.
            EXPECT_EQ(buffer.size(), c.size);
        }
    }
}

TEST(ScreenBitmapTest, OneBitScreenKeepsItsDepthAndTurnsWithFlagA)
{
    const bio::ScreenFormat_t format = bio::GetScreenFormats().at(95);
    // The first two entries of the product's fixed palette.
    const std::vector<bio::PaletteEntry_t> palette(format.palette, format.palette + 2);
    for (const std::uint8_t flagA : {0, 1}) {
        bio::ScreenHeader_t header;
        header.flagA = flagA;
        header.flagB = 1;
        header.bitsPerPixel = 1;
        header.width = 160;
        header.height = 100;
        header.bytesPerRow = 20;
        Bytes info, pixels;
        bio::MakeScreenBitmap(format, header, palette, Bytes(2000, 0), info, pixels);
        // A 40-byte header followed by two four-byte palette entries.
        ASSERT_EQ(info.size(), 40u + 8u);
        const auto le32 = [&](std::size_t at) { return info[at] | info[at + 1] << 8 | info[at + 2] << 16 | info[at + 3] << 24; };
        // Width and height, at offsets 4 and 8, trade places when flagA is set, so 160 × 100
        // becomes 100 × 160.
        EXPECT_EQ(le32(4), flagA ? 100 : 160);
        EXPECT_EQ(le32(8), flagA ? 160 : 100);
        EXPECT_EQ(info[14], 1);
        EXPECT_EQ(le32(32), 2);
        // Turned, each 100-pixel row of 1 bit needs 13 bytes, padded to 16, so 160 × 16 = 2560.
        // Unturned rows stay at 20 bytes, so 100 × 20 = 2000.
        EXPECT_EQ(pixels.size(), flagA ? 16u * 160 : 20u * 100);
        // White first, then black, each with a zero fourth byte.
        EXPECT_EQ(Bytes(info.begin() + 40, info.end()), (Bytes{255, 255, 255, 0, 0, 0, 0, 0}));
    }
}

// ---- Whole captures through the dialog ------------------------------------------------------

struct Seen_t {
    // Guards boxes between the message-box hook and the test's reads.
    std::mutex mutex;
    std::vector<std::string> boxes;
};
Seen_t* g_seen = nullptr;
// Views come from a factory that takes no arguments, so the fixture's cancel event reaches them
// through this pointer. It is set in SetUp and cleared in TearDown.
thr::Event_t* g_cancel = nullptr;

class View_t : public test::QuietProgressView_t {
public:
    // Every progress view the dialog makes returns the fixture's cancel event, so setting m_cancel
    // cancels the capture.
    thr::Event_t& CancelRequest() override { return *g_cancel; }
};

sim::ScreenSetup_t Screen(std::uint16_t product, std::uint32_t bits, std::uint32_t width, std::uint32_t height,
                          std::uint8_t flagA, std::uint8_t flagB)
{
    sim::ScreenSetup_t s = Small(product, bits, width, height);
    s.flagA = flagA;
    s.flagB = flagB;
    // A picture over the noise: what lies outside it (row padding) stays noise.
    sim::Screen_t::ShowPicture(s, sim::Screen_t::Picture(s, "SCREEN"));
    return s;
}

class ScreenCaptureTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Swaps in a test view factory and message-box view, keeping the old ones to restore
        // later. Every box is recorded and answered with IdOk.
        g_seen = &m_seen;
        g_cancel = &m_cancel;
        m_oldView = tui::SetViewFactory([] { return std::make_unique<View_t>(); });
        m_oldBox = tui::SetMessageBoxView([this](const std::string& text, std::uint32_t, std::uint32_t) {
            std::lock_guard<std::mutex> lock(m_seen.mutex);
            m_seen.boxes.push_back(text);
            return tui::IdOk;
        });
    }
    // The failure test also calls this between its cases, followed by SetUp, so each call must
    // reset every receiver and restore the saved hooks.
    void TearDown() override
    {
        m_receiver.reset();
        m_usb.reset();
        m_usbFolder.reset();
        tui::SetViewFactory(m_oldView);
        tui::SetMessageBoxView(m_oldBox);
        g_seen = nullptr;
        g_cancel = nullptr;
    }
    sim::Scenario_t Scenario(const sim::ScreenSetup_t& screen)
    {
        sim::ApplicationSetup_t app;
        // Reports the screen's own product number, so the capture is made for that product.
        app.product = {screen.product, 300, {"Unit Software Version 3.00"}};
        app.protocols = "P000 L001 A010";
        m_application = std::make_unique<sim::Application_t>(std::move(app));
        // Kept in the fixture so that tests can count its requests.
        m_screen = std::make_unique<sim::Screen_t>(screen);
        sim::Scenario_t scenario;
        scenario.handlers = {m_screen->Handler(), m_application->Handler()};
        return scenario;
    }
    void StartSerial(const sim::ScreenSetup_t& screen)
    {
        auto transport = std::make_unique<sim::PtyTransport_t>();
        // The path is read before the transport moves into the receiver.
        m_port = transport->SlavePath();
        m_receiver = std::make_unique<sim::Receiver_t>(Scenario(screen), std::move(transport));
        m_receiver->Start();
    }
    void StartUsb(const sim::ScreenSetup_t& screen)
    {
        m_usbFolder = std::make_unique<test::UsbSimFolder_t>();
        sim::UsbSetup_t setup;
        setup.unitId = 5;
        m_usb = std::make_unique<sim::UsbTransport_t>(m_usbFolder->Socket("r0"), setup, Scenario(screen));
        m_usb->Start();
    }
    int CaptureSerial(long rate = 9600)
    {
        // The dialog fills m_info and m_pixels; the failure and cancel tests check that it leaves
        // them alone otherwise.
        bio::SerialGpsScreenShotDialog_t dialog(m_info, m_pixels, m_port, rate);
        return dialog.DoModal();
    }
    int CaptureUsb()
    {
        bio::UsbGpsScreenShotDialog_t dialog(m_info, m_pixels, m_usb->SocketPath());
        return dialog.DoModal();
    }
    std::vector<std::string> Boxes()
    {
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        return m_seen.boxes;
    }
    // Loads the text of a message id so it can be compared with what a box showed.
    static std::string Text(std::uint32_t id) { return glo::StringResource_t(id, GLO_HERE).GetText(); }

    Seen_t m_seen;
    thr::Event_t m_cancel{true, false};
    tui::ViewFactory_t m_oldView;
    tui::MessageBoxView_t m_oldBox;
    std::unique_ptr<sim::Application_t> m_application;
    std::unique_ptr<sim::Screen_t> m_screen;
    std::unique_ptr<sim::Receiver_t> m_receiver;
    std::unique_ptr<test::UsbSimFolder_t> m_usbFolder;
    std::unique_ptr<sim::UsbTransport_t> m_usb;
    std::string m_port;
    Bytes m_info, m_pixels;
};

std::vector<sim::Rgb_t> Colours(std::size_t n, unsigned seed)
{
    // Three noise bytes per colour.
    const Bytes b = Noise(3 * n, seed);
    std::vector<sim::Rgb_t> c(n);
    for (std::size_t k = 0; k < n; ++k)
        c[k] = {b[3 * k], b[3 * k + 1], b[3 * k + 2]};
    return c;
}

TEST_F(ScreenCaptureTest, EachKindAndTransformGivesTheReceiversReferenceBitmap)
{
    struct Case {
        const char* name;
        sim::ScreenSetup_t screen;
    };
    std::vector<Case> cases{
        {"kind 0, 1 bit, as sent, half turn", Screen(95, 1, 20, 12, 0, 0)},
        {"kind 0, 1 bit, bits reversed", Screen(59, 1, 160, 100, 0, 1)},
        {"kind 0, 2 bits, quarter turn counter-clockwise", Screen(48, 2, 30, 17, 1, 0)},
        {"kind 0, 4 bits, own palette, quarter turn clockwise", Screen(118, 4, 21, 9, 1, 1)},
        {"kind 1, 2 bits", Screen(101, 2, 24, 10, 0, 1)},
        {"kind 1, 2 bits, de-interleaved", Screen(113, 2, 32, 10, 0, 1)},
        {"kind 2, remapped", Screen(111, 4, 22, 14, 0, 1)},
        {"kind 2, reversed bit for bit", Screen(282, 4, 40, 20, 1, 1)},
        {"kind 3, receiver's sixteen", Screen(136, 4, 26, 11, 0, 1)},
        {"kind 3, nibbles swapped", Screen(306, 4, 26, 11, 0, 0)},
        {"kind 3, last 28 bytes cleared", Screen(158, 4, 26, 11, 0, 1)},
        {"kind 3, rows recut", Screen(166, 4, 400, 256, 0, 1)},
        {"kind 3, 256 colours", Screen(144, 8, 33, 21, 1, 0)},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        sim::ScreenSetup_t& s = cases[k].screen;
        // 7 shares no factor with 16, so (i × 7 + 3) % 16 is a permutation: 0 → 3, 1 → 10, 2 → 1.
        for (std::uint8_t i = 0; i < 16; ++i)
            s.remap[i] = static_cast<std::uint8_t>((i * 7 + 3) % 16);
        // Products whose kind brings its own palette send no colours. The rest get 2^bits random
        // colours seeded by the case index.
        if (!sim::ScreenKindOf(s.product)->palette.empty())
            s.colours.clear();
        else
            s.colours = Colours(std::size_t{1} << s.bits, static_cast<unsigned>(k));
        if (s.product == 166) {
            // Rows of 204 bytes instead of the 200 that 400 pixels of 4 bits need, so the rows
            // have to be recut.
            s.bytesPerRow = 204;
            s.buffer = Noise(204u * 256, 166);
        }
        // Drawn again once the layout is known: remap table and row length.
        sim::Screen_t::ShowPicture(s, sim::Screen_t::Picture(s, "SCREEN"));
        // Several pixel sections, so that order and palette position matter.
        s.chunk = 40;
        // Odd cases shuffle the sections, and every third case sends the palette last.
        s.shuffle = k % 2 == 1;
        s.paletteLast = k % 3 == 0;
    }
    for (const auto& c : cases) {
        // Each case gets a new receiver, which is reset at the end of the loop.
        StartSerial(c.screen);
        m_info.clear();
        m_pixels.clear();
        {
            std::lock_guard<std::mutex> lock(m_seen.mutex);
            m_seen.boxes.clear();
        }
        // Product 59 is captured at 115200; the check below requires the line to be back at 9600
        // after each capture.
        EXPECT_EQ(CaptureSerial(c.screen.product == 59 ? 115200 : 9600), tui::IdOk) << c.name;
        Bytes info, pixels;
        // The reference is computed on the sim side from the same setup and colours.
        sim::Screen_t::ReferenceBitmap(c.screen, c.screen.colours, info, pixels);
        EXPECT_EQ(m_info, info) << c.name;
        EXPECT_EQ(m_pixels, pixels) << c.name;
        EXPECT_EQ(Boxes(), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(m_receiver->Rate(), 9600u) << c.name << ": the line is back at 9600";
        m_receiver.reset();
    }
}

TEST_F(ScreenCaptureTest, ReceiverPaletteKeepsItsColoursForTheNextCapture)
{
    sim::ScreenSetup_t first = Screen(145, 4, 10, 10, 0, 1);
    first.colours = Colours(16, 99);
    StartSerial(first);
    ASSERT_EQ(CaptureSerial(), tui::IdOk);
    m_receiver.reset();

    sim::ScreenSetup_t second = first;
    second.colours.clear();
    sim::Screen_t::ShowPicture(second, sim::Screen_t::Picture(second, "NEXT"));
    StartSerial(second);
    ASSERT_EQ(CaptureSerial(), tui::IdOk);
    Bytes info, pixels;
    // The second receiver is set up without colours, yet the capture must match a reference drawn
    // with the first capture's colours. Those colours therefore carry over between captures.
    sim::Screen_t::ReferenceBitmap(second, first.colours, info, pixels);
    EXPECT_EQ(m_info, info);
    EXPECT_EQ(m_pixels, pixels);
}

TEST_F(ScreenCaptureTest, UsbCaptureGivesTheReferenceBitmap)
{
    sim::ScreenSetup_t s = Screen(290, 4, 30, 20, 1, 0);
    // A reversed remap: 0 → 15 and 15 → 0.
    for (std::uint8_t i = 0; i < 16; ++i)
        s.remap[i] = static_cast<std::uint8_t>(15 - i);
    StartUsb(s);
    ASSERT_EQ(CaptureUsb(), tui::IdOk);
    Bytes info, pixels;
    sim::Screen_t::ReferenceBitmap(s, {}, info, pixels);
    EXPECT_EQ(m_info, info);
    EXPECT_EQ(m_pixels, pixels);
}

TEST_F(ScreenCaptureTest, FailuresShowTheirMessageAndLeaveTheCallersVectors)
{
    struct Case {
        const char* name;
        sim::ScreenSetup_t screen;
        bool usb;
        std::uint32_t message;
    };
    sim::ScreenSetup_t past = Screen(95, 1, 16, 10, 0, 1);
    // Ten bytes at offset 15 reach 25, past the 20-byte buffer.
    past.extra = {Packet(2, 1, 15, Bytes(10, 1)).GetData()};
    sim::ScreenSetup_t hole = Screen(95, 1, 80, 10, 0, 1);
    // 80 pixels of 1 bit make 10-byte rows, so 100 bytes go out in five 20-byte chunks, one of
    // which is left out.
    hole.chunk = 20;
    hole.leaveOut = 1;
    sim::ScreenSetup_t silent = Screen(95, 1, 16, 10, 0, 1);
    silent.silent = true;
    const Case cases[] = {
        {"product without a screen capture", Screen(100, 1, 8, 8, 0, 1), false, 8600},
        {"chunk past the end", past, false, 8608},
        {"holes at the end", hole, false, 8608},
        {"no answer on serial", silent, false, 8604},
        {"no answer on USB", silent, true, 8603},
    };
    for (const auto& c : cases) {
        if (c.usb)
            StartUsb(c.screen);
        else
            StartSerial(c.screen);
        // Non-empty values that must survive a failed capture unchanged.
        m_info = {1, 2, 3};
        m_pixels = {4};
        {
            std::lock_guard<std::mutex> lock(m_seen.mutex);
            m_seen.boxes.clear();
        }
        // Each failure ends the dialog with IdCancel after exactly one box.
        EXPECT_EQ(c.usb ? CaptureUsb() : CaptureSerial(), tui::IdCancel) << c.name;
        EXPECT_EQ(Boxes(), std::vector<std::string>{Text(c.message)}) << c.name;
        EXPECT_EQ(m_info, (Bytes{1, 2, 3})) << c.name;
        EXPECT_EQ(m_pixels, Bytes{4}) << c.name;
        if (c.message == 8600) {
            // For a product missing from the format table, nothing at all is asked of the screen.
            EXPECT_EQ(m_screen->Requests(), 0u) << "no command 32";
        }
        // Resets the receivers and hooks between cases; gtest runs TearDown once more after the
        // test.
        TearDown();
        SetUp();
    }
}

TEST_F(ScreenCaptureTest, CancelStopsACaptureThatStalls)
{
    sim::ScreenSetup_t s = Screen(95, 1, 16, 10, 0, 1);
    s.stallAfterHeader = true;
    StartSerial(s);
    // Waits until the receiver has taken the capture request, then lets it stall a while before
    // cancelling.
    std::thread cancel([&] {
        while (m_screen->Requests() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_cancel.Set();
    });
    // DoModal returns on the cancel, and the thread is joined only afterwards.
    EXPECT_EQ(CaptureSerial(), tui::IdCancel);
    cancel.join();
    // A cancel shows no box and leaves the vectors, empty at the start, still empty.
    EXPECT_TRUE(Boxes().empty()) << "a cancel shows nothing";
    EXPECT_TRUE(m_info.empty());
}

} // namespace
