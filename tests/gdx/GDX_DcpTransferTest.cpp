// The data-card programmer device and its transfers behind the real dialog, against the
// simulated programmer: a 2 MB card of 4 KB blocks with bad blocks 3 and 100. User data sent
// and received back, the cards a send or a receive meets (blank, maps only, foreign images,
// damaged files), the questions and messages with scripted answers, every row of the catch
// ladder, cancels in each phase and power cut at every step of a send.

#include "adm/ADM_FileWriter.h"
#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_AvtnCardProgrammer.h"
#include "gdx/GDX_DataCardProgrammer.h"
#include "gdx/GDX_DcpMedia.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "mpl/MPL_FileMedia.h"
#include "os/OS_DcpDevice.h"
#include "os/OS_System.h"
#include "afx/AFX_MessageBoxTypes.h"
#include "tests/adm/ADM_TestDatabase.h"
#include "tests/adm/ADM_TestImage.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "tests/gdb/GDB_RecordFiles.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/DcpRig.h"
#include "tests/support/HostFiles.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/MapProductSet.h"
#include "tests/support/RaisedAt.h"
#include "tests/support/RecordingProgressView.h"
#include "tests/support/Room.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TempFolder.h"
#include "thr/THR_Progress.h"
#include "tui/TUI_ProgressView.h"
#include "usb/USB_DataCard.h"
#include "usb/USB_EzUsbDevice.h"
#include "win/WIN_Disk.h"
#include "win/WIN_SmartTempFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <deque>
#include <filesystem>
#include <array>
#include <functional>
#include <map>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <optional>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Phased = thr::PhasedProgress_t<usb::Phase_t>;
using Files = std::vector<std::pair<std::string, std::string>>;

// One temporary folder and registry for the whole program, with installed map products: the
// settings records and the product directory are built once per process. Family 5 has two
// maps, each in a leaf image of its product, and a map index with its sort file.
constexpr std::uint16_t kFamily = 5;
constexpr std::uint32_t kProduct = std::uint32_t{kFamily} << 16 | 1;

const test::MapProductSet& Products()
{
    static const test::MapProductSet products = [] {
        test::Sandbox("picora-dcp-transfer");
        return test::MapProductSet({test::MapProductSet::TwoMapFamily(kFamily, "Coast")});
    }();
    return products;
}

class SandboxEnvironment_t : public testing::Environment {
public:
    void SetUp() override { Products(); }
};

// Map n (1 or 2) of the family as the database chooses it.
gdb::Map_t MapOf(std::uint32_t n) { return gdb::Map_t(500 + n, "Map " + std::to_string(n), kProduct, "Map", ""); }
[[maybe_unused]] testing::Environment* const g_sandbox = testing::AddGlobalTestEnvironment(new SandboxEnvironment_t);

// The work files, data files and index files the transfers left in the temporary folder.
std::vector<std::string> LeftOver()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(test::Sandbox("picora-dcp-transfer") / "tmp")) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".tmp" || extension == ".MDR" || extension == ".SRT"))
            names.push_back(entry.path().filename().string());
    }
    return names;
}

// Presses Cancel when the status line shows the trigger text.
std::string g_cancelAt;

class CancellingView_t : public test::ClosingProgressView_t {
public:
    using ClosingProgressView_t::ClosingProgressView_t;
    void SetItemText(std::uint32_t item, const std::string& text) override
    {
        ClosingProgressView_t::SetItemText(item, text);
        if (!g_cancelAt.empty() && text == g_cancelAt)
            CancelRequest().Set();
    }
};

std::string Text(std::uint32_t id) { return glo::StringResource_t(id, GLO_HERE).GetText(); }
std::string Format(std::uint32_t id, const std::vector<std::string>& args)
{
    return glo::StringResource_t(id, GLO_HERE).Format(args, GLO_HERE);
}

// The files of a partition, by name, each as its size and a hash of its bytes.
using Listing = std::map<std::string, std::string>;

std::string Digest(const std::string& bytes)
{
    return std::to_string(bytes.size()) + "/" + std::to_string(std::hash<std::string>{}(bytes));
}

test::Journal_t* g_seen = nullptr;

// What the partition cases send: a database of every kind, one with a single waypoint without a
// proximity alarm, and a data file with maps.
struct Sendables_t {
    gdb::Database_t sent{gdb::Name_t("Sent"), 10};
    gdb::Database_t plain{gdb::Name_t("Plain"), 10};
    std::string maps = gdbtest::DataFile("TVA_maps_volume_products.TVA");

    Sendables_t()
    {
        admtest::Fill(sent);
        plain.InsertWaypoint(admtest::Key("ONLY"), admtest::Point(5, 6, "no alarm"));
        plain.EndTransaction();
    }
};

// A map partition's files, and its listing as CardImage gives it.
Files MapFiles() { return {{"TROVISTA.TVA", gdbtest::DataFile("TVA_maps_volume_products.TVA")}, {"T1.TRE", "tiles"}}; }
Listing MapListing()
{
    Listing listing;
    for (const auto& [name, bytes] : MapFiles())
        listing[name] = Digest(bytes);
    return listing;
}

