/*
 * Walks the database's maps and, for each family, collects the index map ids of the records whose
 * product and leaf match a map. The records vector carries over from one map to the next, so a run
 * of maps of the same family shares a single read of its index file. A family reached again after
 * another family is read again.
 */
#include "gdx/GDX_FamilyMaps.h"

#include "dio/DIO_Exception.h"
#include "gdb/GDB_Database.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "mpl/MPL_Exception.h"
#include "mpl/MPL_MapIndex.h"
#include "tdb/TDB_Product.h"
#include "tdb/TDB_Registry.h"
#include "thr/THR_Event.h"

#include <filesystem>
#include <string>

namespace gdx {

FamilyMaps_t GroupMapsByFamily(const gdb::Database_t& database, thr::Event_t& cancel)
{
    FamilyMaps_t result;
    // Family 0 is skipped before this comparison, so starting at 0 guarantees that the first real
    // family loads its index.
    std::uint16_t current = 0;
    std::vector<mpl::MapIndex_t::Record_t> records;
    for (const gdb::Map_t& map : database.GetMaps()) {
        if (cancel.Wait(0))
            throw dio::ExitThread_t();
        const std::uint16_t family = tdb::FamilyIdOf(map.GetProductKey());
        if (family == 0)
            continue;
        if (family != current) {
            current = family;
            // Cleared before the lookup, so a family without an index path leaves no stale records
            // for its later maps in the same run. Those maps then match nothing.
            records.clear();
            const tdb::FamilyTable_t& families = tdb::Registry_t::Instance().GetFamilies();
            const auto entry = families.find(family);
            GLO_VERIFY(entry != families.end());
            if (!entry->second.idxPath.IsSet())
                continue;
            // A text that names no file exactly is an index file not there: another file is no
            // answer.
            const std::string& text = entry->second.idxPath.Get();
            std::filesystem::path file;
            if (!glo::ExactTextPath(text, file))
                throw mpl::MapException_t(GLO_HERE,
                                          "Index file: " + text + "\nFamily id: " + std::to_string(family) + "\n");
            records = mpl::MapIndex_t(file).GetRecords();
        }
        // Each matching record adds one id; a family gets an entry in the result only on its first
        // match.
        for (const mpl::MapIndex_t::Record_t& record : records)
            if (record.productId == map.GetProductKey() && record.leafId == map.GetMapNumber())
                result[family].push_back(record.mapId);
    }
    return result;
}

} // namespace gdx
