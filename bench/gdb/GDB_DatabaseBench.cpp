// The journalled database against a bare ordered map of the same keys, and the
// cascades and name searches that must stay below quadratic time.
//
// Goal: inserting 100,000 waypoints and undoing them all takes at most 1.25 times what
// the bare map takes to insert and erase them. The program prints the ratio at the end.

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdb/GDB_Database.h"
#include "jnl/JNL_Journal.h"

namespace {

std::vector<gdb::WaypointId_t> MakeKeys(std::size_t count, gdb::WaypointId_t::Type_t type = 0)
{
    std::vector<gdb::WaypointId_t> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "W%06zu", (i * 7919) % count);
        gdb::WaypointId_t key;
        key.SetName(gdb::Name_t(name));
        key.SetType(type);
        keys.push_back(key);
    }
    return keys;
}

// Attaches the journal, inserts every key, closes the transaction, detaches the journal and then
// undoes it, so the timed work matches BareMapInsertThenErase's insert-and-erase. An undo that
// leaves any waypoint behind marks the run as an error.
void DatabaseInsertThenUndo(benchmark::State& state)
{
    const auto keys = MakeKeys(static_cast<std::size_t>(state.range(0)));
    const gdb::Waypoint_t waypoint;
    for (auto _ : state) {
        gdb::Database_t db("Bench", 10);
        jnl::Journal_t journal;
        db.SetJournal(&journal);
        for (const gdb::WaypointId_t& key : keys)
            db.InsertWaypoint(key, waypoint);
        db.EndTransaction();
        db.SetJournal(nullptr);
        db.Undo(journal);
        if (!db.GetWaypoints().empty())
            state.SkipWithError("undo left waypoints");
    }
}

// Builds the same keys into a plain map with the database's KeyLess ordering, then erases them in
// reverse order. DoNotOptimize keeps the table from being optimised away.
void BareMapInsertThenErase(benchmark::State& state)
{
    const auto keys = MakeKeys(static_cast<std::size_t>(state.range(0)));
    const gdb::Waypoint_t waypoint;
    for (auto _ : state) {
        std::map<gdb::WaypointId_t, gdb::Waypoint_t, gdb::KeyLess> table;
        for (const gdb::WaypointId_t& key : keys)
            table.emplace(key, waypoint);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            table.erase(*key);
        benchmark::DoNotOptimize(table);
    }
}

// One route through n waypoints of a non-user type, beside n other routes: erasing it
// takes every one of its waypoints along.
void EraseRouteCascade(benchmark::State& state)
{
    // The keys take type 3, the non-user type that the cascade needs.
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto keys = MakeKeys(count, 3);
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<gdb::Database_t>("Bench", 10);
        gdb::Route_t route;
        for (const gdb::WaypointId_t& key : keys) {
            db->InsertWaypoint(key, gdb::Waypoint_t());
            route.AppendWaypoint(key, gdb::Path_t());
        }
        db->InsertRoute(gdb::RouteId_t(gdb::Name_t("All"), 0), route);
        // Builds pair routes over keys 0-1, 2-3 and so on, then erases them all before timing
        // starts. The counts are powers of 4, so the count is even and no key is left out of a
        // pair.
        for (std::size_t i = 0; i + 1 < count; i += 2) {
            gdb::Route_t pair;
            pair.AppendWaypoint(keys[i], gdb::Path_t());
            pair.AppendWaypoint(keys[i + 1], gdb::Path_t());
            db->InsertRoute(gdb::RouteId_t(gdb::Name_t("P" + std::to_string(i)), 0), pair);
        }
        for (std::size_t i = 0; i + 1 < count; i += 2)
            db->EraseRoute(gdb::RouteId_t(gdb::Name_t("P" + std::to_string(i)), 0));
        // Only this one EraseRoute is timed. Building the database, checking it afterwards and
        // destroying it all happen with timing paused.
        state.ResumeTiming();
        db->EraseRoute(gdb::RouteId_t(gdb::Name_t("All"), 0));
        state.PauseTiming();
        if (!db->GetWaypoints().empty())
            state.SkipWithError("the cascade left waypoints");
        // Destroying the database here, while timing is paused, keeps the cost of freeing its
        // memory out of the measurement.
        db.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

// n waypoints that all arrive under one name.
void FreeWaypointNames(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        gdb::Database_t db("Bench", 10);
        // Every key starts with the name "WPT", so MakeFreeWaypointName has to find a name that is
        // not in use among all the waypoints inserted before it. Complexity() fits the total time
        // over n against this growing search.
        for (std::size_t i = 0; i < count; ++i) {
            gdb::WaypointId_t key;
            key.SetName(gdb::Name_t("WPT"));
            db.MakeFreeWaypointName(key);
            db.InsertWaypoint(key, gdb::Waypoint_t());
        }
    }
    state.SetComplexityN(state.range(0));
}

// n routes between the same two waypoints, each named automatically.
void AutomaticRouteNames(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    gdb::Route_t route;
    gdb::WaypointId_t a, b;
    a.SetName(gdb::Name_t("A"));
    b.SetName(gdb::Name_t("B"));
    route.AppendWaypoint(a, gdb::Path_t());
    route.AppendWaypoint(b, gdb::Path_t());
    for (auto _ : state) {
        gdb::Database_t db("Bench", 10);
        db.InsertWaypoint(a, gdb::Waypoint_t());
        db.InsertWaypoint(b, gdb::Waypoint_t());
        // Each call passes a default RouteId_t over the same two-waypoint route, so the database
        // must pick a new name every time.
        for (std::size_t i = 0; i < count; ++i)
            db.InsertRoute(gdb::RouteId_t(), route);
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(DatabaseInsertThenUndo)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareMapInsertThenErase)->Arg(100000)->Unit(benchmark::kMillisecond);
// With multiplier 4, n runs over 256, 1024, 4096 and 16384. AutomaticRouteNames stops at 4096.
BENCHMARK(EraseRouteCascade)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(FreeWaypointNames)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(AutomaticRouteNames)->RangeMultiplier(4)->Range(1 << 8, 1 << 12)->Complexity()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
