// The data channel's receptions fed with any receiver frames through a link in memory: the
// waypoint reception (proximity waypoints, waypoints, category names), the route reception and
// the track reception, under a capability list the first byte chooses. Each reception ends in a
// database or in one of the failures a receiver can cause (a communication failure: time-out, bad
// frame, protocol; a locked waypoint; a refused database key), never an assertion or a hang; an
// empty queue is a time-out at once. Checks: every route point names a stored waypoint, the
// active route is stored, and no name in the tables is text the code page refuses.

#include "FuzzCheck.h"
#include "FuzzLanguage.h"
#include "FuzzScratch.h"
#include "gdb/GDB_Database.h"
#include "glo/GLO_MBString.h"
#include "ioa/IOA_Exception.h"
#include "iog/IOG_Channel.h"
#include "iog/IOG_Exception.h"
#include "iol/IOL_Exception.h"
#include "tests/support/MemoryLink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t MaxInput = 8192;

// Capability lists, chosen by the first byte.
const char* const Lists[] = {
    "A010 A100 D108 A400 D403 A101 D120",
    "A010 A100 D110 A200 D201 D110 A300 D301",
    "A010 A100 D109 A904 A201 D202 D109 D210 A301 D310 D303",
    "A010 A100 D103 A201 D200 D106 D210 A302 D312 D302",
    "A010 A100 D151 A200 D200 D155 A301 D311 D300",
    "A010 A100 D150 A400 D400 A200 D202 D154 A302 D311 D303",
};

iol::Bytes_t Protocols(const char* text)
{
    iol::Bytes_t bytes;
    for (const char* p = text; *p != '\0';) {
        const char tag = *p++;
        const unsigned number = static_cast<unsigned>(std::strtoul(p, nullptr, 10));
        bytes.push_back(static_cast<std::uint8_t>(tag));
        bytes.push_back(static_cast<std::uint8_t>(number));
        bytes.push_back(static_cast<std::uint8_t>(number >> 8));
        while (*p != '\0' && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
    }
    return bytes;
}

bool ValidName(const std::string& name)
{
    return glo::ValidMBPrefix(name) == name;
}

template <class Reception>
void Run(Reception reception)
{
    try {
        reception();
    } catch (const glo::CommunicationsError_t&) {
    } catch (const iog::WaypointLocked_t&) {
    } catch (const gdb::KeyExists_t&) {
    } catch (const gdb::KeyNotFound_t&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallLanguageModuleLoader();
    if (size == 0 || size > MaxInput)
        return 0;
    // The category names are written to the registry: a private one.
    static const bool registry = [] {
        return ::setenv("PICORA_REGISTRY_DIR", FuzzScratchFolder("picora-fuzz-channel").c_str(), 1) == 0;
    }();
    FUZZ_CHECK(registry);

    const char* list = Lists[data[0] % (sizeof Lists / sizeof Lists[0])];
    thr::Event_t abort(true, false);
    test::MemoryLink_t link(abort, [list](const iol::Frame_t& written, test::MemoryLink_t& l) {
        if (written.GetId() != 254) // the product request
            return;
        const std::string description = "Fuzzed receiver";
        iol::Bytes_t product{0x09, 0x03, 0x2C, 0x01};
        product.insert(product.end(), description.begin(), description.end());
        product.push_back(0);
        l.Queue(iol::Frame_t(255, product));
        l.Queue(iol::Frame_t(253, Protocols(list)));
    });
    iog::Channel_t channel(link);
    channel.SetPause(0);

    // The rest: frames of a 16-bit id, a length byte and that many bytes.
    for (std::size_t at = 1; at + 3 <= size;) {
        const auto id = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
        const std::size_t length = data[at + 2];
        at += 3;
        if (at + length > size)
            break;
        link.Queue(iol::Frame_t(id, iol::Bytes_t(data + at, data + at + length)));
        at += length;
    }

    gdb::Database_t database(gdb::Name_t("Fuzz"), 15);
    iog::Channel_t::Progress_t progress(0, ioa::PhaseStart);
    Run([&] { channel.ReceiveWaypoints(database, progress); });
    Run([&] { channel.ReceiveRoutes(database, progress); });
    Run([&] { channel.ReceiveTracks(database, progress); });

    for (const auto& [key, waypoint] : database.GetWaypoints())
        FUZZ_CHECK(ValidName(key.GetName().GetText()));
    for (const auto& [key, route] : database.GetRoutes()) {
        FUZZ_CHECK(ValidName(key.GetName().GetText()) && !route.GetPoints().empty());
        for (const auto& point : route.GetPoints())
            FUZZ_CHECK(database.GetWaypoints().Find(point.GetWaypoint()) != database.GetWaypoints().end());
    }
    for (const auto& entry : database.GetRt0List())
        FUZZ_CHECK(database.GetRoutes().Find(entry.GetRoute()) != database.GetRoutes().end());
    for (const auto& [key, track] : database.GetTracks())
        FUZZ_CHECK(ValidName(key.GetText()) && track.GetSummary().count > 0);
    FUZZ_CHECK(progress.GetDone() <= progress.GetTotal());
    return 0;
}
