/*
 * Opens the map directory index from a map image and keeps one instance for the whole process,
 * tied to the current product's family. Open closes any previous index and opens the named file,
 * with a sort file only when the image holds one of the same stem. It then sets the family and the
 * locale from the index's code page, and loads section 16 into a vector the record points into.
 * Instance reopens only when the family changes, finding the index image through the registry's
 * family table.
 */
#include "mpl/MPL_MapDirectory.h"

#include "glo/GLO_StringConv.h"
#include "mdb/MDB_File.h"
#include "mdb/MDB_Mdr.h"
#include "mpl/MPL_Exception.h"
#include "mpl/MPL_MapVolume.h"
#include "tdb/TDB_ProductDir.h"
#include "tdb/TDB_Registry.h"
#include "thr/THR_Event.h"
#include "win/WIN_Exception.h"

#include <algorithm>

namespace mpl {

// Any result other than MDB_OK becomes MdbException_t with an empty message; the code itself ends
// the text and becomes the sub-id.
void CheckMdbResult(int result, const char* sourceFile, int line)
{
    if (result != MDB_OK)
        throw MdbException_t(sourceFile, line, result, std::string());
}

MapDirectory_t::MapDirectory_t() = default;

MapDirectory_t::MapDirectory_t(const DiskImage_t& image, const std::string& indexName, std::uint32_t familyId)
{
    // The record is cleared before Open, whose first step is Close on it.
    ResetInfo();
    Open(image, indexName, familyId);
}

MapDirectory_t::~MapDirectory_t()
{
    try {
        Close();
    } catch (...) {
        // Closing never throws out of a destructor.
    }
}

void MapDirectory_t::ResetInfo() { MDB_clear_mdr_info(&m_index); }

bool MapDirectory_t::IsOpen() const { return MDB_file_is_open(&m_index.mdr_file); }

void MapDirectory_t::Close()
{
    MDB_close_mdr(&m_index);
    // The record's section16 pointer aims into m_section16, so it is nulled before the buffer is
    // freed; shrink_to_fit returns the memory.
    m_index.section16 = nullptr;
    m_section16.clear();
    m_section16.shrink_to_fit();
}

void MapDirectory_t::Open(const DiskImage_t& image, const std::string& indexName, std::uint32_t familyId)
{
    Close();
    const std::vector<std::string> sorts = image.GetSortNames();
    // A sort file is used only when an .SRT stem equals the index name exactly.
    const bool withSort = std::find(sorts.begin(), sorts.end(), indexName) != sorts.end();
    const MapVolume_t volume(image, glo::Locale_t());
    CheckMdbResult(MDB_open_mdr(&m_index, indexName.c_str(), withSort ? indexName.c_str() : nullptr, volume),
                   GLO_HERE);
    try {
        m_index.family_id = familyId;
        // A code page of 0 in the sort header falls back to 1252.
        const std::uint16_t codePage = m_index.sort.code_page != 0 ? m_index.sort.code_page : 1252;
        try {
            m_locale = glo::GetLocale("", "", codePage);
        } catch (const glo::LocaleDoesNotExist_t&) {
            // A page we have no tables for: the index's texts cannot be read.
            throw MdbException_t(GLO_HERE, MDB_FAILED, "Code page: " + std::to_string(codePage) + "\n");
        }
        const std::uint64_t size = MDB_mdr_section16_size(&m_index);
        if (size > 0) {
            // Only a table that lies inside the file is worth room in memory.
            if (size > MDB_file_size(&m_index.mdr_file))
                CheckMdbResult(MDB_FAILED, GLO_HERE);
            m_section16.resize(static_cast<std::size_t>(size));
            // The buffer is handed to the record before the load fills it; Close undoes both.
            m_index.section16 = m_section16.data();
            CheckMdbResult(MDB_load_mdr_section16(&m_index), GLO_HERE);
        }
    } catch (...) {
        // Any failure after the open leaves the directory closed, not half loaded.
        Close();
        throw;
    }
}

MapDirectory_t& MapDirectory_t::Instance()
{
    static MapDirectory_t directory;
    static std::uint32_t openedFamily = 0;

    const tdb::ProductDir_t& products = tdb::ProductDir_t::Instance();
    const tdb::Product_t& product = products.GetProduct(products.currentProductId);
    const std::uint32_t family = tdb::FamilyIdOf(product.productId);
    // A product with family 0 leaves the directory closed and forgets the cached family.
    if (family == 0) {
        openedFamily = 0;
        directory.Close();
        return directory;
    }
    if (family == openedFamily)
        return directory;
    // The family is recorded before opening, so after a failed open a later call for the same
    // family returns the closed directory without trying again.
    openedFamily = family;
    // Whatever happens below, the previous family's index is no answer for this one.
    directory.Close();
    const tdb::FamilyTable_t& families = tdb::Registry_t::Instance().GetFamilies();
    const auto entry = families.find(static_cast<std::uint16_t>(family));
    if (entry == families.end())
        throw win::RegError_t(GLO_HERE, std::string(), 2);
    // A family without an index path is no error; the directory stays closed.
    if (!entry->second.mdrPath.IsSet())
        return directory;
    const std::string& path = entry->second.mdrPath.Get();
    const std::string lines = "Product: " + product.name + ", " + std::to_string(product.productId) + "\n" +
                              "Mdr file name: " + path + "\n";
    // A text that names no file exactly is an image not there: another file is no answer.
    std::filesystem::path file;
    if (!glo::ExactTextPath(path, file))
        throw MapException_t(GLO_HERE, "Error finding MDR image file.\n" + lines);
    // The medium keeps a duplicate of this event, so the local may go out of scope while the image
    // lives on.
    const thr::Event_t neverSet(true, false);
    DiskImage_t image;
    try {
        // Opened read-only with a cache size of 8; a missing file is reported like a path that
        // names no file.
        image = DiskImage_t(file, true, neverSet, 8);
    } catch (const win::FileNotFound_t&) {
        throw MapException_t(GLO_HERE, "Error finding MDR image file.\n" + lines);
    }
    const std::vector<std::string> names = image.GetMdrNames();
    if (names.empty())
        throw MapException_t(GLO_HERE, "No map directory files found.\n" + lines);
    // Only the first .MDR stem is opened.
    directory.Open(image, names.front(), family);
    return directory;
}

} // namespace mpl
