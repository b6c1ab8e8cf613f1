/*
 * Reads one whole 'S' record into names, keyed by the region byte, then the subregion byte.
 */
#include "tdb/TDB_SubRegionNames.h"

#include "tdb/TDB_NameRecord.h"

namespace tdb {

void SubRegionNames_t::Read(bin::istream& file)
{
    detail::ReadNameRecord(file, 'S', GLO_HERE, names, [](bin::istream& body, Code_t& code) {
        bin::Read(body, code.first);
        bin::Read(body, code.second);
    });
}

} // namespace tdb
