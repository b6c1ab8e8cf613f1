// The fitness records decoded from any bytes: workouts, the user profile, both run layouts,
// laps, track headers and points, workout limits. Checks: each decodes or refuses the frame
// as a bad frame; a refused frame leaves the record as it was; what decodes keeps the ranges
// its layout promises, and the records that are sent encode to bytes that decode to the same
// record again.

#include "FuzzCheck.h"
#include "ftx/FTX_LapPacket.h"
#include "ftx/FTX_RunPacket.h"
#include "ftx/FTX_TrackHeader.h"
#include "ftx/FTX_Trackpoint.h"
#include "ftx/FTX_UserProfile.h"
#include "ftx/FTX_Workout.h"
#include "ftx/FTX_WorkoutLimits.h"
#include "ftx/FTX_Wire.h"
#include "iol/IOL_Exception.h"

#include <cstddef>
#include <cstdint>

namespace {

// Each input goes unchanged to seven checkers, one per record kind, and the run checker is one
// template used for both run layouts. Before decoding, most checkers set a marker value (a name, a
// birth year, a lap index, limits of 1, 2 and 3) so that after a BadFrame_t they can confirm the
// record still holds it. Accepted workouts, profiles and limits also go through StableEncode. The
// checkers share no state, so their order does not matter. Inputs over 4096 bytes are skipped.
constexpr std::size_t MaxInput = 4096;
// PositionInRange accepts latitudes from -1073741824 to 1073741824, both ends included.
constexpr std::int32_t MaxLatitude = 1 << 30;

bool ValidWorkout(const ftx::WorkoutData_t& w)
{
    // A workout is refused when its sport is above 2, it has more steps or a longer name than the
    // layout holds, or its repeats do not nest.
    if (w.sport > 2 || w.steps.size() > ftx::Workout_t::StepRecords || w.name.size() > ftx::NameWidth ||
        !ftx::Workout_t::RepeatsNest(w.steps))
        return false;
    // Every step needs a durationType up to 6; a repeat step must have targetType 3, while any
    // other step needs intensity 0 or 1 and targetType 0 to 2.
    for (const ftx::WorkoutStep_t& s : w.steps)
        if (s.durationType > 6 || (!s.IsRepeat() && (s.intensity > 1 || s.targetType > 2)) ||
            (s.IsRepeat() && s.targetType != 3))
            return false;
    return true;
}

bool PositionInRange(const glo::Optional_t<geo::Position_t>& p)
{
    // An absent position counts as in range.
    return !p || (p.Get().GetLatitude() >= -MaxLatitude && p.Get().GetLatitude() <= MaxLatitude);
}

// Encoding twice gives the same bytes: the first encode drops what the wire ignores.
template <class Packet>
void StableEncode(const Packet& packet)
{
    // The first encoding is compared only with the second, never with the input bytes, because
    // decoding may drop bits the wire ignores.
    const iol::Frame_t first = packet.Encode();
    Packet again;
    again.Decode(first);
    FUZZ_CHECK(again.Encode() == first);
}

void Workout(const iol::Bytes_t& bytes)
{
    ftx::Workout_t w;
    w.name = "before";
    try {
        w.Decode(iol::Frame_t(ftx::Workout_t::Id, bytes));
    } catch (const iol::BadFrame_t&) {
        FUZZ_CHECK(w.name == "before" && w.steps.empty());
        return;
    }
    FUZZ_CHECK(bytes.size() >= ftx::Workout_t::WireSize);
    FUZZ_CHECK(ValidWorkout(w));
    StableEncode(w);
}

void Profile(const iol::Bytes_t& bytes)
{
    ftx::UserProfile_t p;
    p.birthYear = 7;
    try {
        p.Decode(iol::Frame_t(ftx::UserProfile_t::Id, bytes));
    } catch (const iol::BadFrame_t&) {
        FUZZ_CHECK(p.birthYear == 7);
        return;
    }
    FUZZ_CHECK(bytes.size() >= ftx::UserProfile_t::WireSize && p.gender <= 1 && p.activities.Size() == 3);
    StableEncode(p);
}

template <class Packet>
void Run(const iol::Bytes_t& bytes, std::uint32_t maxProgram)
{
    Packet run;
    try {
        run.Decode(iol::Frame_t(ftx::RunPacket_t::Id, bytes));
    } catch (const iol::BadFrame_t&) {
        // A refused run must still look default-built: track index 0 and no workout.
        FUZZ_CHECK(run.GetRun().trackIndex == 0 && !run.GetRun().workout);
        return;
    }
    const ftx::Run_t& r = run.GetRun();
    FUZZ_CHECK(r.sport <= 2 && r.program <= maxProgram && r.multisport <= 2);
    // The optional parts follow the program: a workout exactly when program is 2, a virtual
    // partner exactly when it is 1.
    FUZZ_CHECK(static_cast<bool>(r.workout) == (r.program == 2));
    FUZZ_CHECK(static_cast<bool>(r.virtualPartner) == (r.program == 1));
    if (r.workout)
        FUZZ_CHECK(ValidWorkout(r.workout.Get()));
}

void Lap(const iol::Bytes_t& bytes)
{
    ftx::LapPacket_t lap;
    lap.index = 77;
    try {
        lap.Decode(iol::Frame_t(ftx::LapPacket_t::Id, bytes));
    } catch (const iol::BadFrame_t&) {
        FUZZ_CHECK(lap.index == 77 && !lap.lap.maxSpeed);
        return;
    }
    FUZZ_CHECK(bytes.size() >= ftx::LapPacket_t::WireSize && lap.lap.intensity <= 1 && lap.lap.maxSpeed);
    FUZZ_CHECK(PositionInRange(lap.lap.begin) && PositionInRange(lap.lap.end));
    FUZZ_CHECK(!lap.lap.averageHeartRate || lap.lap.averageHeartRate.Get() != 0);
}

void Track(const iol::Bytes_t& bytes)
{
    ftx::TrackHeader_t header;
    try {
        header.Decode(iol::Frame_t(ftx::TrackHeader_t::Id, bytes));
        FUZZ_CHECK(bytes.size() >= 2);
    } catch (const iol::BadFrame_t&) {
        // The header is accepted exactly when there are at least two bytes; the trackpoint decode
        // below runs either way.
        FUZZ_CHECK(bytes.size() < 2 && header.index == 0);
    }

    ftx::Trackpoint_t point;
    try {
        point.Decode(iol::Frame_t(ftx::Trackpoint_t::Id, bytes));
    } catch (const iol::BadFrame_t&) {
        FUZZ_CHECK(!point.position && !point.heartRate);
        return;
    }
    FUZZ_CHECK(bytes.size() >= ftx::Trackpoint_t::WireSize && PositionInRange(point.position));
    // Every decoded position must carry an altitude.
    FUZZ_CHECK(!point.position || point.position.Get().GetAltitude());
}

void Limits(const iol::Bytes_t& bytes)
{
    ftx::WorkoutLimits_t limits(1, 2, 3);
    try {
        limits.Decode(iol::Frame_t(ftx::WorkoutLimits_t::Id, bytes));
    } catch (const iol::BadFrame_t&) {
        // Limits may be refused only for a frame shorter than the wire size, and the refusal must
        // leave 1, 2, 3 in place.
        FUZZ_CHECK(bytes.size() < ftx::WorkoutLimits_t::WireSize && limits == ftx::WorkoutLimits_t(1, 2, 3));
        return;
    }
    StableEncode(limits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    const iol::Bytes_t bytes(data, data + size);
    Workout(bytes);
    Profile(bytes);
    // The first run layout allows programs up to 2, the second up to 3.
    Run<ftx::D1000Run_t>(bytes, 2);
    Run<ftx::D1010Run_t>(bytes, 3);
    Lap(bytes);
    Track(bytes);
    Limits(bytes);
    return 0;
}
