// The image transfer dialogs and their workers against a simulated receiver: progress over
// several images, the write pre-checks and their one message, bitmap files that declare far
// more than an image takes, and receiver image names as file names.

#include "bio/BIO_Bitmap.h"
#include "bio/BIO_ImageFileName.h"
#include "bio/BIO_SerialGpsSingleXferThread.h"
#include "bio/BIO_SerialGpsXferThread.h"
#include "glo/GLO_StringConv.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/QuietProgressView.h"
#include "tests/support/SimImageReceiver.h"
#include "tests/support/TempFolder.h"
#include "win/WIN_Utilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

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
    return test::EightBitSlot(handle, rows, width, name);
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
    }
    void TearDown() override
    {
        m_sim.reset();
        tui::SetViewFactory(m_oldView);
        tui::SetMessageBoxView(m_oldBox);
        g_seen = nullptr;
    }

    void Start(std::vector<sim::ImageSlot_t> slots)
    {
        m_sim = std::make_unique<test::SimImageReceiver_t>(std::move(slots));
        m_sim->Start();
        m_port = m_sim->Port();
        m_images = &m_sim->Images();
    }

    static bio::ImageEntry_t Entry(const sim::ImageSlot_t& slot) { return test::EntryOf(slot); }

    Seen_t m_seen;
    tui::ViewFactory_t m_oldView;
    tui::MessageBoxView_t m_oldBox;
    const test::TempFolder m_folder{"picora-xfer"};
    const fs::path m_dir = m_folder.Path();
    std::unique_ptr<test::SimImageReceiver_t> m_sim;
    sim::Images_t* m_images = nullptr;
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

// Lowers the process's address-space limit to what it holds now and `headroom` more for the
// object's lifetime: an allocation beyond that fails at once instead of taking the machine's
// memory.
class AddressSpaceLimit_t {
public:
    explicit AddressSpaceLimit_t(std::uint64_t headroom)
    {
        std::uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        if (pages == 0 || ::getrlimit(RLIMIT_AS, &m_old) != 0)
            return;
        rlimit lower = m_old;
        lower.rlim_cur = std::min<rlim_t>(pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + headroom, m_old.rlim_max);
        m_set = ::setrlimit(RLIMIT_AS, &lower) == 0;
    }
    ~AddressSpaceLimit_t()
    {
        if (m_set)
            ::setrlimit(RLIMIT_AS, &m_old);
    }
    AddressSpaceLimit_t(const AddressSpaceLimit_t&) = delete;
    AddressSpaceLimit_t& operator=(const AddressSpaceLimit_t&) = delete;
    bool IsSet() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};

