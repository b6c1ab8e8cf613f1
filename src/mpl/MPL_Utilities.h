#pragma once
// Finding and opening the tile of a map id: the family's index file names the product and leaf
// that hold it; the product's folder (or the updates folder of the desktop mapping product)
// holds the leaf's image, named by the leaf id in at least eight decimal digits; the image's
// tiles are opened until the one with that map id turns up.

#include "dsk/DSK_File.h"
#include "mpl/MPL_Map.h"
#include "mpl/MPL_DiskImage.h"
#include "mpl/MPL_MapIndex.h"

#include <cstdint>
#include <string>

namespace mpl {

// The product and leaf of a map id of a family's index. Failures (mpl::MapException_t): the
// family not in the family table or without an index file, the index file missing, the map id
// not in it. Every map-layer failure leaving gets the lookup and the map id appended.
MapLocation_t FindMapInFamily(std::uint32_t familyId, std::uint32_t mapId);
// The same in the family of the current product.
MapLocation_t FindMapInCurrentProduct(std::uint32_t mapId);

// The image "<imageName>.img" of a product, from the product's folder or else from
// "<install folder>/Updates/<product id>"; a medium the user declines to insert moves on to the
// next folder. mpl::MapException_t when no folder holds it or the product is not installed.
DiskImage_t OpenProductImage(std::uint32_t productId, const std::string& imageName);

// The tile of that map id in the leaf's image, opened without a sort file of its own and
// lending the given sort file (which must outlive it). Leaf 0 fails glo::Verify.
Map_t OpenMapInProduct(std::uint32_t mapId, const MapLocation_t& location, dsk::File_t* sortFile);
// FindMapInCurrentProduct, then OpenMapInProduct with the sort file of the current family's map
// directory, which must be open.
Map_t OpenMapById(std::uint32_t mapId);

// The name of a leaf's image: its id in decimal, at least eight digits.
std::string LeafImageName(std::uint32_t leafId);

} // namespace mpl
