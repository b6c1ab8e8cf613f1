#pragma once
// What the data channel tests share: a session (a simulated receiver, the program's link and
// data channel on it), a text dump of a database that shows every field the channel moves, and
// the small builders of database records.

#include "gdb/GDB_Database.h"
#include "iog/IOG_Channel.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "tests/support/RegistryFolder.h"
#include "tests/support/SimDataReceiver.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

// Readable failures: the receiver's records field by field.
namespace sim {

inline void PrintTo(const Waypoint_t& w, std::ostream* os)
{
    *os << "{'" << w.ident << "' " << w.lat << "/" << w.lon << " '" << w.comment << "' res " << w.reserved << " prox "
        << w.proximity << " sym " << w.symbol << " dsp " << int(w.display) << " col " << int(w.color) << " class "
        << int(w.wptClass) << " d106 " << w.subWord1 << "," << w.sub1 << "," << int(w.linkClass) << "," << w.subWord2
        << "," << w.sub2 << ",'" << w.linkIdent << "' dt " << int(w.dataType) << " attr " << int(w.attributes)
        << " sub " << w.subclassCode << "," << int(w.subclassByte) << "," << w.word1 << "," << w.word2 << ",";
    for (auto b : w.subclassBytes)
        *os << int(b) << ".";
    *os << " alt " << w.altitude << " depth " << w.depth << " temp " << w.temperature << " ete " << w.ete << " time "
        << w.time << " cat " << w.category << " '" << w.address << "' '" << w.crossRoad << "' '" << w.state << "' '"
        << w.country << "' '" << w.facility << "' '" << w.city << "' alt16 " << w.altitude16 << " resb "
        << int(w.reservedByte) << "}";
}

inline void PrintTo(const Link_t& l, std::ostream* os)
{
    *os << "{link " << l.linkClass << "," << int(l.direction) << "," << int(l.code) << "," << l.word2 << "," << l.word1
        << ",'" << l.ident << "'}";
}

inline void PrintTo(const RouteHeader_t& h, std::ostream* os)
{
    *os << "{route " << int(h.number) << " '" << h.ident << "'}";
}

inline void PrintTo(const TrackPoint_t& p, std::ostream* os)
{
    *os << "{" << p.lat << "/" << p.lon << " t " << p.time << " alt " << p.altitude << " depth " << p.depth << " temp "
        << p.temperature << " spare " << int(p.spare) << " new " << int(p.newTrack) << "}";
}

inline void PrintTo(const Track_t& t, std::ostream* os)
{
    *os << "{track " << int(t.header.display) << "," << int(t.header.color) << ",'" << t.header.ident << "',"
        << t.header.index << " points";
    for (const auto& p : t.points) {
        *os << " ";
        PrintTo(p, os);
    }
    *os << "}";
}

} // namespace sim

namespace iog_test {

using Progress_t = iog::Channel_t::Progress_t;

// Every field of every table, in table order.
inline std::string Dump(const gdb::Database_t& db)
{
    return gdbtest::ShowAll(db);
}

// The registry of the test program (category names are written there): one folder for all its
// files, made before the preferences are first read.
inline const test::RegistryFolder& Registry()
{
    static const test::RegistryFolder folder;
    return folder;
}

// A simulated receiver with the program's link and data channel on it.
class Session_t {
public:
    Session_t(test::Line_t line, sim::DataSetup_t data, sim::FilesSetup_t files = {})
        : receiver(line, std::move(data), std::move(files))
    {
        link = receiver.OpenLink(abort);
        channel = std::make_unique<iog::Channel_t>(*link);
    }
    ~Session_t()
    {
        channel.reset();
        link.reset();
    }

    thr::Event_t abort{true, false};
    test::SimDataReceiver_t receiver;
    std::unique_ptr<iol::Link_t> link;
    std::unique_ptr<iog::Channel_t> channel;
    Progress_t progress{0, ioa::PhaseStart};
};

inline std::unique_ptr<gdb::Database_t> EmptyDatabase()
{
    return std::make_unique<gdb::Database_t>(gdb::Name_t("Test"), 15);
}

inline gdb::WaypointId_t WaypointKey(const std::string& name, gdb::WaypointId_t::Type_t type = 0)
{
    gdb::WaypointId_t key;
    key.SetName(gdb::Name_t(name));
    key.SetType(type);
    return key;
}

} // namespace iog_test
