/*
 * Tests of the device layer: which data types a receiver offers, judged from its announced
 * protocol list and its product, the assertion each Device_t operation raises when a subclass
 * leaves it out, DeviceVector_t ownership, IncompleteTransfer_t, and how requested data types
 * become transfer kinds and the nothing-received text. Parse turns protocol strings into
 * ioa::Protocols_t for ReceiverDataTypes. Bare_t is the smallest concrete Device_t; its destructor
 * runs a callback, so the DeviceVector_t tests can see when each device is deleted and in what
 * order.
 */
#include "gdb/GDB_Database.h"
#include "gdx/GDX_Device.h"
#include "gdx/GDX_Gps.h"
#include "gdx/GDX_TransferKinds.h"
#include "glo/GLO_StringResource.h"
#include "ioa/IOA_Exception.h"
#include "ioa/IOA_UnitAVDInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace {

// ---- data-type sets from announced protocols ------------------------------------------------

struct TypesCase {
    // Used as the instantiated test's name suffix by the generator lambda, so it must be a valid
    // gtest identifier.
    const char* name;
    // Space-separated entries, each a tag letter followed by a decimal number, as in "A010 A100
    // D108".
    const char* protocols;
    // The set ReceiverDataTypes must return; it is empty where the rules give the list no data
    // type.
    std::set<int> expected;
};

// Each token's first character is the tag and stoul reads the rest, so "D108" becomes {'D', 108}.
// For the last token find returns npos, which min clamps to the text's size. An empty text gives
// no entries.
ioa::Protocols_t Parse(const std::string& text)
{
    ioa::Protocols_t::Entries_t entries;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        entries.push_back({text[at], static_cast<std::uint16_t>(std::stoul(text.substr(at + 1, end - at - 1)))});
        // Steps past the space; after the last token this goes beyond size() and ends the loop.
        at = end + 1;
    }
    return ioa::Protocols_t(entries);
}

class DataTypes : public testing::TestWithParam<TypesCase> {};

TEST_P(DataTypes, FollowTheAnnouncedProtocols)
{
    const TypesCase& c = GetParam();
    // The product data is the same in every case, so the result varies only with the protocol
    // list.
    EXPECT_EQ(gdx::ReceiverDataTypes(Parse(c.protocols), ioa::ProductData_t(9999, 100, {"x"})), c.expected);
}

