#pragma once
// The chosen maps of a GPS database grouped by product family, as the map ids that each
// family's map-directory index stores for them: what the index builders keep of each index.

#include <cstdint>
#include <map>
#include <vector>

namespace gdb {
class Database_t;
}

namespace thr {
class Event_t;
}

namespace gdx {

// By family id: the index map ids of the family's chosen maps, in the order they were found. A
// family has an entry only when an id was found for it.
using FamilyMaps_t = std::map<std::uint16_t, std::vector<std::uint32_t>>;

// Walks the database's maps in table order. A map of family 0 counts for nothing; a family not
// in the registry's family table fails glo::Verify; one without an index file counts for
// nothing. The family's index file is read again whenever the family changes from one map to
// the next (its failures pass: win::FileNotFound_t, mpl::MapException_t); a registry text that
// names no file exactly is not looked in, and raises mpl::MapException_t naming the text. The
// cancel event is polled before each map: set, dio::ExitThread_t.
FamilyMaps_t GroupMapsByFamily(const gdb::Database_t& database, thr::Event_t& cancel);

} // namespace gdx
