#pragma once
// The NET and NOD headers: where a tile's road records and routing sections lie. Both
// sub-files are optional.

#include "mdb/MDB_Types.h"

// Always 0: a missing or rejected NET leaves the NET group empty and its handles closed.
int MDB_read_net_header(MDB_map_info_type* state);
// 1 for a missing NOD, a failed read, a wrong signature or version (the group then empty).
int MDB_read_nod_header(MDB_map_info_type* state);
