/*
 * Moves a waypoint between the database and the fixed record through the receiver data type's own
 * byte encoding, under the waypoint protocol entry. Both directions build a fresh data type object
 * and go through a byte stream.
 */
#include "ppd/PPD_OrbyWaypoint.h"

#include "bin/BIN_Stream.h"
#include "iog/IOG_D109Wpt.h"
#include "iog/IOG_D110Wpt.h"
#include "ppd/PPD_Exception.h"

#include <algorithm>

namespace ppd::detail {

namespace {
// The handheld's waypoints are those of the waypoint transfer protocol.
constexpr ioa::ProtocolEntry_t kWaypointProtocol{'A', 100};
} // namespace

template <class Wpt, std::size_t N>
void OrbyWaypointOf_t<Wpt, N>::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    Wpt wpt(kWaypointProtocol);
    wpt.FromDatabase(key, waypoint);
    bin::stringstream stream;
    wpt.Write(stream);
    const std::string bytes = stream.str();
    // The data type cuts its texts so that the longest encoding fills the record.
    glo::Verify(stream.good() && bytes.size() <= N, GLO_HERE);
    // Only the encoded bytes are copied, so the bytes after them keep whatever they held before.
    std::copy(bytes.begin(), bytes.end(), m_record.begin());
}

template <class Wpt, std::size_t N>
void OrbyWaypointOf_t<Wpt, N>::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    // The whole N-byte record, trailing bytes included, goes to the decoder.
    bin::stringstream stream(std::string(m_record.begin(), m_record.end()));
    Wpt wpt(kWaypointProtocol);
    wpt.Read(stream);
    if (stream.fail())
        throw BadRecord_t({}, GLO_HERE, "waypoint record does not decode");
    try {
        wpt.ToDatabase(key, waypoint);
    } catch (const glo::OutOfRange_t&) {
        throw BadRecord_t({}, GLO_HERE, "waypoint position out of range");
    }
}

// These match the extern declarations in the header, so the template bodies are compiled only
// here.
template class OrbyWaypointOf_t<iog::D109Wpt_t, 312>;
template class OrbyWaypointOf_t<iog::D110Wpt_t, 324>;

} // namespace ppd::detail