class DcpTransfer : public testing::Test {
public:
    static void Where(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const glo::Exception_t& e) {
            ADD_FAILURE() << typeid(e).name() << " " << e.GetSourceFile() << ":" << e.GetLine();
        }
    }
    void SetUp() override
    {
        g_seen = &seen;
        oldView = tui::SetViewFactory([] { return std::make_unique<CancellingView_t>(*g_seen); });
        oldBox = tui::SetMessageBoxView([this](const std::string& text, std::uint32_t type, std::uint32_t) {
            seen.AddBox(text);
            std::lock_guard<std::mutex> lock(answerLock);
            if ((type & 0xF) != 0x4 || answers.empty())
                return (type & 0xF) == 0x4 ? afx::IdYes : tui::IdOk;
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
        rig.PlantTable(0, {{3, 100}});
        Erase();
    }
    void TearDown() override
    {
        g_cancelAt.clear();
        tui::SetViewFactory(oldView);
        tui::SetMessageBoxView(oldBox);
        g_seen = nullptr;
    }

    std::uint32_t Capacity() { return rig.Open()->Capacity(); }

    void Erase()
    {
        auto card = rig.Open();
        Phased progress(0, usb::Phase_t::Started);
        card->Erase(progress);
    }

    // An image of these partitions (label, files) laid out for the card, written onto it whole.
    // `full` makes the last partition take every sector left but `leftSectors`; `foreign` clears
    // the update flag as another program's image writer leaves it. A partition that does not
    // take the rest has room for its files and at least `leastBlocks` blocks.
    void PutImage(const std::vector<std::pair<std::string, Files>>& partitions, bool full = false, bool foreign = false,
                  std::uint16_t leastBlocks = 100, std::uint64_t leftSectors = 0)
    {
        const fs::path path = folder / "image.img";
        fs::remove(path);
        {
            thr::Event_t never(true, false);
            mpl::FileMedia_t media(path.string(), false, "", nullptr, never);
            dsk::Disk_t disk(media, 32, dsk::ComputeGeometry(Capacity()), false);
            for (std::size_t i = 0; i < partitions.size(); ++i) {
                const auto& [label, files] = partitions[i];
                std::vector<std::uint32_t> sizes;
                for (const auto& file : files)
                    sizes.push_back(static_cast<std::uint32_t>(file.second.size()));
                const dsk::PartitionParams_t params(sizes, std::uint8_t{2});
                dsk::PrivPartition_t& partition =
                    full && i + 1 == partitions.size()
                        ? disk.CreatePartition(label, dsk::SectorCount_t(disk.GetUnpartitionedSectors() - leftSectors))
                        : disk.CreatePartition(label, dsk::SectorCount_t(std::max(params.totalBlocks, leastBlocks),
                                                                         params.blockExponent));
                partition.FormatForFiles(sizes);
                test::WriteImageFiles(partition, files);
            }
            disk.Close();
        }
        std::string image = test::ReadHostFile(path);
        if (foreign)
            image[14] = static_cast<char>(image[14] & ~1);
        std::fill(image.begin() + 512, image.begin() + 1024, '\0');
        auto card = rig.Open();
        Phased progress(0, usb::Phase_t::Started);
        card->Erase(progress);
        std::istringstream in(image);
        card->WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
    }

    // The card's image: each partition's label-less listing of files and contents (of the first
    // `most` partitions).
    std::vector<Listing> CardImage(std::size_t most = std::numeric_limits<std::size_t>::max())
    {
        thr::Event_t never(true, false);
        gdx::DcpMedia_t media(rig.Name(), never, true);
        dsk::Disk_t disk(media, 8);
        std::vector<Listing> partitions;
        for (std::size_t i = 0; i < std::min(disk.GetPartitionCount(), most); ++i) {
            Listing listing;
            for (const dsk::File_t& entry : disk.GetPartition(i).GetRootDirectory()) {
                if (entry.IsSystem())
                    continue;
                dsk::File_t file(entry);
                file.Open(dsk::File_t::ModeRead);
                std::string bytes(file.GetSize(), '\0');
                file.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
                listing[entry.GetName()] = Digest(bytes);
            }
            partitions.push_back(listing);
        }
        return partitions;
    }

    std::vector<std::string> Names(const Listing& listing)
    {
        std::vector<std::string> names;
        for (const auto& entry : listing)
            names.push_back(entry.first);
        return names;
    }

    // The handheld file the writer makes of the database.
    static std::string HandheldFile(const gdb::Database_t& database, const char* name)
    {
        admtest::Image image;
        dsk::File_t file(name, image.Root(), dsk::File_t::ModeWrite);
        adm::FileWriter_t writer(database);
        thr::Progress_t progress;
        const std::string kind = name;
        if (kind == "USERDATA.WPT")
            writer.WriteWaypoints(file, progress);
        else if (kind == "USERDATA.PRX")
            writer.WriteProximityWaypoints(file, progress);
        else if (kind == "USERDATA.RTE")
            writer.WriteRoutes(file, progress);
        else
            writer.WriteTracks(file, progress);
        file.Close();
        return image.Get(name);
    }

    void Answer(std::initializer_list<int> list)
    {
        std::lock_guard<std::mutex> lock(answerLock);
        answers.assign(list);
    }

    // The card's file kept aside, and put back with no faults, hooks or log.
    void Keep()
    {
        rig.Programmer().Unplug();
        fs::copy_file(rig.CardFile(), folder / "kept.card", fs::copy_options::overwrite_existing);
        rig.Programmer().Replug();
    }
    void PutBack()
    {
        rig.Programmer().Unplug();
        fs::copy_file(folder / "kept.card", rig.CardFile(), fs::copy_options::overwrite_existing);
        rig.Programmer().Replug();
        rig.Programmer().SetFaults({});
        rig.Programmer().OnServed({});
        rig.Programmer().ClearLog();
    }

    // Ends what CancelAt set up.
    void PutBackFaults()
    {
        rig.Programmer().OnServed({});
        rig.Programmer().SetFaults({});
    }

    // After a send that CancelAt stopped: it ended cancelled with no message, the card's table
    // holds `bad` and the card opens again with its maps and user data.
    void ExpectCancelledWithTheMapsKept(const std::set<std::uint16_t>& bad)
    {
        PutBackFaults();
        EXPECT_TRUE(seen.Has("ended 2"));
        EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
        EXPECT_EQ(rig.Open()->BadBlocks().BadBlocks(), bad);
        std::vector<Listing> image;
        Where([&] { image = CardImage(); });
        EXPECT_EQ(image.size(), 2u);
        if (!image.empty()) {
            EXPECT_EQ(image[0], MapListing());
        }
    }

    // Presses Cancel as the programmer serves the k-th request since then. The answer to the
    // next one waits long enough for the Cancel to reach the worker: within the time a cancel
    // waits for an answer, or with `late` beyond it (and the answer after it too).
    void CancelAt(std::uint64_t k, bool late)
    {
        sim::dcp::CardFaults_t faults;
        faults.slowAt = k + 1;
        faults.slowCount = late ? 2 : 1;
        faults.slowBy = std::chrono::milliseconds(late ? 700 : 200);
        static_assert(usb::EzUsbDevice_t::StopGrace > 200 && usb::EzUsbDevice_t::StopGrace < 700);
        rig.Programmer().SetFaults(faults);
        rig.Programmer().OnServed([this, k](std::uint64_t n) {
            if (n == k)
                if (thr::Event_t* cancel = seen.cancel.load())
                    cancel->Set();
        });
    }

    // The blocks left blank but the bad ones take older bytes: no block is blank.
    void UseEveryBlock()
    {
        const std::uint32_t pagesPerBlock = rig.Chip().PagesPerBlock();
        for (std::uint32_t b = 1; b < rig.Blocks(); ++b)
            if (b != 3 && b != 100 && rig.Erased(b * pagesPerBlock) && rig.Erased((b + 1) * pagesPerBlock - 1))
                rig.PlantBytes(std::uint64_t{b} * rig.Chip().blockBytes,
                               std::vector<std::uint8_t>(rig.Chip().blockBytes, 0x5A));
    }

    // Every block's raw pages.
    std::vector<std::vector<std::uint8_t>> EveryBlock()
    {
        std::vector<std::vector<std::uint8_t>> blocks;
        for (std::uint32_t b = 0; b < rig.Blocks(); ++b)
            blocks.push_back(rig.Block(b));
        return blocks;
    }

    test::DcpRig_t rig{{0x98, 0xEA, 1, true}};
    test::TempFolder folder{"picora-dcp-transfer"};
    test::Journal_t seen;
    tui::ViewFactory_t oldView;
    tui::MessageBoxView_t oldBox;
    std::mutex answerLock;
    std::deque<int> answers;
    std::unique_ptr<gdx::DataCardProgrammer_t> owned = std::make_unique<gdx::DataCardProgrammer_t>("Card", rig.Name());
    gdx::DataCardProgrammer_t& device = *owned;
};

// Data types of a request: 1 waypoints, 2 routes, 3 tracks (0 maps).
const std::set<int> kUserData{1, 2, 3};

// A big-endian field of a logged request's set-up.
std::uint32_t SetupField(const sim::dcp::LogEntry_t& entry, std::size_t at)
{
    const std::vector<std::uint8_t>& setup = entry.data;
    return std::uint32_t{setup.at(at)} << 24 | std::uint32_t{setup.at(at + 1)} << 16 |
           std::uint32_t{setup.at(at + 2)} << 8 | std::uint32_t{setup.at(at + 3)};
}

bool IsVendor(const sim::dcp::LogEntry_t& entry, std::uint8_t request)
{
    return entry.kind == sim::dcp::LogEntry_t::Kind_t::Vendor && entry.request == request;
}

// The erase requests of a programmer's log (one chip): where each stands, counted from 1, and the
// blocks it erases.
struct EraseRequest_t {
    std::uint64_t at;
    std::uint32_t block, count;
};

std::vector<EraseRequest_t> EraseRequests(const std::vector<sim::dcp::LogEntry_t>& log, std::uint32_t blockBytes)
{
    std::vector<EraseRequest_t> erases;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (IsVendor(log[i], usb::RequestErase))
            erases.push_back({i + 1, SetupField(log[i], 2) / blockBytes, SetupField(log[i], 6)});
    return erases;
}

// The erase requests of the log in stretches: requests that follow each other with only their
// status reads between them.
std::vector<std::vector<EraseRequest_t>> EraseStretches(const std::vector<sim::dcp::LogEntry_t>& log,
                                                        std::uint32_t blockBytes)
{
    std::vector<std::vector<EraseRequest_t>> stretches;
    std::uint64_t next = 0; // where the stretch's next request would stand
    for (const EraseRequest_t& erase : EraseRequests(log, blockBytes)) {
        if (stretches.empty() || erase.at != next)
            stretches.emplace_back();
        stretches.back().push_back(erase);
        next = erase.at + 1;
        while (next <= log.size() && log[next - 1].kind == sim::dcp::LogEntry_t::Kind_t::Read &&
               log[next - 1].size == usb::EraseStatusSize)
            ++next;
    }
    return stretches;
}

// The erase requests from the one at `at` to the end of its write-back, where its blocks are read
// back: the next read from a block's start.
std::vector<EraseRequest_t> ErasesOfWriteBack(const std::vector<sim::dcp::LogEntry_t>& log, std::uint64_t at,
                                              std::uint32_t blockBytes)
{
    std::vector<EraseRequest_t> erases;
    for (std::uint64_t i = at - 1; i < log.size(); ++i) {
        if (IsVendor(log[i], usb::RequestErase))
            erases.push_back({i + 1, SetupField(log[i], 2) / blockBytes, SetupField(log[i], 6)});
        else if (IsVendor(log[i], usb::RequestStartRead) && SetupField(log[i], 2) % blockBytes == 0)
            break;
    }
    return erases;
}


TEST_F(DcpTransfer, UserDataSentToACardWithBadBlocksComesBackTheSame)
{
    gdb::Database_t sent(gdb::Name_t("Sent"), 10);
    admtest::Fill(sent);
    device.Send(sent, kUserData);
    EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
    EXPECT_TRUE(seen.Has("title " + Text(5731)));
    EXPECT_TRUE(seen.Has("5882 Card"));
    EXPECT_TRUE(seen.Has("5883 " + Text(5712)));

    // A blank card gets a new image whose only partition is the user data.
    const std::vector<Listing> image = CardImage();
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(Names(image[0]), (std::vector<std::string>{"USERDATA.PRX", "USERDATA.RTE", "USERDATA.TRK", "USERDATA.WPT"}));

    seen.Clear();
    const gdb::Database_t* received = device.Receive(kUserData);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(gdbtest::ShowAll(*received), gdbtest::ShowAll(sent));
    EXPECT_TRUE(seen.Has("title " + Text(5732)));
    EXPECT_TRUE(seen.Has("5883 " + Text(5713)));
    EXPECT_TRUE(seen.Boxes().empty());
}

// Names of every kind, in every text of the code page, go to the card and come back as they were
// (the card's handheld files hold the code page's bytes).
TEST_F(DcpTransfer, NamesOfTheCodePageComeBackFromTheCard)
{
    gdb::Database_t sent(gdb::Name_t("Sent"), 15);
    sent.InsertWaypoint(admtest::Key("Dock"), admtest::Point(0x100000, 0x100000, ""));
    std::int32_t number = 0;
    for (const test::CodePageText_t& row : test::CodePageTexts(1252)) {
        ++number;
        sent.InsertWaypoint(admtest::Key(row.text), admtest::Point(number * 0x10000, 0, row.text));
        sent.InsertRoute(gdb::RouteId_t(gdb::Name_t(row.text), 0),
                         admtest::RouteThrough(sent, {admtest::Key(row.text), admtest::Key("Dock")}));
        sent.InsertTrack(gdb::TrackId_t(gdb::Name_t(row.text)), admtest::TrackOf(number + 1, true, gdb::Color_t{1}));
    }
    device.Send(sent, kUserData);
    EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
    const gdb::Database_t* received = device.Receive(kUserData);
    ASSERT_NE(received, nullptr);
    EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
    EXPECT_EQ(gdbtest::ShowAll(*received), gdbtest::ShowAll(sent));
}

// A desktop without room for the map image is named in the message as a text of the program, and
// the card is left as it was.
TEST_F(DcpTransfer, ADesktopWithoutRoomForTheImageIsNamedInTheMessage)
{
    PutImage({{"", {{"TROVISTA.TVA", "old data"}}}});
    const std::vector<Listing> before = CardImage();
    gdb::Database_t sent(gdb::Name_t("Sent"), 15);
    sent.InsertMap(MapOf(1));
    sent.EndTransaction();
    test::Room_t room(0);
    const win::VolumesOverride_t seam(room);
    EXPECT_THROW(device.Send(sent, {0}), gdx::IncompleteTransfer_t);
    EXPECT_EQ(seen.Boxes(), std::vector<std::string>{Format(5747, {glo::PathText(win::ApplicationTempFolder())})});
    EXPECT_EQ(CardImage(), before);
}

// The user-data partition a send takes on the cards it meets; the other partition's files stay.
TEST_F(DcpTransfer, TheUserDataPartitionOfEachCard)
{
    Sendables_t sendables;
    gdb::Database_t& sent = sendables.sent;
    gdb::Database_t& plain = sendables.plain;
    const std::string& maps = sendables.maps;

    struct Case_t {
        const char* name;
        std::function<void(DcpTransfer&)> card;
        const gdb::Database_t* database;
        std::set<int> types;
        std::vector<Listing> expected;
    };
    const Case_t cases[] = {
        {"maps filling the card: the map partition shrinks",
         [&](DcpTransfer& t) { t.PutImage({{"MAPS", {{"TROVISTA.TVA", maps}, {"T1.TRE", "tiles"}}}}, true); }, &sent, {1},
         {{{"T1.TRE", Digest("tiles")}, {"TROVISTA.TVA", Digest(maps)}},
          {{"USERDATA.PRX", Digest(HandheldFile(sent, "USERDATA.PRX"))},
           {"USERDATA.WPT", Digest(HandheldFile(sent, "USERDATA.WPT"))}}}},
        {"maps and user data: partition 1 is formatted anew",
         [&](DcpTransfer& t) {
             t.PutImage({{"MAPS", {{"TROVISTA.TVA", maps}}}, {"USERDATA", {{"USERDATA.WPT", "old waypoints"}}}});
         },
         &sent, {2},
         {{{"TROVISTA.TVA", Digest(maps)}}, {{"USERDATA.RTE", Digest(HandheldFile(sent, "USERDATA.RTE"))}}}},
        {"user data alone: only the routes stay",
         [&](DcpTransfer& t) { t.PutImage({{"USERDATA", {{"USERDATA.WPT", "old"}, {"USERDATA.TRK", "old"}}}}); }, &sent,
         {2},
         {{{"USERDATA.RTE", Digest(HandheldFile(sent, "USERDATA.RTE"))}}}},
        {"no proximity distance: no proximity file", [](DcpTransfer&) {}, &plain, {1},
         {{{"USERDATA.WPT", Digest(HandheldFile(plain, "USERDATA.WPT"))}}}},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        Erase();
        seen.Clear();
        Where([&] { c.card(*this); });
        device.Send(const_cast<gdb::Database_t&>(*c.database), c.types);
        EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
        EXPECT_EQ(CardImage(), c.expected);
    }
}

// A user-data partition of a few blocks takes what fits in it; a card with no room for the data,
// or laid out in more partitions than a send knows, is told and left as it was.
TEST_F(DcpTransfer, LittleRoomOrAnUnknownLayoutIsAMessage)
{
    Sendables_t sendables;
    gdb::Database_t& sent = sendables.sent;
    gdb::Database_t& plain = sendables.plain;
    const std::string& maps = sendables.maps;
    const Files mapFiles{{"TROVISTA.TVA", maps}};
    const Files oldData{{"USERDATA.WPT", "old"}};

    struct Case_t {
        const char* name;
        std::function<void(DcpTransfer&)> card;
        const gdb::Database_t* database;
        std::set<int> types;
        std::string box; // empty: sent, the waypoints in the last partition
    };
    const Case_t cases[] = {
        {"a user-data partition of four blocks",
         [&](DcpTransfer& t) { t.PutImage({{"MAPS", mapFiles}, {"USERDATA", oldData}}, false, false, 4); }, &plain, {1},
         ""},
        {"a user-data partition of two blocks",
         [&](DcpTransfer& t) { t.PutImage({{"MAPS", mapFiles}, {"USERDATA", oldData}}, false, false, 2); }, &sent,
         {1, 2, 3}, Text(5776)},
        {"maps leaving eight sectors",
         [&](DcpTransfer& t) { t.PutImage({{"MAPS", mapFiles}}, true, false, 100, 8); }, &plain, {1}, ""},
        {"maps leaving two sectors", [&](DcpTransfer& t) { t.PutImage({{"MAPS", mapFiles}}, true, false, 100, 2); },
         &plain, {1}, Text(5776)},
        {"three partitions",
         [&](DcpTransfer& t) { t.PutImage({{"MAPS", mapFiles}, {"USERDATA", oldData}, {"MORE", oldData}}); }, &plain,
         {1}, Text(5761)},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        Where([&] { c.card(*this); });
        const std::vector<Listing> before = CardImage();
        seen.Clear();
        if (c.box.empty()) {
            device.Send(const_cast<gdb::Database_t&>(*c.database), c.types);
            EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
            const std::vector<Listing> after = CardImage();
            ASSERT_EQ(after.size(), 2u);
            EXPECT_EQ(after[0], before[0]);
            EXPECT_EQ(after[1], (Listing{{"USERDATA.WPT", Digest(HandheldFile(*c.database, "USERDATA.WPT"))}}));
        } else {
            EXPECT_THROW(device.Send(const_cast<gdb::Database_t&>(*c.database), c.types), gdx::IncompleteTransfer_t);
            EXPECT_EQ(seen.Boxes(), std::vector<std::string>{c.box});
            EXPECT_EQ(CardImage(), before);
        }
    }
}

// An image another program wrote is replaced only when the user says yes twice.
TEST_F(DcpTransfer, AForeignImageIsKeptUnlessTheUserAgreesTwice)
{
    gdb::Database_t sent(gdb::Name_t("Sent"), 10);
    admtest::Fill(sent);
    struct Case_t {
        std::initializer_list<int> answers;
        std::vector<std::string> boxes;
        bool sent;
    };
    const Case_t cases[] = {
        {{afx::IdNo}, {Text(5742)}, false},
        {{afx::IdYes, afx::IdNo}, {Text(5742), Text(5741)}, false},
        {{afx::IdYes, afx::IdYes}, {Text(5742), Text(5741)}, true},
    };
    for (const Case_t& c : cases) {
        Where([&] { PutImage({{"USERDATA", {{"USERDATA.WPT", "theirs"}}}}, false, true); });
        const std::vector<Listing> before = CardImage();
        seen.Clear();
        Answer(c.answers);
        if (c.sent) {
            device.Send(sent, {1});
            EXPECT_NE(CardImage(), before);
        } else {
            EXPECT_THROW(device.Send(sent, {1}), gdx::IncompleteTransfer_t);
            EXPECT_EQ(CardImage(), before);
        }
        EXPECT_EQ(seen.Boxes(), c.boxes);
    }
}

// What a receive meets on a card, and what it tells.
TEST_F(DcpTransfer, ReceivesAndTheirMessages)
{
    gdb::Database_t sent(gdb::Name_t("Sent"), 10);
    admtest::Fill(sent);
    const std::string maps = gdbtest::DataFile("TVA_maps_volume_products.TVA");
    std::string badWaypoints = HandheldFile(sent, "USERDATA.WPT");
    badWaypoints[40] = static_cast<char>(badWaypoints[40] ^ 0x5A);
    std::string newer = HandheldFile(sent, "USERDATA.WPT");
    newer[11] = static_cast<char>(200); // the format version's low byte: 200

    struct Case_t {
        const char* name;
        std::function<void(DcpTransfer&)> card;
        std::set<int> types;
        std::vector<std::string> boxes;
        bool completes;
        // What the database holds afterwards: waypoints, routes, tracks, maps.
        std::array<std::size_t, 4> counts;
    };
    const std::string wanted = Text(5767);
    const Case_t cases[] = {
        {"maps only, waypoints asked",
         [&](DcpTransfer& t) { t.PutImage({{"MAPS", {{"TROVISTA.TVA", maps}}}}); }, {1},
         {Format(5762, {Text(5767)})}, false, {0, 0, 0, 0}},
        {"an image of nothing",
         [&](DcpTransfer& t) { t.PutImage({{"USERDATA", {{"OTHER.DAT", "x"}}}}); }, {0, 1, 2, 3},
         {Format(5765, {Text(5766), Text(5767), Text(5768), Text(5769)})}, false, {0, 0, 0, 0}},
        {"damaged waypoints: told, routes and tracks still read",
         [&](DcpTransfer& t) {
             t.PutImage({{"USERDATA",
                          {{"USERDATA.WPT", badWaypoints},
                           {"USERDATA.RTE", HandheldFile(sent, "USERDATA.RTE")},
                           {"USERDATA.TRK", HandheldFile(sent, "USERDATA.TRK")}}}});
         },
         {1, 2, 3}, {Format(5771, {Text(5767)})}, true, {4, 2, 2, 0}},
        {"no proximity file: waypoints still read",
         [&](DcpTransfer& t) { t.PutImage({{"USERDATA", {{"USERDATA.WPT", HandheldFile(sent, "USERDATA.WPT")}}}}); },
         {1}, {}, true, {3, 0, 0, 0}},
        {"a damaged data file leaves the user data and drops the maps",
         [&](DcpTransfer& t) {
             t.PutImage({{"MAPS", {{"TROVISTA.TVA", gdbtest::DataFile("TVA_last_record_cut.TVA")}}},
                         {"USERDATA", {{"USERDATA.TRK", HandheldFile(sent, "USERDATA.TRK")}}}});
         },
         {0, 3}, {}, true, {0, 0, 2, 0}},
        {"maps and tracks", [&](DcpTransfer& t) {
             t.PutImage({{"MAPS", {{"TROVISTA.TVA", maps}}}, {"USERDATA", {{"USERDATA.TRK", HandheldFile(sent, "USERDATA.TRK")}}}});
         },
         {0, 3}, {}, true, {0, 0, 2, 2}},
        {"a file of a newer format", [&](DcpTransfer& t) { t.PutImage({{"USERDATA", {{"USERDATA.WPT", newer}}}}); }, {1},
         {Format(5773, {glo::GetApplicationInfo().GetProductName()})}, false, {0, 0, 0, 0}},
        {"no image", [](DcpTransfer& t) { t.Erase(); }, {1}, {Text(5761)}, false, {0, 0, 0, 0}},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        seen.Clear();
        Where([&] { c.card(*this); });
        const gdb::Database_t* received = nullptr;
        if (c.completes)
            received = device.Receive(c.types);
        else
            EXPECT_THROW(device.Receive(c.types), gdx::IncompleteTransfer_t);
        EXPECT_EQ(seen.Boxes(), c.boxes);
        if (received != nullptr) {
            const std::array<std::size_t, 4> counts{received->GetWaypoints().size(), received->GetRoutes().size(),
                                                    received->GetTracks().size(), received->GetMaps().size()};
            EXPECT_EQ(counts, c.counts);
        }
    }
}

// Every row of the ladder that tells the user something, and the quiet one.
TEST_F(DcpTransfer, CardAndProgrammerFailuresAreMessages)
{
    gdb::Database_t sent(gdb::Name_t("Sent"), 10);
    admtest::Fill(sent);
    struct Case_t {
        const char* name;
        std::function<std::string(DcpTransfer&)> make; // the programmer's name to use
        std::string box;
    };
    const Case_t cases[] = {
        {"no card", [](DcpTransfer& t) { t.rig.Add("krvl1200-1", {0x98, 0xEA, 1, false}); return std::string("krvl1200-1"); },
         Text(5751)},
        {"a card of no known kind",
         [](DcpTransfer& t) { t.rig.Add("krvl1200-2", {0x98, 0x11, 1, true}); return std::string("krvl1200-2"); },
         Text(5752) + "Unknown data card (Mfr=0x98 Dev=0x11)"},
        {"no programmer", [](DcpTransfer&) { return std::string("krvl1200-9"); }, Text(5753)},
        // The card opens with the empty list; the send meets the bad block the list named.
        {"a table damaged with no copy, its bad block written",
         [](DcpTransfer& t) {
             sim::dcp::CardFaults_t faults;
             faults.factoryBad = {1};
             t.rig.Add("krvl1200-3", {0x98, 0xEA, 1, true}, faults);
             test::dcp::Table_t table{{1}};
             table.checksumError = 1;
             t.rig.PlantTable(0, table, "krvl1200-3");
             return std::string("krvl1200-3");
         },
         Text(5755)},
        {"a programmer that refuses a request",
         [](DcpTransfer& t) {
             sim::dcp::CardFaults_t faults;
             faults.refuseRequestAt = 1;
             t.rig.Add("krvl1200-4", {0x98, 0xEA, 1, true}, faults);
             return std::string("krvl1200-4");
         },
         Text(5754) + os::ErrorText(EPIPE)},
        {"a programmer that stops answering",
         [](DcpTransfer& t) {
             sim::dcp::CardFaults_t faults;
             faults.silentAt = 1;
             t.rig.Add("krvl1200-5", {0x98, 0xEA, 1, true}, faults);
             return std::string("krvl1200-5");
         },
         Text(5756)},
    };
    // A programmer that stops answering is given up after the request time-out.
    const int timeout = os::DcpRequestTimeout();
    os::SetDcpRequestTimeout(300);
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        seen.Clear();
        gdx::DataCardProgrammer_t other("Other", c.make(*this));
        EXPECT_TRUE(test::RaisedAt<gdx::IncompleteTransfer_t>([&] { other.Send(sent, {1}); }, "GDX_DataCardProgrammer",
                                                               70));
        EXPECT_EQ(seen.Boxes(), std::vector<std::string>{c.box});
        EXPECT_FALSE(seen.Has("done"));
    }
    os::SetDcpRequestTimeout(timeout);
}

