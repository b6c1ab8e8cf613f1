#pragma once
// One opened map tile of a map image: it owns the tile reader's record and turns a failing
// result code into mpl::MdbException_t naming the image, the map and the sort file. A tile whose
// labels are in a code page that has no tables fails alike, with 1 and a "Code page: " line.

#include "dsk/DSK_File.h"
#include "mdb/MDB_Types.h"
#include "mpl/MPL_DiskImage.h"

#include <cstdint>
#include <string>

namespace mpl {

class Map_t {
public:
    // Closed: an empty record, no directory sort file.
    Map_t();
    // Opens the map with the sort file sortName + ".SRT" of the image.
    Map_t(const DiskImage_t& image, const std::string& mapName, const std::string& sortName);
    // Opens the map without a sort file of its own, remembering the map directory's.
    Map_t(const DiskImage_t& image, const std::string& mapName, dsk::File_t* directorySortFile);
    // A second open map on the same sub-files, read at its own positions.
    Map_t(const Map_t& other);
    Map_t& operator=(const Map_t&) = delete;
    virtual ~Map_t();

    void Open(const DiskImage_t& image, const std::string& mapName, const std::string& sortName);
    void Open(const DiskImage_t& image, const std::string& mapName, dsk::File_t* directorySortFile);
    void Close();
    // The tile's map number; a closed map fails glo::Verify ("MPL_Map").
    std::uint32_t GetMapId() const;
    bool IsOpen() const;

    MDB_map_info_type& GetTile() { return m_tile; }
    const MDB_map_info_type& GetTile() const { return m_tile; }
    dsk::File_t* GetDirectorySortFile() const { return m_directorySortFile; }

private:
    void OpenTile(const DiskImage_t& image, const std::string& mapName, const std::string* sortName);

    MDB_map_info_type m_tile;
    // Lent by the map directory for which the tile was opened; not ours.
    dsk::File_t* m_directorySortFile = nullptr;
};

} // namespace mpl