// Order within a list matters: TrackHeaderFirst (A301 D310 D301) gives {3, 7}, while
// TrackPointFirst, with the same two types swapped, gives nothing. ConditionStopsAtFirstFailure
// and AlternativeStopsAtFirstSuccess show the rules stop early in both directions.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataTypes,
    testing::Values(TypesCase{"Waypoints", "A010 A100 D108", {1, 5}},
                    TypesCase{"UnknownWaypointType", "A010 A100 D99", {}},
                    TypesCase{"ProximityWaypoints", "A100 D99 A400 D403", {1, 5}},
                    TypesCase{"RoutesWithLinks", "A201 D202 D110 D210", {2, 6}},
                    TypesCase{"RouteLinkMissingFromTheSet", "A201 D202 D110 D211", {}},
                    TypesCase{"TrackHeaderFirst", "A301 D310 D301", {3, 7}},
                    TypesCase{"TrackPointFirst", "A301 D301 D310", {}},
                    TypesCase{"MapsAndImages", "A900 A907 D908", {0, 4, 23, 11}},
                    TypesCase{"NoImageTypeNoImages", "A907 D906", {}},
                    TypesCase{"UnitName", "A601", {13, 14}},
                    TypesCase{"A901WithD902", "A901 D902", {16, 17}},
                    TypesCase{"A901WithD901", "A901 D901", {16}},
                    TypesCase{"A650WithD650Elsewhere", "A650 A010 D650", {15}},
                    TypesCase{"A650Alone", "A650", {}},
                    TypesCase{"Commands", "A903 A905 D900 A913 D913 A600", {8, 9, 10, 21, 22}},
                    TypesCase{"FitnessSets", "A1002 D1002 A1003 D1003 A1005 D1005 A1004 D1004", {18, 20}},
                    TypesCase{"FitnessHistory", "A1000 D1010 A906 D1001 A302 D311 D301", {3, 7, 19}},
                    TypesCase{"ConditionStopsAtFirstFailure", "A1002 D1009 A1003", {}},
                    TypesCase{"AlternativeStopsAtFirstSuccess", "A100 D108 A400", {1, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each broken list must raise ioa::Exception_t from inside IOA_Protocols, checked by source file
// and line. After that, a product id that is a key of the unit AVD info table turns a plain A010
// list into {16}.
TEST(DataTypesOf, BrokenListRaisesAndAKnownProductGetsSixteen)
{
    for (const char* text : {"A010 A100", "A100 T001", "A201 D200 D100"}) {
        SCOPED_TRACE(text);
        try {
            gdx::ReceiverDataTypes(Parse(text), ioa::ProductData_t(1, 1, {"x"}));
            // Reached only when ReceiverDataTypes returned instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const ioa::Exception_t& e) {
            EXPECT_STREQ(e.GetSourceFile(), "IOA_Protocols");
            EXPECT_EQ(e.GetLine(), 164);
        }
    }
    ASSERT_FALSE(ioa::GetUnitAVDInfoTable().empty());
    // Any key in the table would do; taking the first one spares the test a fixed product id.
    const std::uint16_t known = ioa::GetUnitAVDInfoTable().begin()->first;
    EXPECT_EQ(gdx::ReceiverDataTypes(Parse("A010"), ioa::ProductData_t(known, 1, {"x"})), std::set<int>{16});
}

TEST(Offer, NeedsOneCommonType)
{
    // True only when the two sets share at least one member: {0, 4, 23} and {11, 12} share none,
    // and an empty second set never matches.
    EXPECT_FALSE(gdx::IsOffered({0, 4, 23}, {11, 12}));
    EXPECT_TRUE(gdx::IsOffered({11}, {11, 12}));
    EXPECT_FALSE(gdx::IsOffered({11}, {}));
}

// ---- operations a kind does not implement ---------------------------------------------------

class Bare_t : public gdx::Device_t {
public:
    // A default-constructed function is empty, and the destructor skips it, so a plain Bare_t
    // records nothing.
    explicit Bare_t(std::function<void()> onDelete = {}) : m_onDelete(std::move(onDelete)) {}
    // noexcept(false) lets an exception thrown by the callback leave the destructor, which the
    // DeviceVector_t test needs in order to make one delete fail.
    ~Bare_t() noexcept(false) override
    {
        if (m_onDelete)
            m_onDelete();
    }
    const std::string& GetName() const override { return m_name; }
    const std::set<int>& GetDataTypes() const override { return m_types; }

private:
    std::function<void()> m_onDelete;
    std::string m_name = "bare";
    std::set<int> m_types;
};

// Each pair holds the line inside GDX_Device where the base implementation asserts, and a call
// that reaches it. Every call must throw glo::Assert_t naming that file and line. The three
// settings calls at the end are the exceptions: they answer false or do nothing.
TEST(DeviceBase, UnsupportedOperationsAssertNamingTheHeaderAndLine)
{
    Bare_t d;
    const bio::ImageEntry_t entry;
    std::vector<unsigned char> a, b;
    gdb::Database_t database(gdb::Name_t("x"), 15);
    ftx::Runs_t runs;
    ftx::Laps_t laps;
    ftx::Tracks_t tracks;
    const std::pair<int, std::function<void()>> calls[] = {
        {136, [&] { d.GetSettingsPanel({}, nullptr); }},
        {157, [&] { d.Send(database, {}); }},
        {167, [&] { d.Receive({}); }},
        {176, [&] { d.GetUnitId(); }},
        {213, [&] { d.GetDateTime(); }},
        {222, [&] { d.GetImageList(); }},
        {233, [&] { d.WriteImage(entry, "x.bmp"); }},
        {244, [&] { d.WriteImages({entry}, "/tmp"); }},
        {255, [&] { d.ReadImage(entry, "x.bmp"); }},
        {266, [&] { d.ReadImages({entry}, "/tmp"); }},
        {277, [&] { d.CaptureScreen(a, b); }},
        {286, [&] { d.GetUnitName(); }},
        {296, [&] { d.SetUnitName("n"); }},
        {307, [&] { d.SendWorkouts({}, {}); }},
        {316, [&] { d.ReceiveWorkouts(); }},
        {328, [&] { d.ReceiveFitnessHistory(runs, laps, tracks); }},
        {338, [&] { d.SendPacket(iol::Packet_t(10)); }},
        {347, [&] { d.GetUserProfile(); }},
        {356, [&] { d.GetWorkoutLimits(); }},
        {365, [&] { d.GetMapCapacity(); }},
    };
    for (const auto& [line, call] : calls) {
        // Tags a failure with the expected line, so the failing operation can be told apart.
        SCOPED_TRACE(line);
        try {
            call();
            ADD_FAILURE() << "no assertion";
        } catch (const glo::Assert_t& e) {
            EXPECT_STREQ(e.GetSourceFile(), "GDX_Device");
            EXPECT_EQ(e.GetLine(), line);
        }
    }
    // With no override, a device has no settings for any type.
    EXPECT_FALSE(d.HasSettings({0, 11}));
    EXPECT_FALSE(d.HasSettingsForType(11));
    EXPECT_NO_THROW(d.UpdateSettingsPanel({11}, nullptr));
}

// clear deletes the devices in insertion order. When the second destructor throws, the third is
// still deleted and the vector still ends up empty.
TEST(DeviceVector, DeletesEveryDeviceEvenWhenOneFailsToClose)
{
    std::vector<int> deleted;
    gdx::DeviceVector_t devices;
    devices.push_back(new Bare_t([&] { deleted.push_back(1); }));
    devices.push_back(new Bare_t([&] {
        deleted.push_back(2);
        throw glo::Exception_t("test", 1);
    }));
    devices.push_back(new Bare_t([&] { deleted.push_back(3); }));
    devices.clear();
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3}));

    {
        // A vector leaving scope deletes what it owns; its callback adds 4 when the block closes.
        gdx::DeviceVector_t rescanned;
        rescanned.push_back(new Bare_t([&] { deleted.push_back(4); }));
    }
    EXPECT_EQ(deleted.back(), 4);
}

