// The fitness operations of a receiver device against the simulated receiver, over a real
// pseudo-terminal and over the simulated USB back-end: workouts both ways, the user profile,
// the workout limits, and the fitness history read by the transfer worker behind its dialog
// while the monitor shows its texts.

#include "ftx/FTX_Wire.h"
#include "gdx/GDX_FitnessXferThread.h"
#include "gdx/GDX_SerialGps.h"
#include "gdx/GDX_UsbGps.h"
#include "ioa/IOA_Time.h"
#include "iol/IOL_Exception.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Fitness.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Transport.h"
#include "sim/receiver/SIM_UsbTransport.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingProgressView.h"
#include "tests/support/UsbSimFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <mutex>

namespace {

enum class Over_t { Serial, Usb };

std::string Name(const testing::TestParamInfo<Over_t>& info)
{
    return info.param == Over_t::Serial ? "Serial" : "Usb";
}

// Set in SetUp to this test's journal and cleared in TearDown. The view factory lambda captures
// nothing, so every progress view made during a test reaches that test's journal through this
// pointer.
test::Journal_t* g_journal = nullptr;

const std::uint32_t kStart = 1100000000; // 2024-11-09, receiver time

// Builds a simulated workout with `steps` numbered steps whose fields cycle with the index. For i
// = 3 the step has durationType 3, durationValue 103, intensity 1 and customLow 83.0. When two or
// more steps are asked for, one extra step with durationType 6 and targetType 3 is appended. So
// Workout("Tempo", 0, 2) holds three steps and Workout("Long", 0, 20) holds 21, while 0 or 1 gives
// exactly that many.
sim::FitnessWorkout_t Workout(const std::string& name, std::uint8_t sport, std::size_t steps)
{
    sim::FitnessWorkout_t w;
    w.name = name;
    w.sport = sport;
    for (std::size_t i = 0; i < steps; ++i) {
        sim::FitnessStep_t s;
        s.name = "Step " + std::to_string(i);
        s.durationType = static_cast<std::uint8_t>(i % 4);
        s.durationValue = static_cast<std::uint16_t>(100 + i);
        s.intensity = static_cast<std::uint8_t>(i % 2);
        s.targetType = 1;
        s.customLow = 80.0f + static_cast<float>(i);
        s.customHigh = 160.5f;
        w.steps.push_back(s);
    }
    if (steps >= 2) {
        sim::FitnessStep_t repeat;
        repeat.durationType = 6;
        repeat.durationValue = 1;
        repeat.targetType = 3;
        repeat.targetValue = 5;
        w.steps.push_back(repeat);
    }
    return w;
}

// Three runs (one with a workout, one with a virtual partner), seven laps and two tracks.
sim::FitnessSetup_t History()
{
    sim::FitnessSetup_t s;
    // ExpectHistory expects a workout on a run exactly when its program is 2, and a virtual
    // partner exactly when it is 1. The program values here therefore decide which of the three
    // decoded runs must carry which.
    sim::FitnessRun_t plain{1, 0, 2, 0, 0, 1, 0, 0, {}};
    sim::FitnessRun_t withWorkout{2, 3, 4, 1, 2, 2, 0, 0, Workout("Hills", 1, 3)};
    sim::FitnessRun_t withPartner{0, 5, 6, 2, 1, 0, 1800, 5000.0f, {}};
    s.runs = {plain, withWorkout, withPartner};
    // Laps start 600 s apart from kStart. Their totalTime is checked as hundredths, so 59999 must
    // read back as 599.99 s. Lap 3 ends at 0x7FFFFFFF in both coordinates. Lap 2 has average heart
    // rate 0, which ExpectHistory accepts whether the program keeps it as absent or as zero.
    for (std::uint32_t i = 0; i < 7; ++i) {
        sim::FitnessLap_t lap;
        lap.index = i;
        lap.startTime = kStart + 600 * i;
        lap.totalTime = 59999 + i;
        lap.distance = 1000.0f + static_cast<float>(i);
        lap.maxSpeed = 5.5f;
        lap.beginLat = static_cast<std::int32_t>(i) * 1000000;
        lap.beginLon = -static_cast<std::int32_t>(i) * 2000000;
        lap.endLat = i == 3 ? 0x7FFFFFFF : 700000000;
        lap.endLon = i == 3 ? 0x7FFFFFFF : 5;
        lap.calories = static_cast<std::uint16_t>(50 + i);
        lap.averageHeartRate = i == 2 ? 0 : static_cast<std::uint8_t>(120 + i);
        lap.maxHeartRate = static_cast<std::uint8_t>(170 + i);
        lap.intensity = static_cast<std::uint8_t>(i % 2);
        s.laps.push_back(lap);
    }
    // Track 1 gets three points that differ in latitude by 100000. Track 2 gets two points, one at
    // 0x7FFFFFFF coordinates with zeros and one with a negative latitude and a negative value of
    // -3.25.
    sim::FitnessTrack_t first{1, {}}, second{2, {}};
    for (std::uint32_t i = 0; i < 3; ++i)
        first.points.push_back({100000 * static_cast<std::int32_t>(i), 200000, kStart + i, 12.5f, 130});
    second.points.push_back({0x7FFFFFFF, 0x7FFFFFFF, kStart + 100, 0.0f, 0});
    second.points.push_back({-5000000, 7, kStart + 101, -3.25f, 141});
    s.tracks = {first, second};
    // Both workouts are later compared through ToProgram. Workout("Base", 2, 5) has six steps and
    // Workout("Tempo", 0, 2) three.
    s.workouts = {Workout("Tempo", 0, 2), Workout("Base", 2, 5)};
    s.limits = {20, 30, 100};
    // Each of the three activities gets five heart-rate zones 10 apart (zone 0 is 100 to 109, zone
    // 4 is 140 to 149) and ten speed zones named "Speed 0" to "Speed 9".
    for (std::size_t a = 0; a < 3; ++a) {
        auto& activity = s.profile.activities[a];
        activity.maxHeartRate = static_cast<std::uint8_t>(185 + a);
        activity.gearWeight = 1.5f * static_cast<float>(a);
        for (std::size_t z = 0; z < 5; ++z)
            activity.heartRateZones[z] = {static_cast<std::uint8_t>(100 + 10 * z), static_cast<std::uint8_t>(109 + 10 * z)};
        for (std::size_t z = 0; z < 10; ++z)
            activity.speedZones[z] = {static_cast<float>(z), static_cast<float>(z) + 0.75f, "Speed " + std::to_string(z)};
    }
    s.profile.weight = 68.0f;
    s.profile.birthYear = 1977;
    s.profile.birthMonth = 3;
    s.profile.birthDay = 30;
    s.profile.gender = 1;
    return s;
}

// The capability list the device record carries (the receiver may announce another one).
const char* const kProtocols = "P000 L001 A010 T001 A1000 D1010 A1002 D1002";

// Turns a capability text into the list a device record holds, with one entry per tag and number
// pair in the order ParseEntries yields them. Start applies it to `recorded` only; the receiver is
// given `announced` as text.
ioa::Protocols_t ParsedProtocols(const std::string& text)
{
    ioa::Protocols_t protocols;
    for (const auto& [tag, number] : sim::Application_t::ParseEntries(text))
        protocols.Append({tag, number});
    return protocols;
}

class FitnessTest : public testing::TestWithParam<Over_t> {
protected:
    // Installs hooks that record into m_seen and keeps the previous ones so TearDown can put them
    // back. The box hook answers IdOk to every message box, so no test blocks on a dialog and
    // Boxes() lists each text shown.
    void SetUp() override
    {
        g_journal = &m_seen;
        m_oldView = tui::SetViewFactory([] { return std::make_unique<test::RecordingProgressView_t>(*g_journal); });
        m_oldBox = tui::SetMessageBoxView([this](const std::string& text, std::uint32_t, std::uint32_t) {
            m_seen.AddBox(text);
            return tui::IdOk;
        });
    }
    // The fitness handler is quieted first. Then the device is destroyed before the transports it
    // talks to, and the USB folder after the transport whose socket path came from it. The hooks
    // and the journal pointer are restored only after that.
    void TearDown() override
    {
        if (m_fitness)
            m_fitness->Quiet();
        m_device.reset();
        m_receiver.reset();
        m_usb.reset();
        m_usbFolder.reset();
        tui::SetViewFactory(m_oldView);
        tui::SetMessageBoxView(m_oldBox);
        g_journal = nullptr;
    }

