// The factories against every data type number from 0 to 1100: the record class of each number
// that has one, ioa::DataTypeNotFound_t for the others, under every waypoint protocol.

#include "IOG_TestRecords.h"

#include "glo/GLO_Exception.h"
#include "ioa/IOA_Exception.h"
#include "iog/IOG_D100Wpt.h"
#include "iog/IOG_D101Wpt.h"
#include "iog/IOG_D102Wpt.h"
#include "iog/IOG_D103Wpt.h"
#include "iog/IOG_D104Wpt.h"
#include "iog/IOG_D105Wpt.h"
#include "iog/IOG_D106Wpt.h"
#include "iog/IOG_D107Wpt.h"
#include "iog/IOG_D108Wpt.h"
#include "iog/IOG_D109Wpt.h"
#include "iog/IOG_D110Wpt.h"
#include "iog/IOG_D150Wpt.h"
#include "iog/IOG_D151Wpt.h"
#include "iog/IOG_D152Wpt.h"
#include "iog/IOG_D154Wpt.h"
#include "iog/IOG_D155Wpt.h"
#include "iog/IOG_D400Prx.h"
#include "iog/IOG_D403Prx.h"
#include "iog/IOG_TypeFactory.h"

#include <gtest/gtest.h>

#include <map>
#include <typeindex>

