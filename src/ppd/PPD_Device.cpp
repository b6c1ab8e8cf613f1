/*
 * Drives a handheld over a remote-API connection. Device_t opens the connection and holds an
 * output stream, and each query builds a CommandStream_t over that connection, accepting an answer
 * only if its size matches the record expected. Interface version 100 uses fixed product data and
 * D109 waypoints. Version 110 asks the unit for its product data and adds D110 waypoints and a
 * category table. Each subclass constructor names the device and then creates its own output
 * stream class, which Output() requires before any write.
 */
#include "ppd/PPD_Device.h"

#include "glo/GLO_MBString.h"
#include "glo/GLO_StringResource.h"
#include "ppd/PPD_DeviceUtilities.h"
#include "ppd/PPD_Exception.h"

#include <algorithm>
#include <cstring>

namespace ppd {

namespace {

// A category name as the handheld's table holds it: at most 16 bytes, whole characters only.
std::string CategoryName(const std::string& name)
{
    // Whole characters only: if a 2-byte character straddles byte 16, the substring ends with its
    // lead byte, and the valid prefix drops it, leaving 15 bytes.
    return glo::ValidMBPrefix(name.substr(0, 16));
}

} // namespace

Device_t::Device_t() : m_name(glo::StringResource_t(8220, GLO_HERE).GetText())
{
    m_connection = StartConnection(
        m_name, {{GLO_UNIT("PPD_Device", 34)}, {GLO_UNIT("PPD_Device", 43)}, {GLO_UNIT("PPD_Device", 48)}});
}

Device_t::~Device_t()
{
    // Exceptions are swallowed because a destructor must not throw. The stream is built over the
    // connection, so it is released before the connection is uninitialised.
    try {
        if (m_output)
            m_output->ReleaseQuietly();
        if (m_connection)
            m_connection->Uninit();
    } catch (...) {
    }
}

OutputStream_t& Device_t::Output()
{
    // The single-owner pointer's check, as failure reports know it.
    glo::Verify(m_output != nullptr, GLO_UNIT("GLO_AutoPtr", 133));
    return *m_output;
}

std::uint32_t Device_t::GetUnitId() { return InvokeFixed<std::uint32_t>(*m_connection, m_name, u"GetUnitId"); }

std::uint32_t Device_t::GetWaypointCount()
{
    return InvokeFixed<std::uint32_t>(*m_connection, m_name, u"GetWaypointCount");
}

std::uint32_t Device_t::GetTrackCount() { return InvokeFixed<std::uint32_t>(*m_connection, m_name, u"GetTrackCount"); }

template <class In, class Out>
bool Device_t::InvokeRecord(const std::u16string& function, const In& input, Out& output)
{
    // An answer shorter than Out returns false and leaves `output` untouched; a longer one throws
    // MemoryOverflow_t from the stream.
    std::vector<std::uint8_t> result(sizeof(Out));
    if (CommandStream_t(m_name, *m_connection).Invoke(LibraryName, function, RecordBytes(input), result) != sizeof(Out))
        return false;
    std::memcpy(&output, result.data(), sizeof(Out));
    return true;
}

bool Device_t::InvokeAccepted(const std::u16string& function, const std::vector<std::uint8_t>& input,
                              std::uint8_t accepted)
{
    // One byte of room. The call succeeds only when exactly one byte comes back and it equals
    // `accepted`: 0 for waypoints and categories, 1 for track points.
    std::vector<std::uint8_t> result(1);
    return CommandStream_t(m_name, *m_connection).Invoke(LibraryName, function, input, result) == 1 &&
           result[0] == accepted;
}

template <class Waypoint>
std::unique_ptr<OrbyWaypoint_t> Device_t::ReadWaypoint(std::uint32_t index)
{
    std::array<std::uint8_t, Waypoint::RecordSize> record;
    // Returns null when the handheld answers with another size than the waypoint record.
    if (!InvokeRecord(u"GetWaypoint", index, record))
        return nullptr;
    auto waypoint = std::make_unique<Waypoint>();
    std::copy(record.begin(), record.end(), waypoint->Bytes());
    return waypoint;
}

template <class Waypoint>
bool Device_t::WriteWaypoint(const OrbyWaypoint_t& waypoint)
{
    const auto* own = dynamic_cast<const Waypoint*>(&waypoint);
    // The waypoint must be a Waypoint or derived from it, as this device's NewWaypoint makes; any
    // other class fails the check.
    glo::Verify(own != nullptr, GLO_HERE);
    return InvokeAccepted(u"PutWaypoint", std::vector<std::uint8_t>(own->Bytes(), own->Bytes() + own->Size()), 0);
}

std::unique_ptr<TrackDescription_t> Device_t::GetTrackDescription(std::uint32_t index)
{
    auto description = std::make_unique<TrackDescription_t>();
    if (!InvokeRecord(u"GetTrackDescription", index, *description))
        return nullptr;
    return description;
}

bool Device_t::PutTrack(const TrackDescription_t& description, std::uint32_t& handle)
{
    std::uint32_t answer = 0;
    if (!InvokeRecord(u"PutTrack", description, answer))
        return false;
    // The handle is written only on success, so the caller's value survives a refused track.
    handle = answer;
    return true;
}

bool Device_t::GetTrackPoints(const TrackPointRequest_t& request, std::vector<TrackPoint_t>& points)
{
    // The caller sizes `points` to the request beforehand. An answer of any other size than count
    // × sizeof(TrackPoint_t) returns false.
    glo::Verify(points.size() == request.count, GLO_UNIT("PPD_Device", 177));
    std::vector<std::uint8_t> result(std::size_t{request.count} * sizeof(TrackPoint_t));
    if (CommandStream_t(m_name, *m_connection).Invoke(LibraryName, u"GetTrackPoints", RecordBytes(request), result) !=
        result.size())
        return false;
    // An empty vector's data() may be null, so a zero count skips memcpy.
    if (!result.empty())
        std::memcpy(points.data(), result.data(), result.size());
    return true;
}

bool Device_t::PutTrackPoints(std::uint32_t handle, const std::vector<TrackPoint_t>& points)
{
    // The layout is a 4-byte handle, a 4-byte point count, then the points, all in host byte
    // order. Three points take 8 + 3 × sizeof(TrackPoint_t) bytes.
    std::vector<std::uint8_t> input(8 + points.size() * sizeof(TrackPoint_t));
    const auto count = static_cast<std::uint32_t>(points.size());
    std::memcpy(input.data(), &handle, 4);
    std::memcpy(input.data() + 4, &count, 4);
    if (!points.empty())
        std::memcpy(input.data() + 8, points.data(), points.size() * sizeof(TrackPoint_t));
    return InvokeAccepted(u"PutTrackPoints", input, 1);
}

void Device_t::Write(const void* data, std::uint32_t length) { Output().Write(data, length); }

void Device_t::CloseOutput() { Output().Close(); }

void Device_t::AbortOutput() noexcept
{
    // Without a stream there is nothing to abort; unlike Output(), this does not assert.
    if (m_output)
        m_output->Abort();
}

template <class Record>
void Device_t::ReadLocations(std::vector<OrbyStorageLocation_t>& locations)
{
    // Room for 16 records, then 32, 64 and 128.
    std::vector<std::uint8_t> result;
    std::uint32_t size = 0;
    for (std::size_t n = 1;; n *= 2) {
        result.assign(n * 16 * sizeof(Record), 0);
        try {
            size = CommandStream_t(m_name, *m_connection).Invoke(LibraryName, u"GetStorageLocations", result);
            break;
        } catch (const MemoryOverflow_t&) {
            // Each smaller overflow is caught and the buffer doubles; n runs 1, 2, 4, 8.
            if (n == 8)
                throw; // an empty list would look like a handheld without room
        }
    }
    // Only whole records count. For records of 24 bytes and an answer of 100, records start at 0,
    // 24, 48 and 72, and bytes 96 to 99 are ignored.
    for (std::size_t at = 0; at + sizeof(Record) <= size; at += sizeof(Record)) {
        Record record;
        std::memcpy(&record, result.data() + at, sizeof record);
        // Only locations reporting availability 1 are kept.
        if (record.availability == 1)
            locations.emplace_back(record);
    }
}

void Device_t::ReadDataFile(const std::vector<std::uint8_t>& request, bin::ostream& out)
{
    std::vector<std::uint8_t> answer;
    std::uint64_t size = 0;
    // Calls the connection directly so that an answer up to MaxDataFileSize can be taken without
    // pre-sizing a buffer.
    if (!m_connection->Invoke(LibraryName, u"GetLocationTVA", request, MaxDataFileSize, answer, size))
        ThrowCallFailure(m_name, GLO_HERE, m_connection->GetLastError());
    if (size > MaxDataFileSize)
        throw MemoryOverflow_t(m_name, GLO_HERE);
    out.write(reinterpret_cast<const char*>(answer.data()), static_cast<std::streamsize>(answer.size()));
}

std::string UnitDescription(const UnitInfo_t& info) { return NarrowField(info.description, sizeof info.description); }

// ---- Interface version 100 ---------------------------------------------------------------------

Device100_t::Device100_t()
{
    // Version 100's product data holds one description from a string resource, which becomes the
    // device name.
    SetName(GetProductData().GetDescriptions().front());
    SetOutputStream(std::make_unique<OutputStream100_t>(GetName(), Connection()));
}

ioa::ProductData_t Device100_t::GetProductData()
{
    return ioa::ProductData_t(1, 1, {glo::StringResource_t(8219, GLO_HERE).GetText()});
}

void Device100_t::GetStorageLocations(std::vector<OrbyStorageLocation_t>& locations)
{
    ReadLocations<LocationRecord100_t>(locations);
}

void Device100_t::OpenLocationForWrite(const OrbyStorageLocation_t& location, std::uint32_t size)
{
    Output().Open(LibraryName, u"OpenLocationForWrite", LocationArgs_t(location, size));
}

void Device100_t::GetLocationTVA(const OrbyStorageLocation_t& location, bin::ostream& out)
{
    // The size of 0 marks a read request; only the version's request layout differs.
    ReadDataFile(RecordBytes(LocationArgs_t(location, 0).Request100()), out);
}

std::unique_ptr<OrbyWaypoint_t> Device100_t::NewWaypoint() const { return std::make_unique<OrbyWaypointD109_t>(); }

std::unique_ptr<OrbyWaypoint_t> Device100_t::GetWaypoint(std::uint32_t index)
{
    return ReadWaypoint<OrbyWaypointD109_t>(index);
}

bool Device100_t::PutWaypoint(const OrbyWaypoint_t& waypoint) { return WriteWaypoint<OrbyWaypointD109_t>(waypoint); }

// ---- Interface version 110 ---------------------------------------------------------------------

Device110_t::Device110_t()
{
    SetName(GetProductData().GetDescriptions().front());
    SetOutputStream(std::make_unique<OutputStream110_t>(GetName(), Connection()));
}

ioa::ProductData_t Device110_t::GetProductData()
{
    // Asks the unit itself, so the name comes from its own description field.
    const auto info = InvokeFixed<UnitInfo_t>(Connection(), GetName(), u"GetUnitInfo");
    // The low 16 bits are read as signed: a version of 65535 becomes -1.
    return ioa::ProductData_t(static_cast<std::uint16_t>(info.productId),
                              static_cast<std::int16_t>(static_cast<std::uint16_t>(info.softwareVersion)),
                              {UnitDescription(info)});
}

void Device110_t::GetStorageLocations(std::vector<OrbyStorageLocation_t>& locations)
{
    ReadLocations<LocationRecord110_t>(locations);
}

void Device110_t::OpenLocationForWrite(const OrbyStorageLocation_t& location, std::uint32_t size)
{
    Output().Open(LibraryName, u"OpenLocationForWrite", LocationArgs_t(location, size));
}

void Device110_t::GetLocationTVA(const OrbyStorageLocation_t& location, bin::ostream& out)
{
    ReadDataFile(RecordBytes(LocationArgs_t(location, 0).Request110()), out);
}

std::unique_ptr<OrbyWaypoint_t> Device110_t::NewWaypoint() const { return std::make_unique<OrbyWaypointD110_t>(); }

std::unique_ptr<OrbyWaypoint_t> Device110_t::GetWaypoint(std::uint32_t index)
{
    return ReadWaypoint<OrbyWaypointD110_t>(index);
}

bool Device110_t::PutWaypoint(const OrbyWaypoint_t& waypoint) { return WriteWaypoint<OrbyWaypointD110_t>(waypoint); }

void Device110_t::GetWaypointCategories(std::vector<std::string>& names)
{
    std::vector<std::uint8_t> result(sizeof(CategoryTable_t));
    const std::uint32_t size =
        CommandStream_t(GetName(), Connection()).Invoke(LibraryName, u"GetWaypointCategories", result);
    // A table of any other size is a program fault, not a false return.
    glo::Verify(size == sizeof(CategoryTable_t), GLO_HERE);
    CategoryTable_t table;
    std::memcpy(&table, result.data(), sizeof table);
    // `names` must already be sized; at most 16 slots are filled, and an empty entry on the
    // handheld leaves the caller's name in place.
    for (std::size_t i = 0; i < 16 && i < names.size(); ++i) {
        const std::string name = CategoryName(NarrowField(table.names[i], sizeof table.names[i]));
        if (!name.empty())
            names[i] = name;
    }
}

bool Device110_t::PutWaypointCategories(const std::vector<std::string>& names)
{
    CategoryTable_t table;
    for (std::size_t i = 0; i < 16 && i < names.size(); ++i) {
        const std::string name = CategoryName(names[i]);
        // Copies the name's bytes (at most 16) without a terminator.
        std::memcpy(table.names[i], name.data(), name.size());
    }
    // The handheld accepts the table by answering 0.
    return InvokeAccepted(u"PutWaypointCategories", RecordBytes(table), 0);
}

} // namespace ppd
