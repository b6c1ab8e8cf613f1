/*
 * Reads one 'R' record of single-byte codes and names into the map.
 */
#include "tdb/TDB_RegionNames.h"

#include "tdb/TDB_NameRecord.h"

namespace tdb {

void RegionNames_t::Read(bin::istream& file)
{
    detail::ReadNameRecord(file, 'R', GLO_HERE, names,
                           [](bin::istream& body, std::uint8_t& code) { bin::Read(body, code); });
}

} // namespace tdb
