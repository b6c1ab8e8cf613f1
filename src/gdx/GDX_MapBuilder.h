#pragma once
// The map image of a selection of maps: one partition holding every sub-file of the chosen maps
// (copied from the installed products' map images), the desktop mapping product's data file
// "TROVISTA.TVA" describing the selection, and the trimmed map indexes; and the estimate of its
// size before anything is built.
//
// "TROVISTA.TVA" as written here: old-form records (u8 type, u16 body length, body), no header:
//   'L'  a map entry: product key, map number, description, name, third name, each map id, 0
//   'V'  the volume entry: name, automatic-name byte
//   'F'  u32 product id, product name: one per product of the maps, ascending id

#include "dsk/DSK_Media.h"
#include "gdb/GDB_Map.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dsk {
class Disk_t;
}

namespace gdb {
class Database_t;
}

namespace thr {
class Event_t;
class Progress_t;
} // namespace thr

namespace tui {
class MessageBoxIntf_t;
}

namespace gdx {

class MapBuilder_t {
public:
    // File sizes in bytes, one per file that goes into the image.
    using SizeList_t = std::vector<std::uint32_t>;

    // A copied source image: keyed by its first map name and ".TRE", with the database's map
    // entry whose id list holds the map ids found in that image.
    struct MapRecord_t {
        std::string key;
        gdb::Map_t map;
    };

    // Asks through the worker's message box for a map product's medium.
    class DiskPrompter_t : public dsk::MediaPrompterIntf_t {
    public:
        explicit DiskPrompter_t(tui::MessageBoxIntf_t& box) : m_box(box) {}
        // OK and Cancel with the exclamation icon; the template's first "%s" is the medium.
        int Prompt(const std::string& messageTemplate, const std::string& mediaName) override;

    private:
        tui::MessageBoxIntf_t& m_box;
    };

    // The bytes of the image of the selection: the trimmed indexes, the data file (written at
    // dataFilePath) and the maps' sub-files as their product files list them, laid out in the
    // block size that suits them. ".DEM" files count only when accepted.
    static std::uint32_t EstimateImageSize(const gdb::Database_t& database, const std::filesystem::path& dataFilePath,
                                           bool demAccepted);
    // The same without the indexes, with the ".DEM" files.
    static std::uint32_t EstimateMapsSize(const gdb::Database_t& database, const std::filesystem::path& dataFilePath);

    // Writes the selection's data file at path (glo::Exception_t, "GDX_MapBuilder" 482, when it
    // cannot be written whole) and appends its size and the sizes of the maps' sub-files. A
    // ".NOD" file is left out when the user's "RouteCalcData" is off or its product excludes
    // routing data; a ".DEM" file when not accepted.
    static void WriteDataFile(SizeList_t& sizes, const gdb::Database_t& database, const std::filesystem::path& path,
                              bool demAccepted);

    // Fills a new image (without partitions, or whose last partition may be cut to make room
    // with wholeMemory) with one partition labelled with the volume name: the maps' sub-files,
    // "TROVISTA.TVA" and the index files. Progress counts the maps plus 2. Failures:
    // dsk::DiskFull_t when the files do not fit; dio::ExitThread_t after string 5797 when a
    // map image is in no candidate folder, or when the user cancels a medium prompt;
    // glo::Terminate_t when the abort event is set; glo::Exception_t ("GDX_MapBuilder" 280)
    // when the data file cannot be written.
    static void BuildImage(dsk::Disk_t& image, const thr::Event_t& abortEvent, tui::MessageBoxIntf_t& box,
                           const gdb::Database_t& database, const std::vector<std::filesystem::path>& indexFiles,
                           const std::filesystem::path& dataFilePath, thr::Progress_t& progress, bool demAccepted,
                           bool wholeMemory);

    // Builds the image into the host file at path, laid out for a medium of `room` bytes
    // (glo::OutOfRange_t when no geometry fits it), as BuildImage without whole memory. The image
    // is written under a new name beside the path and renamed over it only once complete:
    // a failure or a cancel leaves whatever was at the path as it was. Returns its size.
    static std::uint64_t BuildImageFile(const std::filesystem::path& path, std::uint64_t room, const thr::Event_t& abortEvent,
                                        tui::MessageBoxIntf_t& box, const gdb::Database_t& database,
                                        const std::vector<std::filesystem::path>& indexFiles, const std::filesystem::path& dataFilePath,
                                        thr::Progress_t& progress, bool demAccepted);

    // Where a product's map images are looked for: "<InstallDir>/Updates/<product key>", then
    // the product's own folder. win::RegError_t when the install folder is not recorded.
    static std::vector<std::filesystem::path> CandidateFolders(std::uint32_t productKey);

    // Appends the sizes of host files (win::FileError_t for one that cannot be opened).
    static void FileSizes(SizeList_t& sizes, const std::vector<std::filesystem::path>& paths);

    // Appends, for each family of the chosen maps that has an index image, the trimmer's
    // estimate of its trimmed index ("GDX_MapBuilder": a family not installed fails glo::Verify
    // at 430, an image without an index at 442; the trimmer's failures as glo::Exception_t).
    static void IndexSizes(SizeList_t& sizes, const gdb::Database_t& database);
};

} // namespace gdx