    // The receiver announces `announced`; the device record holds `recorded`.
    // A paced line takes about a millisecond a byte, so that every phase lasts long enough for
    // the monitor to show it.
    void Start(sim::FitnessSetup_t setup, const std::string& announced = kProtocols,
               const std::string& recorded = kProtocols, Over_t over = GetParam(), bool paced = false)
    {
        // The fitness handler is listed before the application handler in the scenario.
        // setup.protocols takes the announced list so the fitness handler sees the same
        // capabilities the application announces. The device record can hold a different list,
        // which the layout tests use.
        sim::ApplicationSetup_t app;
        app.product = {1018, 250, {"Trainer 305"}};
        app.protocols = announced;
        m_application = std::make_unique<sim::Application_t>(std::move(app));
        setup.protocols = announced;
        m_fitness = std::make_unique<sim::Fitness_t>(std::move(setup));
        sim::Scenario_t scenario;
        scenario.handlers = {m_fitness->Handler(), m_application->Handler()};
        // When paced, the simulated line runs at about a millisecond a byte, so each transfer
        // phase lasts long enough for the monitor to see it.
        scenario.faults.lineRate = paced;

        ioa::DeviceRecord_t record;
        record.displayName = "Trainer";
        record.protocols = ParsedProtocols(recorded);
        record.productData = ioa::ProductData_t(1018, 250, {"Trainer 305"});
        // On the serial path the receiver is started on the pseudo-terminal before the device
        // opens the slave side named in the record.
        if (over == Over_t::Serial) {
            auto transport = std::make_unique<sim::PtyTransport_t>();
            record.portName = transport->SlavePath();
            m_receiver = std::make_unique<sim::Receiver_t>(std::move(scenario), std::move(transport));
            m_receiver->Start();
            m_device = std::make_unique<gdx::SerialGps_t>(record);
        } else {
            // The folder is made once and reused when a test calls Start again after resetting the
            // device and transport.
            if (!m_usbFolder)
                m_usbFolder = std::make_unique<test::UsbSimFolder_t>();
            sim::UsbSetup_t usb;
            usb.unitId = 9;
            m_usb = std::make_unique<sim::UsbTransport_t>(m_usbFolder->Socket("r0"), usb, std::move(scenario));
            m_usb->Start();
            record.portName = m_usb->SocketPath();
            m_device = std::make_unique<gdx::UsbGps_t>(record);
        }
    }