// A bitmap file whose header declares `fileSize`, holding the info and pixel bytes and then a
// hole up to `length` bytes: a file of gigabytes that takes no room on the disk.
void WriteStretchedBitmap(const fs::path& path, std::uint32_t fileSize, const std::vector<std::uint8_t>& info,
                          const std::vector<std::uint8_t>& pixels, std::uint64_t length)
{
    std::vector<std::uint8_t> bytes{'B', 'M'};
    const auto dataOffset = static_cast<std::uint32_t>(14 + info.size());
    for (const std::uint32_t value : {fileSize, 0u, dataOffset})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    bytes.insert(bytes.end(), info.begin(), info.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::filesystem::resize_file(path, length);
}

// A bitmap to send is read as far as its headers and the pixels the image takes: a file whose
// header declares gigabytes (sparse here, so it costs no disk) is refused with the bitmap
// message before it is read, under an address-space limit far below what reading it whole
// would take; one that declares a little more than its pixels goes to the receiver.
TEST_F(XferThreadTest, ABitmapDeclaringFarMoreThanAnImageIsRefusedWithoutReadingIt)
{
    const sim::ImageSlot_t slot = Slot(1, 16, 16, "one");
    const sim::ImageSlot_t other = Slot(9, 16, 16, "other");
    Start({slot});
    std::vector<std::uint8_t> info, pixels;
    sim::Images_t::ReferenceBitmap(other, info, pixels);
    const std::uint64_t fourGiB = 0xFFFFFFFFu;

    bio::BitmapInfoHeader_t huge;
    huge.biWidth = 32768;
    huge.biHeight = 32768;
    huge.biBitCount = 32;
    std::vector<std::uint8_t> hugeInfo(bio::BitmapHeaderSize);
    huge.ToBytes(hugeInfo.data());

    struct Case_t {
        const char* name;
        std::uint32_t fileSize;
        std::vector<std::uint8_t> info;
        std::uint64_t length;
        bool accepted;
    };
    const std::uint32_t own = static_cast<std::uint32_t>(14 + info.size() + pixels.size());
    const Case_t cases[] = {
        {"a 16 x 16 bitmap in a file of 4 GiB, the header declaring it all", 0xFFFFFFFFu, info, fourGiB, false},
        {"a header declaring 32768 x 32768 pixels of 32 bits, in a file of 4 GiB", 0xFFFFFFFFu, hugeInfo, fourGiB, false},
        {"a 16 x 16 bitmap declaring 1 MiB more than its pixels", own + (1u << 20), info, own + (1u << 20), true},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / "large.bmp";
        WriteStretchedBitmap(path, c.fileSize, c.info, c.info == info ? pixels : std::vector<std::uint8_t>{}, c.length);
        m_seen.boxes.clear();
        const unsigned opens = m_images->Opens();
        int result = 0;
        {
            const AddressSpaceLimit_t limit(std::uint64_t{1} << 30);
            ASSERT_TRUE(limit.IsSet());
            bio::SerialGpsSingleXferDialog_t dialog(bio::XferWrite, Entry(slot), path, m_port, 9600);
            result = dialog.DoModal();
        }
        if (c.accepted) {
            EXPECT_EQ(result, tui::IdOk);
            EXPECT_TRUE(m_seen.boxes.empty()) << m_seen.boxes.front();
            EXPECT_EQ(m_images->Slot(1).pixels, other.pixels) << "the picture reached the receiver";
        } else {
            EXPECT_EQ(result, tui::IdCancel);
            ASSERT_EQ(m_seen.boxes.size(), 1u);
            EXPECT_EQ(m_seen.boxes[0].find("The bitmap " + path.string()), 0u) << m_seen.boxes[0];
            EXPECT_NE(m_seen.boxes[0].find("Please choose bitmaps"), std::string::npos) << m_seen.boxes[0];
            EXPECT_EQ(m_images->Opens(), opens) << "no image is opened";
        }
        fs::remove(path);
    }
}

// Runs a dialog to its end and lets it go, as the program does: its worker holds the line until
// the dialog goes, so the next dialog on the same port opens it only after that.
template <class Dialog, class... Args>
int RunDialog(Args&&... args)
{
    Dialog dialog(std::forward<Args>(args)...);
    return dialog.DoModal();
}

// The file name a text of the code page becomes, from the table: its UTF-8 without the control
// characters U+0080 to U+009F (a single-byte page's unassigned bytes).
std::string FileNameOf(const std::string& utf8)
{
    std::string name;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        if (utf8[at] == '\xc2' && at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) < 0xA0) {
            ++at;
            continue;
        }
        name += utf8[at];
    }
    return name;
}

// Images named with every text of the code page are received into files named by the texts'
// UTF-8, the names come back from the files as the same texts, the files go back to the
// receiver, and a missing one is named in the message as a text of the program.
TEST_F(XferThreadTest, ImagesNamedInTheCodePageTravelThroughFilesNamedInUtf8)
{
    const auto rows = test::CodePageTexts(1252);
    std::vector<sim::ImageSlot_t> slots;
    for (std::size_t i = 0; i < rows.size(); ++i)
        slots.push_back(Slot(static_cast<std::uint16_t>(i + 1), 2, 4, rows[i].text + " " + std::to_string(i)));
    Start(slots);
    std::vector<bio::ImageEntry_t> entries;
    for (const auto& slot : slots)
        entries.push_back(Entry(slot));
    ASSERT_EQ(RunDialog<bio::SerialGpsXferDialog_t>(bio::XferRead, entries, m_dir, m_port, 9600), tui::IdOk);
    ASSERT_TRUE(m_seen.boxes.empty()) << m_seen.boxes.front();

    std::set<std::string> onDisk;
    for (const auto& file : fs::directory_iterator(m_dir))
        onDisk.insert(file.path().filename().string());
    std::set<std::string> expected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        const std::string stem = FileNameOf(rows[i].utf8) + " " + std::to_string(i);
        expected.insert(stem + ".bmp");
        const std::string back = glo::PathText(fs::path(stem));
        if (rows[i].utf8 == FileNameOf(rows[i].utf8))
            EXPECT_EQ(back, rows[i].text + " " + std::to_string(i));
        else
            EXPECT_EQ(back, "Buy " + std::to_string(i)) << "the control character never reaches a file name";
    }
    EXPECT_EQ(onDisk, expected);

    EXPECT_EQ(RunDialog<bio::SerialGpsXferDialog_t>(bio::XferWrite, entries, m_dir, m_port, 9600), tui::IdOk);
    EXPECT_TRUE(m_seen.boxes.empty()) << m_seen.boxes.front();

    fs::remove(m_dir / (FileNameOf(rows[1].utf8) + " 1.bmp"));
    EXPECT_EQ(RunDialog<bio::SerialGpsXferDialog_t>(bio::XferWrite, entries, m_dir, m_port, 9600), tui::IdCancel);
    ASSERT_EQ(m_seen.boxes.size(), 1u);
    EXPECT_NE(m_seen.boxes[0].find("\t" + m_dir.string() + "/" + rows[1].text + " 1.bmp\n"), std::string::npos)
        << m_seen.boxes[0];
}