// pop_back and erase delete the device they remove at once. release hands it to the caller in a
// unique_ptr instead, so device 3's callback runs only when that pointer is destroyed, after clear
// has deleted the rest.
TEST(DeviceVector, OnlyAReleaseRemovesADeviceWithoutDeletingIt)
{
    std::vector<int> deleted;
    gdx::DeviceVector_t devices;
    for (int i = 1; i <= 4; ++i)
        devices.push_back(new Bare_t([&deleted, i] { deleted.push_back(i); }));
    // The unique_ptr overload of push_back takes ownership the same way as the raw-pointer one.
    devices.push_back(std::make_unique<Bare_t>([&] { deleted.push_back(5); }));
    ASSERT_EQ(devices.size(), 5u);
    // Still owned by the vector; kept to check its position after the erase and its identity after
    // release.
    const gdx::Device_t* third = devices[2];

    devices.pop_back();
    EXPECT_EQ(deleted, (std::vector<int>{5}));
    devices.erase(devices.begin() + 1);
    EXPECT_EQ(deleted, (std::vector<int>{5, 2}));
    ASSERT_EQ(devices.size(), 3u);
    // After pop_back the devices are 1, 2, 3, 4; erasing index 1 leaves 1, 3, 4, so device 3 now
    // sits at index 1.
    EXPECT_EQ(devices[1], third) << "the others keep their order";
    std::size_t seen = 0;
    // Iteration yields plain Device_t pointers, none of them null.
    for (gdx::Device_t* device : devices)
        seen += device != nullptr ? 1 : 0;
    EXPECT_EQ(seen, 3u);
    {
        // The new owner deletes it.
        std::unique_ptr<gdx::Device_t> taken = devices.release(devices.begin() + 1);
        EXPECT_EQ(taken.get(), third);
        EXPECT_EQ(devices.size(), 2u);
        devices.clear();
        // clear deletes 1 and 4 in order; device 3 is owned by taken and is not touched.
        EXPECT_EQ(deleted, (std::vector<int>{5, 2, 1, 4}));
    }
    EXPECT_EQ(deleted, (std::vector<int>{5, 2, 1, 4, 3}));
}

