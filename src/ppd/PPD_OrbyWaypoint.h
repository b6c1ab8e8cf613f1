#pragma once
// A handheld waypoint as the fixed-size record that "GetWaypoint" and "PutWaypoint" carry: the
// receiver's D109 layout at interface version 100 (312 bytes), D110 at 110 (324 bytes), from the
// record's first byte on; the bytes after the encoding belong to no field.

#include "gdb/GDB_Waypoint.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ppd {

class OrbyWaypoint_t {
public:
    virtual ~OrbyWaypoint_t() = default;
    // Overwrites the start of the record with the waypoint's encoding.
    virtual void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) = 0;
    // Decodes the record as the receiver data type does; a record that does not decode or
    // whose position lies out of range raises ppd::BadRecord_t.
    virtual void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const = 0;

    virtual const std::uint8_t* Bytes() const noexcept = 0;
    virtual std::uint8_t* Bytes() noexcept = 0;
    virtual std::size_t Size() const noexcept = 0;

protected:
    OrbyWaypoint_t() = default;
    OrbyWaypoint_t(const OrbyWaypoint_t&) = default;
    OrbyWaypoint_t& operator=(const OrbyWaypoint_t&) = default;
};

namespace detail {
// The record of one receiver data type: all zero at first.
template <class Wpt, std::size_t N>
class OrbyWaypointOf_t : public OrbyWaypoint_t {
public:
    static constexpr std::size_t RecordSize = N;

    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;

    const std::uint8_t* Bytes() const noexcept override { return m_record.data(); }
    std::uint8_t* Bytes() noexcept override { return m_record.data(); }
    std::size_t Size() const noexcept override { return N; }

private:
    std::array<std::uint8_t, N> m_record{};
};
} // namespace detail

} // namespace ppd

namespace iog {
class D109Wpt_t;
class D110Wpt_t;
} // namespace iog

namespace ppd {
using OrbyWaypointD109_t = detail::OrbyWaypointOf_t<iog::D109Wpt_t, 312>;
using OrbyWaypointD110_t = detail::OrbyWaypointOf_t<iog::D110Wpt_t, 324>;
extern template class detail::OrbyWaypointOf_t<iog::D109Wpt_t, 312>;
extern template class detail::OrbyWaypointOf_t<iog::D110Wpt_t, 324>;
} // namespace ppd