    // Reduces each frame the fitness handler took to its id and the little-endian word in its
    // first two data bytes. For example, data {0xC3, 0x01} gives 451. A frame with fewer than two
    // bytes gives 0xFFFF, so it stands out in a comparison.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> TakenWords()
    {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> words;
        for (const sim::Frame_t& f : m_fitness->Taken())
            words.emplace_back(f.id, f.data.size() >= 2 ? f.data[0] | (f.data[1] << 8) : 0xFFFF);
        return words;
    }

    // Every progress line and message box of the test is recorded here, including the dialog's
    // cancel event used by CancelDuringAWaitEndsQuietly.
    test::Journal_t m_seen;
    tui::ViewFactory_t m_oldView;
    tui::MessageBoxView_t m_oldBox;
    std::unique_ptr<sim::Application_t> m_application;
    std::unique_ptr<sim::Fitness_t> m_fitness;
    std::unique_ptr<sim::Receiver_t> m_receiver;
    std::unique_ptr<test::UsbSimFolder_t> m_usbFolder;
    std::unique_ptr<sim::UsbTransport_t> m_usb;
    std::unique_ptr<gdx::Gps_t> m_device;
};

// Copies a simulated workout step by step, including the extra step Workout appends, into the
// program's form. The result is used both to compare what the device decoded and as input to
// SendWorkouts.
ftx::Workout_t ToProgram(const sim::FitnessWorkout_t& w)
{
    ftx::Workout_t workout;
    workout.name = w.name;
    workout.sport = w.sport;
    for (const sim::FitnessStep_t& s : w.steps) {
        ftx::WorkoutStep_t step;
        step.name = s.name;
        step.intensity = s.intensity;
        step.durationType = s.durationType;
        step.durationValue = s.durationValue;
        step.targetType = s.targetType;
        step.targetValue = s.targetValue;
        step.customLow = s.customLow;
        step.customHigh = s.customHigh;
        workout.steps.push_back(step);
    }
    return workout;
}

// Both coordinates equal to NoCoordinate means the program must report no position at all.
// Otherwise a position with exactly these coordinates must be present. ASSERT_TRUE only leaves
// this helper, so the caller goes on checking its next field.
void ExpectPosition(const glo::Optional_t<geo::Position_t>& p, std::int32_t lat, std::int32_t lon,
                    const std::string& what)
{
    if (lat == ftx::NoCoordinate && lon == ftx::NoCoordinate) {
        EXPECT_FALSE(p) << what;
        return;
    }
    ASSERT_TRUE(p) << what;
    EXPECT_EQ(p.Get().GetLatitude(), lat) << what;
    EXPECT_EQ(p.Get().GetLongitude(), lon) << what;
}

// The program's history against the receiver's own, field by field.
void ExpectHistory(const sim::FitnessSetup_t& s, const ftx::Runs_t& runs, const ftx::Laps_t& laps,
                   const ftx::Tracks_t& tracks, bool d1010)
{
    // Runs are compared by position in the list, while laps and tracks are looked up by their
    // index.
    ASSERT_EQ(runs.size(), s.runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ftx::Run_t& r = runs[i];
        const sim::FitnessRun_t& e = s.runs[i];
        EXPECT_EQ(r.trackIndex, e.trackIndex);
        EXPECT_EQ(r.firstLapIndex, e.firstLapIndex);
        EXPECT_EQ(r.lastLapIndex, e.lastLapIndex);
        EXPECT_EQ(r.sport, e.sport);
        EXPECT_EQ(r.program, e.program);
        // Without D1010 the multisport field is expected to be 0, whatever the receiver stored.
        EXPECT_EQ(r.multisport, d1010 ? e.multisport : 0u);
        EXPECT_EQ(static_cast<bool>(r.workout), e.program == 2);
        if (r.workout) {
            // Only the WorkoutData_t part of the decoded workout is compared with the converted
            // original.
            EXPECT_TRUE(static_cast<const ftx::WorkoutData_t&>(r.workout.Get()) == ToProgram(*e.workout)) << i;
        }
        EXPECT_EQ(static_cast<bool>(r.virtualPartner), e.program == 1);
        if (r.virtualPartner) {
            EXPECT_EQ(r.virtualPartner.Get().time, e.partnerTime);
            EXPECT_EQ(r.virtualPartner.Get().distance, e.partnerDistance);
        }
    }
    ASSERT_EQ(laps.size(), s.laps.size());
    for (const sim::FitnessLap_t& e : s.laps) {
        const auto found = laps.find(e.index);
        ASSERT_NE(found, laps.end()) << e.index;
        const ftx::Lap_t& l = found->second;
        const std::string what = "lap " + std::to_string(e.index);
        EXPECT_EQ(l.startTime, ioa::ToOptionalTime(e.startTime).Get()) << what;
        // totalTime travels in hundredths of a second; for example, 59999 must become 599.99.
        EXPECT_DOUBLE_EQ(l.totalTime, e.totalTime * 0.01) << what;
        ExpectPosition(l.begin, e.beginLat, e.beginLon, what + " begin");
        ExpectPosition(l.end, e.endLat, e.endLon, what + " end");
        EXPECT_EQ(l.distance, e.distance) << what;
        EXPECT_EQ(l.calories, e.calories) << what;
        // An absent heart rate counts as 0 here, so the receiver's zero and a missing value
        // compare equal.
        EXPECT_EQ(l.averageHeartRate ? l.averageHeartRate.Get() : 0, e.averageHeartRate) << what;
        EXPECT_EQ(l.maxHeartRate ? l.maxHeartRate.Get() : 0, e.maxHeartRate) << what;
        EXPECT_EQ(l.intensity, e.intensity) << what;
        // Maximum speed must always be present, unlike the heart rates.
        ASSERT_TRUE(l.maxSpeed) << what;
        EXPECT_EQ(l.maxSpeed.Get(), e.maxSpeed) << what;
    }
    ASSERT_EQ(tracks.size(), s.tracks.size());
    for (const sim::FitnessTrack_t& e : s.tracks) {
        const auto found = tracks.find(e.index);
        ASSERT_NE(found, tracks.end()) << e.index;
        ASSERT_EQ(found->second.size(), e.points.size());
        for (std::size_t i = 0; i < e.points.size(); ++i) {
            const ftx::Trackpoint_t& p = found->second[i];
            const sim::FitnessPoint_t& q = e.points[i];
            const std::string what = "track " + std::to_string(e.index) + " point " + std::to_string(i);
            EXPECT_EQ(p.time, ioa::ToOptionalTime(q.time).Get()) << what;
            ExpectPosition(p.position, q.lat, q.lon, what);
            if (p.position) {
                // Altitude is checked only for points that have a position, so a point without one
                // is not held to its altitude.
                EXPECT_EQ(p.position.Get().GetAltitude().Get(), static_cast<double>(q.altitude)) << what;
            }
            EXPECT_EQ(p.heartRate ? p.heartRate.Get() : 0, q.heartRate) << what;
        }
    }
}

// Expects the workouts, the user profile and the workout limits read back as the receiver holds
// them.
TEST_P(FitnessTest, ReceivesWorkoutsProfileAndLimits)
{
    sim::FitnessSetup_t setup = History();
    // A second "Tempo": the first one received is kept.
    setup.workouts.push_back(Workout("Tempo", 2, 0));
    // A completion of the occurrences first is passed over.
    setup.otherCompletionFirst = 452;
    // Three workouts are stored but the set must hold two. Its last element must equal the first
    // "Tempo" (sport 0, three steps), so the later "Tempo" with sport 2 and no steps is the one
    // dropped.
    Start(setup);

    const std::set<ftx::Workout_t> workouts = m_device->ReceiveWorkouts();
    ASSERT_EQ(workouts.size(), 2u);
    EXPECT_EQ(workouts.begin()->name, "Base");
    EXPECT_TRUE(static_cast<const ftx::WorkoutData_t&>(*workouts.begin()) == ToProgram(setup.workouts[1]));
    EXPECT_TRUE(static_cast<const ftx::WorkoutData_t&>(*workouts.rbegin()) == ToProgram(setup.workouts[0]));

    const ftx::UserProfile_t profile = m_device->GetUserProfile();
    EXPECT_EQ(profile.birthYear, 1977u);
    EXPECT_EQ(profile.birthMonth, 3u);
    EXPECT_EQ(profile.birthDay, 30u);
    EXPECT_EQ(profile.gender, 1u);
    EXPECT_EQ(profile.weight, 68.0f);
    for (std::uint32_t a = 0; a < 3; ++a) {
        const auto& e = setup.profile.activities[a];
        EXPECT_EQ(profile.activities[a].maxHeartRate, e.maxHeartRate);
        EXPECT_EQ(profile.activities[a].gearWeight, e.gearWeight);
        for (std::uint32_t z = 0; z < 5; ++z)
            EXPECT_EQ(profile.activities[a].heartRateZones[z].high, e.heartRateZones[z].second);
        for (std::uint32_t z = 0; z < 10; ++z) {
            EXPECT_EQ(profile.activities[a].speedZones[z].name, e.speedZones[z].name);
            EXPECT_EQ(profile.activities[a].speedZones[z].high, e.speedZones[z].high);
        }
    }

    EXPECT_EQ(m_device->GetWorkoutLimits(), ftx::WorkoutLimits_t(20, 30, 100));
    // The handler must have seen exactly three commands, one per request above, in call order.
    EXPECT_EQ(m_fitness->Commands(), (std::vector<std::uint16_t>{451, 453, 454}));
}

TEST_P(FitnessTest, NoWorkoutsStillAwaitsTheCompletion)
{
    sim::FitnessSetup_t setup;
    Start(setup);
    // A receiver with no workouts must yield an empty set rather than an exception.
    EXPECT_TRUE(m_device->ReceiveWorkouts().empty());
}

TEST_P(FitnessTest, WorkoutLimitsOfOtherSizes)
{
    sim::FitnessSetup_t setup = History();
    // A 16-byte limits record is longer than needed and still decodes. An 11-byte one is too short
    // and must fail.
    setup.limitsSize = 16;
    Start(setup);
    EXPECT_EQ(m_device->GetWorkoutLimits(), ftx::WorkoutLimits_t(20, 30, 100)) << "read from the first 12 bytes";
    // The first receiver is shut down in TearDown's order so that Start can build a fresh one; on
    // USB the folder is kept.
    m_fitness->Quiet();
    m_device.reset();
    m_receiver.reset();
    m_usb.reset();

    setup.limitsSize = 11;
    Start(setup);
    try {
        m_device->GetWorkoutLimits();
        ADD_FAILURE() << "11 bytes decoded";
    } catch (const iol::BadFrame_t& failure) {
        // The source file and line of the exception are pinned, so moving the throw inside
        // FTX_WorkoutLimits breaks this test.
        EXPECT_STREQ(failure.GetSourceFile(), "FTX_WorkoutLimits");
        EXPECT_EQ(failure.GetLine(), 70);
    }
}

TEST_P(FitnessTest, SendsWorkoutsAndOccurrencesInSetOrder)
{
    Start(History());
    // Empty sets still send four frames: a count of 0 with its completion, then a second count of
    // 0 with its completion.
    m_device->SendWorkouts({}, {});
    ASSERT_TRUE(m_fitness->WaitTaken(4, 5000));
    EXPECT_EQ(TakenWords(), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{27, 0}, {12, 451}, {27, 0}, {12, 452}}))
        << "empty sets: counts and completions only";

    std::set<ftx::Workout_t> workouts{ToProgram(Workout("Tempo", 0, 2)), ToProgram(Workout("Base", 2, 19))};
    std::set<ftx::WorkoutOccurrence_t> occurrences{ftx::WorkoutOccurrence_t(992, {1, 2, 3}),
                                                   ftx::WorkoutOccurrence_t(992, {1, 2})};
    m_device->SendWorkouts(workouts, occurrences);
    // The 12 frames are the 4 from the first send plus 8 from this one: two counts, two
    // completions, two workouts and two occurrences.
    ASSERT_TRUE(m_fitness->WaitTaken(12, 5000)) << testing::PrintToString(TakenWords());
    const sim::FitnessUpload_t upload = m_fitness->Upload();
    // Upload accumulates over both sends, which is why the first two counts are the zeros from the
    // empty send.
    EXPECT_EQ(upload.counts, (std::vector<std::uint16_t>{0, 0, 2, 2}));
    EXPECT_EQ(upload.completions, (std::vector<std::uint16_t>{451, 452, 451, 452}));
    ASSERT_EQ(upload.workouts.size(), 2u);
    EXPECT_EQ(upload.workouts[0], Workout("Base", 2, 19)) << "in name order, as the receiver decodes them";
    EXPECT_EQ(upload.workouts[1], Workout("Tempo", 0, 2));
    ASSERT_EQ(upload.occurrences.size(), 2u);
    // The occurrences arrive in set order, so the shorter data {1, 2} comes before {1, 2, 3} under
    // the same id.
    EXPECT_EQ(upload.occurrences[0], (sim::Frame_t{992, {1, 2}}));
    EXPECT_EQ(upload.occurrences[1], (sim::Frame_t{992, {1, 2, 3}}));
}