namespace {

using iog_test::D;

// Type numbers that have a waypoint record class. Any number from 0 to 1100 missing from this map
// is expected to throw ioa::DataTypeNotFound_t. The map is a function-local static, so it is built
// on first use and shared by every protocol case.
const std::map<std::uint16_t, std::type_index>& WaypointClasses()
{
    static const std::map<std::uint16_t, std::type_index> classes = {
        {100, typeid(iog::D100Wpt_t)}, {101, typeid(iog::D101Wpt_t)}, {102, typeid(iog::D102Wpt_t)},
        {103, typeid(iog::D103Wpt_t)}, {104, typeid(iog::D104Wpt_t)}, {105, typeid(iog::D105Wpt_t)},
        {106, typeid(iog::D106Wpt_t)}, {107, typeid(iog::D107Wpt_t)}, {108, typeid(iog::D108Wpt_t)},
        {109, typeid(iog::D109Wpt_t)}, {110, typeid(iog::D110Wpt_t)}, {150, typeid(iog::D150Wpt_t)},
        {151, typeid(iog::D151Wpt_t)}, {152, typeid(iog::D152Wpt_t)}, {154, typeid(iog::D154Wpt_t)},
        {155, typeid(iog::D155Wpt_t)}, {400, typeid(iog::D400Prx_t)}, {403, typeid(iog::D403Prx_t)},
    };
    return classes;
}

// A waypoint transfer protocol number, paired with the packet id that each record made under that
// protocol must report.
struct ProtocolCase {
    std::uint16_t protocol;
    std::uint16_t packetId;
};

class WaypointFactory : public testing::TestWithParam<ProtocolCase> {};

// Every number is checked twice: once with the base capabilities and once with A904 added. Only
// the D109 class is expected to change between the two passes.
TEST_P(WaypointFactory, EveryNumber)
{
    for (bool a904 : {false, true}) {
        // D109 is the data type listed in the capabilities, so D109 is where the capability check
        // has something to act on.
        ioa::Protocols_t capabilities({{'A', 100}, {'D', 109}});
        if (a904)
            capabilities.Append({'A', 904});
        // The counter is cast to 16 bits only when the entry is built; 1100 fits, so no number is
        // cut.
        for (std::uint32_t n = 0; n <= 1100; ++n) {
            const auto type = D(static_cast<std::uint16_t>(n));
            const auto found = WaypointClasses().find(static_cast<std::uint16_t>(n));
            if (found == WaypointClasses().end()) {
                EXPECT_THROW(iog::CreateWaypointType({'A', GetParam().protocol}, type, capabilities),
                             ioa::DataTypeNotFound_t)
                    << "D" << n;
                continue;
            }
            const auto record = iog::CreateWaypointType({'A', GetParam().protocol}, type, capabilities);
            // D109 under A904 must give D109BWpt_t. Every other number keeps the class from the
            // map, whatever the capabilities.
            const std::type_index expected = n == 109 && a904 ? typeid(iog::D109BWpt_t) : found->second;
            // Binding the object to a reference lets typeid report the class actually created, not
            // the pointer's static type.
            const auto& made = *record;
            EXPECT_EQ(std::type_index(typeid(made)), expected) << "D" << n;
            // The packet id depends only on the protocol, not on the data type: for example, A100
            // gives 35 and A400 gives 19 for every class.
            EXPECT_EQ(record->GetId(), GetParam().packetId);
        }
    }
}

// The four waypoint protocols. Each instance is named after its protocol, as in "A100".
INSTANTIATE_TEST_SUITE_P(Iog, WaypointFactory,
                         testing::Values(ProtocolCase{100, 35}, ProtocolCase{200, 30}, ProtocolCase{201, 30},
                                         ProtocolCase{400, 19}),
                         [](const testing::TestParamInfo<ProtocolCase>& info) {
                             return "A" + std::to_string(info.param.protocol);
                         });

// Runs the same sweep for factories that take only a type entry: a class from the table with the
// given packet id, or DataTypeNotFound_t for any other number.
template <class Create>
void ExpectClasses(Create create, const std::map<std::uint16_t, std::type_index>& classes, std::uint16_t packetId)
{
    for (std::uint32_t n = 0; n <= 1100; ++n) {
        const auto type = D(static_cast<std::uint16_t>(n));
        const auto found = classes.find(static_cast<std::uint16_t>(n));
        if (found == classes.end()) {
            EXPECT_THROW(create(type), ioa::DataTypeNotFound_t) << "D" << n;
            continue;
        }
        const auto record = create(type);
        EXPECT_EQ(std::type_index(typeid(*record)), found->second) << "D" << n;
        EXPECT_EQ(record->GetId(), packetId);
    }
}

// Route headers expect packet 29, route links 98, track points 34 and track headers 99.
TEST(RouteAndTrackFactories, EveryNumber)
{
    ExpectClasses(iog::CreateRouteHeaderType,
                  {{200, typeid(iog::D200RteHdr_t)}, {201, typeid(iog::D201RteHdr_t)}, {202, typeid(iog::D202RteHdr_t)}},
                  29);
    ExpectClasses(iog::CreateRouteLinkType, {{210, typeid(iog::D210RteLink_t)}}, 98);
    ExpectClasses(iog::CreateTrackPointType,
                  {{300, typeid(iog::D300TrkPt_t)},
                   {301, typeid(iog::D301TrkPt_t)},
                   {302, typeid(iog::D302TrkPt_t)},
                   {303, typeid(iog::D303TrkPt_t)}},
                  34);
    ExpectClasses(iog::CreateTrackHeaderType,
                  {{310, typeid(iog::D310TrkHdr_t)}, {311, typeid(iog::D311TrkHdr_t)}, {312, typeid(iog::D312TrkHdr_t)}},
                  99);
}

// An entry whose tag is not 'D' is expected to trip glo::Assert_t rather than DataTypeNotFound_t.
// This separates a wrong kind of entry from an unknown type number.
TEST(Factories, OnlyDataTypeEntries)
{
    const ioa::ProtocolEntry_t notData{'A', 108};
    EXPECT_THROW(iog::CreateWaypointType({'A', 100}, notData, {}), glo::Assert_t);
    EXPECT_THROW(iog::CreateRouteHeaderType({'A', 200}), glo::Assert_t);
    EXPECT_THROW(iog::CreateRouteLinkType({'T', 210}), glo::Assert_t);
    EXPECT_THROW(iog::CreateTrackPointType({'A', 300}), glo::Assert_t);
    EXPECT_THROW(iog::CreateTrackHeaderType({'A', 310}), glo::Assert_t);
    try {
        iog::CreateWaypointType({'A', 100}, D(153), {});
        ADD_FAILURE();
    } catch (const ioa::DataTypeNotFound_t& e) {
        EXPECT_EQ(std::string(e.GetSourceFile()), "IOG_TypeFactory");
        EXPECT_EQ(e.GetLine(), 120);
    }
}

} // namespace
