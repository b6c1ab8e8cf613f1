/*
 * Reads, writes and compares the fitness user profile. Decode fills a fresh default profile, whose
 * three activities already hold five heart-rate and ten speed zones, by walking those arrays in
 * wire order, and copies it over this one only after every read and the gender check passed.
 * Encode walks the same order, writing zeros where Decode skips bytes, and first verifies the
 * array sizes the fixed layout needs. The equality operators compare every field, with arrays
 * compared by size, then element by element.
 */
#include "ftx/FTX_UserProfile.h"

#include "ftx/FTX_Wire.h"
#include "glo/GLO_Exception.h"
#include "iol/IOL_Exception.h"

#include <algorithm>

namespace ftx {

namespace {

// The sizes are compared first because std::equal with three iterators reads as many elements of b
// as a has.
template <class T>
bool SameElements(const glo::Array_t<T>& a, const glo::Array_t<T>& b)
{
    return a.Size() == b.Size() && std::equal(a.begin(), a.end(), b.begin());
}
} // namespace

UserProfile_t::UserProfile_t() : iol::Packet_t(Id), activities(ActivityCount) {}

void UserProfile_t::Decode(const iol::Frame_t& frame)
{
    glo::Verify(frame.GetId() == GetId(), GLO_UNIT("FTX_UserProfile", 26));
    iol::FrameStream_t in(frame);
    UserProfile_t profile;
    // The loop bounds come from the default array sizes, 3, 5 and 10: 5 times 4 plus 10 times 24
    // plus 8 gives 268 bytes per activity, and 3 times 268 plus 9 gives 813.
    for (Activity_t& activity : profile.activities) {
        for (HeartRateZone_t& zone : activity.heartRateZones) {
            bin::Read(in, zone.low);
            bin::Read(in, zone.high);
            std::uint16_t ignored = 0;
            bin::Read(in, ignored);
        }
        for (SpeedZone_t& zone : activity.speedZones) {
            bin::Read(in, zone.low);
            bin::Read(in, zone.high);
            zone.name = ReadName(in);
            if (in.fail())
                throw iol::BadFrame_t(GLO_UNIT("FTX_UserProfile", 54), frame);
        }
        bin::Read(in, activity.gearWeight);
        bin::Read(in, activity.maxHeartRate);
        std::uint8_t ignored[3];
        bin::Read(in, ignored, sizeof ignored);
    }
    if (in.fail())
        throw iol::BadFrame_t(GLO_UNIT("FTX_UserProfile", 69), frame);
    bin::Read(in, profile.weight);
    bin::Read(in, profile.birthYear);
    bin::Read(in, profile.birthMonth);
    bin::Read(in, profile.birthDay);
    std::uint8_t gender = 0;
    bin::Read(in, gender);
    // Gender is the only profile value range-checked; weight and birth date are taken as given.
    if (in.fail() || gender > 1)
        throw iol::BadFrame_t(GLO_UNIT("FTX_UserProfile", 82), frame);
    profile.gender = gender;
    *this = profile;
}

iol::Frame_t UserProfile_t::Encode() const
{
    // The layout holds exactly three activities of five and ten zones.
    glo::Verify(activities.Size() == ActivityCount, GLO_HERE);
    bin::stringstream out;
    for (const Activity_t& activity : activities) {
        glo::Verify(activity.heartRateZones.Size() == HeartRateZoneCount &&
                        activity.speedZones.Size() == SpeedZoneCount,
                    GLO_HERE);
        for (const HeartRateZone_t& zone : activity.heartRateZones) {
            bin::Write(out, zone.low);
            bin::Write(out, zone.high);
            bin::Write(out, std::uint16_t{0});
        }
        for (const SpeedZone_t& zone : activity.speedZones) {
            bin::Write(out, zone.low);
            bin::Write(out, zone.high);
            WriteName(out, zone.name);
        }
        bin::Write(out, activity.gearWeight);
        bin::Write(out, activity.maxHeartRate);
        const std::uint8_t zeros[3] = {};
        bin::Write(out, zeros, sizeof zeros);
    }
    bin::Write(out, weight);
    bin::Write(out, birthYear);
    bin::Write(out, birthMonth);
    bin::Write(out, birthDay);
    // Gender is held as a u32 but goes on the wire as one byte, as Decode reads it.
    bin::Write(out, static_cast<std::uint8_t>(gender));
    return MakeFrame(out);
}

bool operator==(const UserProfile_t::Activity_t& a, const UserProfile_t::Activity_t& b)
{
    return a.maxHeartRate == b.maxHeartRate && a.gearWeight == b.gearWeight &&
           SameElements(a.heartRateZones, b.heartRateZones) && SameElements(a.speedZones, b.speedZones);
}

bool operator==(const UserProfile_t& a, const UserProfile_t& b)
{
    return a.birthYear == b.birthYear && a.birthMonth == b.birthMonth && a.birthDay == b.birthDay &&
           a.weight == b.weight && a.gender == b.gender && SameElements(a.activities, b.activities);
}

} // namespace ftx