TEST_P(FitnessTest, WorkoutsThatCannotBeSentAreRefusedBeforeTheFirstPacket)
{
    Start(History());
    // Workout("Long", 0, 20) holds 21 steps, one more than Workout("Base", 2, 19), which is sent
    // without trouble in the previous test.
    ftx::Workout_t tooLong = ToProgram(Workout("Long", 0, 20));
    EXPECT_THROW(m_device->SendWorkouts({tooLong}, {}), glo::OutOfRange_t);
    std::set<ftx::WorkoutOccurrence_t> many;
    // The ids run through every 16-bit value with empty data, giving 65536 occurrences, one more
    // than a 16-bit count can hold.
    for (std::uint32_t i = 0; i < 65536; ++i)
        many.emplace(static_cast<std::uint16_t>(i), iol::Bytes_t{});
    EXPECT_THROW(m_device->SendWorkouts({}, many), glo::OutOfRange_t);
    // Nothing reached the receiver, so both refusals happened before any frame was written.
    EXPECT_TRUE(m_fitness->Taken().empty());
}

TEST_P(FitnessTest, EndlessCompletionsOfAnotherCommandEndInATimeout)
{
    sim::FitnessSetup_t setup = History();
    // The receiver keeps answering with completions that do not match the request, so the request
    // can only end by timing out.
    setup.endlessCompletions = true;
    Start(setup);
    EXPECT_THROW(m_device->ReceiveWorkouts(), glo::Timeout_t);
}

