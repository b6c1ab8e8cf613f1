#pragma once
// Names of subregions by a two-byte code. Record 'S', repeated to the end of the body:
//   u8 region code | u8 subregion code | name (zero-terminated)

#include "bin/BIN_Stream.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace tdb {

class SubRegionNames_t {
public:
    // Region code, then subregion code.
    using Code_t = std::pair<std::uint8_t, std::uint8_t>;

    SubRegionNames_t() = default;
    SubRegionNames_t(const SubRegionNames_t&) = default;
    SubRegionNames_t(SubRegionNames_t&&) noexcept = default;
    SubRegionNames_t& operator=(const SubRegionNames_t&) = default;
    SubRegionNames_t& operator=(SubRegionNames_t&&) noexcept = default;
    virtual ~SubRegionNames_t() = default;

    // As tdb::RegionNames_t::Read, for one whole 'S' record ("TDB_SubRegionNames").
    virtual void Read(bin::istream& file);

    std::map<Code_t, std::string> names;
};

} // namespace tdb