// A cancel in each phase ends the transfer with Cancel and no message, whatever the card was
// doing; a transfer the programmer leaves waiting is ended by the monitor's pipe aborts.
TEST_F(DcpTransfer, ACancelInEachPhaseIsQuiet)
{
    gdb::Database_t sent(gdb::Name_t("Sent"), 10);
    admtest::Fill(sent);
    struct Case_t {
        int direction;
        std::uint32_t phaseText;
        std::optional<std::uint64_t> waitingTransfer;
    };
    // A case with a transfer left waiting presses Cancel once the programmer holds it.
    const Case_t cases[] = {
        {0, 5724, {}}, {0, 5726, {}}, {0, 5720, {}}, {0, 5722, {}}, {0, 0, 40},
        {1, 5727, {}}, {1, 5725, {}}, {1, 5721, {}}, {1, 5723, {}}, {1, 0, 12},
    };
    for (const Case_t& c : cases) {
        // Blocks that left the medium's memory before the cancel are on the card: each case
        // starts from a whole send.
        rig.Programmer().SetFaults({});
        device.Send(sent, kUserData);
        SCOPED_TRACE((c.direction == 0 ? "send " : "receive ") +
                     (c.waitingTransfer ? "with a transfer left waiting" : "at " + Text(c.phaseText)));
        seen.Clear();
        sim::dcp::CardFaults_t faults;
        faults.waitingTransferAt = c.waitingTransfer;
        rig.Programmer().SetFaults(faults);
        rig.Programmer().ClearLog();
        std::atomic<bool> over{false};
        std::thread user;
        if (c.waitingTransfer) {
            user = std::thread([&] {
                const auto waiting = [&] {
                    for (const auto& entry : rig.Programmer().Log())
                        if (entry.kind != sim::dcp::LogEntry_t::Kind_t::Vendor && entry.refused)
                            return true;
                    return false;
                };
                thr::Event_t* cancel = nullptr;
                while ((!over && (cancel = seen.cancel.load()) == nullptr) || (!over && !waiting()))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (!over)
                    cancel->Set();
            });
        } else {
            g_cancelAt = Text(c.phaseText);
        }
        // A cancel that comes after the card's last transfer of the phase may find the
        // transfer finished: that ends with OK. Any other ends with Cancel, and neither shows
        // a message.
        bool cancelled = false;
        try {
            if (c.direction == 0)
                device.Send(sent, kUserData);
            else
                device.Receive(kUserData);
        } catch (const gdx::IncompleteTransfer_t&) {
            cancelled = true;
        }
        over = true;
        if (user.joinable())
            user.join();
        g_cancelAt.clear();
        rig.Programmer().SetFaults({});
        EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
        EXPECT_TRUE(cancelled || !c.waitingTransfer) << "a transfer held by the programmer is ended by the cancel";
        EXPECT_EQ(seen.Has("done"), !cancelled);
        EXPECT_EQ(seen.Has("ended 2"), cancelled);
        EXPECT_EQ(LeftOver(), std::vector<std::string>{});
        // The card still answers with its table.
        EXPECT_EQ(rig.Open()->BadBlocks().BadBlocks(), (std::set<std::uint16_t>{3, 100}));
    }
}