TEST_P(FitnessTest, ReadsTheHistoryBehindItsDialog)
{
    const sim::FitnessSetup_t setup = History();
    // Only the serial line is paced. On USB a phase can pass before the monitor wakes, so fewer
    // phase texts may appear.
    const bool paced = GetParam() == Over_t::Serial;
    Start(setup, kProtocols, kProtocols, GetParam(), paced);
    ftx::Runs_t runs;
    ftx::Laps_t laps;
    ftx::Tracks_t tracks;
    m_device->ReceiveFitnessHistory(runs, laps, tracks);
    ExpectHistory(setup, runs, laps, tracks, true);
    // The history read must issue exactly these three commands, in this order.
    EXPECT_EQ(m_fitness->Commands(), (std::vector<std::uint16_t>{450, 117, 6}));

    // The monitor shows the phase it finds when it wakes: on the paced line every phase, on
    // USB those the transfer was slow enough for, always in order and before the final texts.
    const std::vector<std::string> lines = m_seen.Lines();
    const std::vector<std::string> phases{"5882 Receiving runs...", "5882 Receiving laps...",
                                          "5882 Receiving tracks..."};
    std::vector<std::string> shown;
    // rfind with position 0 is a prefix test.
    for (const std::string& line : lines)
        if (line.rfind("5882 Receiving", 0) == 0)
            shown.push_back(line);
    if (paced) {
        EXPECT_EQ(shown, phases);
    } else {
        // inOrder keeps the phases that were shown, in phase order. Equality with `shown`
        // therefore also rules out repeats and any other text with this prefix.
        std::vector<std::string> inOrder;
        std::copy_if(phases.begin(), phases.end(), std::back_inserter(inOrder),
                     [&](const std::string& p) { return std::find(shown.begin(), shown.end(), p) != shown.end(); });
        EXPECT_EQ(shown, inOrder);
    }
    // Gives the index of the first matching line, or the number of lines when none matches.
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("title Receive Fitness Data"), at("title Transfer Complete"));
    if (!shown.empty()) {
        EXPECT_LT(at(shown.back()), at("title Transfer Complete"));
    }
    EXPECT_LT(at("title Transfer Complete"), at("5883 The fitness data has been received."));
    EXPECT_LT(at("5883 The fitness data has been received."), at("done"));
    EXPECT_LT(at("done"), at("hide"));
    // "ended 1" closes a completed transfer; the failure and cancel tests expect "ended 2".
    EXPECT_EQ(lines.back(), "ended 1");
    EXPECT_TRUE(m_seen.Boxes().empty());
}

