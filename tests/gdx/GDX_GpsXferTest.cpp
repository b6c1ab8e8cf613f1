// The receiver database transfers end to end: a serial or USB receiver device's Send and Receive
// run the transfer dialog headless, whose worker and monitor move maps, waypoints, routes and
// tracks to and from the simulated receiver on a pseudo-terminal or on the simulated USB layer.
// The view plays the user: it closes a finished dialog, ticks the turn-off box, or cancels when a
// phase's status text shows.

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_PrivPartition.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_Device.h"
#include "gdx/GDX_GpsXferDialog.h"
#include "gdx/GDX_GpsXferThread.h"
#include "gdx/GDX_MapBuilder.h"
#include "gdx/GDX_SerialGps.h"
#include "gdx/GDX_Settings.h"
#include "gdx/GDX_SizeMessage.h"
#include "gdx/GDX_UsbGps.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "ioa/IOA_Channel.h"
#include "iog/IOG_Channel.h"
#include "mpl/MPL_FileMedia.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/Eventually.h"
#include "tests/support/FailingSystem.h"
#include "tests/support/HostFiles.h"
#include "tests/support/MapProductSet.h"
#include "tests/support/QuietProgressView.h"
#include "tests/support/RecordingProgressView.h"
#include "tests/support/Room.h"
#include "tests/support/Sandbox.h"
#include "tests/support/SimDataReceiver.h"
#include "tests/support/TempFolder.h"
#include "thr/THR_Event.h"
#include "win/WIN_SmartTempFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test::Line_t;

constexpr std::uint16_t kFamily = 5;
constexpr std::uint32_t kProduct = 0x50001;
constexpr std::uint32_t kMapNumber = 501;
constexpr std::int16_t kRegion = 7;

std::string Text(std::uint32_t id)
{
    return glo::StringResource_t(id, "t", 1).GetText();
}

std::string Text(std::uint32_t id, const std::vector<std::string>& arguments)
{
    return glo::StringResource_t(id, "t", 1).Format(arguments, "t", 1);
}

// The sandbox (temporary folder and registry) and the installed family 5: product 0x50001 with
// maps 501 and 502 in its folder, its map-directory index and sort file; made before anything
// reads the registry.
class Products_t : public testing::Environment {
public:
    void SetUp() override
    {
        test::Sandbox("picora-gps-xfer");
        test::FamilySpec family;
        family.id = kFamily;
        family.key = "Family5";
        family.productIds = {kProduct};
        family.index = mdrtest::SmallIndex();
        family.leaves = {{kProduct, kMapNumber, false}, {kProduct, kMapNumber + 1, false}};
        m_set = std::make_unique<test::MapProductSet>(std::vector<test::FamilySpec>{family});
    }

private:
    std::unique_ptr<test::MapProductSet> m_set;
};
[[maybe_unused]] testing::Environment* const g_products = testing::AddGlobalTestEnvironment(new Products_t);

// ---- the user in front of the dialog --------------------------------------------------------

struct User_t {
    enum Tick_t { Never, WhileRunning, AfterDone };
    Tick_t tick = Never;
    // Cancel when the status line shows this text (empty: never); "title" cancels at the
    // worker's title, "question" right after answering a question.
    std::string cancelAt;
    thr::Event_t* cancelButton = nullptr; // the running dialog's
    int answer = afx::IdYes; // to a question
    bool closeWhenDone = true;

    mutable std::mutex mutex;
    std::vector<std::string> lines; // "title ...", "<item> ...", "done", "hide", "ended N", "check N"
    std::vector<std::string> boxes;

    void Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
};
User_t* g_user = nullptr;

class UserView_t : public test::QuietProgressView_t {
public:
    UserView_t() { g_user->cancelButton = &CancelRequest(); }
    ~UserView_t() override { g_user->cancelButton = nullptr; }
    void SetItemText(std::uint32_t item, const std::string& text) override
    {
        if (item != tui::ItemPercentText || text.empty() || text == Text(5796) || text == Text(5730))
            g_user->Add(std::to_string(item) + " " + text);
        if (item == tui::ItemStatusText && !text.empty() && text == g_user->cancelAt)
            CancelRequest().Set();
    }
    void SetTitle(const std::string& text) override
    {
        g_user->Add("title " + text);
        if (g_user->cancelAt == "title" && text != Text(5731) && text != Text(5732))
            CancelRequest().Set();
        if (g_user->tick == User_t::WhileRunning && m_toggle && !m_running) {
            m_running = true;
            m_toggle(true);
        }
    }
    void SetCancelCaption(const std::string&) override
    {
        g_user->Add("done");
        m_done = true;
    }
    void HideProgress() override
    {
        g_user->Add("hide");
        if (m_done && g_user->tick == User_t::AfterDone && m_toggle)
            m_toggle(true);
        if (m_done && g_user->closeWhenDone)
            CancelRequest().Set();
    }
    void Ended(int result) override { g_user->Add("ended " + std::to_string(result)); }
    void ShowCheckBox(std::uint32_t item, const std::string& text, bool checked,
                      std::function<void(bool)> toggled) override
    {
        EXPECT_EQ(item, gdx::GpsXferDialog_t::TurnOffCheckBox);
        EXPECT_EQ(text, Text(5851));
        g_user->Add(std::string("check ") + (checked ? "1" : "0"));
        m_toggle = std::move(toggled);
    }

private:
    std::function<void(bool)> m_toggle;
    bool m_done = false;
    bool m_running = false;
};