// A send cut from power at any program or erase never reports success; after replugging the
// card keeps its bad-block table, and a receive gives the older database, a message, or only
// records that one of the two sends held.
TEST_F(DcpTransfer, APowerCutAnywhereInASendLosesNothingUnannounced)
{
    gdb::Database_t older(gdb::Name_t("Older"), 10);
    older.InsertWaypoint(admtest::Key("OLD ONE"), admtest::Point(100, 200, "first"));
    older.InsertWaypoint(admtest::Key("OLD TWO"), admtest::Point(300, 400, "second"));
    older.InsertTrack(gdb::TrackId_t(gdb::Name_t("OLD TRACK")), admtest::TrackOf(120, true, 3));
    older.EndTransaction();
    gdb::Database_t newer(gdb::Name_t("Newer"), 10);
    admtest::Fill(newer);

    device.Send(older, kUserData);
    Keep();

    rig.Programmer().SetFaults({});
    device.Send(newer, kUserData);
    const std::uint64_t operations = rig.Programmer().Operations();
    ASSERT_GT(operations, 20u);

    std::set<std::string> known;
    for (const gdb::Database_t* database : {&older, &newer}) {
        std::istringstream lines(gdbtest::ShowAll(*database));
        for (std::string line; std::getline(lines, line);)
            known.insert(line);
    }
    // Every step near the start and the end, and a sample between.
    std::set<std::uint64_t> cuts;
    for (std::uint64_t k = 1; k <= operations; k += 1 + operations / 16)
        cuts.insert(k);
    for (std::uint64_t k = 1; k <= 4; ++k) {
        cuts.insert(k);
        cuts.insert(operations + 1 - k);
    }
    for (std::uint64_t cut : cuts) {
        SCOPED_TRACE("power cut at operation " + std::to_string(cut) + " of " + std::to_string(operations));
        PutBack();
        sim::dcp::CardFaults_t faults;
        faults.powerCutAt = cut;
        rig.Programmer().SetFaults(faults);
        EXPECT_THROW(device.Send(newer, kUserData), gdx::IncompleteTransfer_t);
        EXPECT_TRUE(rig.Programmer().Gone());
        rig.Programmer().Replug();
        rig.Programmer().SetFaults({});
        EXPECT_EQ(rig.Open()->BadBlocks().BadBlocks(), (std::set<std::uint16_t>{3, 100}));
        seen.Clear();
        const gdb::Database_t* received = nullptr;
        try {
            received = device.Receive(kUserData);
        } catch (const gdx::IncompleteTransfer_t&) {
            EXPECT_FALSE(seen.Boxes().empty()) << "a receive that fails says why";
            continue;
        }
        std::istringstream lines(gdbtest::ShowAll(*received));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("V ", 0) != 0) {
                EXPECT_EQ(known.count(line), 1u) << line;
            }
        }
    }
}