// Every TEST_P above runs once over the pseudo-terminal and once over the simulated USB back-end,
// named by Name.
INSTANTIATE_TEST_SUITE_P(Over, FitnessTest, testing::Values(Over_t::Serial, Over_t::Usb), Name);

// The history's edge cases, on the serial line.
class FitnessHistoryTest : public FitnessTest {
protected:
    // Runs the history transfer; true when it completed.
    bool Receive()
    {
        // An IncompleteTransfer_t must come from the pinned place in GDX_Gps. Any other exception
        // leaves Receive and fails the test.
        try {
            m_device->ReceiveFitnessHistory(m_runs, m_laps, m_tracks);
            return true;
        } catch (const gdx::IncompleteTransfer_t& failure) {
            EXPECT_STREQ(failure.GetSourceFile(), "GDX_Gps");
            EXPECT_EQ(failure.GetLine(), 117);
            return false;
        }
    }
    ftx::Runs_t m_runs;
    ftx::Laps_t m_laps;
    ftx::Tracks_t m_tracks;
};

// The one box text expected after a history transfer fails for a reason other than a cancel.
const char* const kNoAnswer = "The receiver does not answer. Check the cable and that the receiver is switched on, then try again.";

TEST_F(FitnessHistoryTest, CapabilityListsChooseTheRunLayout)
{
    struct Case_t {
        const char* name;
        const char* announced;
        bool completes;
        bool d1010;
    };
    // The record always holds kProtocols, so the differing outcomes come from the list the
    // receiver announces. A1000 as the last entry, or followed by T001, fails the transfer. D1000
    // gives runs without multisport.
    const Case_t cases[] = {
        {"A1000 D1000", "P000 L001 A010 T001 A1000 D1000", true, false},
        {"A1000 D1010", "P000 L001 A010 T001 A1000 D1010", true, true},
        {"no A1000", "P000 L001 A010 T001", true, true},
        {"A1000 last", "P000 L001 A010 T001 A1000", false, true},
        {"A1000 T001", "P000 L001 A010 A1000 T001", false, true},
    };
    for (const Case_t& c : cases) {
        // Every case starts from a clear journal and empty containers, so the checks see only this
        // case's texts and history.
        m_seen.Clear();
        m_runs.clear();
        m_laps.clear();
        m_tracks.clear();
        // Over_t::Serial is passed explicitly because a TEST_F has no parameter for GetParam to
        // return.
        Start(History(), c.announced, kProtocols, Over_t::Serial);
        EXPECT_EQ(Receive(), c.completes) << c.name;
        if (c.completes) {
            ExpectHistory(History(), m_runs, m_laps, m_tracks, c.d1010);
            EXPECT_TRUE(m_seen.Boxes().empty()) << c.name;
        } else {
            EXPECT_EQ(m_seen.Boxes(), std::vector<std::string>{kNoAnswer}) << c.name;
            EXPECT_EQ(m_seen.Lines().back(), "ended 2") << c.name;
            EXPECT_TRUE(m_runs.empty()) << c.name;
        }
        // Each case shuts down its receiver before the next Start builds another on a new
        // pseudo-terminal.
        m_fitness->Quiet();
        m_device.reset();
        m_receiver.reset();
    }
}

