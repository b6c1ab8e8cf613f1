#pragma once
// The receiver's fitness data and its side of the fitness exchanges: it sends its runs (450),
// laps (117) and tracks (6) each as a record count, the records and a completion; its
// workouts (451), user profile (453) and workout limits (454); and it takes the workouts and
// occurrences the host sends (27, 991..., 12 with 451, then 27, occurrences, 12 with 452). Runs
// go out in the D1000 layout when its capability list holds A1000 followed by D1000, else in
// the D1010 layout. Plugged into a Receiver_t as a frame handler, ahead of the application
// layer. Its encoders and decoder are its own, written from the receiver's side.

#include "sim/receiver/SIM_Scenario.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct FitnessStep_t {
    std::string name;
    float customLow = 0, customHigh = 0;
    std::uint16_t durationValue = 0;
    std::uint8_t intensity = 0, durationType = 0, targetType = 0, targetValue = 0;
    bool operator==(const FitnessStep_t&) const = default;
};

struct FitnessWorkout_t {
    std::string name;
    std::uint8_t sport = 0;
    std::vector<FitnessStep_t> steps; // at most 20 go on the wire
    bool operator==(const FitnessWorkout_t&) const = default;
};

struct FitnessRun_t {
    std::uint32_t trackIndex = 0, firstLapIndex = 0, lastLapIndex = 0;
    std::uint8_t sport = 0, program = 0, multisport = 0; // multisport goes out in D1010 only
    std::uint32_t partnerTime = 0;
    float partnerDistance = 0;
    std::optional<FitnessWorkout_t> workout; // sent after the fixed part when program is 2
};

struct FitnessLap_t {
    std::uint32_t index = 0;
    std::uint32_t startTime = 0;  // seconds since 1989-12-31
    std::uint32_t totalTime = 0;  // hundredths of a second
    float distance = 0, maxSpeed = 0;
    std::int32_t beginLat = 0, beginLon = 0, endLat = 0, endLon = 0;
    std::uint16_t calories = 0;
    std::uint8_t averageHeartRate = 0, maxHeartRate = 0, intensity = 0;
};

struct FitnessPoint_t {
    std::int32_t lat = 0, lon = 0;
    std::uint32_t time = 0;
    float altitude = 0;
    std::uint8_t heartRate = 0;
};

struct FitnessTrack_t {
    std::uint16_t index = 0;
    std::vector<FitnessPoint_t> points;
};

struct FitnessProfile_t {
    struct SpeedZone_t {
        float low = 0, high = 0;
        std::string name;
    };
    struct Activity_t {
        std::array<std::pair<std::uint8_t, std::uint8_t>, 5> heartRateZones{};
        std::array<SpeedZone_t, 10> speedZones{};
        float gearWeight = 0;
        std::uint8_t maxHeartRate = 0;
    };
    std::array<Activity_t, 3> activities{};
    float weight = 0;
    std::uint16_t birthYear = 0;
    std::uint8_t birthMonth = 0, birthDay = 0, gender = 0;
};

struct FitnessSetup_t {
    // The receiver's capability list ("A010 A1000 D1010 ..."): it chooses the run layout.
    std::string protocols;
    std::vector<FitnessRun_t> runs;
    std::vector<FitnessLap_t> laps;
    std::vector<FitnessTrack_t> tracks;
    std::vector<FitnessWorkout_t> workouts;
    FitnessProfile_t profile;
    std::array<std::uint32_t, 3> limits{};

    // Faults.
    bool foreignFrames = false;           // an unrelated frame (id 77) after every record
    std::optional<std::uint16_t> otherCompletionFirst; // a completion with this code ahead of the right one
    bool endlessCompletions = false;      // completions with other codes every 20 ms, never the right one
    bool prematureTrackCompletion = false; // the track completion goes out instead of the last track record
    bool silent = false;                  // fitness commands go unanswered
    std::optional<std::uint16_t> shortRecord; // the first record of this packet id goes out one byte short
    std::optional<std::uint16_t> outOfRange;  // the first record of this packet id carries a value out of range
    bool pointTimeNone = false;           // the first track point carries the time 0x7FFFFFFF
    bool lapStartZero = false;            // the first lap starts at time 0
    std::size_t limitsSize = 12;          // the limits packet is cut or padded to this size
};

// What the host sent in one SendWorkouts, as the receiver read it.
struct FitnessUpload_t {
    std::vector<std::uint16_t> counts;      // the record counts (27)
    std::vector<std::uint16_t> completions; // the completion codes (12)
    std::vector<FitnessWorkout_t> workouts;
    std::vector<Frame_t> occurrences;
};

class Fitness_t {
public:
    explicit Fitness_t(FitnessSetup_t setup);
    // Ends the completions that run on their own.
    ~Fitness_t();
    Fitness_t(const Fitness_t&) = delete;
    Fitness_t& operator=(const Fitness_t&) = delete;

    // The handler to put into Scenario_t::handlers ahead of the application's; the fitness part
    // must outlive the receiver, and Quiet must be called before the receiver goes.
    FrameHandler_t Handler();
    // Stops the endless completions (they run on a thread of their own).
    void Quiet();

    // Every frame the fitness part took, in order.
    std::vector<Frame_t> Taken() const;
    // The host's last write is acknowledged before the frame reaches the handler: tests wait.
    bool WaitTaken(std::size_t count, int timeoutMs) const;
    // The fitness commands received, in order.
    std::vector<std::uint16_t> Commands() const;
    FitnessUpload_t Upload() const;

    // The receiver's own reading of a workout packet; nullopt when it is not one.
    static std::optional<FitnessWorkout_t> DecodeWorkout(const std::vector<std::uint8_t>& data);

private:
    bool OnFrame(Receiver_t& receiver, const Frame_t& frame);
    void SendHistory(Receiver_t& receiver, std::uint16_t command);
    void SendWorkouts(Receiver_t& receiver);
    void Complete(Receiver_t& receiver, std::uint16_t command);
    void Record(Receiver_t& receiver, Frame_t frame);
    bool D1000Layout() const;
    void StartEndless(Receiver_t& receiver, std::uint16_t command);
    void StopEndless();

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    FitnessSetup_t m_setup;
    std::vector<Frame_t> m_taken;
    FitnessUpload_t m_upload;
    bool m_inOccurrences = false;
    std::vector<std::uint16_t> m_faultsUsed; // packet ids whose fault went out already

    std::mutex m_endlessLock;
    std::condition_variable m_endlessWake;
    bool m_endlessStop = false;
    std::thread m_endless;
};

} // namespace sim