// A card whose every block holds something: the image's closing rewrite of block 0 lends block 1,
// the lowest good block, to the table's copy, and its bytes live only in memory until they are
// written back. A Cancel pressed then, with the programmer answering later than a cancel waits
// for an answer, lets the move end first: block 1 keeps its map data and the send ends cancelled.
TEST_F(DcpTransfer, ACancelWhileABlockIsLentToTheTableComesAfterItIsGivenBack)
{
    gdb::Database_t sent(gdb::Name_t("Sent"), 10);
    admtest::Fill(sent);
    const Files mapFiles{{"TROVISTA.TVA", gdbtest::DataFile("TVA_maps_volume_products.TVA")}, {"T1.TRE", "tiles"}};
    Where([&] { PutImage({{"MAPS", mapFiles}, {"USERDATA", {{"USERDATA.WPT", "old"}}}}, true); });
    // The blocks the image leaves blank hold older bytes: no block can take the copy for free.
    UseEveryBlock();
    const std::uint32_t pagesPerBlock = rig.Chip().PagesPerBlock();
    // Block 1's data as a reader sees it.
    const auto blockOne = [&] {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t page = pagesPerBlock; page < 2 * pagesPerBlock; ++page) {
            const std::vector<std::uint8_t> data = rig.Data(page);
            bytes.insert(bytes.end(), data.begin(), data.end());
        }
        return bytes;
    };
    const auto erased = [](const std::vector<std::uint8_t>& bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
    };
    const std::vector<std::uint8_t> before = blockOne();
    ASSERT_FALSE(erased(before)) << "block 1 holds map data";
    Keep();

    // A whole send: block 1 is erased for the copy before block 0, and again to take its bytes
    // back after.
    PutBack();
    device.Send(sent, kUserData);
    ASSERT_TRUE(blockOne() == before) << "a whole send leaves block 1 as it was";
    std::vector<std::uint64_t> erasesOfBlockOne;
    std::uint64_t eraseOfBlockZero = 0;
    const std::vector<sim::dcp::LogEntry_t> log = rig.Programmer().Log();
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::vector<std::uint8_t>& setup = log[i].data;
        if (log[i].kind != sim::dcp::LogEntry_t::Kind_t::Vendor || log[i].request != usb::RequestErase)
            continue;
        const std::uint32_t first = static_cast<std::uint32_t>(setup[2] << 24 | setup[3] << 16 | setup[4] << 8 | setup[5]) /
                                    rig.Chip().blockBytes;
        if (first == 0)
            eraseOfBlockZero = i + 1;
        else if (first == 1)
            erasesOfBlockOne.push_back(i + 1);
    }
    ASSERT_EQ(erasesOfBlockOne.size(), 2u);
    ASSERT_LT(erasesOfBlockOne[0], eraseOfBlockZero);
    ASSERT_GT(erasesOfBlockOne[1], eraseOfBlockZero);

    const struct {
        const char* name;
        std::uint64_t cancelAt; // the request served, counted from the send's start
    } cases[] = {{"after block 1 is erased for the copy", erasesOfBlockOne[0]},
                 {"after block 1 is erased to take its bytes back", erasesOfBlockOne[1]}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutBack();
        seen.Clear();
        sim::dcp::CardFaults_t faults;
        faults.slowAt = c.cancelAt + 1;
        faults.slowCount = 4;
        faults.slowBy = std::chrono::milliseconds(700);
        rig.Programmer().SetFaults(faults);
        rig.Programmer().OnServed([&](std::uint64_t n) {
            if (n == c.cancelAt)
                if (thr::Event_t* cancel = seen.cancel.load())
                    cancel->Set();
        });
        EXPECT_THROW(device.Send(sent, kUserData), gdx::IncompleteTransfer_t);
        rig.Programmer().OnServed({});
        rig.Programmer().SetFaults({});
        EXPECT_TRUE(seen.Has("ended 2"));
        EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
        EXPECT_EQ(rig.Open()->BadBlocks().BadBlocks(), (std::set<std::uint16_t>{3, 100}));
        const std::vector<std::uint8_t> after = blockOne();
        EXPECT_TRUE(after == before) << "block 1 " << (erased(after) ? "is left erased" : "holds other bytes");
    }
}

