/*
 * Builds the trimmed map-directory index files a map image needs. BuildMapIndex groups the
 * database's maps by family, opens each family's index image through OpenFamilyIndex, trims its
 * directory to the chosen maps and copies the family's sort file beside it. IndexFileList_t owns
 * the results in a folder of its own and deletes them when it goes, so a throw anywhere in the
 * build removes what was written. The trimmer reports through IndexBuilderProgress, which turns a
 * set abort event into glo::Terminate_t.
 */
#include "gdx/GDX_IndexBuilder.h"

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_Partition.h"
#include "gdx/GDX_FamilyMaps.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "mdr/MDR_Exception.h"
#include "mdr/MDR_Trimmer.h"
#include "mpl/MPL_Exception.h"
#include "os/OS_Tasks.h"
#include "tdb/TDB_Registry.h"
#include "thr/THR_Event.h"
#include "thr/THR_Progress.h"
#include "win/WIN_SmartTempFile.h"

#include <cstdio>

namespace gdx {

namespace {

// What the trimmer's callback reaches.
struct ProgressContext_t {
    thr::Progress_t* progress;
    thr::Event_t* abortEvent;
};

std::string FamilyFileName(std::uint16_t familyId, const char* extension)
{
    char name[16];
    // The id is padded to eight digits: family 12 gives "00000012". A 16-bit id has at most five
    // digits, so the buffer always fits.
    std::snprintf(name, sizeof name, "%08u", static_cast<unsigned>(familyId));
    return name + std::string(extension);
}

} // namespace

IndexFileList_t::IndexFileList_t(IndexFileList_t&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_paths(std::move(other.m_paths))
{
    // The source is left empty so that its destructor deletes nothing the new owner now holds.
    other.m_folder.clear();
    other.m_paths.clear();
}

IndexFileList_t& IndexFileList_t::operator=(IndexFileList_t&& other) noexcept
{
    if (this != &other) {
        // The files this list already held are deleted before it takes over the other's.
        Clear();
        m_folder = std::move(other.m_folder);
        m_paths = std::move(other.m_paths);
        other.m_folder.clear();
        other.m_paths.clear();
    }
    return *this;
}

IndexFileList_t::~IndexFileList_t() { Clear(); }

const std::filesystem::path& IndexFileList_t::Add(const std::string& name)
{
    // The folder is made on the first Add, so a build in which no family has an index creates no
    // folder.
    if (m_folder.empty())
        m_folder = win::MakeUniqueFolder(win::ApplicationTempFolder(), "index-");
    m_paths.push_back(m_folder / name);
    return m_paths.back();
}

void IndexFileList_t::Clear() noexcept
{
    // Files are removed first so that the folder is empty when its removal is tried.
    for (const std::filesystem::path& path : m_paths)
        os::RemoveFile(path);
    m_paths.clear();
    if (!m_folder.empty())
        os::RemoveEmptyFolder(m_folder);
    m_folder.clear();
}

std::unique_ptr<FamilyIndex_t> OpenFamilyIndex(std::uint16_t familyId, const thr::Event_t& abortEvent,
                                               const char* familyUnit, int familyLine, const char* indexUnit,
                                               int indexLine)
{
    const tdb::FamilyTable_t& families = tdb::Registry_t::Instance().GetFamilies();
    const auto family = families.find(familyId);
    glo::Verify(family != families.end(), familyUnit, familyLine);
    if (!family->second.mdrPath.IsSet())
        return nullptr;
    // A text that names no file exactly is an image not there: another file is no answer.
    const std::string& text = family->second.mdrPath.Get();
    std::filesystem::path file;
    if (!glo::ExactTextPath(text, file))
        throw mpl::MapException_t(GLO_HERE, "Error finding MDR image file.\nMdr file name: " + text + "\n");
    auto index = std::make_unique<FamilyIndex_t>();
    index->image = mpl::DiskImage_t(file, true, abortEvent, 32);
    const std::vector<std::string> stems = index->image.GetMdrNames();
    // Only the first index name on the image is opened; any others are ignored.
    glo::Verify(!stems.empty(), indexUnit, indexLine);
    index->indexName = stems.front();
    index->directory.Open(index->image, index->indexName, familyId);
    return index;
}

void Trimming(const std::function<void()>& work)
{
    try {
        work();
    } catch (const mdr::Exception_t& failure) {
        // The trimmer's failure is rethrown as glo::Exception_t, keeping its source location and
        // message.
        throw glo::Exception_t(failure.GetSourceFile(), failure.GetLine(), failure.GetMessage());
    }
}

IndexFileList_t BuildMapIndex(thr::Progress_t& progress, thr::Event_t& abortEvent, const gdb::Database_t& database)
{
    const FamilyMaps_t families = GroupMapsByFamily(database, abortEvent);
    // The total is set once to 100 and each trim reports its own 0 to 100, so the count restarts
    // for every family.
    progress.SetTotal(100);
    progress.SetDone(0);
    IndexFileList_t files;
    ProgressContext_t context{&progress, &abortEvent};
    for (const auto& family : families) {
        const std::uint16_t familyId = family.first;
        const std::vector<std::uint32_t>& mapIds = family.second;
        const std::unique_ptr<FamilyIndex_t> index =
            OpenFamilyIndex(familyId, abortEvent, GLO_UNIT("GDX_IndexBuilder", 59), GLO_UNIT("GDX_IndexBuilder", 71));
        // A family without an index image contributes no files.
        if (!index)
            continue;
        // The path is listed before the trim, so a trim that fails halfway still has its partial
        // file deleted with the list.
        const std::filesystem::path& mdrPath = files.Add(FamilyFileName(familyId, ".MDR"));
        Trimming([&] {
            mdr::Trimmer_t trimmer(index->directory.GetInfo());
            trimmer.Trim(mdrPath, mapIds, IndexBuilderProgress, &context);
        });
        const std::string sortName = index->indexName + ".SRT";
        // Only the first root entry named like the index with ".SRT" is exported; a family without
        // one gets no sort file.
        for (const dsk::File_t& entry : index->image.GetPartition()->GetRootDirectory()) {
            if (entry.GetName() != sortName)
                continue;
            const std::filesystem::path& srtPath = files.Add(FamilyFileName(familyId, ".SRT"));
            dsk::File_t file(entry);
            file.Open(dsk::File_t::ModeRead);
            file.ExportTo(srtPath);
            file.Close();
            break;
        }
    }
    return files;
}

bool IndexBuilderProgress(unsigned percent, void* context)
{
    glo::Verify(context != nullptr, GLO_UNIT("GDX_IndexBuilder", 156));
    const auto* c = static_cast<ProgressContext_t*>(context);
    c->progress->SetDone(percent);
    // Wait(0) only polls, so the abort is checked once per progress report, and the trim is
    // stopped by the exception, not by the return value.
    if (c->abortEvent->Wait(0))
        throw glo::Terminate_t(GLO_UNIT("GDX_IndexBuilder", 164));
    return true;
}

} // namespace gdx
