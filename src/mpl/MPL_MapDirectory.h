#pragma once
// The map layer's handle on a map-directory index: the ".MDR" file of an image, opened through
// the tile reader with the ".SRT" file of the same stem when the image has one, with the
// index's code-page locale and its string decoding table (section 16) in memory. The current
// product family's directory is process-wide (Instance).

#include "dsk/DSK_File.h"
#include "glo/GLO_Locale.h"
#include "mdb/MDB_Types.h"
#include "mpl/MPL_DiskImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mpl {

// Returns when the reader's result is 0, else raises mpl::MdbException_t with it.
void CheckMdbResult(int result, const char* sourceFile, int line);

class MapDirectory_t {
public:
    // Closed.
    MapDirectory_t();
    // Opens the index of that stem; familyId names the family whose index file locates its maps.
    MapDirectory_t(const DiskImage_t& image, const std::string& indexName, std::uint32_t familyId);
    MapDirectory_t(const MapDirectory_t&) = delete;
    MapDirectory_t& operator=(const MapDirectory_t&) = delete;
    virtual ~MapDirectory_t();

    // Closes, then opens. A failure (mpl::MdbException_t with the reader's code, or with 1 and a
    // "Code page: " line for a sort file's code page that has no tables) leaves the directory
    // closed.
    void Open(const DiskImage_t& image, const std::string& indexName, std::uint32_t familyId);
    void Close();
    bool IsOpen() const;
    // Empties the reader's record (MDB_clear_mdr_info).
    void ResetInfo();

    // The directory of the current product's family: open, or closed when the family has none.
    // It is opened again only when the family changes; a failed open leaves it closed and is
    // not tried again for the same family. Failures: tdb::ProductDir_t::ProductNotFound_t,
    // win::RegError_t for a family not in the family table, mpl::MapException_t for a missing
    // image or one without an index, those of Open.
    static MapDirectory_t& Instance();

    MDB_mdr_info_type& GetInfo() noexcept { return m_index; }
    const MDB_mdr_info_type& GetInfo() const noexcept { return m_index; }
    const glo::Locale_t& GetLocale() const noexcept { return m_locale; }
    // The index's sort file, lent to the tiles opened for it.
    dsk::File_t* GetSortFile() noexcept { return &m_index.sort_file.file; }

private:
    MDB_mdr_info_type m_index;
    glo::Locale_t m_locale;
    std::vector<std::uint8_t> m_section16;
};

} // namespace mpl