TEST_F(FitnessHistoryTest, ForeignFramesAndRepeatedIndexes)
{
    sim::FitnessSetup_t setup = History();
    setup.foreignFrames = true;
    // Repeats lap 0 with 999 calories and adds a one-point copy of track 1. The program must keep
    // the first of each index and ignore the unrelated frames the receiver mixes in.
    setup.laps.push_back(setup.laps[0]);
    setup.laps.back().calories = 999;
    sim::FitnessTrack_t again = setup.tracks[0];
    again.points.resize(1);
    setup.tracks.push_back(again);
    Start(setup, kProtocols, kProtocols, Over_t::Serial);
    ASSERT_TRUE(Receive());
    EXPECT_EQ(m_laps.size(), 7u);
    EXPECT_EQ(m_laps.at(0).calories, 50u) << "the first lap of an index is kept";
    ASSERT_EQ(m_tracks.size(), 2u);
    EXPECT_EQ(m_tracks.at(1).size(), 3u) << "the second track of an index is dropped";
    // The duplicates are removed again, so the remaining setup describes exactly what must have
    // been kept.
    setup.laps.pop_back();
    setup.tracks.pop_back();
    ExpectHistory(setup, m_runs, m_laps, m_tracks, true);
}

TEST_F(FitnessHistoryTest, FailuresOfTheReceiverEndInTheNoAnswerMessage)
{
    struct Case_t {
        const char* name;
        std::function<void(sim::FitnessSetup_t&)> fault;
        std::size_t runsKept;
    };
    // runsKept is 0 only where the runs themselves are damaged. Every other fault strikes after
    // the three runs arrived, and these must stay in m_runs.
    const Case_t cases[] = {
        {"completion before the last track record", [](auto& s) { s.prematureTrackCompletion = true; }, 3},
        {"completions of other commands only", [](auto& s) { s.endlessCompletions = true; }, 3},
        {"a run one byte short", [](auto& s) { s.shortRecord = 990; }, 0},
        {"a lap out of range", [](auto& s) { s.outOfRange = 149; }, 3},
        {"a lap starting at 0", [](auto& s) { s.lapStartZero = true; }, 3},
        {"a point time 0x7FFFFFFF", [](auto& s) { s.pointTimeNone = true; }, 3},
    };
    for (const Case_t& c : cases) {
        m_seen.Clear();
        m_runs.clear();
        sim::FitnessSetup_t setup = History();
        c.fault(setup);
        Start(setup, kProtocols, kProtocols, Over_t::Serial);
        EXPECT_FALSE(Receive()) << c.name;
        EXPECT_EQ(m_seen.Boxes(), std::vector<std::string>{kNoAnswer}) << c.name;
        EXPECT_EQ(m_runs.size(), c.runsKept) << c.name << ": what came before the failure is kept";
        EXPECT_EQ(m_seen.Lines().back(), "ended 2") << c.name;
        m_fitness->Quiet();
        m_device.reset();
        m_receiver.reset();
    }
}

