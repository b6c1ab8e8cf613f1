/*
 * Turns the data type numbers a receiver announced into new record objects, with one factory for
 * each record family. Each factory first verifies that the entry's tag is 'D', then switches on
 * the number. An unknown number goes to NotFound, which throws ioa::DataTypeNotFound_t carrying
 * the entry's text. Because NotFound never returns, the switches end without a return. Only the
 * waypoint factory takes the application protocol, which it hands to the record's constructor. It
 * also takes the capability list, which it consults only for D109.
 */
#include "iog/IOG_TypeFactory.h"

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

namespace iog {

namespace {

// Marked noreturn so that a factory's default branch may close the function without returning a
// value. The message is the entry's own text form.
[[noreturn]] void NotFound(const ioa::ProtocolEntry_t& dataType, const char* sourceFile, int line)
{
    throw ioa::DataTypeNotFound_t(sourceFile, line, dataType.ToString());
}

} // namespace

// Every record starts at position 0/0 with empty texts and zero numbers; the value classes and
// the records' own constructors hold the start values that are not zero (symbol 18, colour 255
// or 31, the absent floats and times, the 0xFF subclass).
std::unique_ptr<Waypoint_t> CreateWaypointType(const ioa::ProtocolEntry_t& protocol,
                                               const ioa::ProtocolEntry_t& dataType,
                                               const ioa::Protocols_t& capabilities)
{
    // A tag other than 'D' fails this check and raises instead of reaching NotFound.
    glo::Verify(dataType.tag == 'D', GLO_UNIT("IOG_TypeFactory", 54));
    switch (dataType.number) {
    case 100:
        // Every waypoint and proximity record gets the same protocol entry, so records of one type
        // differ only in the packet id it selects.
        return std::make_unique<D100Wpt_t>(protocol);
    case 101:
        return std::make_unique<D101Wpt_t>(protocol);
    case 102:
        return std::make_unique<D102Wpt_t>(protocol);
    case 103:
        return std::make_unique<D103Wpt_t>(protocol);
    case 104:
        return std::make_unique<D104Wpt_t>(protocol);
    case 105:
        return std::make_unique<D105Wpt_t>(protocol);
    case 106:
        return std::make_unique<D106Wpt_t>(protocol);
    case 107:
        return std::make_unique<D107Wpt_t>(protocol);
    case 108:
        return std::make_unique<D108Wpt_t>(protocol);
    case 109:
        // With A904 listed, number 109 builds D109BWpt_t; without it, D109Wpt_t. The data type
        // number alone does not decide.
        if (capabilities.IsListed('A', 904))
            return std::make_unique<D109BWpt_t>(protocol);
        return std::make_unique<D109Wpt_t>(protocol);
    case 110:
        return std::make_unique<D110Wpt_t>(protocol);
    case 150:
        return std::make_unique<D150Wpt_t>(protocol);
    case 151:
        return std::make_unique<D151Wpt_t>(protocol);
    case 152:
        return std::make_unique<D152Wpt_t>(protocol);
    case 154:
        return std::make_unique<D154Wpt_t>(protocol);
    case 155:
        return std::make_unique<D155Wpt_t>(protocol);
    case 400:
        // Proximity records D400 and D403 come from this waypoint factory too, since they share
        // the waypoint base.
        return std::make_unique<D400Prx_t>(protocol);
    case 403:
        return std::make_unique<D403Prx_t>(protocol);
    default:
        NotFound(dataType, GLO_UNIT("IOG_TypeFactory", 120));
    }
}

std::unique_ptr<RouteHeader_t> CreateRouteHeaderType(const ioa::ProtocolEntry_t& dataType)
{
    glo::Verify(dataType.tag == 'D', GLO_UNIT("IOG_TypeFactory", 132));
    switch (dataType.number) {
    case 200:
        return std::make_unique<D200RteHdr_t>();
    case 201:
        return std::make_unique<D201RteHdr_t>();
    case 202:
        return std::make_unique<D202RteHdr_t>();
    default:
        NotFound(dataType, GLO_UNIT("IOG_TypeFactory", 146));
    }
}

std::unique_ptr<RteLink_t> CreateRouteLinkType(const ioa::ProtocolEntry_t& dataType)
{
    glo::Verify(dataType.tag == 'D', GLO_UNIT("IOG_TypeFactory", 158));
    // Route links have a single record type, so an if statement stands in for a switch.
    if (dataType.number != 210)
        NotFound(dataType, GLO_UNIT("IOG_TypeFactory", 166));
    return std::make_unique<D210RteLink_t>();
}

std::unique_ptr<TrackPoint_t> CreateTrackPointType(const ioa::ProtocolEntry_t& dataType)
{
    glo::Verify(dataType.tag == 'D', GLO_UNIT("IOG_TypeFactory", 178));
    switch (dataType.number) {
    case 300:
        // Track points and headers take no protocol; their packet ids are not chosen here.
        return std::make_unique<D300TrkPt_t>();
    case 301:
        return std::make_unique<D301TrkPt_t>();
    case 302:
        return std::make_unique<D302TrkPt_t>();
    case 303:
        return std::make_unique<D303TrkPt_t>();
    default:
        NotFound(dataType, GLO_UNIT("IOG_TypeFactory", 195));
    }
}

std::unique_ptr<TrackHeader_t> CreateTrackHeaderType(const ioa::ProtocolEntry_t& dataType)
{
    glo::Verify(dataType.tag == 'D', GLO_UNIT("IOG_TypeFactory", 207));
    switch (dataType.number) {
    case 310:
        return std::make_unique<D310TrkHdr_t>();
    case 311:
        return std::make_unique<D311TrkHdr_t>();
    case 312:
        return std::make_unique<D312TrkHdr_t>();
    default:
        NotFound(dataType, GLO_UNIT("IOG_TypeFactory", 221));
    }
}

} // namespace iog