// ---- the receiver's data ------------------------------------------------------------------------

constexpr const char* kProtocols = "A010 A100 D108 A101 D120 A200 D202 D108 A300 D301 A400 D403 A900";

// `count` of each kind: waypoints, proximity waypoints, routes of two points, tracks of three.
sim::DataSetup_t Data(int count = 2, const std::string& protocols = kProtocols)
{
    sim::DataSetup_t s;
    s.protocols = protocols;
    for (int i = 0; i < count; ++i) {
        s.waypoints.push_back(test::SimWaypoint("WPT" + std::to_string(i), 0x1000000 * (i + 1), -0x2000000 * (i + 1)));
        sim::Waypoint_t p = test::SimWaypoint("PRX" + std::to_string(i), 0x100000 * (i + 1), 0x200000);
        p.proximity = 250.0f;
        p.symbol = 1; // D403 has a small symbol table of its own
        s.proximity.push_back(p);
        const sim::Waypoint_t a = test::SimWaypoint("RA" + std::to_string(i), 0x8000000, 0x1000000 + i);
        const sim::Waypoint_t b = test::SimWaypoint("RB" + std::to_string(i), 0x8100000, 0x1200000 + i);
        s.routes.push_back(sim::Route_t{{static_cast<std::uint8_t>(i + 1), "ROUTE " + std::to_string(i)}, {a, b}, {}});
        std::vector<sim::TrackPoint_t> points;
        for (int j = 0; j < 3; ++j)
            points.push_back({0x4000000 + 0x1000 * j, 0x5000000 + i, 0x21000000u + 60u * static_cast<std::uint32_t>(j),
                              10.5f, 0.0f, 0.0f, 0, static_cast<std::uint8_t>(j == 0)});
        s.tracks.push_back(sim::Track_t{{1, 3, "TRACK " + std::to_string(i), 0}, points});
    }
    s.categories.assign(16, "");
    s.categories[1] = "HOME";
    return s;
}

sim::FilesSetup_t StoredDataFile()
{
    sim::DataFile_t file;
    file.maps = {sim::DataFileMap_t{kProduct, kMapNumber, "Map 1", "MAP 1", "", {}}};
    file.products = {sim::DataFileProduct_t{kProduct, "Family5"}};
    sim::FilesSetup_t files;
    files.files["TROVISTA.TVA"] = sim::WriteDataFile(file);
    return files;
}

test::SimMapSetup_t Maps(std::uint32_t memory = 1u << 20, std::optional<std::uint8_t> status = std::nullopt)
{
    test::SimMapSetup_t maps;
    maps.memory = {static_cast<std::uint16_t>(kRegion), 2, memory, status};
    return maps;
}

// ---- a device on the simulated receiver ---------------------------------------------------------

class Rig_t {
public:
    Rig_t(Line_t line, sim::DataSetup_t data, sim::FilesSetup_t files = {}, test::SimMapSetup_t maps = Maps(),
          bool pace = false, std::uint32_t rate = 115200)
        : line(line), receiver(line, std::move(data), std::move(files), pace, std::move(maps))
    {
        ioa::DeviceRecord_t record;
        record.portName = receiver.Port();
        record.displayName = "Unit";
        record.productData = ioa::ProductData_t(test::SimDataReceiver_t::ProductId, 300, {"Unit"});
        if (line == Line_t::Pty) {
            auto serial = std::make_unique<Serial_t>(record);
            serial->rate = rate;
            device = std::move(serial);
        } else {
            device = std::make_unique<gdx::UsbGps_t>(record);
        }
    }

    // A serial receiver whose transfer rate the test chooses (no settings panel here).
    class Serial_t : public gdx::SerialGps_t {
    public:
        using gdx::SerialGps_t::SerialGps_t;
        std::uint32_t GetTransferRate() override { return rate; }
        std::uint32_t rate = 115200;
    };

    // The device's transfer dialog run modally as the device runs it, with a work file of the
    // test's choosing.
    int RunDialog(int direction, const fs::path& workFile, gdb::Database_t& database, const std::set<int>& kinds)
    {
        if (line == Line_t::Pty) {
            gdx::SerialGpsXferDialog_t dialog(direction, workFile, database, kinds, false, receiver.Port(), 115200);
            return dialog.DoModal();
        }
        gdx::UsbGpsXferDialog_t dialog(direction, workFile, database, kinds, false, receiver.Port());
        return dialog.DoModal();
    }

    std::vector<std::uint16_t> Commands() { return receiver.Application().Commands(); }
    // The receiver acknowledges a command before it acts on it: the count of `expected` is
    // waited for a while, then whatever count there is.
    std::size_t TurnOffs(std::size_t expected)
    {
        const auto count = [this] {
            const auto c = Commands();
            return static_cast<std::size_t>(std::count(c.begin(), c.end(), ioa::CmdTurnOff));
        };
        test::Eventually([&] { return count() >= expected; });
        return count();
    }

    Line_t line;
    test::SimDataReceiver_t receiver;
    std::unique_ptr<gdx::Gps_t> device;
};

