#pragma once
// A workout: its name, its sport and up to twenty steps. It travels as packet 991 and, inside
// a run that followed it, as the tail of the run packet.
//
// Wire layout (661 bytes):
//   0    u32  number of valid steps (not compared with 20)
//   4    20 step records of 32 bytes (the valid ones first)
//   644  16   name, fixed width
//   660  u8   sport, 0 to 2
// Step record:
//   0 name (16), 16 customLow (f32), 20 customHigh (f32), 24 durationValue (u16),
//   26 intensity (u8), 27 durationType (u8), 28 targetType (u8), 29 targetValue (u8),
//   30 two bytes written 0, ignored on read.

#include "bin/BIN_Stream.h"
#include "iol/IOL_Packet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ftx {

struct WorkoutStep_t {
    // durationType of a step that repeats an earlier block; its targetType reads as 3.
    static constexpr std::uint32_t RepeatDuration = 6;
    static constexpr std::uint32_t RepeatTarget = 3;
    // The largest durationValue of the duration types 2 and 3, and of a custom range bound.
    static constexpr std::uint16_t MaxDurationValue = 356;
    static constexpr float MaxCustomValue = 356.0f;

    std::string name;
    std::uint32_t intensity = 0;     // 0 or 1
    std::uint32_t durationType = 0;  // 0 to 6
    // In a repeat step: the 1-based number of the step the repeat goes back to.
    std::uint16_t durationValue = 0;
    std::uint32_t targetType = 0;    // 0 to 2 (3 in a repeat step)
    std::uint8_t targetValue = 0;    // 0 with targetType 1: the custom range
    float customLow = 0.0f;
    float customHigh = 0.0f;

    bool IsRepeat() const noexcept { return durationType == RepeatDuration; }
    friend bool operator==(const WorkoutStep_t&, const WorkoutStep_t&) = default;
};

// The workout body, also carried by a run.
struct WorkoutData_t {
    std::string name;
    std::uint32_t sport = 0; // 0 to 2
    std::vector<WorkoutStep_t> steps;

    friend bool operator==(const WorkoutData_t&, const WorkoutData_t&) = default;
};

class Workout_t : public iol::Packet_t, public WorkoutData_t {
public:
    using Step_t = WorkoutStep_t;
    static constexpr std::uint16_t Id = 991;
    static constexpr std::size_t StepRecords = 20;
    static constexpr std::size_t WireSize = 661;

    Workout_t() : iol::Packet_t(Id) {}
    explicit Workout_t(WorkoutData_t data) : iol::Packet_t(Id), WorkoutData_t(std::move(data)) {}
    Workout_t(const Workout_t& other) : iol::Packet_t(other), WorkoutData_t(other) {}
    Workout_t& operator=(const Workout_t& other)
    {
        iol::Packet_t::operator=(other);
        WorkoutData_t::operator=(other);
        return *this;
    }

    // Changes the workout only when the whole packet was read and every kept step passed.
    void Decode(const iol::Frame_t& frame) override;
    // Writes at most twenty steps; the count is the number of steps held.
    iol::Frame_t Encode() const override;

    // Reads one workout body from the stream; `frame` is what a failure carries.
    static WorkoutData_t ReadBody(bin::istream& in, const iol::Frame_t& frame);
    static void WriteBody(bin::ostream& out, const WorkoutData_t& body);

    // Every repeat step points backwards (or at itself), and repeated blocks nest without
    // overlapping.
    static bool RepeatsNest(const std::vector<WorkoutStep_t>& steps);

    // Receivers keep workouts in sets ordered by name, byte by byte, a shorter name before a
    // longer one that begins with it.
    friend bool operator<(const Workout_t& a, const Workout_t& b) { return a.name < b.name; }
};

} // namespace ftx
