#pragma once
// The map indexes of a selection: for every map family of the chosen maps, the family's
// map-directory index trimmed to those maps and a copy of its sort file, as host files named by
// the family id ("00000012.MDR", "00000012.SRT") that the map image builder puts into the image.

#include "mpl/MPL_MapDirectory.h"
#include "mpl/MPL_DiskImage.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gdb {
class Database_t;
}

namespace thr {
class Event_t;
class Progress_t;
} // namespace thr

namespace gdx {

// The index files of one build, in the order written, in a folder made for the build inside the
// application's temporary folder (so that two processes never share a file). The list owns
// them: the files and the folder go with it.
class IndexFileList_t {
public:
    IndexFileList_t() = default;
    IndexFileList_t(IndexFileList_t&& other) noexcept;
    IndexFileList_t& operator=(IndexFileList_t&& other) noexcept;
    IndexFileList_t(const IndexFileList_t&) = delete;
    IndexFileList_t& operator=(const IndexFileList_t&) = delete;
    ~IndexFileList_t();

    const std::vector<std::filesystem::path>& Paths() const noexcept { return m_paths; }
    const std::filesystem::path& Folder() const noexcept { return m_folder; }

    // Makes the folder when there is none yet; returns the name in it, listed.
    const std::filesystem::path& Add(const std::string& name);
    // Deletes the files and the folder; the list is empty afterwards.
    void Clear() noexcept;

private:
    std::filesystem::path m_folder;
    std::vector<std::filesystem::path> m_paths;
};

// A family's map directory: its index image opened read-only, the directory on the image's
// first index.
struct FamilyIndex_t {
    mpl::DiskImage_t image;
    std::string indexName;
    mpl::MapDirectory_t directory;
};

// The family's map directory; null when the family has no index image. A family not installed
// fails glo::Verify at (familyUnit, familyLine), an image without an index at (indexUnit,
// indexLine); an image whose registry text names no file exactly is not looked in
// (mpl::MapException_t naming the text).
std::unique_ptr<FamilyIndex_t> OpenFamilyIndex(std::uint16_t familyId, const thr::Event_t& abortEvent,
                                               const char* familyUnit, int familyLine, const char* indexUnit,
                                               int indexLine);

// Runs a trimmer's work; its failures become glo::Exception_t with their source file, line and
// text.
void Trimming(const std::function<void()>& work);

// Trims each family's index for the database's chosen maps, families in ascending id order
// ("GDX_IndexBuilder"): a family not installed fails glo::Verify (59), one without an index
// image is passed over, an index image without an index fails glo::Verify (71). The progress
// counts 0 to 100 for each family. Failures: glo::Exception_t with the trimmer's source file,
// line and text; glo::Terminate_t when the abort event is set during a trim; those of the
// grouping, the images and the files. A failed or cancelled build leaves no file.
IndexFileList_t BuildMapIndex(thr::Progress_t& progress, thr::Event_t& abortEvent, const gdb::Database_t& database);

// The trimmer's progress: context is the build's record of progress and abort event. The percent
// becomes the progress's done count; a set abort event raises glo::Terminate_t.
bool IndexBuilderProgress(unsigned percent, void* context);

} // namespace gdx