class GpsXfer : public testing::TestWithParam<Line_t> {
protected:
    void SetUp() override
    {
        g_user = &user;
        m_oldView = tui::SetViewFactory([] { return std::make_unique<UserView_t>(); });
        m_oldBox = tui::SetMessageBoxView([](const std::string& text, std::uint32_t type, std::uint32_t) {
            std::lock_guard<std::mutex> lock(g_user->mutex);
            g_user->boxes.push_back(text);
            if (g_user->cancelAt == "question" && g_user->cancelButton != nullptr)
                g_user->cancelButton->Set();
            return (type & 0xF) == afx::MbYesNo ? g_user->answer : tui::IdOk;
        });
        gdx::GetSettings().TurnOff.Set(false);
    }
    void TearDown() override
    {
        tui::SetViewFactory(m_oldView);
        tui::SetMessageBoxView(m_oldBox);
        g_user = nullptr;
        // Nothing of a transfer stays in the temporary folder.
        EXPECT_TRUE(TempFiles().empty()) << TempFiles().front();
    }

    static std::vector<std::string> TempFiles()
    {
        std::vector<std::string> names;
        const fs::path folder = win::ApplicationTempFolder();
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        return names;
    }

    // The lines the user saw, without the percent lines.
    std::vector<std::string> Seen() const { return user.Lines(); }
    bool Saw(const std::string& line) const
    {
        const auto lines = Seen();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Whether `first` appears, and `second` after it.
    bool InOrder(const std::vector<std::string>& expected) const
    {
        const auto lines = Seen();
        auto at = lines.begin();
        for (const std::string& line : expected) {
            at = std::find(at, lines.end(), line);
            if (at == lines.end())
                return false;
            ++at;
        }
        return true;
    }

    // The status texts shown keep the order given; the monitor may miss a phase that ends
    // before it wakes, never reorder them.
    bool StatusesInOrder(const std::vector<std::uint32_t>& ids) const
    {
        std::vector<std::string> expected;
        for (std::uint32_t id : ids)
            expected.push_back("5882 " + Text(id));
        return test::ShownInOrder(Seen(), expected);
    }

    User_t user;
    tui::ViewFactory_t m_oldView;
    tui::MessageBoxView_t m_oldBox;
};

std::string LineName(const testing::TestParamInfo<Line_t>& info)
{
    return test::LineName(info.param);
}

const std::set<int> kAllTypes = {0, 1, 2, 3};

// ---- receive ----------------------------------------------------------------------------------

TEST_P(GpsXfer, FullReceiveFillsTheDatabaseAndShowsEachPhase)
{
    Rig_t rig(GetParam(), Data(), StoredDataFile());
    gdb::Database_t* db = nullptr;
    db = rig.device->Receive(kAllTypes);
    ASSERT_NE(db, nullptr);

    // What the data channel itself receives from an equal receiver is what the worker stored.
    test::SimDataReceiver_t reference(GetParam(), Data(), StoredDataFile(), false, Maps());
    thr::Event_t abort(true, false);
    auto expected = std::make_unique<gdb::Database_t>(gdb::Name_t("x"), 15);
    {
        auto link = reference.OpenLink(abort);
        iog::Channel_t channel(*link);
        iog::Channel_t::Progress_t progress(0, ioa::PhaseStart);
        channel.ReceiveDatabaseFile(*expected, fs::path(test::Sandbox("")) / "reference", progress);
        channel.ReceiveWaypoints(*expected, progress);
        channel.ReceiveRoutes(*expected, progress);
        channel.ReceiveTracks(*expected, progress);
    }
    fs::remove(fs::path(test::Sandbox("")) / "reference");
    EXPECT_EQ(gdbtest::ShowAll(*db), gdbtest::ShowAll(*expected));
    EXPECT_EQ(db->GetWaypoints().size(), 2u + 2u + 4u); // user, proximity, route points
    EXPECT_EQ(db->GetRoutes().size(), 2u);
    EXPECT_EQ(db->GetTracks().size(), 2u);
    ASSERT_EQ(db->GetMaps().size(), 1u);
    EXPECT_EQ(db->GetMaps().begin()->GetMapNumber(), kMapNumber);

    EXPECT_TRUE(InOrder({"title " + Text(5732), "check 0", "title " + Text(5782, {"Unit Software Version 3.00"}),
                         "5882 ", "title " + Text(5711), "5883 " + Text(5713), "done", "hide", "ended 1"}))
        << testing::PrintToString(Seen());
    EXPECT_TRUE(StatusesInOrder({5719, 5727, 5725, 5779, 5721, 5723})) << testing::PrintToString(Seen());
    EXPECT_TRUE(user.boxes.empty()) << user.boxes.front();
    EXPECT_EQ(rig.TurnOffs(0), 0u);
}

struct EmptyCase_t {
    const char* name;
    std::set<int> types;
    std::uint32_t message;
    std::vector<std::uint32_t> names;
};

TEST_P(GpsXfer, AReceiveThatBringsNothingNamesWhatWasEmpty)
{
    const EmptyCase_t cases[] = {
        {"maps", {0}, 5762, {5766}},
        {"waypoints and tracks", {1, 3}, 5763, {5767, 5769}},
        {"three", {0, 2, 3}, 5764, {5766, 5768, 5769}},
        {"all", {0, 1, 2, 3}, 5765, {5766, 5767, 5768, 5769}},
    };
    for (const EmptyCase_t& c : cases) {
        user.boxes.clear();
        Rig_t rig(GetParam(), Data(0));
        EXPECT_THROW(rig.device->Receive(c.types), gdx::IncompleteTransfer_t) << c.name;
        std::vector<std::string> names;
        for (std::uint32_t id : c.names)
            names.push_back(Text(id));
        EXPECT_EQ(user.boxes, std::vector<std::string>{Text(c.message, names)}) << c.name;
    }
}

// ---- send ---------------------------------------------------------------------------------------

// The files of a map image held in memory.
std::map<std::string, std::vector<std::uint8_t>> ImageFiles(const std::vector<std::uint8_t>& bytes)
{
    const fs::path path = fs::path(test::Sandbox("")) / "uploaded.img";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    std::map<std::string, std::vector<std::uint8_t>> files;
    {
        thr::Event_t never(true, false);
        mpl::FileMedia_t medium(path, true, std::string(), nullptr, never);
        dsk::Disk_t disk(medium, 8);
        for (const dsk::File_t& entry : disk.GetPartition(0).GetRootDirectory()) {
            if (entry.IsSystem())
                continue;
            dsk::File_t file(entry);
            file.Open(dsk::File_t::ModeRead);
            std::vector<std::uint8_t> content(file.GetSize());
            file.Read(content.data(), file.GetSize());
            files[entry.GetName()] = content;
        }
    }
    fs::remove(path);
    return files;
}

// A database to send: what a receiver with `count` of each kind and map 101 gave; the
// receiver's device keeps it.
class SendSource_t {
public:
    SendSource_t(Line_t line, int count)
        : m_rig(std::make_unique<Rig_t>(line, Data(count), StoredDataFile())), m_db(m_rig->device->Receive(kAllTypes))
    {
        g_user->lines.clear();
    }
    gdb::Database_t& operator*() const { return *m_db; }
    gdb::Database_t* operator->() const { return m_db; }

private:
    std::unique_ptr<Rig_t> m_rig;
    gdb::Database_t* m_db;
};

TEST_P(GpsXfer, FullSendUploadsTheMapImageAndThenTheUserData)
{
    const SendSource_t db(GetParam(), 2);
    Rig_t rig(GetParam(), Data(0), {}, Maps());
    rig.device->Send(*db, kAllTypes);

    EXPECT_EQ(rig.receiver.Region().Begins(), std::vector<std::int16_t>{kRegion});
    EXPECT_EQ(rig.receiver.Region().Completes(), std::vector<std::uint16_t>{static_cast<std::uint16_t>(kRegion)});
    // The map's sub-files, the data file and the family's trimmed index with its sort file.
    const auto files = ImageFiles(rig.receiver.Region().Bytes());
    std::set<std::string> names;
    for (const auto& [name, bytes] : files)
        names.insert(name);
    const std::string tile = test::MapProductSet::TileName(kFamily, 1);
    EXPECT_EQ(names.count(tile + ".TRE"), 1u) << testing::PrintToString(names);
    EXPECT_EQ(names.count(tile + ".RGN"), 1u) << testing::PrintToString(names);
    EXPECT_EQ(names.count("00000005.MDR"), 1u) << testing::PrintToString(names);
    EXPECT_EQ(names.count("00000005.SRT"), 1u) << testing::PrintToString(names);
    ASSERT_EQ(names.count("TROVISTA.TVA"), 1u);
    EXPECT_FALSE(files.at("TROVISTA.TVA").empty());

    // On USB the receiver takes the last records after the program has closed its link: the
    // transfer-completes of the five kinds say it has them all.
    ASSERT_TRUE(rig.receiver.Data().WaitCompletions(5, 5000));
    const sim::DataUpload_t upload = rig.receiver.Data().Upload();
    EXPECT_EQ(upload.completions.size(), 5u);
    EXPECT_EQ(upload.waypoints.size(), db->GetWaypoints().size());
    EXPECT_EQ(upload.routes.size(), 2u);
    EXPECT_EQ(upload.tracks.size(), 2u);
    EXPECT_EQ(upload.categories.at(1), "HOME");

    if (GetParam() == Line_t::Pty) {
        // The image at the raised rate, the user data at 9600 again.
        for (const sim::RegionChunk_t& chunk : rig.receiver.Region().Chunks())
            ASSERT_EQ(chunk.rate, 115200u);
        EXPECT_TRUE(InOrder({"5883 " + Text(5740, {"9600"}), "5883 " + Text(5745), "5883 " + Text(5740, {"115200"}),
                             "5883 " + Text(5740, {"9600"})}))
            << testing::PrintToString(Seen());
    }
    EXPECT_TRUE(InOrder({"title " + Text(5731), "title " + Text(5781, {"Unit Software Version 3.00"}),
                         "title " + Text(5711), "5883 " + Text(5712), "done", "ended 1"}))
        << testing::PrintToString(Seen());
    EXPECT_TRUE(StatusesInOrder({5716, 5717, 5715, 5718, 5726, 5724, 5778, 5720, 5722})) << testing::PrintToString(Seen());
    EXPECT_TRUE(user.boxes.empty()) << user.boxes.front();
}

// A receiver's abort that answers a data packet ends the send with its message: on the serial
// line it comes with the second-to-last packet's acknowledgement, on USB (no acknowledgements)
// the upload waits for it after the last packet.
TEST_P(GpsXfer, AReceiverAbortAnsweringTheLastDataPacketEndsTheSendWithItsMessage)
{
    const SendSource_t db(GetParam(), 0);
    // The image's data packets, counted on an upload that goes through.
    std::size_t packets = 0;
    {
        Rig_t rig(GetParam(), Data(0), {}, Maps());
        rig.device->Send(*db, {0});
        packets = rig.receiver.Region().Chunks().size();
    }
    ASSERT_GT(packets, 1u);
    user.lines.clear();
    test::SimMapSetup_t maps = Maps();
    maps.region.abortAfter = static_cast<unsigned>(GetParam() == Line_t::Usb ? packets : packets - 1);
    Rig_t rig(GetParam(), Data(0), {}, maps);
    EXPECT_THROW(rig.device->Send(*db, {0}), gdx::IncompleteTransfer_t);
    EXPECT_EQ(user.boxes, std::vector<std::string>{Text(5788)});
    EXPECT_FALSE(Saw("done"));
    // On the serial line the abort follows the acknowledgement of the second-to-last packet, so
    // the last one goes out or not as the two happen to arrive; either way the send fails.
    const std::size_t sent = rig.receiver.Region().Chunks().size();
    EXPECT_LE(sent, packets);
    EXPECT_GE(sent, GetParam() == Line_t::Usb ? packets : packets - 1);
}

struct MemoryCase_t {
    const char* name;
    std::optional<std::uint8_t> status;
    int answer;
    std::uint32_t memory;
    std::vector<std::string> boxes; // expected messages
    bool uploaded;
};

TEST_P(GpsXfer, TheMapMemoryDecidesBeforeAnythingIsUploaded)
{
    const SendSource_t db(GetParam(), 0);
    const MemoryCase_t cases[] = {
        {"busy", 1, afx::IdYes, 1u << 20, {Text(5743)}, false},
        {"unusable", 2, afx::IdYes, 1u << 20, {Text(5743)}, false},
        {"none", 3, afx::IdYes, 1u << 20, {Text(5744)}, false},
        {"replace: no", 4, afx::IdNo, 1u << 20, {Text(5742)}, false},
        {"replace: yes", 4, afx::IdYes, 1u << 20, {Text(5742)}, true},
        {"too small", 0, afx::IdYes, 512, {}, false},
    };
    for (const MemoryCase_t& c : cases) {
        user.boxes.clear();
        user.answer = c.answer;
        Rig_t rig(GetParam(), Data(0), {}, Maps(c.memory, c.status));
        if (c.uploaded) {
            rig.device->Send(*db, {0});
        } else {
            EXPECT_THROW(rig.device->Send(*db, {0}), gdx::IncompleteTransfer_t) << c.name;
        }
        if (std::string(c.name) == "too small") {
            // The whole image against the map memory.
            const win::SmartTempFile_t dataFile(win::ApplicationTempFolder(), "doc", 0);
            const std::uint32_t full = gdx::MapBuilder_t::EstimateImageSize(*db, dataFile.GetName(), false);
            EXPECT_EQ(user.boxes, std::vector<std::string>{gdx::FormatSizeMessage(full, c.memory)});
        } else {
            EXPECT_EQ(user.boxes, c.boxes) << c.name;
        }
        EXPECT_EQ(rig.receiver.Region().Begins().empty(), !c.uploaded) << c.name;
    }
}

TEST_P(GpsXfer, MoreMapsThanTheReceiverTakesAreRefused)
{
    const SendSource_t db(GetParam(), 0);
    for (std::uint32_t n : {kMapNumber + 1, kMapNumber + 2})
        db->InsertMap(gdb::Map_t(n, "Map", kProduct, "Map", ""));
    Rig_t rig(GetParam(), Data(0), {}, Maps());
    EXPECT_THROW(rig.device->Send(*db, {0}), gdx::IncompleteTransfer_t);
    EXPECT_EQ(user.boxes, std::vector<std::string>{Text(5780, {"1"})});
    EXPECT_TRUE(rig.receiver.Region().Begins().empty());
}

// What the user must know ends the transfer with its own message, whole, and the dialog with
// Cancel: the receiver's abort and refusal of a region, a send over the record limit, a desktop
// too small for the image, a map memory that holds the maps but not the whole image, and a
// registry that refuses a category name.
TEST_P(GpsXfer, WhatTheUserMustKnowEndsTheTransferWithItsMessage)
{
    const SendSource_t withMap(GetParam(), 0);
    gdb::Database_t longTrack(gdb::Name_t("x"), 15);
    {
        gdb::Track_t track;
        for (int i = 0; i < 65536; ++i)
            track.Append(gdb::Trackpoint_t(geo::Position_t(i, -i), {}, {}, {}));
        longTrack.InsertTrack(gdb::TrackId_t(gdb::Name_t("LONG")), track);
        longTrack.EndTransaction();
    }
    // The estimates the worker makes with its own empty data file.
    const auto estimates = [](const gdb::Database_t& db) {
        const win::SmartTempFile_t dataFile(win::ApplicationTempFolder(), "doc", 0);
        return std::pair{gdx::MapBuilder_t::EstimateImageSize(db, dataFile.GetName(), false),
                         gdx::MapBuilder_t::EstimateMapsSize(db, dataFile.GetName())};
    };
    const auto [full, maps] = estimates(*withMap);

    struct Case_t {
        const char* name;
        gdb::Database_t* database; // null: a receive
        std::set<int> types;
        test::SimMapSetup_t maps;
        std::uint64_t desktopRoom;
        bool registryFails;
        std::string box;
        // Over USB the image goes out without waiting for the receiver between packets: an
        // abort after the first one may come when the last is gone.
        bool overUsb = true;
    };
    const auto region = [](auto change) {
        test::SimMapSetup_t m = Maps();
        change(m);
        return m;
    };
    const std::uint64_t plenty = std::uint64_t{1} << 40;
    // The desktop folder is named as a text of the program.
    const std::string desktop = glo::PathText(win::ApplicationTempFolder());
    const Case_t cases[] = {
        {"the receiver aborts the upload", &*withMap, {0}, region([](auto& m) { m.region.abortAfter = 1; }), plenty,
         false, Text(5788), false},
        {"the receiver refuses the region", &*withMap, {0}, region([](auto& m) { m.region.status = 1; }), plenty, false,
         Text(5789)},
        {"more track records than a count holds", &longTrack, {3}, Maps(), plenty, false, Text(7596)},
        {"no room on the desktop", &*withMap, {0}, Maps(), full - 1, false, Text(5747, {desktop})},
        {"maps that fit without the index", &*withMap, {0}, Maps(maps), plenty, false,
         gdx::FormatSizeMessage(full, maps)},
        {"a registry that refuses a category name", nullptr, {1}, Maps(), plenty, true,
         Text(5787, {glo::GetApplicationInfo().GetProductName()})},
    };
    for (const Case_t& c : cases) {
        if (GetParam() == Line_t::Usb && !c.overUsb)
            continue;
        SCOPED_TRACE(c.name);
        user.boxes.clear();
        user.lines.clear();
        sim::DataSetup_t data = Data(c.database == nullptr ? 1 : 0);
        data.categories[2] = "NOT STORED";
        Rig_t rig(GetParam(), std::move(data), {}, c.maps);
        test::Room_t room(c.desktopRoom);
        const win::VolumesOverride_t seam(room);
        std::optional<test::FailingSystem_t> registry;
        if (c.registryFails)
            registry.emplace(test::FailingSystem_t::Call::Rename, 1, EIO, true);
        if (c.database != nullptr) {
            EXPECT_THROW(rig.device->Send(*c.database, c.types), gdx::IncompleteTransfer_t);
        } else {
            EXPECT_THROW(rig.device->Receive(c.types), gdx::IncompleteTransfer_t);
        }
        registry.reset();
        EXPECT_EQ(user.boxes, std::vector<std::string>{c.box});
        EXPECT_TRUE(Saw("ended 2"));
        EXPECT_FALSE(Saw("done"));
    }
}

// A work file named by a text of the code page lies under the text's UTF-8 name: the receiver's
// data file is received into it, and the map image is built there and uploaded from it.
TEST_P(GpsXfer, AWorkFileNamedByATextOfTheCodePageLiesUnderItsUtf8Name)
{
    const SendSource_t db(GetParam(), 0);
    const test::TempFolder folder("picora-gps-work");
    const std::vector<std::uint8_t> stored = StoredDataFile().files.at("TROVISTA.TVA");
    for (const test::CodePageText_t& row : test::CodePageTexts(glo::SystemLocale().CodePage().Number())) {
        if (!test::IsValid(row))
            continue;
        SCOPED_TRACE(row.name);
        const fs::path workFile = folder.Path() / glo::TextPath(row.text);
        {
            Rig_t rig(GetParam(), Data(0), StoredDataFile());
            gdb::Database_t received(gdb::Name_t("x"), 15);
            ASSERT_EQ(rig.RunDialog(1, workFile, received, {gdx::KindMaps}), tui::IdOk);
            EXPECT_EQ(received.GetMaps().size(), 1u);
            EXPECT_EQ(test::ReadHostBytes(folder / row.utf8), stored);
        }
        {
            Rig_t rig(GetParam(), Data(0), {}, Maps());
            ASSERT_EQ(rig.RunDialog(0, workFile, *db, {gdx::KindMaps}), tui::IdOk);
            EXPECT_FALSE(rig.receiver.Region().Bytes().empty());
            EXPECT_EQ(test::ReadHostBytes(folder / row.utf8), rig.receiver.Region().Bytes());
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
        fs::remove(folder / row.utf8);
        EXPECT_TRUE(user.boxes.empty()) << user.boxes.front();
    }
}

// ---- kinds the receiver lacks -------------------------------------------------------------------

struct KindsCase_t {
    const char* name;
    int direction;
    std::set<int> types;
    const char* protocols;
    std::vector<int> missing; // kinds named, in order; empty: no message
    bool transfers;
};

TEST_P(GpsXfer, KindsTheReceiverLacksAreNamedOnceAndTheRestMoves)
{
    const KindsCase_t cases[] = {
        {"send without routes", 0, {1, 2}, "A010 A100 D108 A400 D403", {3}, true},
        {"receive without maps and tracks", 1, {0, 1, 3}, "A010 A100 D108", {0, 4}, true},
        {"receive of waypoints without proximity", 1, {1}, "A010 A100 D108", {}, true},
        {"nothing supported", 1, {2, 3}, "A010 A100 D108", {3, 4}, false},
    };
    for (const KindsCase_t& c : cases) {
        user.boxes.clear();
        user.lines.clear();
        Rig_t rig(GetParam(), Data(1, c.protocols));
        gdb::Database_t target(gdb::Name_t("x"), 15);
        if (!c.transfers) {
            EXPECT_THROW(rig.device->Receive(c.types), gdx::IncompleteTransfer_t) << c.name;
            EXPECT_FALSE(Saw("5882 " + Text(5714)) || Saw("done")) << c.name << ": no monitor";
        } else if (c.direction == 0) {
            const SendSource_t db(GetParam(), 1);
            rig.device->Send(*db, c.types);
        } else {
            rig.device->Receive(c.types);
        }
        if (c.missing.empty()) {
            EXPECT_TRUE(user.boxes.empty()) << c.name;
            continue;
        }
        std::string text = Text(5733);
        int number = 0;
        for (int kind : c.missing)
            text += std::to_string(++number) + Text(5734 + static_cast<std::uint32_t>(kind));
        text += Text(5739, {glo::GetApplicationInfo().GetProductName()});
        EXPECT_EQ(user.boxes.at(0), text) << c.name;
    }
}

// ---- turning the receiver off -------------------------------------------------------------------

TEST_P(GpsXfer, TheTurnOffBoxIsStoredOnlyWhenAFinishedDialogIsClosed)
{
    struct Case_t {
        const char* name;
        bool stored;
        User_t::Tick_t tick;
        std::size_t turnOffs;
        bool storedAfter;
    };
    const Case_t cases[] = {
        {"left unticked", false, User_t::Never, 0, false},
        {"ticked while running", false, User_t::WhileRunning, 1, true},
        {"ticked after the end", false, User_t::AfterDone, 1, true},
        {"ticked from the setting", true, User_t::Never, 1, true},
    };
    for (const Case_t& c : cases) {
        gdx::GetSettings().TurnOff.Set(c.stored);
        user.tick = c.tick;
        user.lines.clear();
        Rig_t rig(GetParam(), Data(1), StoredDataFile());
        rig.device->Receive({1});
        EXPECT_EQ(rig.TurnOffs(c.turnOffs), c.turnOffs) << c.name;
        EXPECT_EQ(gdx::GetSettings().TurnOff.GetValue(), c.storedAfter) << c.name;
        EXPECT_TRUE(Saw(std::string("check ") + (c.stored ? "1" : "0"))) << c.name;
    }
}

TEST_P(GpsXfer, ACancelledTransferStoresNothingAndLeavesTheReceiverOn)
{
    gdx::GetSettings().TurnOff.Set(true);
    user.cancelAt = "title";
    Rig_t rig(GetParam(), Data(20), StoredDataFile(), Maps(), true);
    EXPECT_THROW(rig.device->Receive(kAllTypes), gdx::IncompleteTransfer_t);
    EXPECT_TRUE(Saw("ended 2"));
    EXPECT_EQ(rig.TurnOffs(0), 0u);
    EXPECT_TRUE(gdx::GetSettings().TurnOff.GetValue());
}

TEST_P(GpsXfer, AnUnpluggedReceiverIsNotTurnedOffAndTheDialogStillCloses)
{
    gdx::GetSettings().TurnOff.Set(false);
    user.tick = User_t::AfterDone;
    user.closeWhenDone = false;
    Rig_t rig(GetParam(), Data(1));
    // The user unplugs the receiver once the transfer is done, then closes the dialog.
    struct Unplug_t : UserView_t {
        explicit Unplug_t(Rig_t& rig) : m_rig(rig) {}
        void HideProgress() override
        {
            UserView_t::HideProgress();
            m_rig.receiver.Unplug();
            CancelRequest().Set();
        }
        Rig_t& m_rig;
    };
    tui::SetViewFactory([&rig] { return std::make_unique<Unplug_t>(rig); });
    rig.device->Receive({1});
    EXPECT_TRUE(Saw("ended 1"));
    EXPECT_TRUE(gdx::GetSettings().TurnOff.GetValue());
}

// ---- cancel in each phase -----------------------------------------------------------------------

struct CancelCase_t {
    const char* name;
    int direction;
    std::set<int> types;
    std::uint32_t status; // the status text that cancels; 0: the worker's title
    bool silentRegion;
    bool overUsb; // a stall the USB receiver can make
    // The map memory asks question 5742; the user answers yes and cancels at once. The answer
    // is the last thing the worker waits for before the map index builds: the index build
    // meets the cancel (or, should the worker outrun the dialog, the image build after it).
    bool atQuestion;
};

TEST_P(GpsXfer, ACancelInAnyPhaseEndsQuietly)
{
    const CancelCase_t cases[] = {
        {"start", 1, kAllTypes, 0, false, true, false},
        {"index build", 0, {0}, 0, true, true, true},
        {"image build", 0, {0}, 5717, true, true, false},
        {"region status", 0, {0}, 5715, true, true, false},
        {"categories", 1, {1}, 5779, false, true, false},
        {"proximity", 1, {1}, 5727, false, true, false},
        {"waypoints", 1, {1}, 5725, false, false, false},
        {"routes", 1, {2}, 5721, false, true, false},
        {"tracks", 1, {3}, 5723, false, true, false},
        {"file data", 1, {0}, 5719, false, false, false},
        {"region data", 0, {0, 1}, 5718, false, false, false},
    };
    for (const CancelCase_t& c : cases) {
        if (GetParam() == Line_t::Usb && !c.overUsb)
            continue;
        user.boxes.clear();
        user.lines.clear();
        test::SimMapSetup_t maps = c.atQuestion ? Maps(1u << 20, 4) : Maps();
        maps.region.silent = c.silentRegion;
        sim::DataSetup_t data = Data(12);
        sim::FilesSetup_t files = StoredDataFile();
        // The stalls: a paced line on the pseudo-terminal; on USB the receiver falls silent in
        // each answer after its count, and the upload's user data never get an answer. The
        // category names are too few for a paced line to hold them: the receiver falls silent
        // in that answer alone on both lines.
        if (GetParam() == Line_t::Usb)
            data.faults.silentAfter = 1;
        if (c.status == 5779) {
            data.faults.silentAfter = 1;
            data.faults.silentIn = sim::Data_t::CmdCategories;
        }
        const std::unique_ptr<SendSource_t> db = c.direction == 0 ? std::make_unique<SendSource_t>(GetParam(), 2) : nullptr;
        user.cancelAt = c.atQuestion ? "question" : c.status == 0 ? "title" : Text(c.status);
        Rig_t rig(GetParam(), std::move(data), std::move(files), maps, GetParam() == Line_t::Pty);
        if (c.direction == 0) {
            EXPECT_THROW(rig.device->Send(**db, c.types), gdx::IncompleteTransfer_t) << c.name;
        } else {
            EXPECT_THROW(rig.device->Receive(c.types), gdx::IncompleteTransfer_t) << c.name;
        }
        user.cancelAt.clear();
        EXPECT_TRUE(Saw("ended 2")) << c.name;
        EXPECT_EQ(user.boxes, c.atQuestion ? std::vector<std::string>{Text(5742)} : std::vector<std::string>{})
            << c.name;
        EXPECT_FALSE(Saw("done")) << c.name;
        // The link was closed: the port (opened exclusively) or the device opens again.
        thr::Event_t abort(true, false);
        EXPECT_NO_THROW(rig.receiver.OpenLink(abort)) << c.name;
    }
}

// ---- the serial upload's rate -------------------------------------------------------------------

// On the pseudo-terminal alone: the USB link has no rate.
class SerialUpload : public GpsXfer {};

TEST_F(SerialUpload, AtTheRateOf9600NothingIsNegotiated)
{
    const SendSource_t db(Line_t::Pty, 0);
    Rig_t rig(Line_t::Pty, Data(0), {}, Maps(), false, 9600);
    rig.device->Send(*db, {0});
    ASSERT_FALSE(rig.receiver.Region().Chunks().empty());
    for (const sim::RegionChunk_t& chunk : rig.receiver.Region().Chunks())
        ASSERT_EQ(chunk.rate, 9600u);
    EXPECT_FALSE(Saw("5883 " + Text(5745))) << testing::PrintToString(Seen());
}

struct Rest_t {
    const char* name;
    int restMs;
    bool resynchronised;
};

class SerialRest : public GpsXfer {
protected:
    void Check(const Rest_t& c)
    {
        const SendSource_t db(Line_t::Pty, 1);
        test::SimMapSetup_t maps = Maps();
        maps.region.restAfterRaisedMs = c.restMs;
        Rig_t rig(Line_t::Pty, Data(0), {}, maps);
        if (c.resynchronised) {
            rig.device->Send(*db, {0, 1});
            EXPECT_EQ(rig.receiver.Data().Upload().waypoints.size(), db->GetWaypoints().size()) << c.name;
            EXPECT_TRUE(user.boxes.empty()) << c.name;
        } else {
            EXPECT_THROW(rig.device->Send(*db, {0, 1}), gdx::IncompleteTransfer_t) << c.name;
            EXPECT_EQ(user.boxes, std::vector<std::string>{Text(5793)}) << c.name;
            EXPECT_TRUE(rig.receiver.Data().Upload().waypoints.empty()) << c.name;
        }
    }
};

// The receiver is given 10 s after the upload (and the pause before the first ping).
TEST_F(SerialRest, AReceiverBackAfter9500MsIsResynchronised)
{
    Check({"9.5 s", 9500, true});
}

TEST_F(SerialRest, AReceiverSilentFor13SecondsDoesNotAnswer)
{
    Check({"13 s", 13000, false});
}

INSTANTIATE_TEST_SUITE_P(Lines, GpsXfer, testing::Values(Line_t::Pty, Line_t::Usb), LineName);

} // namespace
