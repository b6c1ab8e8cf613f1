#pragma once
// The tile reader's entry points: open a tile of an image, walk its levels and subdivisions,
// read its map objects with their coordinates, their labels, places and roads, and compare
// texts by a sort file.

#include "mdb/MDB_Collate.h"
#include "mdb/MDB_Cursor.h"
#include "mdb/MDB_Dem.h"
#include "mdb/MDB_File.h"
#include "mdb/MDB_Fixed.h"
#include "mdb/MDB_Label.h"
#include "mdb/MDB_Lbl.h"
#include "mdb/MDB_Map.h"
#include "mdb/MDB_Mdr.h"
#include "mdb/MDB_Net.h"
#include "mdb/MDB_Rgn.h"
#include "mdb/MDB_Road.h"
#include "mdb/MDB_Sort.h"
#include "mdb/MDB_Tre.h"
#include "mdb/MDB_Types.h"
#include "mpl/MPL_DeltaDecoder.h"