// Closing the image rewrites block 0, which holds the image's first sector (its partition table):
// from the block's erase on, its bytes live in memory alone until they are written back. A Cancel
// pressed at that erase, with prompt answers or with answers later than a cancel waits for one,
// and whether a blank block takes the table's copy or a block is lent to it, lets block 0 be
// written first: the send ends cancelled and the card opens again with its image and its maps.
TEST_F(DcpTransfer, ACancelAtTheEraseOfBlockZeroLetsItsImageSectorBeWrittenFirst)
{
    gdb::Database_t sent(gdb::Name_t("Sent"), 10);
    admtest::Fill(sent);
    const struct {
        const char* name;
        bool everyBlockUsed;
        bool late;
    } cases[] = {{"a blank block, prompt answers", false, false},
                 {"a blank block, late answers", false, true},
                 {"a block lent, prompt answers", true, false},
                 {"a block lent, late answers", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Erase();
        Where([&] { PutImage({{"MAPS", MapFiles()}, {"USERDATA", {{"USERDATA.WPT", "old"}}}}, true); });
        if (c.everyBlockUsed)
            UseEveryBlock();
        Keep();
        PutBack();
        device.Send(sent, kUserData);
        const std::vector<std::uint8_t> whole = rig.Block(0);
        // The last erase of block 0: the image's close.
        std::uint64_t eraseOfBlockZero = 0;
        for (const EraseRequest_t& erase : EraseRequests(rig.Programmer().Log(), rig.Chip().blockBytes))
            if (erase.block == 0)
                eraseOfBlockZero = erase.at;
        ASSERT_GT(eraseOfBlockZero, 0u);

        PutBack();
        seen.Clear();
        CancelAt(eraseOfBlockZero, c.late);
        EXPECT_THROW(device.Send(sent, kUserData), gdx::IncompleteTransfer_t);
        EXPECT_TRUE(rig.Block(0) == whole) << "block 0 holds what the whole send writes there";
        ExpectCancelledWithTheMapsKept({3, 100});
    }
}

// A send whose files do not all fit in the medium's memory: runs of changed blocks go to the card
// while the files are written, and closing the medium writes back the others in several runs,
// each erased and then written. A Cancel pressed at the first erase of any run lets that run be
// written whole and erases nothing more: no block is left erased, no later run is begun, and the
// card opens again with its maps.
TEST_F(DcpTransfer, ACancelWhileTheImageIsWrittenBackEndsTheRunUnderWayAndStartsNoOther)
{
    gdb::Database_t sent(gdb::Name_t("Sent"), 10);
    admtest::Fill(sent);
    sent.InsertTrack(gdb::TrackId_t(gdb::Name_t("LONG")), admtest::TrackOf(8000, true, 2));
    sent.EndTransaction();
    Where([&] { PutImage({{"MAPS", MapFiles()}, {"USERDATA", {{"USERDATA.WPT", "old"}}}}, true); });
    Keep();
    const std::vector<std::vector<std::uint8_t>> before = EveryBlock();
    PutBack();
    device.Send(sent, kUserData);
    const std::vector<std::vector<std::uint8_t>> after = EveryBlock();
    const std::vector<sim::dcp::LogEntry_t> whole = rig.Programmer().Log();
    const std::vector<std::vector<EraseRequest_t>> stretches = EraseStretches(whole, rig.Chip().blockBytes);
    ASSERT_GE(stretches.size(), 5u) << "write-backs while the files are written, and several at the close";
    const auto erased = [](const std::vector<std::uint8_t>& bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
    };
    // First block and count of each request.
    const auto blocks = [](const std::vector<EraseRequest_t>& requests) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        for (const EraseRequest_t& request : requests)
            pairs.emplace_back(request.block, request.count);
        return pairs;
    };

    for (const std::vector<EraseRequest_t>& stretch : stretches) {
        const std::uint64_t at = stretch.front().at;
        SCOPED_TRACE("Cancel at request " + std::to_string(at) + ", the erase of block " +
                     std::to_string(stretch.front().block));
        PutBack();
        seen.Clear();
        CancelAt(at, false);
        EXPECT_THROW(device.Send(sent, kUserData), gdx::IncompleteTransfer_t);
        PutBackFaults();
        EXPECT_TRUE(seen.Has("ended 2"));
        EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
        std::vector<EraseRequest_t> later;
        for (const EraseRequest_t& erase : EraseRequests(rig.Programmer().Log(), rig.Chip().blockBytes))
            if (erase.at >= at)
                later.push_back(erase);
        EXPECT_EQ(blocks(later), blocks(ErasesOfWriteBack(whole, at, rig.Chip().blockBytes)))
            << "the blocks erased from the Cancel on";
        std::string left; // blocks left erased
        for (std::uint32_t b = 0; b < before.size(); ++b)
            if (const std::vector<std::uint8_t> now = rig.Block(b); erased(now) && !erased(before[b]) && !erased(after[b]))
                left += std::to_string(b) + " ";
        EXPECT_EQ(left, "") << "blocks left erased";
        EXPECT_EQ(rig.Open()->BadBlocks().BadBlocks(), (std::set<std::uint16_t>{3, 100}));
        std::vector<Listing> image;
        Where([&] { image = CardImage(1); });
        EXPECT_EQ(image, std::vector<Listing>{MapListing()});
    }
}