// The exception carries only where it was raised: what() and the sub id are empty, and copying
// keeps the line.
TEST(IncompleteTransfer, HasNoTextAndKeepsItsRaiseSite)
{
    const gdx::IncompleteTransfer_t e("GDX_SerialGps", 42);
    const gdx::IncompleteTransfer_t copy(e);
    EXPECT_STREQ(copy.what(), "");
    EXPECT_EQ(copy.GetSubId(), "");
    EXPECT_EQ(copy.GetLine(), 42);
}

// ---- requested data types as transfer kinds -------------------------------------------------

TEST(TransferKinds, EachDataTypeHasOneKindOrNone)
{
    // Maps each data type to its expected kind; an empty optional means the type has no kind.
    // Types the table does not know, such as -1, also have none.
    const std::map<int, std::optional<int>> table = {
        {0, 0}, {4, 0}, {23, 0}, {1, 1}, {5, 1}, {2, 3},  {6, 3},  {3, 4},  {7, 4},
        {8, {}}, {11, {}}, {12, {}}, {16, {}}, {22, {}}, {24, {}}, {-1, {}},
    };
    for (const auto& [type, kind] : table)
        EXPECT_EQ(gdx::TransferKindOf(type), kind) << "data type " << type;
    // Kind 2 (proximity alone) is never asked for; several types of one kind give it once.
    EXPECT_EQ(gdx::TransferKindsOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 23}), (std::set<int>{0, 1, 3, 4}));
    // Types without a kind give an empty set rather than an error.
    EXPECT_EQ(gdx::TransferKindsOf({11, 12}), std::set<int>{});
}

TEST(TransferKinds, NothingReceivedNamesTheKindsInTheirOrder)
{
    // text formats a resource with names in the order given; name fetches one resource's text.
    // NothingReceivedText chooses the resource by how many kinds are named and lists them in
    // ascending kind order. {4, 2, 3} yields two names, for kinds 3 and 4, because kind 2 is
    // dropped.
    const auto text = [](std::uint32_t id, std::vector<std::string> names) {
        return glo::StringResource_t(id, "t", 1).Format(names, "t", 1);
    };
    const auto name = [](std::uint32_t id) { return glo::StringResource_t(id, "t", 1).GetText(); };
    EXPECT_EQ(gdx::NothingReceivedText({1, 4}, "t", 1), text(5763, {name(5767), name(5769)}));
    EXPECT_EQ(gdx::NothingReceivedText({4, 2, 3}, "t", 1), text(5763, {name(5768), name(5769)}));
    EXPECT_EQ(gdx::NothingReceivedText({0}, "t", 1), text(5762, {name(5766)}));
    EXPECT_EQ(gdx::NothingReceivedText({0, 1, 3, 4}, "t", 1),
              text(5765, {name(5766), name(5767), name(5768), name(5769)}));
    // Kind 2 on its own leaves nothing to name, so the call asserts.
    EXPECT_THROW(gdx::NothingReceivedText({2}, "t", 7), glo::Assert_t);
}

} // namespace
