/*
 * Plays the receiver's side of the fitness transfers. OnFrame answers the download commands for
 * runs, laps, tracks, workouts, profile and limits with a records count, the records and a
 * completion, and it collects the host's workout upload into FitnessUpload_t. Out_t and In_t build
 * and read little-endian bodies, and the fault code in Record relies on their byte offsets. Every
 * frame taken is kept, and WaitTaken's waiters are woken under m_lock. With endlessCompletions
 * set, a thread started by StartEndless keeps sending completions until the next command, Quiet or
 * destruction stops it.
 */
#include "sim/receiver/SIM_Fitness.h"

#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Receiver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace sim {

namespace {

// Packet ids and commands as the receiver knows them.
constexpr std::uint16_t kCommand = 10, kComplete = 12, kRecords = 27, kTrackPoint = 34, kTrackHeader = 99;
constexpr std::uint16_t kLap = 149, kRun = 990, kWorkout = 991, kProfile = 993, kLimits = 994, kForeign = 77;
constexpr std::uint16_t kCmdTracks = 6, kCmdLaps = 117, kCmdRuns = 450, kCmdWorkouts = 451, kCmdOccurrences = 452;
constexpr std::uint16_t kCmdProfile = 453, kCmdLimits = 454;
// Workout bodies always hold 20 step slots, and every name takes 16 bytes.
constexpr std::size_t kStepRecords = 20, kNameBytes = 16;

class Out_t {
public:
    Out_t& U8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Out_t& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
    Out_t& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
    Out_t& S32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    Out_t& F32(float v)
    {
        std::uint32_t raw;
        std::memcpy(&raw, &v, sizeof raw);
        return U32(raw);
    }
    // 16 bytes: at most 15 of the name, the rest NUL.
    Out_t& Name(const std::string& name)
    {
        // Byte 16 is always NUL, because i + 1 < 16 stops at 15 characters, so "ABCDEFGHIJKLMNOPQ"
        // goes out as its first 15 letters and one NUL.
        for (std::size_t i = 0; i < kNameBytes; ++i)
            U8(i + 1 < kNameBytes && i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

class In_t {
public:
    explicit In_t(const std::vector<std::uint8_t>& d) : m_d(d) {}
    bool Ok() const { return m_ok; }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Take(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Take(4)); }
    float F32()
    {
        const std::uint32_t raw = U32();
        float v;
        std::memcpy(&v, &raw, sizeof v);
        return v;
    }
    std::string Name()
    {
        std::string text;
        bool ended = false;
        // All 16 bytes are consumed even after the NUL, so the next field starts at the right
        // offset.
        for (std::size_t i = 0; i < kNameBytes; ++i) {
            const auto c = static_cast<char>(U8());
            if (c == '\0')
                ended = true;
            if (!ended)
                text += c;
        }
        return text;
    }

private:
    std::uint64_t Take(std::size_t n)
    {
        // Reads n bytes little-endian. Once a read runs past the end, every later read returns 0
        // and Ok stays false.
        if (!m_ok || m_at + n > m_d.size()) {
            m_ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= static_cast<std::uint64_t>(m_d[m_at + i]) << (8 * i);
        m_at += n;
        return v;
    }
    const std::vector<std::uint8_t>& m_d;
    std::size_t m_at = 0;
    bool m_ok = true;
};

void PutWorkoutBody(Out_t& out, const FitnessWorkout_t& w)
{
    // The count is the real number of steps, but only the first 20 are written and missing slots
    // get default steps. Each slot is 32 bytes, so the body is 4 + 640 + 16 + 1 = 661 bytes and
    // the sport byte sits at 660.
    out.U32(static_cast<std::uint32_t>(w.steps.size()));
    for (std::size_t i = 0; i < kStepRecords; ++i) {
        const FitnessStep_t s = i < w.steps.size() ? w.steps[i] : FitnessStep_t{};
        out.Name(s.name).F32(s.customLow).F32(s.customHigh).U16(s.durationValue);
        out.U8(s.intensity).U8(s.durationType).U8(s.targetType).U8(s.targetValue).U16(0);
    }
    out.Name(w.name).U8(w.sport);
}

std::uint16_t Word(const Frame_t& frame)
{
    // Takes the first two bytes as a little-endian word, or 0xFFFF when the frame is shorter,
    // which matches no command.
    return frame.data.size() >= 2 ? static_cast<std::uint16_t>(frame.data[0] | (frame.data[1] << 8)) : 0xFFFF;
}

} // namespace

Fitness_t::Fitness_t(FitnessSetup_t setup) : m_setup(std::move(setup)) {}

Fitness_t::~Fitness_t()
{
    StopEndless();
}

FrameHandler_t Fitness_t::Handler()
{
    return [this](Receiver_t& receiver, const Frame_t& frame) { return OnFrame(receiver, frame); };
}

void Fitness_t::Quiet()
{
    StopEndless();
}

bool Fitness_t::D1000Layout() const
{
    // True only when an A1000 entry is directly followed by D1000 in the setup's protocol list;
    // runs then carry 0 in place of the multisport byte.
    const auto entries = Application_t::ParseEntries(m_setup.protocols);
    for (std::size_t i = 0; i + 1 < entries.size(); ++i)
        if (entries[i] == std::pair<char, std::uint16_t>('A', 1000))
            return entries[i + 1] == std::pair<char, std::uint16_t>('D', 1000);
    return false;
}

// A record, with the record faults the setup asks for.
void Fitness_t::Record(Receiver_t& receiver, Frame_t frame)
{
    // Each fault spoils only the first record of its packet id, and m_faultsUsed remembers the ids
    // already spoiled.
    const bool first = std::find(m_faultsUsed.begin(), m_faultsUsed.end(), frame.id) == m_faultsUsed.end();
    if (first && m_setup.shortRecord == frame.id) {
        // Dropping the last byte leaves the record one byte short of its layout.
        frame.data.pop_back();
        m_faultsUsed.push_back(frame.id);
    } else if (first && m_setup.outOfRange == frame.id) {
        // The sport byte of a run (12) or workout (660), a lap's intensity (40), a profile's
        // gender (812), a point's latitude beyond the pole.
        switch (frame.id) {
        case kRun:
            // Three u32 indexes fill bytes 0 to 11, so the sport is byte 12.
            frame.data[12] = 3;
            break;
        case kWorkout:
            frame.data[660] = 3;
            break;
        case kLap:
            // 12 bytes of index and times, 8 of distance and speed, 16 of positions, 2 of calories
            // and two heart-rate bytes put the intensity at byte 40.
            frame.data[40] = 2;
            break;
        case kProfile:
            frame.data[812] = 2;
            break;
        case kTrackPoint:
            // Byte 3 is the top byte of the little-endian latitude.
            frame.data[3] = 0x50;
            break;
        default:
            break;
        }
        m_faultsUsed.push_back(frame.id);
    }
    receiver.Send(std::move(frame));
    // The foreign packet follows every record, faulted or not.
    if (m_setup.foreignFrames)
        receiver.Send(Frame_t{kForeign, {0xAB, 0xCD}});
}

void Fitness_t::Complete(Receiver_t& receiver, std::uint16_t command)
{
    // In this case no completion for the command itself is sent; the thread sends completions for
    // another command instead.
    if (m_setup.endlessCompletions) {
        StartEndless(receiver, command);
        return;
    }
    if (m_setup.otherCompletionFirst)
        receiver.Send(Frame_t{kComplete, Out_t().U16(*m_setup.otherCompletionFirst).bytes});
    receiver.Send(Frame_t{kComplete, Out_t().U16(command).bytes});
}

void Fitness_t::SendHistory(Receiver_t& receiver, std::uint16_t command)
{
    std::vector<Frame_t> records;
    if (command == kCmdRuns) {
        const bool d1000 = D1000Layout();
        for (const FitnessRun_t& r : m_setup.runs) {
            Out_t out;
            out.U32(r.trackIndex).U32(r.firstLapIndex).U32(r.lastLapIndex).U8(r.sport).U8(r.program);
            out.U8(d1000 ? 0 : r.multisport).U8(0).U32(r.partnerTime).F32(r.partnerDistance);
            // Only a run with program 2 and a workout gets the workout body appended. Other runs
            // end after the partner distance, 24 bytes in.
            if (r.program == 2 && r.workout)
                PutWorkoutBody(out, *r.workout);
            records.push_back(Frame_t{kRun, std::move(out.bytes)});
        }
    } else if (command == kCmdLaps) {
        bool first = true;
        for (const FitnessLap_t& l : m_setup.laps) {
            Out_t out;
            // With lapStartZero, only the first lap's start time goes out as 0.
            out.U32(l.index).U32(m_setup.lapStartZero && first ? 0 : l.startTime).U32(l.totalTime);
            out.F32(l.distance).F32(l.maxSpeed).S32(l.beginLat).S32(l.beginLon).S32(l.endLat).S32(l.endLon);
            out.U16(l.calories).U8(l.averageHeartRate).U8(l.maxHeartRate).U8(l.intensity);
            records.push_back(Frame_t{kLap, std::move(out.bytes)});
            first = false;
        }
    } else {
        bool first = true;
        for (const FitnessTrack_t& t : m_setup.tracks) {
            // Each track puts a header record ahead of its points, and both count toward the
            // announced total.
            records.push_back(Frame_t{kTrackHeader, Out_t().U16(t.index).bytes});
            for (const FitnessPoint_t& p : t.points) {
                Out_t out;
                // The first flag is shared by all tracks, so pointTimeNone marks only the very
                // first point of the first track that has points.
                out.S32(p.lat).S32(p.lon).U32(m_setup.pointTimeNone && first ? 0x7FFFFFFFu : p.time);
                out.F32(p.altitude).U8(p.heartRate);
                records.push_back(Frame_t{kTrackPoint, std::move(out.bytes)});
                first = false;
            }
        }
    }
    // The count is taken before the premature drop, so with prematureTrackCompletion the host is
    // told of one more record than it receives.
    receiver.Send(Frame_t{kRecords, Out_t().U16(static_cast<std::uint16_t>(records.size())).bytes});
    const bool premature = command == kCmdTracks && m_setup.prematureTrackCompletion && !records.empty();
    if (premature)
        records.pop_back(); // its place is taken by the completion, and it never comes
    for (Frame_t& f : records)
        Record(receiver, std::move(f));
    Complete(receiver, command);
}

void Fitness_t::SendWorkouts(Receiver_t& receiver)
{
    receiver.Send(Frame_t{kRecords, Out_t().U16(static_cast<std::uint16_t>(m_setup.workouts.size())).bytes});
    for (const FitnessWorkout_t& w : m_setup.workouts) {
        Out_t out;
        PutWorkoutBody(out, w);
        Record(receiver, Frame_t{kWorkout, std::move(out.bytes)});
    }
    Complete(receiver, kCmdWorkouts);
}

bool Fitness_t::OnFrame(Receiver_t& receiver, const Frame_t& frame)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Wakes WaitTaken on every return from OnFrame, the unhandled ones included. It is destroyed
    // before guard, so it notifies while m_lock is still held.
    struct Notify_t {
        std::condition_variable& changed;
        ~Notify_t() { changed.notify_all(); }
    } notify{m_changed};
    if (frame.id == kCommand) {
        const std::uint16_t command = Word(frame);
        switch (command) {
        case kCmdRuns:
        case kCmdLaps:
        case kCmdTracks:
        case kCmdWorkouts:
        case kCmdProfile:
        case kCmdLimits:
            break;
        default:
            return false; // the application's
        }
        // Only the six known commands are kept in m_taken, and any running endless completions
        // stop before the reply.
        m_taken.push_back(frame);
        StopEndless();
        // With silent set, the command is kept but no reply is sent.
        if (m_setup.silent)
            return true;
        if (command == kCmdWorkouts) {
            SendWorkouts(receiver);
        } else if (command == kCmdProfile) {
            Out_t out;
            for (const auto& a : m_setup.profile.activities) {
                for (const auto& [low, high] : a.heartRateZones)
                    out.U8(low).U8(high).U16(0);
                for (const auto& z : a.speedZones)
                    out.F32(z.low).F32(z.high).Name(z.name);
                out.F32(a.gearWeight).U8(a.maxHeartRate).U8(0).U8(0).U8(0);
            }
            const FitnessProfile_t& p = m_setup.profile;
            out.F32(p.weight).U16(p.birthYear).U8(p.birthMonth).U8(p.birthDay).U8(p.gender);
            Record(receiver, Frame_t{kProfile, std::move(out.bytes)});
        } else if (command == kCmdLimits) {
            Out_t out;
            for (std::uint32_t v : m_setup.limits)
                out.U32(v);
            // resize pads the words with 0xEE up to limitsSize, or cuts them short.
            out.bytes.resize(m_setup.limitsSize, 0xEE);
            receiver.Send(Frame_t{kLimits, std::move(out.bytes)});
        } else {
            SendHistory(receiver, command);
        }
        return true;
    }
    // The host's upload: 27, workouts, 12 (451), 27, occurrences, 12 (452).
    if (frame.id == kRecords) {
        m_taken.push_back(frame);
        m_upload.counts.push_back(Word(frame));
        // A count that follows a workouts completion (451) opens the occurrences part. Every frame
        // taken from then until the next completion is stored whole.
        m_inOccurrences = !m_upload.completions.empty() && m_upload.completions.back() == kCmdWorkouts;
        return true;
    }
    if (frame.id == kComplete) {
        m_taken.push_back(frame);
        m_upload.completions.push_back(Word(frame));
        m_inOccurrences = false;
        return true;
    }
    // This is checked before the workout id, so in the occurrences part even a 991 frame is kept
    // as an occurrence.
    if (m_inOccurrences) {
        m_taken.push_back(frame);
        m_upload.occurrences.push_back(frame);
        return true;
    }
    if (frame.id == kWorkout) {
        m_taken.push_back(frame);
        // A workout body too short to decode is still taken but not added to the upload.
        if (auto w = DecodeWorkout(frame.data))
            m_upload.workouts.push_back(std::move(*w));
        return true;
    }
    return false;
}

std::optional<FitnessWorkout_t> Fitness_t::DecodeWorkout(const std::vector<std::uint8_t>& data)
{
    In_t in(data);
    FitnessWorkout_t w;
    // All 20 slots are read whatever the count. Only the first count steps are kept, and bytes
    // beyond the sport byte are ignored.
    const std::uint32_t count = in.U32();
    for (std::size_t i = 0; i < kStepRecords; ++i) {
        FitnessStep_t s;
        s.name = in.Name();
        s.customLow = in.F32();
        s.customHigh = in.F32();
        s.durationValue = in.U16();
        s.intensity = in.U8();
        s.durationType = in.U8();
        s.targetType = in.U8();
        s.targetValue = in.U8();
        in.U16();
        if (i < count)
            w.steps.push_back(s);
    }
    w.name = in.Name();
    w.sport = in.U8();
    // A body that is too short anywhere yields nullopt, because In_t keeps the failure.
    if (!in.Ok())
        return std::nullopt;
    return w;
}

void Fitness_t::StartEndless(Receiver_t& receiver, std::uint16_t command)
{
    // Any earlier thread is stopped and joined first, and then the flag is cleared for the new
    // one.
    StopEndless();
    m_endlessStop = false;
    Receiver_t* target = &receiver;
    // The completion names another command: occurrences (452) gives workouts (451), and anything
    // else gives its own number plus one, so laps 117 gives 118.
    const std::uint16_t other = command == kCmdOccurrences ? kCmdWorkouts : static_cast<std::uint16_t>(command + 1);
    m_endless = std::thread([this, target, other] {
        std::unique_lock<std::mutex> lock(m_endlessLock);
        // Bounded all the same, so that a forgotten receiver does not send for ever.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_endlessStop && std::chrono::steady_clock::now() < end) {
            // m_endlessLock is released around Send, so StopEndless can set the stop flag while a
            // frame goes out.
            lock.unlock();
            target->Send(Frame_t{kComplete, Out_t().U16(other).bytes});
            lock.lock();
            // Waits up to 20 ms between completions and wakes early once stopped.
            m_endlessWake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_endlessStop; });
        }
    });
}

void Fitness_t::StopEndless()
{
    {
        std::lock_guard<std::mutex> guard(m_endlessLock);
        m_endlessStop = true;
    }
    m_endlessWake.notify_all();
    // Joining makes StopEndless wait until the thread has left its loop, so no completion follows
    // its return.
    if (m_endless.joinable())
        m_endless.join();
}

std::vector<Frame_t> Fitness_t::Taken() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_taken;
}

bool Fitness_t::WaitTaken(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Returns false when fewer than count frames have been taken once timeoutMs has passed.
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_taken.size() >= count; });
}

std::vector<std::uint16_t> Fitness_t::Commands() const
{
    std::vector<std::uint16_t> commands;
    // Taken returns a copy made under the lock, and the command word is taken from each kept frame
    // with id 10.
    for (const Frame_t& f : Taken())
        if (f.id == kCommand)
            commands.push_back(Word(f));
    return commands;
}

FitnessUpload_t Fitness_t::Upload() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_upload;
}

} // namespace sim
