// The image transfer dialogs and their workers against a simulated receiver: progress over
// several images, the write pre-checks and their one message, and receiver image names as
// file names.

#include "bio/BIO_ImageFileName.h"
#include "bio/BIO_SerialGpsSingleXferThread.h"
#include "bio/BIO_SerialGpsXferThread.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Images.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Transport.h"
#include "tests/support/QuietProgressView.h"
#include "win/WIN_Utilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <random>

namespace {

namespace fs = std::filesystem;

struct Seen_t {
    std::mutex mutex;
    std::vector<std::uint32_t> positions;
    std::vector<std::string> boxes;
};
Seen_t* g_seen = nullptr;

class View_t : public test::QuietProgressView_t {
public:
    void SetPos(std::uint32_t position) override
    {
        std::lock_guard<std::mutex> lock(g_seen->mutex);
        g_seen->positions.push_back(position);
    }
};

sim::ImageSlot_t Slot(std::uint16_t handle, int rows, int width, const std::string& name)
{
    std::mt19937 random(handle);
    const unsigned bytesPerRow = (static_cast<unsigned>(width) * 8 + 31) / 32 * 4;
    sim::ImageSlot_t slot;
    slot.handle = handle;
    slot.category = 1;
    slot.name = name;
    slot.definition = sim::MakeDefinition(8, 0, rows, width, bytesPerRow);
    slot.pixels.resize(bytesPerRow * static_cast<unsigned>(rows));
    for (auto& b : slot.pixels)
        b = static_cast<std::uint8_t>(random());
    slot.palette.assign(4u << 8, 0);
    return slot;
}

class XferThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_seen = &m_seen;
        m_oldView = tui::SetViewFactory([] { return std::make_unique<View_t>(); });
        m_oldBox = tui::SetMessageBoxView([this](const std::string& text, std::uint32_t, std::uint32_t) {
            std::lock_guard<std::mutex> lock(m_seen.mutex);
            m_seen.boxes.push_back(text);
            return tui::IdOk;
        });
        char pattern[] = "/tmp/picora-xfer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        m_receiver.reset();
        tui::SetViewFactory(m_oldView);
        tui::SetMessageBoxView(m_oldBox);
        g_seen = nullptr;
        fs::remove_all(m_dir);
    }

    void Start(std::vector<sim::ImageSlot_t> slots)
    {
        sim::ApplicationSetup_t app;
        app.product = {250, 300, {"Unit Software Version 3.00"}};
        app.protocols = "P000 L001 A010 T001 A907 D908";
        m_application = std::make_unique<sim::Application_t>(std::move(app));
        sim::ImagesSetup_t setup;
        setup.categories = {{1, "Pictures"}};
        setup.slots = std::move(slots);
        m_images = std::make_unique<sim::Images_t>(setup);
        sim::Scenario_t scenario;
        scenario.handlers.push_back(m_application->Handler());
        scenario.handlers.push_back(m_images->Handler());
        auto transport = std::make_unique<sim::PtyTransport_t>();
        m_port = transport->SlavePath();
        m_receiver = std::make_unique<sim::Receiver_t>(std::move(scenario), std::move(transport));
        m_receiver->Start();
    }

    static bio::ImageEntry_t Entry(const sim::ImageSlot_t& slot)
    {
        bio::ImageEntry_t e;
        e.handle = slot.handle;
        e.name = slot.name;
        e.definition = bio::D908ImgDef_t(slot.definition);
        return e;
    }

    Seen_t m_seen;
    tui::ViewFactory_t m_oldView;
    tui::MessageBoxView_t m_oldBox;
    fs::path m_dir;
    std::unique_ptr<sim::Application_t> m_application;
    std::unique_ptr<sim::Images_t> m_images;
    std::unique_ptr<sim::Receiver_t> m_receiver;
    std::string m_port;
};

