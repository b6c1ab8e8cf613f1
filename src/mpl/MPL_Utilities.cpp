/*
 * Locates and opens map tiles by map id: a family's index file gives the product and leaf, the
 * leaf's image is opened from the product's folders, and its maps are opened in turn until one
 * carries the id. Failures travel as map-layer exceptions that each level extends with its own
 * context lines before rethrowing. The two functions at the end adapt this to the index reader's
 * record: they attach one heap-allocated tile to the record's map field or release it, and they
 * give the reader result codes instead of exceptions.
 */
#include "mpl/MPL_Utilities.h"

#include "dsk/DSK_Exception.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "mdb/MDB_File.h"
#include "mdb/MDB_Map.h"
#include "mdb/MDB_Mdr.h"
#include "mdb/MDB_Sort.h"
#include "mpl/MPL_MapDirectory.h"
#include "mpl/MPL_Exception.h"
#include "tdb/TDB_ProductDir.h"
#include "tdb/TDB_Registry.h"
#include "thr/THR_Event.h"
#include "win/WIN_Exception.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace mpl {

namespace {

// The prompt for a product's medium; the prompter puts the drive where "%s" stands.
constexpr std::uint32_t kInsertProductMedium = 6663;

std::string FamilyLine(std::uint32_t familyId) { return "Family id: " + std::to_string(familyId) + "\n"; }

MapLocation_t FindInFamily(std::uint32_t familyId, std::uint32_t mapId)
{
    const tdb::FamilyTable_t& families = tdb::Registry_t::Instance().GetFamilies();
    const auto entry = families.find(static_cast<std::uint16_t>(familyId));
    // The id is narrowed to the table's 16-bit key for the lookup, so this check against 0xFFFF is
    // what stops a larger id, such as 0x10001, from being accepted as family 1.
    if (familyId > 0xFFFF || entry == families.end() || !entry->second.idxPath.IsSet())
        throw MapException_t(GLO_HERE, FamilyLine(familyId));
    const std::string& path = entry->second.idxPath.Get();
    const std::string lines = "Index file: " + path + "\n" + FamilyLine(familyId);
    // A text that names no file exactly is an index file not there: another file is no answer.
    std::filesystem::path file;
    if (!glo::ExactTextPath(path, file))
        throw MapException_t(GLO_HERE, lines);
    try {
        const MapIndex_t index(file);
        const MapIndex_t::Record_t* record = index.Find(mapId);
        if (record == nullptr)
            throw MapException_t(GLO_HERE, lines);
        return {record->productId, record->leafId};
    } catch (const win::FileNotFound_t&) {
        throw MapException_t(GLO_HERE, lines);
    }
}

template <typename Lookup>
MapLocation_t Find(const char* name, std::uint32_t mapId, Lookup&& lookup)
{
    try {
        return lookup();
    } catch (Exception_t& failure) {
        // Any map-layer exception gets the lookup's name and the map id appended and is rethrown
        // as the same object, so its type is kept; other exceptions pass through untouched.
        failure.AppendMessage(std::string(name) + "\nMap id: " + std::to_string(mapId) + "\n");
        throw;
    }
}

} // namespace

MapLocation_t FindMapInFamily(std::uint32_t familyId, std::uint32_t mapId)
{
    return Find("FindMapInFamily", mapId, [&] { return FindInFamily(familyId, mapId); });
}

MapLocation_t FindMapInCurrentProduct(std::uint32_t mapId)
{
    return Find("FindMapInCurrentProduct", mapId, [&] {
        const tdb::ProductDir_t& products = tdb::ProductDir_t::Instance();
        const tdb::Product_t& product = products.GetProduct(products.currentProductId);
        return FindInFamily(tdb::FamilyIdOf(product.productId), mapId);
    });
}

std::string LeafImageName(std::uint32_t leafId)
{
    char name[16];
    // Zero-padded to eight digits, so leaf 1234 gives "00001234". A u32 has at most ten digits, so
    // the 16-byte buffer always holds it.
    std::snprintf(name, sizeof name, "%08u", static_cast<unsigned>(leafId));
    return name;
}

DiskImage_t OpenProductImage(std::uint32_t productId, const std::string& imageName)
{
    const tdb::Product_t* product = nullptr;
    try {
        product = &tdb::ProductDir_t::Instance().GetProduct(productId);
    } catch (const tdb::ProductDir_t::ProductNotFound_t& failure) {
        // A product not in the directory becomes a MapException_t carrying the product directory's
        // message plus the image name.
        throw MapException_t(GLO_HERE, failure.GetMessage() + "Image: " + imageName + "\n");
    }
    // A product folder whose text names no folder exactly is not looked in (it would be another
    // folder), but the failure lists it as the registry has it.
    std::vector<std::filesystem::path> folders;
    std::vector<std::string> folderTexts{product->location};
    if (std::filesystem::path location; glo::ExactTextPath(product->location, location))
        folders.push_back(std::move(location));
    const glo::Optional_t<std::filesystem::path>& installDir = tdb::Registry_t::Instance().installDir.GetOptional();
    if (installDir.IsSet()) {
        // The updates folder comes after the product's own folder and is added only when the
        // registry has an install folder.
        folders.push_back(installDir.Get() / "Updates" / std::to_string(productId));
        folderTexts.push_back(glo::PathText(folders.back()));
    }
    std::filesystem::path fileName = glo::TextPath(imageName);
    fileName += ".img";
    const std::string prompt =
        glo::StringResource_t(kInsertProductMedium, GLO_HERE).Format(product->name, GLO_HERE);
    const thr::Event_t neverSet(true, false);
    // The first folder whose image opens is returned. A missing file or a declined medium moves on
    // to the next folder, while any other exception leaves at once.
    for (const std::filesystem::path& folder : folders) {
        try {
            return DiskImage_t(folder / fileName, true, prompt, neverSet, 8);
        } catch (const win::FileNotFound_t&) {
        } catch (const dsk::MediaUnavailable_t&) {
            // The user declined this folder's medium: the next folder may hold the image.
        }
    }
    // Reached when no folder held the image. If the product's text names no folder exactly and
    // there is an install folder, the list shows two paths although only one was tried.
    std::string message = "No files found looking for image " + imageName + "\n" +
                          "Product id: " + std::to_string(productId) + "\n" + "Path list (" +
                          std::to_string(folderTexts.size()) + "):\n";
    for (const std::string& folder : folderTexts)
        message += folder + "\n";
    throw MapException_t(GLO_HERE, message);
}

