#pragma once
// A storage location of the handheld: where its data file lives and where a map image can go.

#include "ppd/PPD_Records.h"

#include <cstdint>
#include <string>

namespace ppd {

class OrbyStorageLocation_t {
public:
    OrbyStorageLocation_t() = default;
    explicit OrbyStorageLocation_t(const LocationRecord100_t& record);
    // The narrow name converts with the system locale.
    explicit OrbyStorageLocation_t(const LocationRecord110_t& record);
    OrbyStorageLocation_t(std::uint8_t first, std::uint8_t availability, std::uint32_t freeBytes,
                          std::uint32_t reclaimableBytes, std::wstring name, std::wstring path)
        : m_first(first), m_availability(availability), m_freeBytes(freeBytes),
          m_reclaimableBytes(reclaimableBytes), m_name(std::move(name)), m_path(std::move(path))
    {
    }

    std::uint8_t GetFirst() const noexcept { return m_first; }
    std::uint8_t GetAvailability() const noexcept { return m_availability; }
    std::uint32_t GetFreeBytes() const noexcept { return m_freeBytes; }
    std::uint32_t GetReclaimableBytes() const noexcept { return m_reclaimableBytes; }
    // Free and reclaimable bytes: the room a map image may take, summed without overflow.
    std::uint64_t GetRoom() const noexcept { return std::uint64_t{m_freeBytes} + m_reclaimableBytes; }
    std::wstring GetName() const { return m_name; }
    std::wstring GetPath() const { return m_path; }

    friend bool operator==(const OrbyStorageLocation_t&, const OrbyStorageLocation_t&) = default;

private:
    std::uint8_t m_first = 0;
    std::uint8_t m_availability = 0;
    std::uint32_t m_freeBytes = 0;
    std::uint32_t m_reclaimableBytes = 0;
    std::wstring m_name;
    std::wstring m_path;
};

// The arguments of the two location calls.
struct LocationArgs_t {
    LocationArgs_t(const OrbyStorageLocation_t& location, std::uint32_t value)
        : availability(location.GetAvailability()), value(value), name(location.GetName()), path(location.GetPath())
    {
    }
    LocationRequest100_t Request100() const;
    LocationRequest110_t Request110() const;

    std::uint8_t availability;
    std::uint32_t value;
    std::wstring name;
    std::wstring path;
};

} // namespace ppd
