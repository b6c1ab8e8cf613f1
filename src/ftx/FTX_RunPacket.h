#pragma once
// The run packets (id 990) in the two layouts a receiver announces, D1000 and D1010. They are
// only ever received.
//
//   0  u32 trackIndex          12 u8 sport            16 virtual partner time (4)
//   4  u32 firstLapIndex       13 u8 program          20 virtual partner distance (4)
//   8  u32 lastLapIndex        14 u8 multisport (D1010; ignored in D1000), 15 ignored
//   24 with program 2 only: a workout body laid out as packet 991 (661 bytes)

#include "ftx/FTX_Run.h"
#include "iol/IOL_Packet.h"

namespace ftx {

class RunPacket_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 990;
    static constexpr std::size_t FixedSize = 24;

    // Never sent: raises glo::Assert_t.
    iol::Frame_t Encode() const override;
    const Run_t& GetRun() const noexcept { return m_run; }

protected:
    RunPacket_t() : iol::Packet_t(Id) {}
    // Reads the layout; the run is replaced only when the whole packet passed. A frame of
    // another id is glo::Assert_t at (idUnit, idLine), a bad run iol::BadFrame_t at
    // (failUnit, failLine): each a GLO_UNIT.
    void DecodeRun(const iol::Frame_t& frame, const char* idUnit, int idLine, const char* failUnit, int failLine,
                   std::uint32_t maxProgram, bool multisport);

private:
    Run_t m_run;
};

class D1000Run_t : public RunPacket_t {
public:
    void Decode(const iol::Frame_t& frame) override;
};

class D1010Run_t : public RunPacket_t {
public:
    void Decode(const iol::Frame_t& frame) override;
};

} // namespace ftx
