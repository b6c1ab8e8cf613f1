/*
 * Reads, checks and writes the workout body, both as packet 991 and as the tail of a run. ReadBody
 * reads all twenty 32-byte step records, checks and keeps only the first count of them, then
 * checks that the repeats nest before reading the name and sport; any failure throws
 * iol::BadFrame_t. WriteBody writes the same layout, padding with blank steps. Decode assigns only
 * the body part after ReadBody returns, so a throw leaves the workout as it was.
 */
#include "ftx/FTX_Workout.h"

#include "ftx/FTX_Wire.h"
#include "glo/GLO_Exception.h"
#include "iol/IOL_Exception.h"

namespace ftx {

namespace {

struct StepRecord_t {
    std::string name;
    float customLow = 0.0f, customHigh = 0.0f;
    std::uint16_t durationValue = 0;
    std::uint8_t intensity = 0, durationType = 0, targetType = 0, targetValue = 0;
};

StepRecord_t ReadStep(bin::istream& in)
{
    StepRecord_t r;
    r.name = ReadName(in);
    bin::Read(in, r.customLow);
    bin::Read(in, r.customHigh);
    bin::Read(in, r.durationValue);
    bin::Read(in, r.intensity);
    bin::Read(in, r.durationType);
    bin::Read(in, r.targetType);
    bin::Read(in, r.targetValue);
    std::uint16_t ignored = 0;
    bin::Read(in, ignored);
    return r;
}

// The checks of a kept step: iol::BadFrame_t carrying the frame at the check that fails.
void CheckStep(const StepRecord_t& r, bool streamFailed, WorkoutStep_t& step, const iol::Frame_t& frame)
{
    // streamFailed is the stream state after this record was read, so a short frame fails at the
    // first kept step that runs past its end.
    if (streamFailed || r.durationType > WorkoutStep_t::RepeatDuration)
        throw iol::BadFrame_t(GLO_UNIT("FTX_Workout", 106), frame);
    step = WorkoutStep_t();
    step.durationType = r.durationType;
    step.durationValue = r.durationValue;
    step.targetValue = r.targetValue;
    step.customLow = r.customLow;
    step.customHigh = r.customHigh;
    if (step.IsRepeat()) {
        // Its name, intensity and target type on the wire mean nothing.
        step.targetType = WorkoutStep_t::RepeatTarget;
        return;
    }
    if (r.intensity > 1 || r.targetType > 2)
        throw iol::BadFrame_t(GLO_UNIT("FTX_Workout", 117), frame);
    step.name = r.name;
    step.intensity = r.intensity;
    step.targetType = r.targetType;
    // Only duration types 2 and 3 are limited to 356; other duration values are taken as given.
    if ((step.durationType == 2 || step.durationType == 3) && step.durationValue > WorkoutStep_t::MaxDurationValue)
        throw iol::BadFrame_t(GLO_UNIT("FTX_Workout", 133), frame);
    // A custom range is target type 1 with value 0, and then both bounds must be at most 356.0.
    if (step.targetType == 1 && step.targetValue == 0 &&
        (step.customLow > WorkoutStep_t::MaxCustomValue || step.customHigh > WorkoutStep_t::MaxCustomValue))
        throw iol::BadFrame_t(GLO_UNIT("FTX_Workout", 140), frame);
}

// The range [lo, hi) of step indices, walked from its end.
bool Nests(const std::vector<WorkoutStep_t>& steps, std::size_t lo, std::size_t hi)
{
    // Walking back from the end, a repeat at index hi going back to target claims [target, hi);
    // that block must lie inside [lo, hi], its own inside must nest, and the walk resumes below
    // target, so blocks never overlap. Example: steps A, B and, at index 2, a repeat to step 1:
    // target is 0, Nests over A and B holds, then hi becomes 0 and the loop ends true.
    while (hi > lo) {
        --hi;
        const WorkoutStep_t& step = steps[hi];
        if (!step.IsRepeat())
            continue;
        // Unsigned: a repeat back to step 0 wraps and fails.
        const std::uint32_t target = step.durationValue - 1u;
        if (target < lo || target > hi)
            return false;
        if (!Nests(steps, target, hi))
            return false;
        hi = target;
    }
    return true;
}

} // namespace

bool Workout_t::RepeatsNest(const std::vector<WorkoutStep_t>& steps)
{
    return Nests(steps, 0, steps.size());
}

WorkoutData_t Workout_t::ReadBody(bin::istream& in, const iol::Frame_t& frame)
{
    std::uint32_t count = 0;
    bin::Read(in, count);
    WorkoutData_t body;
    // All twenty records are read whatever the count says, so the name and sport always lie at
    // byte 644 of the body, and a count above 20 keeps all twenty.
    for (std::size_t i = 0; i < StepRecords; ++i) {
        const StepRecord_t record = ReadStep(in);
        if (i >= count)
            continue; // read and dropped unchecked
        WorkoutStep_t step;
        CheckStep(record, in.fail(), step, frame);
        body.steps.push_back(std::move(step));
    }
    if (!RepeatsNest(body.steps))
        throw iol::BadFrame_t(GLO_UNIT("FTX_Workout", 149), frame);
    body.name = ReadName(in);
    std::uint8_t sport = 0;
    bin::Read(in, sport);
    if (in.fail() || sport > 2)
        throw iol::BadFrame_t(GLO_UNIT("FTX_Workout", 160), frame);
    body.sport = sport;
    return body;
}

void Workout_t::WriteBody(bin::ostream& out, const WorkoutData_t& body)
{
    bin::Write(out, static_cast<std::uint32_t>(body.steps.size()));
    for (std::size_t i = 0; i < StepRecords; ++i) {
        // Positions past the held steps are written as default steps: an empty name and every
        // number zero.
        const WorkoutStep_t blank;
        const WorkoutStep_t& step = i < body.steps.size() ? body.steps[i] : blank;
        WriteName(out, step.name);
        bin::Write(out, step.customLow);
        bin::Write(out, step.customHigh);
        bin::Write(out, step.durationValue);
        bin::Write(out, static_cast<std::uint8_t>(step.intensity));
        bin::Write(out, static_cast<std::uint8_t>(step.durationType));
        bin::Write(out, static_cast<std::uint8_t>(step.targetType));
        bin::Write(out, step.targetValue);
        bin::Write(out, std::uint16_t{0});
    }
    WriteName(out, body.name);
    bin::Write(out, static_cast<std::uint8_t>(body.sport));
}

void Workout_t::Decode(const iol::Frame_t& frame)
{
    glo::Verify(frame.GetId() == GetId(), GLO_UNIT("FTX_Workout", 60));
    iol::FrameStream_t in(frame);
    WorkoutData_t body = ReadBody(in, frame);
    // Only the WorkoutData_t part is assigned, leaving the packet id as it is.
    static_cast<WorkoutData_t&>(*this) = std::move(body);
}

iol::Frame_t Workout_t::Encode() const
{
    bin::stringstream out;
    WriteBody(out, *this);
    return MakeFrame(out);
}

} // namespace ftx
