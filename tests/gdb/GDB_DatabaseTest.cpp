/*
 * Drives Database_t through its changes and checks each against several records at once: the
 * canonical Dump text, the journal's action names, the broadcaster's notices and the modified bits
 * gathered since the last EndTransaction. A table of single operations runs on the same filled
 * database through one parameterised test; the remaining tests cover construction, the cascades
 * between waypoints, routes, the active-route list and the volume, and the making of free names.
 * The table's rows give the bits: 0x01 waypoints, 0x02 routes, 0x04 tracks, 0x08 active route,
 * 0x20 volume, and 0x30 for a map change that also recomposes the volume name.
 */
#include <functional>

#include <gtest/gtest.h>

#include "GDB_DatabaseFixture.h"
#include "gdb/GDB_Utilities.h"

using namespace gdbtest;

namespace {

// HOME, WORK and MID are user waypoints, SHOP is of type 3; route R (named by hand)
// runs HOME, MID, WORK; track T; map North; the volume is named after the maps.
void Fill(gdb::Database_t& db)
{
    db.InsertWaypoint(Key("HOME"), Point(1));
    db.InsertWaypoint(Key("WORK"), Point(2));
    db.InsertWaypoint(Key("MID"), Point(3));
    db.InsertWaypoint(Key("SHOP", 3), Point(4));
    db.InsertRoute(Named("R"), RouteOf({Key("HOME"), Key("MID"), Key("WORK")}));
    db.InsertTrack(gdb::TrackId_t(gdb::Name_t("T")), TrackOf(5));
    db.InsertMap(gdb::Map_t(1, "North", 1, "", ""));
    // Ending the transaction clears the modified bits, so a row's expected bits count only what
    // its run changes.
    db.EndTransaction();
}

// One row of the operation table; a row with a failure message must leave Dump unchanged and
// expect zero bits, no actions and no notices.
struct OperationCase {
    const char* name;
    std::function<void(gdb::Database_t&)> prepare;
    std::function<void(gdb::Database_t&)> run;
    // Empty when the operation succeeds.
    std::string failure;
    // Starts from zero because Fill and the prepare step each end their transaction.
    std::uint32_t bits;
    std::vector<std::string> actions;
    std::vector<std::string> notices;
};

// Lets gtest name a failing case by its name field instead of printing the struct's bytes.
void PrintTo(const OperationCase& c, std::ostream* out) { *out << c.name; }

class Operation : public ::testing::TestWithParam<OperationCase> {};

TEST_P(Operation, ChecksChangesRecordsAndNotifies)
{
    const OperationCase& c = GetParam();
    gdb::Database_t db("Unit A", 10);
    Fill(db);
    // The extra setup ends its transaction and runs before the journal and listener are attached,
    // so none of it shows in the checks.
    if (c.prepare) {
        c.prepare(db);
        db.EndTransaction();
    }
    const std::string before = Dump(db);
    jnl::Journal_t journal;
    // Attached only now, so the journal holds nothing but the run's actions.
    db.SetJournal(&journal);
    LogListener_t listener;
    db.GetBroadcaster().AddListener(&listener);

    if (c.failure.empty()) {
        c.run(db);
    } else {
        // A row that names a failure must throw; returning normally is reported, and the thrown
        // message is compared in full.
        try {
            c.run(db);
            ADD_FAILURE() << "no failure";
        } catch (const glo::Exception_t& failure) {
            EXPECT_EQ(failure.GetMessage(), c.failure);
        }
        // A refused change must leave every table exactly as it was, with nothing half done.
        EXPECT_EQ(Dump(db), before);
    }
    EXPECT_EQ(db.GetModifiedBits(), c.bits);
    EXPECT_EQ(ActionNames(journal), c.actions);
    EXPECT_EQ(listener.log, c.notices);
    // The journal is destroyed before db, so the database is detached from it first.
    db.SetJournal(nullptr);
}

// Its first number differs from North's, so it is no duplicate; the duplicate rows use 1 and 1 as
// North does.
const gdb::Map_t South(2, "South", 1, "", "");

// Row fields: name, prepare, run, failure, bits, actions, notices. Names match without regard to
// letter case, so "home", "r", "t" and "work" clash with HOME, R, T and WORK, and erasing "shop"
// finds SHOP. Erasing MID returns 0 because route R uses it. Maps match by their numbers, not
// their name: Other clashes with North and erasing it removes North. Map changes recompose the
// volume name, hence 0x30 and VolUpdate; a volume of automatic naming that composes the same name
// records nothing. The active-route list takes one entry, so a second is refused.
const OperationCase operationCases[] = {
    {"InsertWaypoint", nullptr, [](gdb::Database_t& db) { db.InsertWaypoint(Key("NEW"), Point(9)); }, "", 0x01,
     {"Start", "WptInsert"}, {"WaypointInserted NEW"}},
    {"InsertWaypointTakenInOtherCase", nullptr, [](gdb::Database_t& db) { db.InsertWaypoint(Key("home"), Point(9)); },
     "Waypoint: home already exists.", 0, {}, {}},
    {"UpdateWaypointInOtherCase", nullptr,
     [](gdb::Database_t& db) {
         // Updating through "Home" keeps the stored key "HOME" while the notice carries the
         // spelling given; the stored waypoint gains a time that Point never set.
         db.UpdateWaypoint(Key("Home"), Point(7));
         const auto& stored = *db.GetWaypoints().find(Key("HOME"));
         EXPECT_EQ(stored.first.GetName().GetText(), "HOME");
         EXPECT_EQ(stored.second.GetPosition().GetLatitude(), 7);
         EXPECT_TRUE(stored.second.GetTime().IsSet());
     },
     "", 0x01, {"Start", "WptUpdate"}, {"WaypointUpdated Home"}},
    {"UpdateMissingWaypoint", nullptr, [](gdb::Database_t& db) { db.UpdateWaypoint(Key("NOPE"), Point(7)); },
     "Waypoint: NOPE does not exist.", 0, {}, {}},
    {"EraseWaypoint", nullptr, [](gdb::Database_t& db) { EXPECT_EQ(db.EraseWaypoint(Key("shop")), 1u); }, "", 0x01,
     {"Start", "WptErase"}, {"WaypointErased SHOP"}},
    {"EraseWaypointThatARouteUses", nullptr, [](gdb::Database_t& db) { EXPECT_EQ(db.EraseWaypoint(Key("MID")), 0u); },
     "", 0, {}, {}},
    {"EraseMissingWaypoint", nullptr, [](gdb::Database_t& db) { EXPECT_EQ(db.EraseWaypoint(Key("NOPE")), 0u); }, "",
     0, {}, {}},
    {"ChangeWaypointKey", nullptr, [](gdb::Database_t& db) { db.ChangeWaypointKey(Key("MID"), Key("CENTRE")); }, "",
     0x01, {"Start", "WptChangeKey", "WptUpdate"},
     {"RouteUpdated R", "WaypointKeyChanged MID -> CENTRE", "WaypointUpdated CENTRE"}},
    {"ChangeWaypointKeyInLetterCaseOnly", nullptr,
     [](gdb::Database_t& db) {
         // Only the letter case changes: the stored key takes the new spelling, and route R still
         // gets its update notice ahead of the key change.
         db.ChangeWaypointKey(Key("HOME"), Key("Home"));
         EXPECT_EQ(db.GetWaypoints().begin()->first.GetName().GetText(), "Home");
     },
     "", 0x01, {"Start", "WptChangeKey", "WptUpdate"},
     {"RouteUpdated R", "WaypointKeyChanged HOME -> Home", "WaypointUpdated Home"}},
    {"ChangeWaypointKeyToTakenName", nullptr, [](gdb::Database_t& db) { db.ChangeWaypointKey(Key("MID"), Key("work")); },
     "Waypoint: work already exists.", 0, {}, {}},
    {"ChangeKeyOfMissingWaypoint", nullptr, [](gdb::Database_t& db) { db.ChangeWaypointKey(Key("NOPE"), Key("X")); },
     "Waypoint: NOPE does not exist.", 0, {}, {}},
    {"InsertAutomaticallyNamedRoute", nullptr,
     [](gdb::Database_t& db) { db.InsertRoute(Automatic(), RouteOf({Key("HOME"), Key("WORK")})); }, "", 0x02,
     {"Start", "RteInsert"}, {"RouteInserted HOME to WORK"}},
    {"InsertRouteTakenName", nullptr,
     [](gdb::Database_t& db) { db.InsertRoute(Named("r"), RouteOf({Key("HOME"), Key("WORK")})); },
     "Route: r already exists.", 0, {}, {}},
    {"InsertRouteWithoutPoints", nullptr, [](gdb::Database_t& db) { db.InsertRoute(Named("S"), gdb::Route_t()); },
     "Route: S is invalid", 0, {}, {}},
    {"InsertRouteStartingAtExcludedSubclass", nullptr,
     [](gdb::Database_t& db) {
         // With these subclass bytes the route is refused as invalid although HOME exists, before
         // any waypoint lookup could fail.
         gdb::WaypointId_t start = Key("HOME");
         start.SetSubclassBytes({0x21, 0, 0, 0, 0, 0, 0, 0});
         db.InsertRoute(Named("S"), RouteOf({start, Key("WORK")}));
     },
     "Route: S is invalid", 0, {}, {}},
    {"InsertRouteWithMissingThirdPoint", nullptr,
     [](gdb::Database_t& db) { db.InsertRoute(Named("S"), RouteOf({Key("HOME"), Key("WORK"), Key("GONE")})); },
     "Waypoint: GONE does not exist.", 0, {}, {}},
    {"EraseRoute", nullptr, [](gdb::Database_t& db) { EXPECT_EQ(db.EraseRoute(Named("r")), 1u); }, "", 0x02,
     {"Start", "RteErase"}, {"RouteErased R"}},
    {"EraseMissingRoute", nullptr, [](gdb::Database_t& db) { EXPECT_EQ(db.EraseRoute(Named("Q")), 0u); }, "", 0, {},
     {}},
    {"ChangeRouteKey", nullptr, [](gdb::Database_t& db) { db.ChangeRouteKey(Named("R"), Named("Q")); }, "", 0x02,
     {"Start", "RteChangeKey"}, {"RouteKeyChanged R -> Q"}},
    {"ChangeRouteKeyToTakenName",
     [](gdb::Database_t& db) { db.InsertRoute(Named("S"), RouteOf({Key("HOME"), Key("WORK")})); },
     [](gdb::Database_t& db) { db.ChangeRouteKey(Named("R"), Named("s")); }, "Route: s already exists.", 0, {}, {}},
    {"ChangeKeyOfMissingRoute", nullptr, [](gdb::Database_t& db) { db.ChangeRouteKey(Named("NOPE"), Named("Q")); },
     "Route: NOPE does not exist.", 0, {}, {}},
    {"InsertTrack", nullptr, [](gdb::Database_t& db) { db.InsertTrack(gdb::Name_t("U"), TrackOf(2)); }, "", 0x04,
     {"Start", "TrkInsert"}, {"TrackInserted U"}},
    {"InsertTrackTakenName", nullptr, [](gdb::Database_t& db) { db.InsertTrack(gdb::Name_t("t"), TrackOf(2)); },
     "Track: t already exists.", 0, {}, {}},
    {"EraseTrack", nullptr, [](gdb::Database_t& db) { EXPECT_EQ(db.EraseTrack(gdb::Name_t("T")), 1u); }, "", 0x04,
     {"Start", "TrkErase"}, {"TrackErased T"}},
    {"EraseMissingTrack", nullptr, [](gdb::Database_t& db) { EXPECT_EQ(db.EraseTrack(gdb::Name_t("U")), 0u); }, "",
     0, {}, {}},
    {"InsertMap", nullptr, [](gdb::Database_t& db) { db.InsertMap(South); }, "", 0x30,
     {"Start", "MapInsert", "VolUpdate"}, {"VolumeUpdated North, South", "MapInserted South"}},
    {"InsertMapAlreadyInSet", nullptr, [](gdb::Database_t& db) { db.InsertMap(gdb::Map_t(1, "Other", 1, "", "")); },
     "Map: Other already exists.", 0, {}, {}},
    {"EraseMap", nullptr,
     [](gdb::Database_t& db) { EXPECT_EQ(db.EraseMap(gdb::Map_t(1, "Other", 1, "", "")), 1u); }, "", 0x30,
     {"Start", "MapErase", "VolUpdate"}, {"VolumeUpdated ", "MapErased North"}},
    {"EraseMissingMap", nullptr, [](gdb::Database_t& db) { EXPECT_EQ(db.EraseMap(South), 0u); }, "", 0, {}, {}},
    {"InsertRt0", nullptr, [](gdb::Database_t& db) { db.InsertRt0(gdb::Rt0Entry_t(Named("r"), 0)); }, "", 0x08,
     {"Start", "Rt0Insert"}, {"Rt0Inserted r"}},
    {"InsertSecondRt0", [](gdb::Database_t& db) { db.InsertRt0(gdb::Rt0Entry_t(Named("R"), 0)); },
     [](gdb::Database_t& db) { db.InsertRt0(gdb::Rt0Entry_t(Named("R"), 1)); }, "Route: R already exists.", 0, {},
     {}},
    {"InsertRt0OfMissingRoute", nullptr, [](gdb::Database_t& db) { db.InsertRt0(gdb::Rt0Entry_t(Named("Q"), 0)); },
     "Route: Q does not exist.", 0, {}, {}},
    {"EraseRt0", [](gdb::Database_t& db) { db.InsertRt0(gdb::Rt0Entry_t(Named("R"), 0)); },
     [](gdb::Database_t& db) { db.EraseRt0(); }, "", 0x08, {"Start", "Rt0Erase"}, {"Rt0Erased"}},
    {"EraseEmptyRt0", nullptr, [](gdb::Database_t& db) { db.EraseRt0(); }, "", 0, {}, {}},
    {"UpdateVolume", nullptr, [](gdb::Database_t& db) { db.UpdateVolume(gdb::Volume_t("Mine", false)); }, "", 0x20,
     {"Start", "VolUpdate"}, {"VolumeUpdated Mine"}},
    {"UpdateVolumeToTheSameComposedName", nullptr,
     [](gdb::Database_t& db) { db.UpdateVolume(gdb::Volume_t("ignored", true)); }, "", 0, {}, {}},
};

// Each row's name becomes the test's suffix, so every case runs and reports on its own.
INSTANTIATE_TEST_SUITE_P(Database, Operation, ::testing::ValuesIn(operationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- construction ------------------------------------------------------------------

TEST(Database, StartsEmptyAndNeedsRoomForGeneratedNames)
{
    // The second argument limits waypoint name length, as the Names tests show with 6; 3 is
    // accepted here and 2 is refused by an assertion.
    const gdb::Database_t db("Unit", 3);
    EXPECT_EQ(Dump(db), "V '' auto 1\n");
    EXPECT_EQ(db.GetModifiedBits(), 0u);
    // All three name counters begin at 1.
    EXPECT_EQ(db.GetWaypointNameCounter(), 1u);
    EXPECT_EQ(db.GetRouteNameCounter(), 1u);
    EXPECT_EQ(db.GetTrackNameCounter(), 1u);
    EXPECT_FALSE(db.GetCurrentTrack().IsSet());
    EXPECT_TRUE(db.NoProximityWaypoints());
    try {
        gdb::Database_t tooShort("Unit", 2);
        ADD_FAILURE();
    } catch (const glo::Assert_t& failure) {
        // The assertion names the database's source file, and the position checked next pins down
        // which assertion fired.
        EXPECT_STREQ(failure.GetSourceFile(), "GDB_Database");
        EXPECT_EQ(failure.GetLine(), 177);
    }
}

TEST(BasicTable, ChangeKeyKeepsTheStoredKeyForTheSameNameAndChecksTheNewNameFirst)
{
    // BasicTable_t is used directly with track keys, so its messages name the table Track.
    gdb::BasicTable_t<gdb::TrackId_t, int> table;
    table.emplace(gdb::TrackId_t(gdb::Name_t("Log")), 1);
    table.emplace(gdb::TrackId_t(gdb::Name_t("Run")), 2);
    // log and LOG both match the stored Log, so this is a same-name change and the stored spelling
    // stays Log.
    table.ChangeKey(gdb::Name_t("log"), gdb::Name_t("LOG"));
    EXPECT_EQ(table.begin()->first.GetText(), "Log");
    try {
        // Both rules are broken here, yet KeyExists_t comes out: the new name is checked before
        // the old one is looked up.
        table.ChangeKey(gdb::Name_t("gone"), gdb::Name_t("run"));
        ADD_FAILURE();
    } catch (const gdb::KeyExists_t& failure) {
        EXPECT_EQ(failure.GetMessage(), "Track: run already exists.");
        EXPECT_EQ(failure.GetLine(), 43);
    }
    EXPECT_THROW(table.ChangeKey(gdb::Name_t("gone"), gdb::Name_t("New")), gdb::KeyNotFound_t);
    // LOG finds Log; the entry keeps its value 1 under the new name, and no entry is added or
    // lost.
    table.ChangeKey(gdb::Name_t("LOG"), gdb::Name_t("Walk"));
    EXPECT_EQ(table.Find(gdb::Name_t("walk"))->second, 1);
    EXPECT_EQ(table.size(), 2u);
}

// --- cascades ----------------------------------------------------------------------

TEST(Cascade, ErasingARouteTakesItsNonUserWaypointsThatNoOtherRouteUses)
{
    gdb::Database_t db("Unit", 10);
    // HOME is a user waypoint; FUEL (type 3) is used only by route A, CAFE (type 5) by both A and
    // B.
    db.InsertWaypoint(Key("HOME"), Point(1));
    db.InsertWaypoint(Key("FUEL", 3), Point(2));
    db.InsertWaypoint(Key("CAFE", 5), Point(3));
    db.InsertRoute(Named("A"), RouteOf({Key("HOME"), Key("FUEL", 3), Key("CAFE", 5)}));
    db.InsertRoute(Named("B"), RouteOf({Key("HOME"), Key("CAFE", 5)}));
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    db.EndTransaction();
    // CAFE is used by both routes; the lookup ignores letter case.
    EXPECT_EQ(db.RoutesUsingWaypoint(Key("cafe")).size(), 2u);
    EXPECT_EQ(db.RoutesUsingWaypoint(Key("fuel")).begin()->GetName().GetText(), "A");

    // Erasing A takes FUEL, which no other route uses, but keeps CAFE, still used by B, and HOME,
    // a user waypoint; the waypoint erase is recorded after the route erase under the same Start.
    EXPECT_EQ(db.EraseRoute(Named("A")), 1u);
    EXPECT_EQ(Dump(db), "W CAFE type 5 lat 3 '' symbol 18 time none\n"
                        "W HOME type 0 lat 1 '' symbol 18 time none\n"
                        "R B auto 0 '': HOME/0 CAFE/5\n"
                        "V '' auto 1\n");
    EXPECT_EQ(db.GetRoutes().size(), 1u);
    EXPECT_EQ(ActionNames(journal), (std::vector<std::string>{"Start", "RteErase", "WptErase"}));
    // Erasing B then takes CAFE and leaves HOME.
    EXPECT_EQ(db.EraseRoute(Named("B")), 1u);
    EXPECT_EQ(db.GetWaypoints().size(), 1u);
    // 0x02 for the route erases plus 0x01 for the cascaded waypoint erases, gathered since the
    // EndTransaction above.
    EXPECT_EQ(db.GetModifiedBits(), 0x03u);
    db.SetJournal(nullptr);
}

TEST(Cascade, RenamingAnEndWaypointRenamesAutomaticRoutesAndUpdatesTheOthers)
{
    gdb::Database_t db("Unit", 10);
    for (const char* name : {"A", "B", "C"})
        db.InsertWaypoint(Key(name), Point(1));
    // Automatic names come from the first and last waypoint, giving "A to B" and "C to B"; Trip
    // keeps its given name.
    db.InsertRoute(Automatic(), RouteOf({Key("A"), Key("B")}));
    db.InsertRoute(Automatic(), RouteOf({Key("C"), Key("A"), Key("B")}));
    db.InsertRoute(Named("Trip"), RouteOf({Key("A"), Key("C")}));
    db.EndTransaction();
    ASSERT_TRUE(db.HasRoute(gdb::Name_t("A to B")) && db.HasRoute(gdb::Name_t("C to B")));
    LogListener_t listener;
    db.GetBroadcaster().AddListener(&listener);

    // "A to B" starts at A and is re-keyed to "X to B"; "C to B" has A only in the middle, so it
    // is updated but keeps its name; Trip is updated. Notices come as route updates, the route
    // re-key, then the waypoint's key change and update.
    db.ChangeWaypointKey(Key("A"), Key("X"));

    EXPECT_EQ(listener.log, (std::vector<std::string>{"RouteUpdated C to B", "RouteUpdated Trip",
                                                      "RouteKeyChanged A to B -> X to B",
                                                      "WaypointKeyChanged A -> X", "WaypointUpdated X"}));
    EXPECT_TRUE(db.HasRoute(gdb::Name_t("X to B")));
    EXPECT_FALSE(db.HasRoute(gdb::Name_t("A to B")));
    EXPECT_EQ(db.GetRoutes().find(Named("C to B"))->second.GetPoints().begin()->GetWaypoint().GetName().GetText(), "C");
    // The old name is free for erasure checks: X is used, A is gone.
    EXPECT_EQ(db.EraseWaypoint(Key("X")), 0u);
    EXPECT_FALSE(db.HasWaypoint(gdb::Name_t("A")));
}

TEST(Cascade, ClearingWaypointsClearsRoutesFirstAndResetsTheCounters)
{
    gdb::Database_t db("Unit", 10);
    db.InsertWaypoint(Key("A"), Point(1));
    db.InsertWaypoint(Key("B", 4), Point(1));
    db.InsertRoute(Named("R"), RouteOf({Key("A"), Key("B", 4)}));
    db.InsertTrack(gdb::Name_t("T"), TrackOf(1));
    db.SetCurrentTrack(gdb::TrackId_t(gdb::Name_t("T")));
    // These two calls move the route and waypoint counters past 1, so the reset below can be seen.
    gdb::RouteId_t route(gdb::Name_t("Trip"), 0);
    db.MakeFreeRouteName(route);
    gdb::WaypointId_t waypoint;
    db.GenerateWaypointName(waypoint);
    db.EndTransaction();
    LogListener_t listener;
    db.GetBroadcaster().AddListener(&listener);

    // Routes are cleared first, which takes B (type 4) as an unused non-user waypoint before the
    // remaining waypoints are cleared; clearing the tracks also unsets the current track.
    db.ClearWaypoints();
    db.ClearTracks();
    EXPECT_EQ(listener.log, (std::vector<std::string>{"RoutesCleared", "WaypointErased B", "WaypointsCleared",
                                                      "TracksCleared"}));
    EXPECT_EQ(Dump(db), "V '' auto 1\n");
    EXPECT_EQ(db.GetWaypointNameCounter(), 1u);
    EXPECT_EQ(db.GetRouteNameCounter(), 1u);
    EXPECT_FALSE(db.GetCurrentTrack().IsSet());
    // 0x01, 0x02 and 0x04: waypoints, routes and tracks.
    EXPECT_EQ(db.GetModifiedBits(), 0x07u);
    // The waypoints are free to erase again: no route counts as using them.
    db.InsertWaypoint(Key("A"), Point(1));
    EXPECT_EQ(db.EraseWaypoint(Key("A")), 1u);
}

// Each clear that empties something takes the journal with it: the older actions of
// that table could no longer be undone.
TEST(Cascade, ClearingATableEmptiesTheJournalSoThatAnUndoCannotFailHalfWay)
{
    gdb::Database_t db("Unit", 10);
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    db.InsertWaypoint(Key("A"), Point(1));
    db.InsertTrack(gdb::Name_t("T"), TrackOf(1));
    db.EndTransaction();
    db.ClearRoutes();  // empty: the journal stays
    // Four entries: a Start and an insert for each of the two changes.
    EXPECT_EQ(journal.Size(), 4u);
    // Clearing a table that holds something empties the journal.
    db.ClearTracks();
    EXPECT_TRUE(journal.IsEmpty());
    db.SetJournal(nullptr);
    // Undoing the emptied journal changes nothing, so the waypoint from before the clear stays.
    db.Undo(journal);
    EXPECT_EQ(db.GetWaypoints().size(), 1u);
}

TEST(Cascade, TheActiveRouteComesBackWithItsEntryOnUndo)
{
    gdb::Database_t db("Unit", 10);
    db.InsertWaypoint(Key("A"), Point(1));
    db.InsertWaypoint(Key("B", 2), Point(2));
    db.InsertRoute(Named("R"), RouteOf({Key("A"), Key("B", 2)}));
    // B is not a user waypoint, so erasing R will erase it too; the entry makes R the active
    // route.
    db.InsertRt0(gdb::Rt0Entry_t(Named("R"), 1));
    db.EndTransaction();
    const std::string before = Dump(db);
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    LogListener_t listener(true);
    db.GetBroadcaster().AddListener(&listener);

    // The erase first clears the active-route list, then erases the route and cascades to B.
    db.EraseRoute(Named("R"));
    db.EndTransaction();
    EXPECT_TRUE(db.GetRt0List().empty());
    // Every start is announced, also those inside the erase's own transaction: the clearing of
    // the active-route list and the erasing of the route's own waypoint.
    EXPECT_EQ(listener.log, (std::vector<std::string>{"TransactionBegins", "TransactionBegins", "Rt0ListCleared",
                                                      "RouteErased R", "TransactionBegins", "WaypointErased B",
                                                      "TransactionComplete 11"}));
    // The completion value 11 above is 0x0B: active route 0x08, routes 0x02 and waypoints 0x01.
    db.SetJournal(nullptr);
    // Undo runs with the journal detached and brings back the route, its entry and B, so the dump
    // matches the one taken before the erase.
    db.Undo(journal);
    EXPECT_EQ(Dump(db), before);
}

// The active route leaves with the route table, whichever clear empties it; a route of its
// name can then be made active again.
TEST(Cascade, ClearingTheRoutesClearsTheActiveRoute)
{
    // Each clear runs on a fresh database, so the two cases cannot affect each other.
    for (const bool waypointsToo : {false, true}) {
        SCOPED_TRACE(waypointsToo ? "ClearWaypoints" : "ClearRoutes");
        gdb::Database_t db("Unit", 10);
        db.InsertWaypoint(Key("A"), Point(1));
        db.InsertRoute(Named("TRIP"), RouteOf({Key("A")}));
        db.InsertRt0(gdb::Rt0Entry_t(Named("TRIP"), 0));
        db.EndTransaction();
        LogListener_t listener(true);
        db.GetBroadcaster().AddListener(&listener);
        if (waypointsToo)
            db.ClearWaypoints();
        else
            db.ClearRoutes();
        db.EndTransaction();
        EXPECT_TRUE(db.GetRt0List().empty());
        std::vector<std::string> expected = {"TransactionBegins", "TransactionBegins", "Rt0ListCleared", "RoutesCleared"};
        if (waypointsToo)
            expected.insert(expected.end(), {"TransactionBegins", "WaypointsCleared"});
        // 10 is 0x0A, active route and routes; clearing the waypoints adds 0x01, giving 11.
        expected.push_back(waypointsToo ? "TransactionComplete 11" : "TransactionComplete 10");
        EXPECT_EQ(listener.log, expected);
        // Removed so the re-insertions below are not logged.
        db.GetBroadcaster().RemoveListener(&listener);

        if (waypointsToo)
            db.InsertWaypoint(Key("A"), Point(1));
        db.InsertRoute(Named("TRIP"), RouteOf({Key("A")}));
        // Succeeds only because the old entry left with the routes; a leftover entry would refuse
        // a second one, as the InsertSecondRt0 row shows.
        EXPECT_NO_THROW(db.InsertRt0(gdb::Rt0Entry_t(Named("TRIP"), 0)));
        EXPECT_EQ(db.GetRt0List().size(), 1u);
    }
}

TEST(Cascade, RenamingTheActiveRouteInLetterCaseKeepsItActive)
{
    gdb::Database_t db("Unit", 10);
    db.InsertWaypoint(Key("A"), Point(1));
    db.InsertRoute(Named("R"), RouteOf({Key("A")}));
    db.InsertRt0(gdb::Rt0Entry_t(Named("R"), 0));
    LogListener_t listener(true);
    db.GetBroadcaster().AddListener(&listener);
    // A rename in letter case only keeps the route active, so no list clearing is sent.
    db.ChangeRouteKey(Named("R"), Named("r"));
    ASSERT_EQ(db.GetRt0List().size(), 1u);
    // One start, as for every other change: the re-insertion is part of the re-key.
    EXPECT_EQ(listener.log, (std::vector<std::string>{"TransactionBegins", "RouteKeyChanged R -> r"}));
    listener.log.clear();
    // A rename to another name drops the route from the active-route list.
    db.ChangeRouteKey(Named("r"), Named("S"));
    EXPECT_TRUE(db.GetRt0List().empty());
    // Clearing the active route's list is a change of its own, as when the route is erased.
    EXPECT_EQ(listener.log, (std::vector<std::string>{"TransactionBegins", "TransactionBegins", "Rt0ListCleared",
                                                      "RouteKeyChanged r -> S"}));
    listener.log.clear();
    // With the list already empty, no clearing notice is sent.
    db.ChangeRouteKey(Named("S"), Named("T"));
    EXPECT_EQ(listener.log, (std::vector<std::string>{"TransactionBegins", "RouteKeyChanged S -> T"}));
}

TEST(Volume, NameFollowsTheMapsUnlessSetByHand)
{
    gdb::Database_t db("Unit", 10);
    // South goes in first, yet the composed name lists North first; each map insert recomposes the
    // name while naming is automatic.
    db.InsertMap(gdb::Map_t(2, "South", 1, "", ""));
    db.InsertMap(gdb::Map_t(1, "North", 1, "", ""));
    EXPECT_EQ(db.GetVolume().GetName(), "North, South");
    db.InsertMap(gdb::Map_t(9, std::string(45, 'x'), 1, "", ""));
    db.InsertMap(gdb::Map_t(8, "Never", 2, "", ""));
    // "North, South, " is 14 characters and 36 x's make 50, so the composed name stops at 50
    // characters; the long map's name is cut and Never does not appear.
    EXPECT_EQ(db.GetVolume().GetName(), "North, South, " + std::string(36, 'x'));
    // A name set by hand turns automatic naming off, so clearing the maps leaves Mine.
    db.UpdateVolume(gdb::Volume_t("Mine", false));
    db.ClearMaps();
    EXPECT_EQ(db.GetVolume().GetName(), "Mine");
    // The reset restores an empty, automatic name.
    db.ResetVolume();
    EXPECT_EQ(db.GetVolume().GetName(), "");
    EXPECT_TRUE(db.GetVolume().GetAutomaticName());
}

// --- names -------------------------------------------------------------------------

TEST(Names, AutomaticRouteNamesAreNumberedWhenTaken)
{
    gdb::Database_t db("Unit", 10);
    db.InsertWaypoint(Key("A"), Point(1));
    db.InsertWaypoint(Key("B"), Point(1));
    // Each automatic insert of the same ends takes the next free number: "A to B", "A to B 1", "A
    // to B 2".
    for (int i = 0; i < 3; ++i)
        db.InsertRoute(Automatic(), RouteOf({Key("A"), Key("B")}));
    // Both Dump calls give the same text, so the offset found in one is valid in the other.
    EXPECT_EQ(Dump(db).substr(Dump(db).find("R ")),
              "R A to B auto 1 '': A/0 B/0\nR A to B 1 auto 1 '': A/0 B/0\nR A to B 2 auto 1 '': A/0 B/0\n"
              "V '' auto 1\n");
    // A route with no points is named Route.
    EXPECT_EQ(db.MakeRouteName(gdb::Route_t(), nullptr).GetName().GetText(), "Route");
    const gdb::RouteId_t keep(gdb::Name_t("a to b"), 0);
    // keep names the route being named, so its own "a to b" does not count as taken and "A to B"
    // comes back without a number.
    EXPECT_EQ(db.MakeRouteName(RouteOf({Key("A"), Key("B")}), &keep).GetName().GetText(), "A to B");
}

// Repeated searches start where the last one stopped, but a name that has left the
// table is found again.
TEST(Names, ANumberFreedByAnErasureIsTakenAgain)
{
    gdb::Database_t db("Unit", 10);
    db.InsertWaypoint(Key("A"), Point(1));
    db.InsertWaypoint(Key("B"), Point(1));
    const auto addRoute = [&] {
        return db.InsertRoute(Automatic(), RouteOf({Key("A"), Key("B")}))->first.GetName().GetText();
    };
    const auto addWaypoint = [&] {
        gdb::WaypointId_t key = Key("WPT");
        db.MakeFreeWaypointName(key);
        return db.InsertWaypoint(key, Point(1))->first.GetName().GetText();
    };
    // Three rounds take "A to B", "A to B 1", "A to B 2" and WPT, WPT1, WPT2, so the fourth of
    // each gets 3.
    for (int i = 0; i < 3; ++i) {
        addRoute();
        addWaypoint();
    }
    EXPECT_EQ(addRoute(), "A to B 3");
    EXPECT_EQ(addWaypoint(), "WPT3");
    // Erasing number 1 frees it: the next search finds 1 again, and the one after skips the taken
    // 2 and 3 to reach 4.
    db.EraseRoute(Named("A to B 1"));
    db.EraseWaypoint(Key("WPT1"));
    EXPECT_EQ(addRoute(), "A to B 1");
    EXPECT_EQ(addWaypoint(), "WPT1");
    EXPECT_EQ(addRoute(), "A to B 4");
    EXPECT_EQ(addWaypoint(), "WPT4");
    // A key change frees WPT2 and "A to B 2" just as an erase does.
    db.ChangeWaypointKey(Key("WPT2"), Key("OTHER"));
    db.ChangeRouteKey(Named("A to B 2"), Named("Mine"));
    EXPECT_EQ(addWaypoint(), "WPT2");
    EXPECT_EQ(addRoute(), "A to B 2");
}

TEST(Names, FreeRouteAndTrackNamesCountOnFromTheSharedCounters)
{
    gdb::Database_t db("Unit", 10);
    // With the automatic flag set, the counter's number is appended and the flag cleared.
    gdb::RouteId_t route(gdb::Name_t("Trip"), 1);
    db.MakeFreeRouteName(route);
    EXPECT_EQ(route.GetName().GetText(), "Trip 1");
    EXPECT_EQ(route.GetAutomaticName(), 0);
    route.SetName(gdb::Name_t("Trip"));
    // The counter has moved past 1, so the same base now gives "Trip 2".
    db.MakeFreeRouteName(route);
    EXPECT_EQ(route.GetName().GetText(), "Trip 2");

    // Track numbers have three digits; "Log 001" is taken, so the next two names are "Log 002" and
    // "Log 003".
    db.InsertTrack(gdb::Name_t("Log 001"), TrackOf(1));
    gdb::TrackId_t track(gdb::Name_t("Log"));
    db.MakeFreeTrackName(track);
    EXPECT_EQ(track.GetText(), "Log 002");
    track = gdb::TrackId_t(gdb::Name_t("Log"));
    db.MakeFreeTrackName(track);
    EXPECT_EQ(track.GetText(), "Log 003");

    // The free function tries the name itself first and leaves the counter alone.
    db.InsertTrack(gdb::Name_t("A"), TrackOf(1));
    db.InsertTrack(gdb::Name_t("A 001"), TrackOf(1));
    // The free function tries A itself, then "A 001", then "A 002".
    EXPECT_EQ(gdb::MakeFreeTrackId(db, gdb::Name_t("A")).GetText(), "A 002");
    EXPECT_EQ(gdb::MakeFreeTrackId(db, gdb::Name_t("B")).GetText(), "B");
    // 4 follows "Log 003"; MakeFreeTrackId did not move the counter.
    EXPECT_EQ(db.GetTrackNameCounter(), 4u);
}

TEST(Names, WaypointNamesFitTheShortestLimitAndLoseTheirBlanks)
{
    gdb::Database_t wide("Unit A", 10);
    gdb::Database_t narrow("Other", 6);
    gdb::WaypointId_t key = Key("MY HOME");
    // The blank is dropped, and MYHOME fits the narrower limit of 6.
    gdb::MakeWaypointNameFree(key, {&wide, &narrow});
    EXPECT_EQ(key.GetName().GetText(), "MYHOME");
    narrow.InsertWaypoint(Key("MYHOME"), Point(1));
    wide.InsertWaypoint(Key("MYHOM1"), Point(1));
    key = Key("MY HOME");
    gdb::MakeWaypointNameFree(key, {&wide, &narrow});
    // MYHOME is taken in narrow and MYHOM1 in wide; a digit replaces the last letter to stay
    // within 6, and both databases are checked, giving MYHOM2.
    EXPECT_EQ(key.GetName().GetText(), "MYHOM2");

    key = Key("");
    // An empty name is made from the database name without its blank plus a three-digit counter.
    wide.MakeFreeWaypointName(key);
    EXPECT_EQ(key.GetName().GetText(), "UnitA001");
    wide.InsertWaypoint(Key("UnitA002"), Point(1));
    key = Key("");
    // The counter moved on after UnitA001 and skips the taken UnitA002.
    wide.GenerateWaypointName(key);
    EXPECT_EQ(key.GetName().GetText(), "UnitA003");

    // An empty list of databases and a null entry are both refused by assertions.
    EXPECT_THROW(gdb::MakeWaypointNameFree(key, {}), glo::Assert_t);
    EXPECT_THROW(gdb::MakeWaypointNameFree(key, {&wide, nullptr}), glo::Assert_t);
}

TEST(Names, LookupRouteWaypointNeedsAPointAndItsWaypoint)
{
    gdb::Database_t db("Unit", 10);
    db.InsertWaypoint(Key("A"), Point(5));
    const gdb::Route_t route = RouteOf({Key("a")});
    // The route's key "a" finds waypoint A, since lookups ignore letter case.
    EXPECT_EQ(gdb::LookupRouteWaypoint(route, route.GetPoints().begin(), db).GetPosition().GetLatitude(), 5);
    const gdb::Database_t other("Other", 10);
    try {
        // other has no A, so the lookup fails with KeyNotFound_t raised from the route's source.
        gdb::LookupRouteWaypoint(route, route.GetPoints().begin(), other);
        ADD_FAILURE();
    } catch (const gdb::KeyNotFound_t& failure) {
        EXPECT_EQ(failure.GetMessage(), "Waypoint: a does not exist.");
        EXPECT_STREQ(failure.GetSourceFile(), "GDB_Route");
        EXPECT_EQ(failure.GetLine(), 335);
    }
    try {
        // Passing end() instead of a point is refused by an assertion before any lookup.
        gdb::LookupRouteWaypoint(route, route.GetPoints().end(), db);
        ADD_FAILURE();
    } catch (const glo::Assert_t& failure) {
        EXPECT_EQ(failure.GetLine(), 330);
    }
}

} // namespace