// A card without bad blocks whose block 0 holds an image but no table, with no copy anywhere: the
// send's first opening stores the empty table in block 0, whose other bytes live in memory alone
// meanwhile. A Cancel pressed at block 0's erase, with prompt answers or with answers later than
// a cancel waits for one, lets them be written back first: the send ends cancelled and the card
// opens again with its image.
TEST_F(DcpTransfer, ACancelInTheFirstOpeningOfACardWithoutATableKeepsBlockZero)
{
    gdb::Database_t sent(gdb::Name_t("Sent"), 10);
    admtest::Fill(sent);
    rig.PlantTable(0, {});
    Where([&] { PutImage({{"MAPS", MapFiles()}, {"USERDATA", {{"USERDATA.WPT", "old"}}}}, true); });
    rig.PlantBytes(512, std::vector<std::uint8_t>(512, 0));
    Keep();
    // The data of block 0's pages, but those of the table.
    const auto imagePages = [&] {
        std::vector<std::vector<std::uint8_t>> pages;
        for (std::uint32_t page = 0; page < rig.Chip().PagesPerBlock(); ++page)
            if (page * rig.Chip().pageBytes < 512 || page * rig.Chip().pageBytes >= 1024)
                pages.push_back(rig.Data(page));
        return pages;
    };
    const std::vector<std::vector<std::uint8_t>> before = imagePages();
    PutBack();
    device.Send(sent, kUserData);
    // The first erase of block 0: the first opening's.
    std::uint64_t eraseOfBlockZero = 0;
    for (const EraseRequest_t& erase : EraseRequests(rig.Programmer().Log(), rig.Chip().blockBytes))
        if (erase.block == 0 && eraseOfBlockZero == 0)
            eraseOfBlockZero = erase.at;
    ASSERT_GT(eraseOfBlockZero, 0u);

    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late answers" : "prompt answers");
        PutBack();
        seen.Clear();
        CancelAt(eraseOfBlockZero, late);
        EXPECT_THROW(device.Send(sent, kUserData), gdx::IncompleteTransfer_t);
        EXPECT_TRUE(imagePages() == before) << "block 0 keeps the image's bytes";
        ExpectCancelledWithTheMapsKept({});
    }
}

