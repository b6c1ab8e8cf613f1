#include "mpl/MPL_Map.h"

#include "glo/GLO_Exception.h"
#include "mdb/MDB_File.h"
#include "mdb/MDB_Map.h"
#include "mpl/MPL_Exception.h"
#include "mpl/MPL_MapVolume.h"

#include <filesystem>

namespace mpl {

Map_t::Map_t() = default;

Map_t::Map_t(const DiskImage_t& image, const std::string& mapName, const std::string& sortName) : Map_t()
{
    Open(image, mapName, sortName);
}

Map_t::Map_t(const DiskImage_t& image, const std::string& mapName, dsk::File_t* directorySortFile) : Map_t()
{
    Open(image, mapName, directorySortFile);
}

Map_t::Map_t(const Map_t& other) : Map_t()
{
    m_tile = other.m_tile;
    m_directorySortFile = other.m_directorySortFile;
}

Map_t::~Map_t()
{
    try {
        Close();
    } catch (...) {
        // Closing never throws out of a destructor.
    }
}

void Map_t::Open(const DiskImage_t& image, const std::string& mapName, const std::string& sortName)
{
    OpenTile(image, mapName, &sortName);
}

void Map_t::Open(const DiskImage_t& image, const std::string& mapName, dsk::File_t* directorySortFile)
{
    OpenTile(image, mapName, nullptr);
    m_directorySortFile = directorySortFile;
}

void Map_t::OpenTile(const DiskImage_t& image, const std::string& mapName, const std::string* sortName)
{
    Close();
    const MapVolume_t volume(image, glo::Locale_t());
    const int result = MDB_open_map(&m_tile, mapName.c_str(), sortName != nullptr ? sortName->c_str() : nullptr, volume);
    const auto names = [&] {
        std::string imageName;
        if (image.GetMedium())
            imageName = std::filesystem::path(image.GetMedium()->GetName()).stem().string();
        std::string message = "Image: " + imageName + "\n" + "Map: " + mapName + "\n";
        if (sortName != nullptr)
            message += "Sort: " + *sortName + "\n";
        return message;
    };
    if (result != MDB_OK)
        throw MdbException_t(GLO_HERE, result, names());
    // The labels are in the tile's own code page; 0 stands for the Western one.
    const std::uint16_t codePage = m_tile.lbl.code_page != 0 ? m_tile.lbl.code_page : 1252;
    try {
        m_tile.image.SetLocale(glo::GetLocale("", "", codePage));
    } catch (const glo::LocaleDoesNotExist_t&) {
        // A page we have no tables for (none of one or two bytes a character that the C
        // library converts): its labels cannot be read, so the map is as bad as a broken one.
        Close();
        throw MdbException_t(GLO_HERE, MDB_FAILED, names() + "Code page: " + std::to_string(codePage) + "\n");
    }
}

void Map_t::Close()
{
    MDB_close_map(&m_tile);
    m_directorySortFile = nullptr;
}

bool Map_t::IsOpen() const
{
    return m_tile.map_number != 0 && MDB_file_is_open(&m_tile.tre_file);
}

std::uint32_t Map_t::GetMapId() const
{
    GLO_VERIFY(IsOpen());
    return m_tile.map_number;
}

} // namespace mpl
