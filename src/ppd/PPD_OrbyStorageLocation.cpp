/*
 * Turns each interface version's location record into one location value, and builds each
 * version's request record from a location and a value.
 */
#include "ppd/PPD_OrbyStorageLocation.h"

#include "glo/GLO_StringConv.h"
#include "win/WIN_Locale.h"

namespace ppd {

// A version 100 record has no path, so m_path stays empty.
OrbyStorageLocation_t::OrbyStorageLocation_t(const LocationRecord100_t& record)
    : m_first(record.first), m_availability(record.availability), m_freeBytes(record.freeBytes),
      m_reclaimableBytes(record.reclaimableBytes), m_name(WideField(record.name, std::size(record.name)))
{
}

// A version 110 record has no first field, so m_first stays 0.
OrbyStorageLocation_t::OrbyStorageLocation_t(const LocationRecord110_t& record)
    : m_availability(record.availability), m_freeBytes(record.freeBytes), m_reclaimableBytes(record.reclaimableBytes),
      m_name(glo::ToWideString(NarrowField(record.name, sizeof record.name), win::SystemLocale())),
      m_path(WideField(record.path, std::size(record.path)))
{
}

LocationRequest100_t LocationArgs_t::Request100() const
{
    LocationRequest100_t request;
    request.availability = availability;
    request.value = value;
    SetWideField(request.name, std::size(request.name), name);
    return request;
}

// The 110 request carries only the value and the path; availability and name are not sent.
LocationRequest110_t LocationArgs_t::Request110() const
{
    LocationRequest110_t request;
    request.value = value;
    SetWideField(request.path, std::size(request.path), path);
    return request;
}

} // namespace ppd
