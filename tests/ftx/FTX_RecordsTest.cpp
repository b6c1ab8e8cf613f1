// The fitness records against bytes assembled by hand from their wire layouts: what each
// decode keeps, what each encode writes, and every check that refuses a record.

#include "ftx/FTX_LapPacket.h"
#include "ftx/FTX_RunPacket.h"
#include "ftx/FTX_TrackHeader.h"
#include "ftx/FTX_Trackpoint.h"
#include "ftx/FTX_UserProfile.h"
#include "ftx/FTX_Workout.h"
#include "ftx/FTX_WorkoutLimits.h"
#include "ftx/FTX_WorkoutOccurrence.h"
#include "ioa/IOA_Time.h"
#include "iol/IOL_Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

// Little-endian bytes as the layouts give them.
struct Bytes_t {
    // The bytes built so far, in the order the calls were chained.
    iol::Bytes_t b;
    Bytes_t& u8(unsigned v)
    {
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // The low byte comes first: u16(0xBEEF) gives EF then BE.
    Bytes_t& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    // u32 is two u16 halves, low half first, so u32(1) gives 01 00 00 00.
    Bytes_t& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // The two's-complement bit pattern is written unchanged: s32(-1) gives FF FF FF FF.
    Bytes_t& s32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Bytes_t& f32(float v)
    {
        std::uint32_t raw;
        // memcpy takes the float's bit pattern without converting it, so 1609.5f and its decoded
        // value compare exactly equal.
        std::memcpy(&raw, &v, 4);
        return u32(raw);
    }
    // A fixed 16-byte name.
    Bytes_t& name(const std::string& text)
    {
        // Longer texts are cut at 16 bytes and shorter ones padded with zeros; a text of exactly
        // 16 characters leaves no terminating zero.
        for (std::size_t i = 0; i < 16; ++i)
            u8(i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
        return *this;
    }
    Bytes_t& zeros(std::size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes_t& append(const Bytes_t& other)
    {
        b.insert(b.end(), other.b.begin(), other.b.end());
        return *this;
    }
};

// StepBytes_t holds one step's field values in the order Step writes them; a default one is a
// blank step.
struct StepBytes_t {
    std::string name;
    float low = 0, high = 0;
    unsigned durationValue = 0, intensity = 0, durationType = 0, targetType = 0, targetValue = 0;
};

// Each step is 32 bytes: a 16-byte name, two 4-byte floats, a 2-byte duration, four 1-byte fields
// and 2 zero bytes.
Bytes_t Step(const StepBytes_t& s)
{
    Bytes_t b;
    b.name(s.name).f32(s.low).f32(s.high).u16(s.durationValue);
    b.u8(s.intensity).u8(s.durationType).u8(s.targetType).u8(s.targetValue).u16(0);
    return b;
}

// A workout body: the count, the given steps padded with blank records to 20, name, sport.
Bytes_t WorkoutBody(std::uint32_t count, const std::vector<StepBytes_t>& steps, const std::string& name,
                    unsigned sport)
{
    // The body is 4 + 20 × 32 + 16 + 1 = 661 bytes whatever the count says. The count is written
    // as given, so it may disagree with the steps supplied.
    Bytes_t b;
    b.u32(count);
    for (std::size_t i = 0; i < 20; ++i)
        b.append(Step(i < steps.size() ? steps[i] : StepBytes_t{}));
    return b.name(name).u8(sport);
}

// Run, then 3 steps: an interval with a custom range, a rest, a repeat of both 4 times.
std::vector<StepBytes_t> IntervalSteps()
{
    // The last step's durationType 6 is what IsRepeat recognises below; its durationValue 2 points
    // back to "Fast", the second step.
    return {{"Warm up", 0, 0, 300, 0, 0, 0, 0},
            {"Fast", 120.5f, 150.0f, 356, 1, 2, 1, 0},
            {"Easy", 0, 0, 60, 0, 3, 2, 4},
            {"", 0, 0, 2, 0, 6, 3, 4}};
}

// Neither 0, 0x7FFFFFFF nor 0xFFFFFFFF, the times the refusal cases use.
const std::uint32_t kStart = 600000000; // receiver time of the first lap

// A lap is 41 bytes: index, start, total time in hundredths (12345 is 123.45 s), distance, maximum
// speed, begin and end positions, then calories, average rate, maximum rate 171 and intensity.
Bytes_t Lap(std::uint32_t index, std::uint32_t start, std::int32_t beginLat, std::int32_t beginLon,
            unsigned averageRate, unsigned intensity)
{
    Bytes_t b;
    b.u32(index).u32(start).u32(12345).f32(1609.5f).f32(4.25f);
    // The end position is always the pair 0x7FFFFFFF, 0x7FFFFFFF, which decodes as no position.
    b.s32(beginLat).s32(beginLon).s32(0x7FFFFFFF).s32(0x7FFFFFFF);
    return b.u16(88).u8(averageRate).u8(171).u8(intensity);
}

// A track point is 17 bytes: position, time, altitude and one heart-rate byte.
Bytes_t Point(std::int32_t lat, std::int32_t lon, std::uint32_t time, float altitude, unsigned rate)
{
    Bytes_t b;
    return b.s32(lat).s32(lon).u32(time).f32(altitude).u8(rate);
}

// Each of the three activities is 268 bytes: five 4-byte heart-rate zones, ten 24-byte speed
// zones, then gear weight, maximum rate and 3 padding bytes. Nine bytes of weight, birth date and
// gender end the profile, 813 bytes in all.
Bytes_t Profile(unsigned gender)
{
    Bytes_t b;
    for (unsigned a = 0; a < 3; ++a) {
        for (unsigned z = 0; z < 5; ++z)
            b.u8(100 + 10 * z + a).u8(109 + 10 * z + a).u16(0);
        for (unsigned z = 0; z < 10; ++z)
            b.f32(static_cast<float>(z)).f32(static_cast<float>(z) + 0.5f).name("Zone " + std::to_string(z));
        // Gear weight is 2.5 × activity and maximum rate is 190 + activity, so activity 2 has 5.0
        // and 192.
        b.f32(2.5f * static_cast<float>(a)).u8(190 + a).zeros(3);
    }
    return b.f32(72.5f).u16(1980).u8(6).u8(21).u8(gender);
}

// The shared 24-byte run head: track index 4, laps 10 to 12, sport, program, a third byte and a
// zero, then a partner time of 3600 and a distance of 10000.
Bytes_t RunFixed(unsigned sport, unsigned program, unsigned third)
{
    Bytes_t b;
    return b.u32(4).u32(10).u32(12).u8(sport).u8(program).u8(third).u8(0).u32(3600).f32(10000.0f);
}

// The id travels with the frame so that each decoder can check it was given its own kind.
iol::Frame_t Frame(std::uint16_t id, const Bytes_t& b) { return iol::Frame_t(id, b.b); }

TEST(FitnessRecords, WorkoutDecodesStepsNameAndSportAndEncodesTheSameBytes)
{
    // The hand-built bytes must already be the wire size, or the byte comparison after encoding
    // would prove nothing.
    const Bytes_t bytes = WorkoutBody(4, IntervalSteps(), "Intervals", 1);
    ASSERT_EQ(bytes.b.size(), ftx::Workout_t::WireSize);
    ftx::Workout_t w;
    w.Decode(Frame(991, bytes));
    EXPECT_EQ(w.name, "Intervals");
    EXPECT_EQ(w.sport, 1u);
    // Only as many steps as the count gives are kept, even though twenty records were read.
    ASSERT_EQ(w.steps.size(), 4u);
    EXPECT_EQ(w.steps[1].name, "Fast");
    EXPECT_EQ(w.steps[1].intensity, 1u);
    EXPECT_EQ(w.steps[1].durationType, 2u);
    EXPECT_EQ(w.steps[1].durationValue, 356u);
    EXPECT_EQ(w.steps[1].targetType, 1u);
    EXPECT_EQ(w.steps[1].customLow, 120.5f);
    EXPECT_EQ(w.steps[1].customHigh, 150.0f);
    EXPECT_EQ(w.steps[2].targetValue, 4u);
    EXPECT_TRUE(w.steps[3].IsRepeat());
    EXPECT_EQ(w.steps[3].targetType, 3u);
    EXPECT_EQ(w.steps[3].durationValue, 2u);

    // Encode writes the same id and the blank padding steps back, so the frame matches byte for
    // byte.
    const iol::Frame_t encoded = w.Encode();
    EXPECT_EQ(encoded.GetId(), 991);
    EXPECT_EQ(encoded.GetData(), bytes.b);
}

TEST(FitnessRecords, WorkoutStepCountsAndNames)
{
    // No steps: all twenty records are still consumed, name and sport follow them.
    ftx::Workout_t empty;
    // A count of 0 drops the four steps the body still holds.
    empty.Decode(Frame(991, WorkoutBody(0, IntervalSteps(), "Rest day", 2)));
    EXPECT_TRUE(empty.steps.empty());
    EXPECT_EQ(empty.name, "Rest day");
    EXPECT_EQ(empty.sport, 2u);

    // A count above 20 keeps and checks all twenty.
    std::vector<StepBytes_t> many(20, StepBytes_t{"Step", 0, 0, 10, 0, 0, 0, 0});
    ftx::Workout_t full;
    // A count of 25 is limited to the twenty records that exist.
    full.Decode(Frame(991, WorkoutBody(25, many, "Long", 0)));
    EXPECT_EQ(full.steps.size(), 20u);
    // The change is in the last record, at index 19.
    many[19].intensity = 2;
    EXPECT_THROW(full.Decode(Frame(991, WorkoutBody(25, many, "Long", 0))), iol::BadFrame_t);

    // A 16-byte name without NUL is read whole and written back cut to 15.
    ftx::Workout_t named;
    named.Decode(Frame(991, WorkoutBody(0, {}, "ABCDEFGHIJKLMNOP", 0)));
    EXPECT_EQ(named.name, "ABCDEFGHIJKLMNOP");
    ftx::Workout_t again;
    // Decoding the encoded frame shows the shortened name as a value, not only in the bytes.
    again.Decode(named.Encode());
    EXPECT_EQ(again.name, "ABCDEFGHIJKLMNO");

    // Steps beyond twenty are not written.
    ftx::Workout_t big;
    // Twenty-two default steps would need 704 bytes of step records, yet the frame stays at the
    // fixed wire size.
    big.steps.resize(22);
    EXPECT_EQ(big.Encode().GetSize(), ftx::Workout_t::WireSize);
}

TEST(FitnessRecords, RepeatBlocksMustPointBackAndNest)
{
    using Step = ftx::WorkoutStep_t;
    // plain is a default step, which is not a repeat.
    const auto plain = [] { return Step(); };
    // repeat(to) goes back to the 1-based step `to`: a repeat at position 3 with to = 1 covers
    // steps 1 to 3.
    const auto repeat = [](std::uint16_t to) {
        Step s;
        s.durationType = Step::RepeatDuration;
        s.durationValue = to;
        return s;
    };
    struct Case_t {
        const char* name;
        std::vector<Step> steps;
        bool nests;
    };
    // A target may run from 1 up to the repeat's own position. Blocks must be disjoint or one
    // inside another, so 1–4 and 3–5, which overlap in part, are refused, while 2–3 inside 1–5
    // nest.
    const Case_t cases[] = {
        {"none", {plain(), plain()}, true},
        {"back to the first", {plain(), plain(), repeat(1)}, true},
        {"at itself", {plain(), repeat(2)}, true},
        {"to step 0", {plain(), repeat(0)}, false},
        {"past itself", {plain(), repeat(3)}, false},
        {"nested", {plain(), plain(), repeat(2), plain(), repeat(1)}, true},
        {"a repeat of a repeat", {plain(), plain(), repeat(2), repeat(1), plain()}, true},
        {"inner reaches before the outer block", {plain(), plain(), plain(), repeat(1), repeat(3)}, false},
        {"sequential blocks", {plain(), repeat(1), plain(), repeat(3)}, true},
    };
    for (const Case_t& c : cases)
        EXPECT_EQ(ftx::Workout_t::RepeatsNest(c.steps), c.nests) << c.name;
}

TEST(FitnessRecords, UserProfileDecodesAndEncodesItsLayout)
{
    // 813 bytes, matching the sizes laid out in Profile.
    const Bytes_t bytes = Profile(1);
    ASSERT_EQ(bytes.b.size(), ftx::UserProfile_t::WireSize);
    ftx::UserProfile_t p;
    p.Decode(Frame(993, bytes));
    EXPECT_EQ(p.birthYear, 1980u);
    EXPECT_EQ(p.birthMonth, 6u);
    EXPECT_EQ(p.birthDay, 21u);
    EXPECT_EQ(p.weight, 72.5f);
    EXPECT_EQ(p.gender, 1u);
    ASSERT_EQ(p.activities.Size(), 3u);
    EXPECT_EQ(p.activities[2].maxHeartRate, 192u);
    EXPECT_EQ(p.activities[2].gearWeight, 5.0f);
    EXPECT_EQ(p.activities[1].heartRateZones[4].low, 141u);
    EXPECT_EQ(p.activities[1].heartRateZones[4].high, 150u);
    EXPECT_EQ(p.activities[0].speedZones[9].name, "Zone 9");
    EXPECT_EQ(p.activities[0].speedZones[9].high, 9.5f);
    // Encode reproduces the padding bytes as well.
    EXPECT_EQ(p.Encode().GetData(), bytes.b);

    // Copies are deep.
    ftx::UserProfile_t copy = p;
    copy.activities[0].speedZones[0].name = "Changed";
    EXPECT_EQ(p.activities[0].speedZones[0].name, "Zone 0");
}

TEST(FitnessRecords, RunsInBothLayouts)
{
    // D1000 with a workout.
    Bytes_t withWorkout = RunFixed(1, 2, 9);
    // Program 2 is followed by a whole workout body appended after the 24-byte head.
    withWorkout.append(WorkoutBody(4, IntervalSteps(), "Intervals", 1));
    ftx::D1000Run_t d1000;
    d1000.Decode(Frame(990, withWorkout));
    const ftx::Run_t& r = d1000.GetRun();
    EXPECT_EQ(r.trackIndex, 4u);
    EXPECT_EQ(r.firstLapIndex, 10u);
    EXPECT_EQ(r.lastLapIndex, 12u);
    EXPECT_EQ(r.sport, 1u);
    EXPECT_EQ(r.program, 2u);
    EXPECT_EQ(r.multisport, 0u) << "byte 14 means nothing in D1000";
    // The workout is present because the program is 2; the partner values in the head are not
    // taken.
    ASSERT_TRUE(r.workout);
    EXPECT_EQ(r.workout.Get().name, "Intervals");
    EXPECT_EQ(r.workout.Get().steps.size(), 4u);
    EXPECT_FALSE(r.virtualPartner);

    // D1010 with a virtual partner and a multisport value.
    ftx::D1010Run_t d1010;
    // Program 1 takes the partner time and distance from the last 8 head bytes, and the third
    // byte, 2, becomes multisport.
    d1010.Decode(Frame(990, RunFixed(0, 1, 2)));
    EXPECT_EQ(d1010.GetRun().multisport, 2u);
    ASSERT_TRUE(d1010.GetRun().virtualPartner);
    EXPECT_EQ(d1010.GetRun().virtualPartner.Get().time, 3600u);
    EXPECT_EQ(d1010.GetRun().virtualPartner.Get().distance, 10000.0f);
    EXPECT_FALSE(d1010.GetRun().workout);

    // Program 3 exists in D1010 only and carries neither.
    d1010.Decode(Frame(990, RunFixed(0, 3, 0)));
    EXPECT_FALSE(d1010.GetRun().workout);
    EXPECT_FALSE(d1010.GetRun().virtualPartner);

    // A copy of a run holds its own workout.
    ftx::Run_t copy = r;
    copy.workout.Get().name = "Other";
    EXPECT_EQ(d1000.GetRun().workout.Get().name, "Intervals");
}

TEST(FitnessRecords, LapsTakeTheirTimesPositionsAndRates)
{
    // Latitude 2^29 (45 degrees), longitude -2^30.
    ftx::LapPacket_t lap;
    // On the scale where 1 << 29 is 45 degrees, -(1 << 30) is -90; the average rate is 0 and the
    // intensity 1.
    lap.Decode(Frame(149, Lap(7, kStart, 1 << 29, -(1 << 30), 0, 1)));
    EXPECT_EQ(lap.index, 7u);
    EXPECT_EQ(lap.lap.startTime, ioa::ToOptionalTime(kStart).Get());
    // 12345 hundredths of a second.
    EXPECT_DOUBLE_EQ(lap.lap.totalTime, 123.45);
    EXPECT_EQ(lap.lap.distance, 1609.5f);
    ASSERT_TRUE(lap.lap.maxSpeed);
    EXPECT_EQ(lap.lap.maxSpeed.Get(), 4.25f);
    ASSERT_TRUE(lap.lap.begin);
    EXPECT_EQ(lap.lap.begin.Get().GetLatitude(), 1 << 29);
    EXPECT_EQ(lap.lap.begin.Get().GetLongitude(), -(1 << 30));
    // Lap positions carry no altitude.
    EXPECT_FALSE(lap.lap.begin.Get().GetAltitude());
    EXPECT_FALSE(lap.lap.end) << "the no-position pair";
    EXPECT_EQ(lap.lap.calories, 88u);
    // An average-rate byte of 0 decodes as absent, while 171 is kept.
    EXPECT_FALSE(lap.lap.averageHeartRate);
    ASSERT_TRUE(lap.lap.maxHeartRate);
    EXPECT_EQ(lap.lap.maxHeartRate.Get(), 171);
    EXPECT_EQ(lap.lap.intensity, 1u);

    struct Case_t {
        const char* name;
        std::int32_t lat, lon;
        bool present;
    };
    // Below -(1 << 30), or with the 0x7FFFFFFF marker in the latitude, the position is absent; the
    // same marker in the longitude alone does not remove it.
    const Case_t positions[] = {
        {"latitude 0x7FFFFFFF alone is out of range", 0x7FFFFFFF, 5, false},
        {"longitude 0x7FFFFFFF with a latitude in range", 5, 0x7FFFFFFF, true},
        {"south pole", -(1 << 30), 0, true},
        {"below the south pole", -(1 << 30) - 1, 0, false},
    };
    for (const Case_t& c : positions) {
        // Each decode uses an average rate of 120, so the rate stays present whatever happens to
        // the position.
        lap.Decode(Frame(149, Lap(1, kStart, c.lat, c.lon, 120, 0)));
        EXPECT_EQ(static_cast<bool>(lap.lap.begin), c.present) << c.name;
        ASSERT_TRUE(lap.lap.averageHeartRate);
        EXPECT_EQ(lap.lap.averageHeartRate.Get(), 120);
    }
}

TEST(FitnessRecords, TrackHeadersAndPoints)
{
    ftx::TrackHeader_t header;
    // The header is a single 16-bit index, read low byte first.
    header.Decode(Frame(99, Bytes_t().u16(0xBEEF)));
    EXPECT_EQ(header.index, 0xBEEF);

    ftx::Trackpoint_t point;
    // A very large altitude is kept as given and widened from float to double, not refused.
    point.Decode(Frame(34, Point(1 << 28, 1 << 27, kStart + 5, 1.0e25f, 0)));
    EXPECT_EQ(point.time, ioa::ToOptionalTime(kStart + 5).Get());
    ASSERT_TRUE(point.position);
    EXPECT_EQ(point.position.Get().GetLatitude(), 1 << 28);
    ASSERT_TRUE(point.position.Get().GetAltitude()) << "a point with a position always has an altitude";
    EXPECT_EQ(point.position.Get().GetAltitude().Get(), static_cast<double>(1.0e25f));
    // A heart-rate byte of 0 is absent here, as in laps.
    EXPECT_FALSE(point.heartRate);

    // With both coordinates 0x7FFFFFFF, the position, and with it the altitude 12.5, is dropped.
    point.Decode(Frame(34, Point(0x7FFFFFFF, 0x7FFFFFFF, kStart, 12.5f, 140)));
    EXPECT_FALSE(point.position);
    ASSERT_TRUE(point.heartRate);
    EXPECT_EQ(point.heartRate.Get(), 140);
}

TEST(FitnessRecords, WorkoutLimitsAndOccurrences)
{
    ftx::WorkoutLimits_t limits;
    // Sixteen bytes are given; decoding keeps three 32-bit values.
    limits.Decode(Frame(994, Bytes_t().u32(1).u32(2).u32(3).u32(4)));
    EXPECT_EQ(limits, ftx::WorkoutLimits_t(1, 2, 3)) << "bytes after the twelfth are ignored";
    EXPECT_EQ(limits.Encode().GetData(), Bytes_t().u32(1).u32(2).u32(3).b);

    // Occurrences order by id first, then by their bytes; a and b share 992 and differ in the
    // second byte.
    const ftx::WorkoutOccurrence_t a(992, {1, 2}), b(992, {1, 3}), c(100, {9});
    const std::set<ftx::WorkoutOccurrence_t> set{a, b, c};
    std::vector<std::uint16_t> ids;
    for (const auto& o : set)
        ids.push_back(o.GetId());
    // The set yields 100 before both 992 entries.
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{100, 992, 992}));
    // The last element is b, since {1, 3} sorts after {1, 2}.
    EXPECT_EQ(set.rbegin()->GetBytes(), (iol::Bytes_t{1, 3}));
    EXPECT_EQ(b.Encode(), iol::Frame_t(992, iol::Bytes_t{1, 3}));
}

TEST(FitnessRecords, WorkoutsOrderByNameBytes)
{
    const auto named = [](const std::string& name) {
        ftx::Workout_t w;
        w.name = name;
        return w;
    };
    // Comparison is by bytes: a prefix sorts first, and 'R' (0x52) comes before 'r' (0x72).
    EXPECT_LT(named("Run"), named("Runs"));
    EXPECT_LT(named("Runs"), named("run"));
    // 0xE9 compares above 'z' (0x7A) only when bytes are compared as unsigned.
    EXPECT_LT(named("z"), named("\xE9t\xE9")) << "bytes compare unsigned";
    // Two workouts named "B" and otherwise default compare as equivalent, so the set keeps two
    // elements.
    std::set<ftx::Workout_t> set{named("B"), named("A"), named("B")};
    EXPECT_EQ(set.size(), 2u);
}

// Each refused record names its source file and line, and leaves the record as it was.
struct Bad_t {
    // id selects which record type decodes the bytes; source and line are what the refusal must
    // report.
    const char* name;
    std::uint16_t id;
    Bytes_t bytes;
    const char* source;
    int line;
};

std::vector<Bad_t> BadRecords()
{
    // steps builds a workout body from the interval steps after one change, with the count
    // matching the step vector.
    auto steps = [](std::function<void(std::vector<StepBytes_t>&)> change) {
        std::vector<StepBytes_t> s = IntervalSteps();
        change(s);
        return WorkoutBody(static_cast<std::uint32_t>(s.size()), s, "W", 0);
    };
    Bytes_t shortWorkout = WorkoutBody(4, IntervalSteps(), "W", 0);
    // 4 + 32 × 3 + 10 cuts the frame ten bytes into the fourth step record.
    shortWorkout.b.resize(4 + 32 * 3 + 10);
    Bytes_t noSport = WorkoutBody(0, {}, "W", 0);
    // Dropping the last byte removes just the sport.
    noSport.b.pop_back();
    Bytes_t shortProfileZone = Profile(0);
    // 20 + 24 × 3 ends the first activity after its five heart-rate zones and three speed zones.
    shortProfileZone.b.resize(20 + 24 * 3);
    Bytes_t shortProfileActivity = Profile(0);
    // 3 × 268 − 1 stops one byte before the end of the third activity, so only one padding byte is
    // missing.
    shortProfileActivity.b.resize(3 * 268 - 1);
    Bytes_t shortProfileTail = Profile(0);
    // Only the gender byte is missing.
    shortProfileTail.b.pop_back();
    Bytes_t runWithBadWorkout = RunFixed(0, 2, 0);
    // The run head is valid, and the workout appended after it has a bad first step, so the
    // refusal comes from the workout code.
    runWithBadWorkout.append(steps([](auto& s) { s[0].durationType = 7; }));
    Bytes_t shortLap = Lap(1, kStart, 0, 0, 0, 0);
    // 40 bytes: the intensity byte is missing.
    shortLap.b.pop_back();
    Bytes_t shortPoint = Point(0, 0, kStart, 0, 0);
    // 16 bytes: the heart-rate byte is missing.
    shortPoint.b.pop_back();

    // Several conditions share a reported place: a short step record and duration type 7 report
    // the same line, and a missing sport byte, sport 3 and a D1000 run whose workout body is
    // absent all report the sport check's line.
    return {
        {"short step record", 991, shortWorkout, "FTX_Workout", 106},
        {"duration type 7", 991, steps([](auto& s) { s[0].durationType = 7; }), "FTX_Workout", 106},
        {"intensity 2", 991, steps([](auto& s) { s[0].intensity = 2; }), "FTX_Workout", 117},
        {"target type 3 on a plain step", 991, steps([](auto& s) { s[0].targetType = 3; }), "FTX_Workout", 117},
        {"duration 357", 991, steps([](auto& s) { s[1].durationValue = 357; }), "FTX_Workout", 133},
        {"custom high above 356", 991, steps([](auto& s) { s[1].high = 356.01f; }), "FTX_Workout", 140},
        {"custom low above 356", 991, steps([](auto& s) { s[1].low = 400.0f; }), "FTX_Workout", 140},
        {"repeat to step 0", 991, steps([](auto& s) { s[3].durationValue = 0; }), "FTX_Workout", 149},
        {"repeat past itself", 991, steps([](auto& s) { s[3].durationValue = 5; }), "FTX_Workout", 149},
        {"no sport byte", 991, noSport, "FTX_Workout", 160},
        {"sport 3", 991, WorkoutBody(0, {}, "W", 3), "FTX_Workout", 160},
        {"profile ends in a speed zone", 993, shortProfileZone, "FTX_UserProfile", 54},
        {"profile ends in an activity", 993, shortProfileActivity, "FTX_UserProfile", 69},
        {"profile without gender", 993, shortProfileTail, "FTX_UserProfile", 82},
        {"gender 2", 993, Profile(2), "FTX_UserProfile", 82},
        {"D1000 program 3", 990, RunFixed(0, 3, 0), "FTX_D1000Run", 68},
        {"D1000 sport 3", 990, RunFixed(3, 0, 0), "FTX_D1000Run", 68},
        {"D1000 short", 990, Bytes_t().u32(1), "FTX_D1000Run", 68},
        {"D1000 workout without its body", 990, RunFixed(0, 2, 0), "FTX_Workout", 160},
        {"D1000 workout with a bad step", 990, runWithBadWorkout, "FTX_Workout", 106},
        {"D1010 program 4", 990, RunFixed(0, 4, 0), "FTX_D1010Run", 72},
        {"D1010 multisport 3", 990, RunFixed(0, 0, 3), "FTX_D1010Run", 72},
        {"lap start 0", 149, Lap(1, 0, 0, 0, 0, 0), "FTX_LapPacket", 51},
        {"lap start 0xFFFFFFFF", 149, Lap(1, 0xFFFFFFFF, 0, 0, 0, 0), "FTX_LapPacket", 51},
        {"lap of 4 bytes", 149, Bytes_t().u32(1), "FTX_LapPacket", 51},
        {"lap one byte short", 149, shortLap, "FTX_LapPacket", 66},
        {"lap intensity 2", 149, Lap(1, kStart, 0, 0, 0, 2), "FTX_LapPacket", 106},
        {"empty track header", 99, Bytes_t().u8(1), "FTX_TrackHeader", 68},
        {"point one byte short", 34, shortPoint, "FTX_Trackpoint", 83},
        {"point time 0x7FFFFFFF", 34, Point(0, 0, 0x7FFFFFFF, 0, 0), "FTX_Trackpoint", 91},
        {"point time 0", 34, Point(0, 0, 0, 0, 0), "FTX_Trackpoint", 91},
        {"limits of 11 bytes", 994, Bytes_t().u32(1).u32(2).u16(3).u8(0), "FTX_WorkoutLimits", 70},
    };
}

// A record of the packet id's kind, filled from a good frame, and a way to see its state.
struct Subject_t {
    // packet is owned here; state reads it through a raw pointer that stays valid, because moving
    // the unique_ptr does not move the object it owns.
    std::unique_ptr<iol::Packet_t> packet;
    std::function<std::string()> state;
};

// The frame's bytes as a string, so that two states compare byte for byte and print in failure
// messages.
std::string Dump(const iol::Frame_t& f)
{
    return std::string(f.GetData().begin(), f.GetData().end());
}

// d1010 matters only for id 990, where it picks which run layout decodes both the good and the bad
// frame.
Subject_t Filled(std::uint16_t id, bool d1010)
{
    switch (id) {
    case 991: {
        auto p = std::make_unique<ftx::Workout_t>();
        p->Decode(Frame(991, WorkoutBody(4, IntervalSteps(), "Good", 1)));
        auto* raw = p.get();
        // Workouts, profiles and limits can encode, so their state is their whole encoded frame.
        return {std::move(p), [raw] { return Dump(raw->Encode()); }};
    }
    case 993: {
        auto p = std::make_unique<ftx::UserProfile_t>();
        p->Decode(Frame(993, Profile(1)));
        auto* raw = p.get();
        return {std::move(p), [raw] { return Dump(raw->Encode()); }};
    }
    case 990: {
        std::unique_ptr<ftx::RunPacket_t> p;
        if (d1010)
            p = std::make_unique<ftx::D1010Run_t>();
        else
            p = std::make_unique<ftx::D1000Run_t>();
        // Sport 2 with program 1 gives a run with a virtual partner, valid in both layouts.
        p->Decode(Frame(990, RunFixed(2, 1, 0)));
        auto* raw = p.get();
        // Runs cannot encode, so the state is built from the fields a refused decode could change.
        return {std::move(p), [raw] {
                    const ftx::Run_t& r = raw->GetRun();
                    return std::to_string(r.sport) + "/" + std::to_string(r.program) + "/" +
                           std::to_string(r.virtualPartner ? r.virtualPartner.Get().time : 0) + "/" +
                           std::to_string(r.workout ? 1 : 0);
                }};
    }
    case 149: {
        auto p = std::make_unique<ftx::LapPacket_t>();
        p->Decode(Frame(149, Lap(3, kStart, 5, 6, 99, 1)));
        auto* raw = p.get();
        return {std::move(p), [raw] {
                    return std::to_string(raw->index) + "/" + std::to_string(raw->lap.startTime.Seconds()) + "/" +
                           std::to_string(raw->lap.intensity) + "/" + std::to_string(raw->lap.calories);
                }};
    }
    case 99: {
        auto p = std::make_unique<ftx::TrackHeader_t>();
        p->Decode(Frame(99, Bytes_t().u16(42)));
        auto* raw = p.get();
        return {std::move(p), [raw] { return std::to_string(raw->index); }};
    }
    case 34: {
        auto p = std::make_unique<ftx::Trackpoint_t>();
        p->Decode(Frame(34, Point(7, 8, kStart, 3.0f, 60)));
        auto* raw = p.get();
        return {std::move(p), [raw] {
                    return std::to_string(raw->time.Seconds()) + "/" + std::to_string(raw->heartRate.Get()) + "/" +
                           std::to_string(raw->position.Get().GetLatitude());
                }};
    }
    // Id 994 and any other id not listed get limits built directly rather than decoded.
    default: {
        auto p = std::make_unique<ftx::WorkoutLimits_t>(5, 6, 7);
        auto* raw = p.get();
        return {std::move(p), [raw] { return Dump(raw->Encode()); }};
    }
    }
}

TEST(FitnessRecords, EachRefusalNamesItsSourceAndLineAndChangesNothing)
{
    for (const Bad_t& c : BadRecords()) {
        const bool d1010 = std::string(c.source) == "FTX_D1010Run";
        Subject_t subject = Filled(c.id, d1010);
        // The state is taken before the bad decode, so any partial change will show.
        const std::string before = subject.state();
        try {
            // Decoding through the base pointer reaches each record's own Decode.
            subject.packet->Decode(Frame(c.id, c.bytes));
            // Reaching this line means the bad bytes were accepted.
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const iol::BadFrame_t& failure) {
            EXPECT_STREQ(failure.GetSourceFile(), c.source) << c.name;
            EXPECT_EQ(failure.GetLine(), c.line) << c.name;
            // The exception message holds the frame, found by "ID: " followed by the id.
            EXPECT_NE(std::string(failure.what()).find("ID: " + std::to_string(c.id)), std::string::npos)
                << c.name << ": the message is the frame";
        }
        // A refused decode leaves the record exactly as the good frame set it.
        EXPECT_EQ(subject.state(), before) << c.name;
    }
}

TEST(FitnessRecords, WrongIdsAndUnsupportedEncodesAreProgramFaults)
{
    struct Case_t {
        const char* name;
        std::function<void()> call;
        const char* source;
        int line;
    };
    // Id 1 with 900 zero bytes is longer than any layout, including the 813-byte profile, so only
    // the wrong id can cause a refusal.
    const iol::Frame_t other(1, iol::Bytes_t(900, 0));
    // Runs, laps, headers and points have no encoding, and asking for one is an assertion.
    const Case_t cases[] = {
        {"workout", [&] { ftx::Workout_t().Decode(other); }, "FTX_Workout", 60},
        {"profile", [&] { ftx::UserProfile_t().Decode(other); }, "FTX_UserProfile", 26},
        {"D1000", [&] { ftx::D1000Run_t().Decode(other); }, "FTX_D1000Run", 44},
        {"D1010", [&] { ftx::D1010Run_t().Decode(other); }, "FTX_D1010Run", 44},
        {"lap", [&] { ftx::LapPacket_t().Decode(other); }, "FTX_LapPacket", 27},
        {"track header", [&] { ftx::TrackHeader_t().Decode(other); }, "FTX_TrackHeader", 58},
        {"track point", [&] { ftx::Trackpoint_t().Decode(other); }, "FTX_Trackpoint", 66},
        {"limits", [&] { ftx::WorkoutLimits_t().Decode(other); }, "FTX_WorkoutLimits", 58},
        {"run encode", [] { ftx::D1010Run_t().Encode(); }, "FTX_RunPacket", 57},
        {"lap encode", [] { ftx::LapPacket_t().Encode(); }, "FTX_LapPacket", 91},
        {"header encode", [] { ftx::TrackHeader_t().Encode(); }, "FTX_TrackHeader", 81},
        {"point encode", [] { ftx::Trackpoint_t().Encode(); }, "FTX_Trackpoint", 124},
    };
    for (const Case_t& c : cases) {
        try {
            c.call();
            // Reaching this line means the call returned normally.
            ADD_FAILURE() << c.name;
        } catch (const glo::Assert_t& failure) {
            // Program faults are glo::Assert_t, not BadFrame_t; a BadFrame_t would escape this
            // catch and fail the test.
            EXPECT_STREQ(failure.GetSourceFile(), c.source) << c.name;
            EXPECT_EQ(failure.GetLine(), c.line) << c.name;
        }
    }
}

} // namespace
