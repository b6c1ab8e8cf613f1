#pragma once
// Record files for the loader tests: a whole database written as a header and new-form records
// through the record writers (a round trip, so the writers' own bytes are checked elsewhere
// against hand-assembled ones), a database holding every record kind, and access to the files
// kept in tests/gdb/data.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bin/BIN_Record.h"
#include "doc/DOC_FileHeaderIo.h"
#include "gdb/GDB_Database.h"
#include "gdb/GDB_Records.h"
#include "glo/GLO_MBString.h"
#include "tests/support/HostFiles.h"

namespace gdbtest {

template <class Write>
void PutRecord(bin::ostream& out, const doc::FileHeader_t& header, unsigned char type, Write write)
{
    bin::record_t record(type);
    doc::FileHeaderIo_t io(header, record);
    write(io);
    bin::WriteRecord(out, record);
}

// The records of every table, in an order a merge accepts: waypoints, routes, tracks, maps, the
// volume, then the active route.
inline std::string RecordsOf(const gdb::Database_t& db, const doc::FileHeader_t& header)
{
    bin::stringstream out;
    // Entries, not structured bindings: not every compiler lets a lambda capture those.
    for (const auto& entry : db.GetWaypoints())
        PutRecord(out, header, gdb::WaypointRecord, [&](doc::FileHeaderIo_t& io) {
            entry.first.Write(io);
            entry.second.Write(io);
        });
    for (const auto& entry : db.GetRoutes())
        PutRecord(out, header, gdb::RouteRecord, [&](doc::FileHeaderIo_t& io) {
            entry.first.Write(io);
            entry.second.Write(io);
        });
    for (const auto& entry : db.GetTracks())
        PutRecord(out, header, gdb::TrackRecord, [&](doc::FileHeaderIo_t& io) {
            entry.first.Write(io);
            entry.second.Write(io);
        });
    for (const gdb::Map_t& map : db.GetMaps())
        PutRecord(out, header, gdb::MapRecord, [&](doc::FileHeaderIo_t& io) { map.Write(io); });
    PutRecord(out, header, gdb::VolumeRecord, [&](doc::FileHeaderIo_t& io) { db.GetVolume().Write(io); });
    for (const gdb::Rt0Entry_t& entry : db.GetRt0List())
        PutRecord(out, header, gdb::Rt0Record, [&](doc::FileHeaderIo_t& io) { entry.Write(io); });
    return out.str();
}

inline std::string RecordFile(const gdb::Database_t& db, const doc::FileHeader_t& header = doc::CurrentFileHeader())
{
    bin::stringstream out;
    doc::WriteFileHeader(out, header);
    return out.str() + RecordsOf(db, header);
}

// Reads the header and merges the records into the database, as the handheld back-end does.
inline gdb::Database_t::KeyChanges_t Merge(gdb::Database_t& db, const std::string& file)
{
    bin::stringstream in(file);
    doc::FileHeader_t header;
    doc::ReadFileHeader(in, header);
    doc::FileHeaderIo_t io(header, in);
    return db.MergeRecords(io);
}

// Names of the database below, in the code page of the test.
struct Names {
    std::string home;
    std::string camp;
    std::string peak;
    std::string route;
    std::string track;
    std::string map;
};

// A database with every record kind and every field of each set somewhere.
inline void FillEveryKind(gdb::Database_t& db, const Names& names)
{
    gdb::Waypoint_t full(geo::Position_t(0x12345678, -5, 123.5), "Comment", 50.0, 2, 17, 563, "City", "State",
                         "Facility", 0x7F, 3.25, "Address", "Cross", 3600.0, "Extra2");
    full.SetExtraText1("Extra1");
    full.SetCategories(0x8001);
    full.SetTemperature(-4.5);
    const gdb::WaypointId_t home(names.home, 3, "US", 1, 2, {0x01, 2, 3, 4, 5, 6, 7, 8}, 300, 4);
    const gdb::WaypointId_t camp(names.camp, 0, "", 0, 0xFFFFFFFF, gdb::DefaultSubclass(), 0, 0xFFFFFFFF);
    const gdb::WaypointId_t peak(names.peak, 12, "CH", 9, 9, {0x21, 0, 0, 0, 0, 0, 0, 0}, 9, 9);
    db.InsertWaypoint(home, full);
    db.InsertWaypoint(camp, gdb::Waypoint_t());
    db.InsertWaypoint(peak, gdb::Waypoint_t(geo::Position_t(-0x40000000, 0x7FFFFFFF), "", {}, 0, 0, 0, "", "", "",
                                            0, {}, "", "", 0.0, ""));
    // Updating stamps the time, so the stored waypoint carries one.
    db.UpdateWaypoint(home, full);

    gdb::Path_t leg;
    leg.SetIdent("L1");
    leg.SetType(1);
    leg.SetLinkCode(300);
    leg.SetDirection(2);
    leg.SetSubclassBytes({9, 8, 7, 6, 5, 4, 3, 2});
    leg.SetPoints({geo::Position_t(10, 20, 5.0), geo::Position_t(30, 40)});
    gdb::Route_t route;
    route.AppendWaypoint(home, leg);
    route.AppendWaypoint(camp, gdb::Path_t());
    route.AppendWaypoint(peak, gdb::Path_t());
    route.SetComment("Via the pass");
    db.InsertRoute(gdb::RouteId_t(names.route, 0), route);
    gdb::Route_t back;
    back.AppendWaypoint(camp, gdb::Path_t());
    back.AppendWaypoint(home, gdb::Path_t());
    const auto automatic = db.InsertRoute(gdb::RouteId_t("", 1), back);
    db.InsertRt0(gdb::Rt0Entry_t(automatic->first, 1));

    gdb::Track_t track;
    track.SetDisplay(false);
    track.SetColor(5);
    track.SetExtraText("Morning");
    for (int i = 0; i < 230; ++i)
        track.Append(gdb::Trackpoint_t(geo::Position_t(i * 1000, -i * 2000, i % 3 == 0 ? glo::Optional_t<double>(i) : glo::Optional_t<double>()),
                                       i % 2 == 0 ? glo::Optional_t<glo::Time_t>(glo::Time_t::FromSeconds(1500000000 + i)) : glo::Optional_t<glo::Time_t>(),
                                       i % 5 == 0 ? glo::Optional_t<double>(-i) : glo::Optional_t<double>(),
                                       i % 7 == 0 ? glo::Optional_t<double>(i / 2.0) : glo::Optional_t<double>()));
    db.InsertTrack(gdb::TrackId_t(names.track), track);
    db.InsertTrack(gdb::TrackId_t(gdb::Name_t("Empty")), gdb::Track_t());

    gdb::Map_t north(9, names.map, 7, "Coast west", "N3");
    north.SetMapIds({101, 102});
    db.InsertMap(north);
    db.InsertMap(gdb::Map_t(10, "South", 7, "Coast east", ""));
    db.EndTransaction();
}

// A database the tables can hold: every name valid in the system code page, every route with
// points that name waypoints of the table, at most one active route and that a route.
inline bool IsHoldable(const gdb::Database_t& db)
{
    for (const auto& entry : db.GetWaypoints())
        if (!glo::IsValidMB(entry.first.GetName().GetText()))
            return false;
    for (const auto& entry : db.GetRoutes()) {
        if (!glo::IsValidMB(entry.first.GetName().GetText()) || entry.second.GetPoints().empty())
            return false;
        for (const gdb::RouteWaypoint_t& point : entry.second.GetPoints())
            if (!db.HasWaypoint(point.GetWaypoint().GetName()))
                return false;
    }
    for (const auto& entry : db.GetTracks())
        if (!glo::IsValidMB(entry.first.GetText()))
            return false;
    return db.GetRt0List().size() <= 1 &&
           (db.GetRt0List().empty() || db.HasRoute(db.GetRt0List().front().GetRoute().GetName()));
}

// A file kept in tests/gdb/data. A file that cannot be read throws: a test that expects a
// refusal must not pass on the empty text of a fixture it never had.
inline std::string DataFile(const std::string& name)
{
    const char* source = std::getenv("PICORA_SOURCE_DIR");
    const std::string path = std::string(source != nullptr ? source : ".") + "/tests/gdb/data/" + name;
    if (!std::ifstream(path, std::ios::binary))
        throw std::runtime_error("test fixture not found: " + path);
    return test::ReadHostFile(path);
}

} // namespace gdbtest