// Maps and user data sent together: the map image goes onto the card whole (over bad block 3),
// the user data into a partition after it; a receive gives all of it back.
TEST_F(DcpTransfer, MapsAndUserDataComeBackTogether)
{
    gdb::Database_t sent(gdb::Name_t("Sent"), 10);
    admtest::Fill(sent);
    sent.InsertMap(MapOf(1));
    sent.InsertMap(MapOf(2));
    sent.EndTransaction();
    device.Send(sent, {0, 1, 2, 3});
    EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
    // A quick phase may pass before the monitor wakes; the ones shown keep their order.
    std::vector<std::string> phases;
    for (std::uint32_t text : {5716u, 5717u, 5760u, 5748u, 5749u, 5724u})
        phases.push_back("5883 " + Text(text));
    EXPECT_TRUE(test::ShownInOrder(seen.Lines(), phases)) << testing::PrintToString(seen.Lines());
    EXPECT_TRUE(std::any_of(phases.begin(), phases.end(), [&](const std::string& line) { return seen.Has(line); }));

    const std::vector<Listing> image = CardImage();
    ASSERT_EQ(image.size(), 2u);
    EXPECT_EQ(image[0].count("TROVISTA.TVA"), 1u);
    EXPECT_EQ(image[0].count("00000005.MDR"), 1u);
    EXPECT_EQ(Names(image[1]), (std::vector<std::string>{"USERDATA.PRX", "USERDATA.RTE", "USERDATA.TRK", "USERDATA.WPT"}));

    const gdb::Database_t* received = device.Receive({0, 1, 2, 3});
    ASSERT_NE(received, nullptr);
    std::vector<std::uint32_t> maps;
    for (const gdb::Map_t& map : received->GetMaps())
        maps.push_back(map.GetMapNumber());
    EXPECT_EQ(maps, (std::vector<std::uint32_t>{501, 502}));
    const auto withoutMaps = [](const gdb::Database_t& database) {
        std::istringstream lines(gdbtest::ShowAll(database));
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("L ", 0) != 0 && line.rfind("V ", 0) != 0)
                kept += line + "\n";
        return kept;
    };
    EXPECT_EQ(withoutMaps(*received), withoutMaps(sent));

    // A block of the image that stops taking its bytes fails the verification.
    sim::dcp::CardFaults_t faults;
    faults.grownBad[2] = 3;
    rig.Programmer().SetFaults(faults);
    seen.Clear();
    EXPECT_THROW(device.Send(sent, {0}), gdx::IncompleteTransfer_t);
    EXPECT_EQ(seen.Boxes(), std::vector<std::string>{Text(8412)});
}

TEST_F(DcpTransfer, TheDeviceAndTheAviationProgrammer)
{
    EXPECT_EQ(device.GetDataTypes(), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 23}));
    EXPECT_EQ(device.GetMapCapacity(), Capacity());
    gdx::DataCardProgrammer_t gone("Gone", "krvl1200-9");
    EXPECT_THROW(gone.GetMapCapacity(), glo::CommunicationsError_t);

    gdx::AvtnCardProgrammer_t aviation("Aviation", "krvl1300-0");
    EXPECT_EQ(aviation.GetDataTypes(), std::set<int>{17});
    EXPECT_EQ(aviation.GetDevicePath(), "krvl1300-0");
    gdb::Database_t database(gdb::Name_t("D"), 10);
    EXPECT_THROW(aviation.Send(database, {1}), glo::Assert_t);
    EXPECT_THROW(aviation.Receive({1}), glo::Assert_t);
}

} // namespace
