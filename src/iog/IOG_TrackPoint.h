#pragma once
// Track points: the packets (id 34) that carry a track's positions, times and measurements, each
// with a flag that starts a new track.
//
// Layouts (little-endian; floats 1.0e25 for none; time in receiver seconds, 0 for none):
//   D300 (13 bytes): latitude s32, longitude s32, time u32, new track u8
//   D301 (21 bytes): latitude, longitude, time, altitude f32, depth f32, new track u8
//   D302 (25 bytes): latitude, longitude, time, altitude, depth, temperature f32, new track u8
//   D303 (18 bytes): latitude, longitude, time, altitude, spare u8, new track u8

#include "bin/BIN_Stream.h"
#include "iog/IOG_Fields.h"
#include "gdb/GDB_Track.h"
#include "iol/IOL_Packet.h"

#include <cstdint>

namespace iog {

class TrackPointInterface_t {
public:
    virtual ~TrackPointInterface_t() = default;

    // A time past the receiver's 32-bit range raises glo::OutOfRange_t.
    virtual void FromDatabase(const gdb::Trackpoint_t& point, bool newTrack) = 0;
    // A latitude beyond the poles raises glo::OutOfRange_t (D303: iog::TrackPositionUnknown_t);
    // the point is left empty then, and the new-track flag is set as received.
    virtual void ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const = 0;
    virtual void Read(bin::istream& in) = 0;
    virtual void Write(bin::ostream& out) const = 0;

protected:
    TrackPointInterface_t() = default;
    TrackPointInterface_t(const TrackPointInterface_t&) = default;
    TrackPointInterface_t& operator=(const TrackPointInterface_t&) = default;
};

class TrackPoint_t : public TrackPointInterface_t, public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 34;

    TrackPoint_t() : iol::Packet_t(Id) {}

    // Bytes that do not decode raise iol::BadFrame_t.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;
};

// Position and time, the start of every track point layout, then the measurements each type
// carries and the new-track flag.
class D300Base_t : public TrackPoint_t {
public:
    // A point without time, or dated before 1989-12-31, sends 0; a measurement the point lacks
    // sends 1.0e25.
    void FromDatabase(const gdb::Trackpoint_t& point, bool newTrack) override;
    void ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    std::int32_t GetLatitude() const noexcept { return m_latitude; }
    std::int32_t GetLongitude() const noexcept { return m_longitude; }
    std::uint32_t GetTime() const noexcept { return m_time; }

protected:
    // The fields after the time, in wire order; the new-track flag always ends the layout.
    enum Field_t : unsigned { Altitude = 1, Depth = 2, Temperature = 4, Spare = 8 };
    explicit D300Base_t(unsigned fields) : m_fields(fields) {}

    // The point of the fields; a latitude beyond the poles raises glo::OutOfRange_t.
    gdb::Trackpoint_t Point() const;

    unsigned m_fields;
    std::int32_t m_latitude = 0;
    std::int32_t m_longitude = 0;
    std::uint32_t m_time = 0;
    float m_altitude = AbsentFloat();
    float m_depth = AbsentFloat();
    float m_temperature = AbsentFloat();
    std::uint8_t m_spare = 0; // never filled from the database, kept as read
    std::uint8_t m_newTrack = 0;
};

class D300TrkPt_t : public D300Base_t {
public:
    D300TrkPt_t() : D300Base_t(0) {}
};

// Altitude and depth start as none.
class D301TrkPt_t : public D300Base_t {
public:
    D301TrkPt_t() : D300Base_t(Altitude | Depth) {}
};

// Altitude, depth and temperature start as none.
class D302TrkPt_t : public D300Base_t {
public:
    D302TrkPt_t() : D300Base_t(Altitude | Depth | Temperature) {}
};

// Altitude starts as none.
class D303TrkPt_t : public D300Base_t {
public:
    D303TrkPt_t() : D300Base_t(Altitude | Spare) {}

    // A latitude beyond the poles (a receiver without a fix) raises iog::TrackPositionUnknown_t
    // with the point's new-track flag, which is also set in newTrack.
    void ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const override;
};

} // namespace iog