TEST_F(XferThreadTest, ReadingSeveralImagesFillsOneBarToTheEnd)
{
    // 1000, 8 and 24 stored bytes.
    const std::vector<sim::ImageSlot_t> slots{Slot(1, 10, 100, "first"), Slot(2, 2, 4, "../empty"),
                                              Slot(3, 2, 12, "a/b")};
    Start(slots);
    std::vector<bio::ImageEntry_t> entries;
    for (const auto& s : slots)
        entries.push_back(Entry(s));
    bio::SerialGpsXferDialog_t dialog(bio::XferRead, entries, m_dir.string(), m_port, 9600);
    EXPECT_EQ(dialog.DoModal(), tui::IdOk);
    ASSERT_FALSE(m_seen.positions.empty());
    EXPECT_EQ(m_seen.positions.back(), 100u);
    for (std::size_t i = 1; i < m_seen.positions.size(); ++i)
        EXPECT_LE(m_seen.positions[i - 1], m_seen.positions[i]) << "one total for the whole list";
    EXPECT_TRUE(fs::exists(m_dir / "first.bmp"));
    EXPECT_TRUE(fs::exists(m_dir / "empty.bmp")) << "leading dots and separators are removed";
    EXPECT_TRUE(fs::exists(m_dir / "ab.bmp"));
    EXPECT_TRUE(m_seen.boxes.empty());
}

TEST_F(XferThreadTest, WritePreCheckNamesOnlyTheFailingFilesAndSendsNoImage)
{
    const std::vector<sim::ImageSlot_t> slots{Slot(1, 4, 4, "good"), Slot(2, 4, 4, "missing")};
    Start(slots);
    std::vector<std::uint8_t> info, pixels;
    sim::Images_t::ReferenceBitmap(slots[0], info, pixels);
    win::WriteBitmapFile((m_dir / "good.bmp").string(), info, pixels);
    bio::SerialGpsXferDialog_t dialog(bio::XferWrite, {Entry(slots[0]), Entry(slots[1])}, m_dir.string(), m_port, 9600);
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    ASSERT_EQ(m_seen.boxes.size(), 1u);
    EXPECT_NE(m_seen.boxes[0].find("\t" + (m_dir / "missing.bmp").string() + "\n"), std::string::npos) << m_seen.boxes[0];
    EXPECT_EQ(m_seen.boxes[0].find("good.bmp"), std::string::npos);
    EXPECT_EQ(m_images->Opens(), 0u) << "no image packet is sent";
}

TEST_F(XferThreadTest, WritingABitmapOfTheWrongSizeShowsItsPathAndEndsWithCancel)
{
    const std::vector<sim::ImageSlot_t> slots{Slot(1, 4, 4, "one")};
    Start(slots);
    std::vector<std::uint8_t> info, pixels;
    sim::Images_t::ReferenceBitmap(Slot(9, 5, 4, "other"), info, pixels);
    const std::string path = (m_dir / "wrong.bmp").string();
    win::WriteBitmapFile(path, info, pixels);
    bio::SerialGpsSingleXferDialog_t dialog(bio::XferWrite, Entry(slots[0]), path, m_port, 9600);
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    ASSERT_EQ(m_seen.boxes.size(), 1u);
    EXPECT_EQ(m_seen.boxes[0].find("The bitmap " + path), 0u) << m_seen.boxes[0];
    EXPECT_NE(m_seen.boxes[0].find("Please choose bitmaps"), std::string::npos);
    EXPECT_EQ(m_images->Opens(), 0u);
}

TEST(ImageFileNameTest, NamesBecomeSafeFileNames)
{
    struct Case_t {
        const char* name;
        std::string imageName;
        std::string fileName;
    };
    const Case_t cases[] = {
        {"plain", "Splash", "Splash"},
        {"parent", "../x", "x"},
        {"separators", "a/b\\c", "abc"},
        {"empty", "", "Image7"},
        {"only dots", "...", "Image7"},
        {"control characters", std::string("a\x01\tb\x7f", 5), "ab"},
        {"inner dots kept", "v1.2", "v1.2"},
        {"code page 1252", "Caf\xe9", "Caf\xc3\xa9"},
        {"long", std::string(300, 'n'), std::string(bio::MaxImageFileNameBytes, 'n')},
    };
    for (const Case_t& c : cases) {
        bio::ImageEntry_t entry;
        entry.handle = 7;
        entry.name = c.imageName;
        EXPECT_EQ(bio::ImageFileName(entry), c.fileName) << c.name;
    }
    bio::ImageEntry_t entry;
    entry.handle = 1;
    entry.name = std::string(199, 'x') + "\xe9";
    const std::string name = bio::ImageFileName(entry);
    EXPECT_LE(name.size(), bio::MaxImageFileNameBytes);
    EXPECT_NE(static_cast<unsigned char>(name.back()), 0xC3) << "never cut inside a character";
    EXPECT_EQ(bio::ImageFilePath("/tmp/f", entry), "/tmp/f/" + name + ".bmp");
}

} // namespace
