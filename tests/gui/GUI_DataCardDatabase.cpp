// The database the data-card dialog tests send, built apart from the Qt headers: the journal
// module's namespace "jnl" and the C library's function jnl, which <cmath> declares, cannot meet
// in one file.

#include "gdb/GDB_Database.h"
#include "gdx/GDX_DataCardProgrammer.h"
#include "geo/GEO_Position.h"

#include <string>

namespace gui {

void SendWaypoints(gdx::DataCardProgrammer_t& device, int count)
{
    gdb::Database_t database(gdb::Name_t("Sent"), 10);
    for (int i = 0; i < count; ++i) {
        gdb::WaypointId_t key;
        key.SetName(gdb::Name_t("POINT " + std::to_string(i)));
        gdb::Waypoint_t waypoint;
        waypoint.SetPosition(geo::Position_t(0x01000000 + i * 999, 0x02000000 - i * 777));
        database.InsertWaypoint(key, waypoint);
    }
    database.EndTransaction();
    device.Send(database, {1});
}

} // namespace gui