TEST_F(FitnessHistoryTest, WithoutLargeFramesAWorkoutIsRefusedBeforeTheFirstPacket)
{
    // Without the list carrying T001, a workout and an occurrence with id 992 are refused before
    // any frame. The occurrence with id 200 is still sent.
    const char* const noLargeFrames = "P000 L001 A010 A1000 D1010";
    Start(History(), noLargeFrames, noLargeFrames, Over_t::Serial);
    EXPECT_THROW(m_device->SendWorkouts({ToProgram(Workout("Tempo", 0, 2))}, {}), iol::BadFrame_t);
    EXPECT_THROW(m_device->SendWorkouts({}, {ftx::WorkoutOccurrence_t(992, {1})}), iol::BadFrame_t);
    EXPECT_TRUE(m_fitness->Taken().empty());
    m_device->SendWorkouts({}, {ftx::WorkoutOccurrence_t(200, {1})});
    // The five frames are the empty workout count and its completion, then the occurrence count,
    // the occurrence and its completion.
    ASSERT_TRUE(m_fitness->WaitTaken(5, 5000));
    EXPECT_EQ(m_fitness->Upload().occurrences, std::vector<sim::Frame_t>{(sim::Frame_t{200, {1}})});
}

TEST_F(FitnessHistoryTest, CancelDuringAWaitEndsQuietly)
{
    sim::FitnessSetup_t setup = History();
    // The receiver never answers the request for runs, so the transfer waits until the cancel
    // arrives.
    setup.silent = true;
    Start(setup, kProtocols, kProtocols, Over_t::Serial);
    std::thread user([&] {
        // Cancel once the receiver has been asked for its runs and keeps silent.
        test::Eventually([&] { return !m_fitness->Commands().empty() && m_seen.cancel.load() != nullptr; });
        // The pointer is loaded again and checked for null rather than relying on the wait having
        // succeeded.
        if (thr::Event_t* cancel = m_seen.cancel.load())
            cancel->Set();
    });
    EXPECT_FALSE(Receive());
    // The thread is joined before the checks, so it never outlives the fixture state it captured.
    user.join();
    EXPECT_TRUE(m_seen.Boxes().empty()) << "a cancel shows nothing";
    EXPECT_EQ(m_seen.Lines().back(), "ended 2");
    // Only the first command was sent, so the cancel stopped the transfer during its first wait.
    EXPECT_EQ(m_fitness->Commands(), std::vector<std::uint16_t>{450});
}

} // namespace
