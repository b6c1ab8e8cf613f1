#pragma once
// The LBL sub-file's header: where the label data and the place tables lie, the label encoding
// and the code page and sort ids of the tile's labels.

#include "mdb/MDB_Types.h"

int MDB_read_lbl_header(MDB_map_info_type* state);