// The dialog gets each position the bar moves to once: the rounded percentage (half away from
// zero) after each change of the record, repeats left out.
class Positions_t : public test::QuietProgressDlg_t {
public:
    void SetPos(std::uint32_t position) override { seen.push_back(position); }
    std::vector<std::uint32_t> seen;
};

std::vector<std::uint32_t> ExpectedPositions(std::uint32_t total, const std::vector<std::uint32_t>& adds)
{
    std::vector<std::uint32_t> want;
    std::uint64_t done = 0;
    auto show = [&] {
        // done * 100 / total rounded half away from zero, in integers.
        const std::uint32_t position = total == 0 ? 0 : static_cast<std::uint32_t>((done * 200 + total) / (2 * total));
        if (want.empty() || want.back() != position)
            want.push_back(position);
    };
    show();
    for (std::uint32_t n : adds) {
        done = std::min<std::uint64_t>(done + n, total);
        show();
    }
    return want;
}

TEST(XferProgressTest, EachNewPositionGoesToTheDialogOnce)
{
    struct Case_t {
        const char* name;
        std::uint32_t total;
        std::vector<std::uint32_t> adds;
        std::vector<std::uint32_t> want;
    };
    const Case_t cases[] = {
        {"half a percent rounds up, less stays", 1000, {4, 1, 3, 6, 986}, {0, 1, 100}},
        {"blocks larger than a percent", 400, {100, 100, 100, 100}, {0, 25, 50, 75, 100}},
        {"an empty image", 0, {0, 0}, {0}},
        {"past the total", 10, {7, 7}, {0, 70, 100}},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        Positions_t dialog;
        bio::XferProgress_t progress(dialog);
        progress.SetTotal(c.total);
        for (std::uint32_t n : c.adds)
            progress.Add(n);
        EXPECT_EQ(dialog.seen, c.want);
        EXPECT_EQ(dialog.seen, ExpectedPositions(c.total, c.adds));
    }
    // Blocks of any size against the same rule, reproducible from the seed.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const std::uint32_t total = 1 + random() % 200000;
        std::vector<std::uint32_t> adds;
        for (std::uint64_t sum = 0; sum < total;) {
            adds.push_back(random() % (total / 50 + 2));
            sum += adds.back();
        }
        Positions_t dialog;
        bio::XferProgress_t progress(dialog);
        progress.SetTotal(total);
        for (std::uint32_t n : adds)
            progress.Add(n);
        EXPECT_EQ(dialog.seen, ExpectedPositions(total, adds));
        EXPECT_EQ(dialog.seen.back(), 100u);
    }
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
    const std::string name = bio::ImageFileName(entry).string();
    EXPECT_LE(name.size(), bio::MaxImageFileNameBytes);
    EXPECT_NE(static_cast<unsigned char>(name.back()), 0xC3) << "never cut inside a character";
    EXPECT_EQ(bio::ImageFilePath("/tmp/f", entry), "/tmp/f/" + name + ".bmp");
}

TEST(ImageFileNameTest, OneTransfersNamesAreDistinct)
{
    struct Image_t {
        std::uint16_t handle;
        std::string name;
    };
    // Later duplicates, whatever made them alike (the same name, letter case, what the cleaning
    // removed), take "_" and their handle; a name that a suffix would repeat takes it again.
    const std::vector<Image_t> images = {{1, "Flag"},  {2, "flag"}, {3, "../Flag"}, {4, "Flag_3"},
                                         {5, ""},      {6, "Image5"}, {7, "a/b"},    {8, "ab"},
                                         {9, "Flag"}};
    const std::vector<fs::path> expected = {"Flag",   "flag_2",   "Flag_3",   "Flag_3_4", "Image5",
                                               "Image5_6", "ab",     "ab_8",     "Flag_9"};
    std::vector<bio::ImageEntry_t> entries;
    for (const Image_t& image : images) {
        bio::ImageEntry_t entry;
        entry.handle = image.handle;
        entry.name = image.name;
        entries.push_back(entry);
    }
    EXPECT_EQ(bio::ImageFileNames(entries), expected);
    const std::vector<fs::path> paths = bio::ImageFilePaths("/tmp/f/", entries);
    ASSERT_EQ(paths.size(), entries.size());
    EXPECT_EQ(paths[3], "/tmp/f/Flag_3_4.bmp");
    EXPECT_TRUE(bio::ImageFileNames({}).empty());
}

} // namespace
