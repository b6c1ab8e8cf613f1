/*
 * Decodes the run packet in both received layouts through one shared reader. D1000 and D1010
 * differ only in the highest program accepted (2 or 3) and in whether byte 14 is a checked
 * multisport value, and each passes its own error locations. DecodeRun reads the fixed 24 bytes,
 * then a workout body for program 2, and assigns m_run last.
 */
#include "ftx/FTX_RunPacket.h"

#include "glo/GLO_Exception.h"
#include "iol/IOL_Exception.h"

namespace ftx {

iol::Frame_t RunPacket_t::Encode() const { throw glo::Assert_t(GLO_UNIT("FTX_RunPacket", 57)); }

void RunPacket_t::DecodeRun(const iol::Frame_t& frame, const char* idUnit, int idLine, const char* failUnit,
                            int failLine, std::uint32_t maxProgram, bool multisport)
{
    glo::Verify(frame.GetId() == GetId(), idUnit, idLine);
    iol::FrameStream_t in(frame);
    Run_t run;
    bin::Read(in, run.trackIndex);
    bin::Read(in, run.firstLapIndex);
    bin::Read(in, run.lastLapIndex);
    std::uint8_t sport = 0, program = 0, third = 0, ignored = 0;
    bin::Read(in, sport);
    bin::Read(in, program);
    bin::Read(in, third);
    bin::Read(in, ignored);
    Run_t::VirtualPartner_t partner;
    bin::Read(in, partner.time);
    bin::Read(in, partner.distance);
    if (in.fail() || sport > 2 || program > maxProgram || (multisport && third > 2))
        throw iol::BadFrame_t(failUnit, failLine, frame);
    run.sport = sport;
    run.program = program;
    // In D1000 byte 14 is read but never checked, and multisport stays 0 whatever it holds.
    run.multisport = multisport ? third : 0;
    if (program == Run_t::VirtualPartnerProgram)
        run.virtualPartner = partner;
    // ReadBody reads on from byte 24 and throws on a bad body before m_run changes.
    if (program == Run_t::WorkoutProgram)
        run.workout = Workout_t(Workout_t::ReadBody(in, frame));
    m_run = run;
}

void D1000Run_t::Decode(const iol::Frame_t& frame)
{
    DecodeRun(frame, GLO_UNIT("FTX_D1000Run", 44), GLO_UNIT("FTX_D1000Run", 68), 2, false);
}

void D1010Run_t::Decode(const iol::Frame_t& frame)
{
    DecodeRun(frame, GLO_UNIT("FTX_D1010Run", 44), GLO_UNIT("FTX_D1010Run", 72), 3, true);
}

} // namespace ftx
