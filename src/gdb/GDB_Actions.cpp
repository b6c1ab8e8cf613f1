/*
 * Gives each recorded change its undo: Apply calls the database operation opposite to the recorded
 * one, using only the key, value or previous state the action stored. An insert is undone by
 * erasing its key, an erase by inserting the kept value, an update by writing back the previous
 * value, and a key change by calling ChangeWaypointKey or ChangeRouteKey with the new key before
 * the old one.
 */
#include "gdb/GDB_Actions.h"

#include "gdb/GDB_Database.h"

namespace gdb {

void WptInsert_t::Apply() { GetDatabase().EraseWaypoint(m_key); }
void WptErase_t::Apply() { GetDatabase().InsertWaypoint(m_key, m_waypoint); }
void WptUpdate_t::Apply() { GetDatabase().UpdateWaypoint(m_key, m_previous); }
void WptChangeKey_t::Apply() { GetDatabase().ChangeWaypointKey(m_newKey, m_oldKey); }
void RteInsert_t::Apply() { GetDatabase().EraseRoute(m_key); }
void RteErase_t::Apply() { GetDatabase().InsertRoute(m_key, m_route); }
void RteChangeKey_t::Apply() { GetDatabase().ChangeRouteKey(m_newKey, m_oldKey); }
void TrkInsert_t::Apply() { GetDatabase().EraseTrack(m_key); }
void TrkErase_t::Apply() { GetDatabase().InsertTrack(m_key, m_track); }
void MapInsert_t::Apply() { GetDatabase().EraseMap(m_map); }
void MapErase_t::Apply() { GetDatabase().InsertMap(m_map); }
void Rt0Insert_t::Apply() { GetDatabase().EraseRt0(); }
void Rt0Erase_t::Apply() { GetDatabase().InsertRt0(m_entry); }
void VolUpdate_t::Apply() { GetDatabase().UpdateVolume(m_previous); }
void StartTransaction_t::Apply() { GetDatabase().EndTransaction(); }

} // namespace gdb