Map_t OpenMapInProduct(std::uint32_t mapId, const MapLocation_t& location, dsk::File_t* sortFile)
{
    try {
        GLO_VERIFY(location.leafId != 0);
        const std::string imageName = LeafImageName(location.leafId);
        const DiskImage_t image = OpenProductImage(location.productId, imageName);
        std::vector<std::string> names;
        try {
            names = image.GetMapNames();
        } catch (MapException_t& failure) {
            // A failure to list the image's map names gets this line before the outer handler adds
            // the map id and location.
            failure.AppendMessage("Error finding all maps.\n");
            throw;
        }
        // Each name is opened as a map in turn until one reports the wanted id; the maps opened
        // along the way are dropped at the end of each iteration.
        for (const std::string& name : names) {
            Map_t map(image, name, sortFile);
            if (map.GetMapId() == mapId)
                return map;
        }
        std::string message =
            "Couldn't find map in " + imageName + "\n" + "Map names (" + std::to_string(names.size()) + "):\n";
        // Names are joined with ", ", which leaves a trailing separator before the final newline.
        for (const std::string& name : names)
            message += name + ", ";
        throw MapException_t(GLO_HERE, message + "\n");
    } catch (Exception_t& failure) {
        // Every map-layer exception from this function, including those of OpenProductImage and of
        // the map opens, leaves with the map id, product and leaf appended.
        failure.AppendMessage("Opening mdr map\nMap id: " + std::to_string(mapId) + "\n" +
                              "Map product, leaf: " + std::to_string(location.productId) + ", " +
                              std::to_string(location.leafId) + "\n");
        throw;
    }
}

Map_t OpenMapById(std::uint32_t mapId)
{
    const MapLocation_t location = FindMapInCurrentProduct(mapId);
    MapDirectory_t& directory = MapDirectory_t::Instance();
    // Instance holds a closed directory when the family has none; there is then no sort file to
    // lend, and this verify fails.
    GLO_VERIFY(directory.IsOpen());
    return OpenMapInProduct(mapId, location, directory.GetSortFile());
}

} // namespace mpl

// ---- The index reader's tiles ----

int MPL_close_mdr_map(MDB_mdr_info_type* state)
{
    if (state == nullptr || state->map == nullptr)
        return MDB_OK;
    // The record owns its tile through a raw pointer. Taking it into unique_ptr frees it after
    // MDB_close_map, and clearing state->map first means the record never points at freed memory.
    std::unique_ptr<MDB_map_info_type> tile(state->map);
    state->map = nullptr;
    MDB_close_map(tile.get());
    return MDB_OK;
}

int MPL_open_mdr_map(MDB_mdr_info_type* state, std::uint32_t number)
{
    if (state == nullptr)
        return MDB_FAILED;
    // One tile at a time: one still attached would be lost.
    MPL_close_mdr_map(state);
    std::uint32_t mapId = 0;
    // The reader's own failure code for an unreadable map number is passed back as it is.
    if (const int r = MDB_read_mdr_map_id(state, number, &mapId); r != MDB_OK)
        return r;
    std::unique_ptr<MDB_map_info_type> tile;
    try {
        const mpl::MapLocation_t location = mpl::FindMapInFamily(state->family_id, mapId);
        const mpl::Map_t map = mpl::OpenMapInProduct(mapId, location, &state->sort_file.file);
        tile = std::make_unique<MDB_map_info_type>(map.GetTile());
    } catch (const mpl::Exception_t&) {
        return MDB_FAILED;
    }
    if (MDB_file_is_open(&state->sort_file) && !MDB_file_is_open(&tile->sort_file)) {
        tile->sort_file = state->sort_file;
        // A tile without a sort file of its own shares the index's: it is given the record's sort
        // file and its sort table is opened from it, using the label's sort ids with the top bit
        // of the sub-id cleared.
        if (const int r = MDB_open_sort(&tile->sort_file, tile->lbl.sort_id, tile->lbl.sort_sub_id & 0x7FFF, &tile->sort);
            r != MDB_OK) {
            // After a failed sort open the tile is closed here and freed by the unique_ptr on
            // return, so the record still has no tile.
            MDB_close_map(tile.get());
            return r;
        }
    }
    // Ownership passes to the record, and MPL_close_mdr_map is what later frees it.
    state->map = tile.release();
    return MDB_OK;
}
