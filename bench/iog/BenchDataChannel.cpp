// The data channel over a pseudo-terminal, the simulated receiver not pacing the line: 10,000
// D110 waypoints, 200 A201 routes of 50 points and 20 A301 tracks of 1,000 points, each received
// into an empty database and sent back. Counters: the program's time, the wire time of the same
// exchange at 115200 baud (every block the transcript saw, both ways, 10 bits a byte), and their
// ratio; the goal is an overhead of at most 2 % of the wire time.
//
// Memory: 100,000 D110 waypoints received over USB into one database, in two transfers of 50,000
// (a transfer counts its records in 16 bits), against the same waypoints inserted straight into
// a database: the receive's peak stays below 4 times the database's own. The receive's peak
// includes the simulated receiver's copy of the half it is sending.

#include "gdb/GDB_Database.h"
#include "geo/GEO_Position.h"
#include "glo/GLO_Time.h"
#include "iog/IOG_Channel.h"
#include "tests/support/SimDataReceiver.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

sim::Waypoint_t D110(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "WPT%05d", i);
    sim::Waypoint_t w;
    w.ident = name;
    w.lat = 0x100000 + i * 64;
    w.lon = -0x200000 - i * 32;
    w.attributes = 0x80;
    w.comment = "A WAYPOINT OF THE BENCHMARK";
    w.altitude = 250.0f;
    w.time = 0x30000000 + static_cast<std::uint32_t>(i);
    return w;
}

sim::DataSetup_t Waypoints()
{
    sim::DataSetup_t s;
    s.protocols = "A010 A100 D110";
    for (int i = 0; i < 10000; ++i)
        s.waypoints.push_back(D110(i));
    return s;
}

sim::DataSetup_t Routes()
{
    sim::DataSetup_t s;
    s.protocols = "A010 A201 D202 D110 D210";
    for (int r = 0; r < 200; ++r) {
        sim::Route_t route;
        route.header.ident = "ROUTE " + std::to_string(r);
        for (int p = 0; p < 50; ++p)
            route.points.push_back(D110(r * 50 + p));
        s.routes.push_back(route);
    }
    return s;
}

sim::DataSetup_t Tracks()
{
    sim::DataSetup_t s;
    s.protocols = "A010 A301 D312 D302";
    for (int t = 0; t < 20; ++t) {
        sim::Track_t track;
        track.header.ident = "TRACK " + std::to_string(t);
        for (int p = 0; p < 1000; ++p) {
            sim::TrackPoint_t point;
            point.lat = 0x100000 + p * 16;
            point.lon = t * 0x1000;
            point.time = 0x30000000 + static_cast<std::uint32_t>(p);
            point.altitude = 100.0f;
            point.depth = 0.0f;
            point.temperature = 20.0f;
            point.newTrack = p == 0 ? 1 : 0;
            track.points.push_back(point);
        }
        s.tracks.push_back(track);
    }
    return s;
}

using Transfer_t = std::function<void(iog::Channel_t&, gdb::Database_t&, iog::Channel_t::Progress_t&)>;

// Receives the setup's records into an empty database, then sends the database to an empty
// receiver; each direction timed against its wire time.
void Run(benchmark::State& state, const sim::DataSetup_t& setup, const Transfer_t& receive, const Transfer_t& send)
{
    double programSeconds = 0, wireSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gdb::Database_t db(gdb::Name_t("Bench"), 15);
        for (int direction = 0; direction < 2; ++direction) {
            sim::DataSetup_t data = setup;
            if (direction == 1) {
                data.waypoints.clear();
                data.routes.clear();
                data.tracks.clear();
            }
            std::atomic<std::uint64_t> wireBytes{0}; // outlives the receiver that counts into it
            test::SimDataReceiver_t receiver(test::Line_t::Pty, data);
            thr::Event_t abort(true, false);
            auto link = receiver.OpenLink(abort);
            iog::Channel_t channel(*link);
            iog::Channel_t::Progress_t progress(0, ioa::PhaseStart);
            receiver.ObserveWire([&wireBytes](std::size_t n) { wireBytes += n; });
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            (direction == 0 ? receive : send)(channel, db, progress);
            const auto end = std::chrono::steady_clock::now();
            state.PauseTiming();
            programSeconds += std::chrono::duration<double>(end - start).count();
            wireSeconds += static_cast<double>(wireBytes.load()) * 10.0 / 115200.0;
        }
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["program_s"] = programSeconds / n;
    state.counters["wire_s_115200"] = wireSeconds / n;
    state.counters["overhead_ratio"] = programSeconds / wireSeconds;
}

void BM_Waypoints10000(benchmark::State& state)
{
    Run(
        state, Waypoints(), [](auto& c, auto& db, auto& p) { c.ReceiveWaypoints(db, p); },
        [](auto& c, auto& db, auto& p) { c.SendWaypoints(db, p); });
}
BENCHMARK(BM_Waypoints10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Routes200x50(benchmark::State& state)
{
    Run(
        state, Routes(), [](auto& c, auto& db, auto& p) { c.ReceiveRoutes(db, p); },
        [](auto& c, auto& db, auto& p) { c.SendRoutes(db, p); });
}
BENCHMARK(BM_Routes200x50)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Tracks20x1000(benchmark::State& state)
{
    Run(
        state, Tracks(), [](auto& c, auto& db, auto& p) { c.ReceiveTracks(db, p); },
        [](auto& c, auto& db, auto& p) { c.SendTracks(db, p); });
}
BENCHMARK(BM_Tracks20x1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

constexpr int kManyWaypoints = 100000;

sim::DataSetup_t WaypointHalf(int half)
{
    sim::DataSetup_t s;
    s.protocols = "A010 A100 D110";
    for (int i = half * kManyWaypoints / 2; i < (half + 1) * kManyWaypoints / 2; ++i)
        s.waypoints.push_back(D110(i));
    return s;
}

void BM_ReceiveWaypoints100000(benchmark::State& state)
{
    for (auto _ : state) {
        gdb::Database_t db(gdb::Name_t("Bench"), 15);
        for (int half = 0; half < 2; ++half) {
            test::SimDataReceiver_t receiver(test::Line_t::Usb, WaypointHalf(half));
            thr::Event_t abort(true, false);
            auto link = receiver.OpenLink(abort);
            iog::Channel_t channel(*link);
            iog::Channel_t::Progress_t progress(0, ioa::PhaseStart);
            channel.ReceiveWaypoints(db, progress);
        }
        if (db.GetWaypoints().size() != kManyWaypoints)
            state.SkipWithError("waypoints missing");
    }
}
BENCHMARK(BM_ReceiveWaypoints100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same waypoints with the fields a D110 record gives them.
void BM_DatabaseOfWaypoints100000(benchmark::State& state)
{
    for (auto _ : state) {
        gdb::Database_t db(gdb::Name_t("Bench"), 15);
        for (int i = 0; i < kManyWaypoints; ++i) {
            const sim::Waypoint_t w = D110(i);
            gdb::WaypointId_t key;
            key.SetName(gdb::Name_t(w.ident));
            gdb::Waypoint_t waypoint;
            waypoint.SetPosition(geo::Position_t(w.lat, w.lon, static_cast<double>(w.altitude)));
            waypoint.SetComment(w.comment);
            waypoint.SetTime(glo::Time_t::FromReceiverTime(w.time));
            db.InsertWaypoint(key, waypoint);
        }
        benchmark::DoNotOptimize(db.GetWaypoints().size());
    }
}
BENCHMARK(BM_DatabaseOfWaypoints100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
