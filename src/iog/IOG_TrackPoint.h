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
    // the point is left empty then.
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

// Position and time, the start of every track point layout.
class D300Base_t : public TrackPoint_t {
public:
    std::int32_t GetLatitude() const noexcept { return m_latitude; }
    std::int32_t GetLongitude() const noexcept { return m_longitude; }
    std::uint32_t GetTime() const noexcept { return m_time; }

protected:
    // Position and time; a point without time, or dated before 1989-12-31, sends 0.
    void FromDatabaseBase(const gdb::Trackpoint_t& point);
    // The point with time and position (and the altitude given); raises glo::OutOfRange_t for a
    // latitude beyond the poles.
    gdb::Trackpoint_t ToDatabaseBase(float altitude) const;
    void ReadBase(bin::istream& in);
    void WriteBase(bin::ostream& out) const;

    std::int32_t m_latitude = 0;
    std::int32_t m_longitude = 0;
    std::uint32_t m_time = 0;
};

class D300TrkPt_t : public D300Base_t {
public:
    void FromDatabase(const gdb::Trackpoint_t& point, bool newTrack) override;
    void ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

private:
    std::uint8_t m_newTrack = 0;
};

class D301TrkPt_t : public D300Base_t {
public:
    // Altitude and depth none.
    D301TrkPt_t();

    void FromDatabase(const gdb::Trackpoint_t& point, bool newTrack) override;
    void ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

private:
    float m_altitude;
    float m_depth;
    std::uint8_t m_newTrack = 0;
};

class D302TrkPt_t : public D300Base_t {
public:
    // Altitude, depth and temperature none.
    D302TrkPt_t();

    void FromDatabase(const gdb::Trackpoint_t& point, bool newTrack) override;
    void ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

private:
    float m_altitude;
    float m_depth;
    float m_temperature;
    std::uint8_t m_newTrack = 0;
};

class D303TrkPt_t : public D300Base_t {
public:
    // Altitude none.
    D303TrkPt_t();

    void FromDatabase(const gdb::Trackpoint_t& point, bool newTrack) override;
    // A latitude beyond the poles (a receiver without a fix) raises iog::TrackPositionUnknown_t
    // with the point's new-track flag, which is also set in newTrack.
    void ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

private:
    float m_altitude;
    std::uint8_t m_spare = 0; // never filled from the database, ignored when read
    std::uint8_t m_newTrack = 0;
};

} // namespace iog
