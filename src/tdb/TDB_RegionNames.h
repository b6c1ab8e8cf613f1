#pragma once
// Names of regions by a one-byte code. Record 'R', repeated to the end of the body:
//   u8 region code | name (zero-terminated)

#include "bin/BIN_Stream.h"

#include <cstdint>
#include <map>
#include <string>

namespace tdb {

class RegionNames_t {
public:
    RegionNames_t() = default;
    RegionNames_t(const RegionNames_t&) = default;
    RegionNames_t(RegionNames_t&&) noexcept = default;
    RegionNames_t& operator=(const RegionNames_t&) = default;
    RegionNames_t& operator=(RegionNames_t&&) noexcept = default;
    virtual ~RegionNames_t() = default;

    // Nothing when the stream has already failed; otherwise empties the map and reads one
    // whole 'R' record (else glo::Exception_t, "TDB_RegionNames"). An entry cut short ends
    // the list; a code already present keeps its first name.
    virtual void Read(bin::istream& file);

    std::map<std::uint8_t, std::string> names;
};

} // namespace tdb
