/*
 * Builds a map image partition from a database's chosen maps and estimates its size beforehand.
 * WriteDataFile writes a data file and appends sizes for the maps' sub-files and then that file.
 * The estimates and Build put these sizes into a partition layout, so sizes must be complete
 * before any partition is created. Build then copies each map's source image files into the new
 * root directory. It writes "TROVISTA.TVA" from map ids read out of those images and imports the
 * index files last. BuildImageFile runs the same build into a host file that replaces the target
 * only after success.
 */
#include "gdx/GDX_MapBuilder.h"

#include "bin/BIN_Record.h"
#include "bin/BIN_Stream.h"
#include "dio/DIO_Exception.h"
#include "doc/DOC_FileHeaderIo.h"
#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "gdb/GDB_Database.h"
#include "gdb/GDB_Records.h"
#include "gdx/GDX_FamilyMaps.h"
#include "gdx/GDX_IndexBuilder.h"
#include "gdx/GDX_Settings.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "mpl/MPL_Map.h"
#include "mpl/MPL_Utilities.h"
#include "mdr/MDR_Trimmer.h"
#include "mpl/MPL_DiskImage.h"
#include "mpl/MPL_FileMedia.h"
#include "mpl/MPL_MediaPrompter.h"
#include "os/OS_AtomicFile.h"
#include "tdb/TDB_LeafRegion.h"
#include "tdb/TDB_ProductDir.h"
#include "tdb/TDB_Registry.h"
#include "thr/THR_Event.h"
#include "thr/THR_Progress.h"
#include "tui/TUI_ProgressDlgIntf.h"
#include "win/WIN_Exception.h"
#include "win/WIN_File.h"
#include "win/WIN_SmartTempFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

namespace gdx {

namespace {

// Source images are read through a cache of this many blocks.
constexpr std::uint32_t kSourceCache = 32;
// The product whose regions of exactly five sub-files lose the last one when routing data is
// excluded.
constexpr std::uint32_t kFiveFileProduct = 0x20001;

// Product id to product name, ascending.
using ProductTable_t = std::map<std::uint32_t, std::string>;

// Only the name is upper-cased, so the extension must be given in upper case. It matches anywhere
// in the name, so "a.nod.bak" contains ".NOD".
bool Contains(const std::string& name, const char* extension)
{
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find(extension) != std::string::npos;
}

// Both AppendSubFileSizes and CopyFiles test ".NOD" files with this, so sizing and copying drop
// them under the same condition.
bool RoutingExcluded(const tdb::Product_t& product)
{
    return !GetSettings().RouteCalcData.GetValue() || product.ext3[2] != 0;
}

// The product comes from the product directory singleton by the map's product key.
const tdb::Product_t& ProductOf(const gdb::Map_t& map)
{
    return tdb::ProductDir_t::Instance().GetProduct(map.GetProductKey());
}

// One old-form record whose body the writer fills.
template <class Body>
void WriteRecord(bin::ostream& out, unsigned char type, Body body)
{
    // The record is written only after the body callback returns, so its length covers everything
    // the callback wrote.
    bin::oldrecord_t record(type);
    body(record);
    bin::WriteOldRecord(out, record);
}

void WriteMap(bin::ostream& out, const gdb::Map_t& map)
{
    WriteRecord(out, gdb::MapRecord, [&](bin::oldrecord_t& record) {
        // The map serializes itself through an io object bound to a default header and this
        // record.
        doc::FileHeaderIo_t io(doc::FileHeader_t(), record);
        map.Write(io);
    });
}

// The 'V' records and the 'F' records that end every data file.
void WriteVolumeAndProducts(bin::ostream& out, const gdb::Database_t& database, const ProductTable_t& products)
{
    // The volume record comes first. Products then follow in the table's ascending id order, one
    // 'F' record per distinct id.
    WriteRecord(out, gdb::VolumeRecord, [&](bin::oldrecord_t& record) {
        doc::FileHeaderIo_t io(doc::FileHeader_t(), record);
        database.GetVolume().Write(io);
    });
    for (const auto& product : products)
        WriteRecord(out, gdb::ProductRecord, [&](bin::oldrecord_t& record) {
            bin::Write(record, product.first);
            bin::WriteCString(record, product.second);
        });
}

// Closes a data file; what was not written whole must not go into an image (glo::Exception_t at
// the site of the file's opening).
void CloseDataFile(bin::ofstream& out, const char* unit, int line)
{
    // Closing flushes buffered bytes, so testing the stream only after close also catches a failed
    // final write.
    out.close();
    if (!out)
        throw glo::Exception_t(unit, line);
}

// Appends the sizes of the sub-files of the map's region that go into the image.
void AppendSubFileSizes(MapBuilder_t::SizeList_t& sizes, const gdb::Map_t& map, bool demAccepted)
{
    const tdb::Product_t& product = ProductOf(map);
    const bool routingExcluded = RoutingExcluded(product);
    const tdb::Region_t* region = product.regionDir.GetRegion(map.GetMapNumber());
    // Only a leaf region lists sub-files.
    const auto* leaf = dynamic_cast<const tdb::LeafRegion_t*>(region);
    // A region that is not a leaf contributes no sizes at all.
    if (leaf == nullptr)
        return;
    bool nodLeftOut = false;
    std::size_t appended = 0;
    for (const tdb::LeafRegion_t::SubFile_t& file : leaf->subFiles) {
        if (routingExcluded && Contains(file.name, ".NOD")) {
            nodLeftOut = true;
            continue;
        }
        if (!demAccepted && Contains(file.name, ".DEM"))
            continue;
        sizes.push_back(file.size);
        ++appended;
    }
    // Uses the region's product id, not the map's. Example: with routing excluded, a region of
    // that product with sub-files A to E and no ".NOD" appends 5 sizes, and E's size is then
    // removed, leaving 4.
    if (routingExcluded && region->GetProductId() == kFiveFileProduct && !nodLeftOut && appended == 5)
        sizes.pop_back();
}

// Bytes of the partition that holds files of these sizes, at most 0xFFFFFFFF.
std::uint32_t LaidOutSize(const MapBuilder_t::SizeList_t& sizes)
{
    // The layout picks a block size for these sizes. The product is computed in 64 bits and
    // clamped, so a layout over 4 GiB reports 0xFFFFFFFF.
    const dsk::PartitionParams_t layout(sizes);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(layout.Sectors() * dsk::kSectorSize, 0xFFFFFFFFu));
}

// The map's image in the first candidate folder that has it; string 5797 when none has.
mpl::DiskImage_t OpenSourceImage(const gdb::Map_t& map, const std::string& promptText,
                                 MapBuilder_t::DiskPrompter_t& prompter, const thr::Event_t& abortEvent,
                                 tui::MessageBoxIntf_t& box)
{
    // Folders are tried in CandidateFolders order. Only FileNotFound_t moves on to the next
    // folder; any other failure opening the medium propagates.
    for (const std::filesystem::path& folder : MapBuilder_t::CandidateFolders(map.GetProductKey())) {
        glo::SmartPtr_t<mpl::FileMedia_t> medium;
        try {
            medium = new mpl::FileMedia_t(folder / (mpl::LeafImageName(map.GetMapNumber()) + ".img"), true, promptText,
                                          &prompter, abortEvent);
        } catch (const win::FileNotFound_t&) {
            continue;
        }
        // The first image found wins, read through a cache of kSourceCache blocks.
        return mpl::DiskImage_t(medium, kSourceCache);
    }
    // This point is reached only when no folder had the image; the warning is shown and the worker
    // thread is ended instead of returning.
    box.Show(glo::StringResource_t(5797, GLO_HERE).Format(map.GetDescription(), GLO_HERE), tui::MbIconWarning, 0);
    throw dio::ExitThread_t();
}

// Copies the source image's files into the new root directory, but its own directory file and
// what the device does not take.
void CopyFiles(const mpl::DiskImage_t& source, dsk::Directory_t& root, bool routingExcluded, bool demAccepted)
{
    for (const dsk::File_t& entry : source.GetPartition()->GetRootDirectory()) {
        // System entries are skipped, so the source's own directory file is not copied.
        if (entry.IsSystem())
            continue;
        const std::string name = entry.GetName();
        // These are the same name tests AppendSubFileSizes applies, but without the five-file
        // rule.
        if ((routingExcluded && Contains(name, ".NOD")) || (!demAccepted && Contains(name, ".DEM")))
            continue;
        // The directory entry is copied before opening so the source image's entry itself is not
        // opened.
        dsk::File_t from(entry);
        from.Open(dsk::File_t::ModeRead);
        dsk::File_t to(name, root, dsk::File_t::ModeWrite);
        to.CopyFrom(from);
        to.Close();
        from.Close();
    }
}

// The map ids of the image's maps, in the order of their ".TRE" files.
std::vector<std::uint32_t> MapIdsOf(const mpl::DiskImage_t& source, const std::vector<std::string>& mapNames)
{
    std::vector<std::uint32_t> ids;
    for (const std::string& name : mapNames)
        ids.push_back(mpl::Map_t(source, name, nullptr).GetMapId());
    return ids;
}

void Build(dsk::Disk_t& image, const thr::Event_t& abortEvent, tui::MessageBoxIntf_t& box,
           const gdb::Database_t& database, const std::vector<std::filesystem::path>& indexFiles,
           const std::filesystem::path& dataFilePath, thr::Progress_t& progress, bool demAccepted, bool wholeMemory)
{
    // The total is one step per map plus two: one after the partition is formatted and one after
    // the data file is imported. Index imports add no steps.
    progress.SetTotal(static_cast<std::uint32_t>(database.GetMaps().size() + 2));
    MapBuilder_t::SizeList_t sizes;
    // Sizes are ordered index files, then sub-files, then the data file. The file at dataFilePath
    // is written only for its size; the file that goes into the image is rewritten below with ids
    // from the images.
    MapBuilder_t::FileSizes(sizes, indexFiles);
    MapBuilder_t::WriteDataFile(sizes, database, dataFilePath, demAccepted);

    const std::string& label = database.GetVolume().GetName();
    dsk::PrivPartition_t* partition = nullptr;
    // With whole memory, all unpartitioned space is used. When none is left, the last partition is
    // shrunk first and the count is taken again.
    if (wholeMemory) {
        std::uint64_t sectors = image.GetUnpartitionedSectors();
        if (sectors == 0) {
            image.ShrinkLastPartition();
            sectors = image.GetUnpartitionedSectors();
        }
        partition = &image.CreatePartition(label, dsk::SectorCount_t(sectors));
        const dsk::PartitionParams_t layout(sizes, partition->GetBlockSize());
        // A partition that cannot hold the layout's blocks fails here, before anything is
        // formatted or copied.
        if (layout.totalBlocks > partition->GetBlockCount())
            throw dsk::DiskFull_t(GLO_UNIT("GDX_MapBuilder", 98));
        partition->Format(layout.directoryBlocks);
    } else {
        // Otherwise the partition is sized exactly to the layout's block count and block exponent.
        const dsk::PartitionParams_t layout(sizes);
        partition = &image.CreatePartition(label, dsk::SectorCount_t(layout.totalBlocks, layout.blockExponent));
        partition->Format(layout.directoryBlocks);
    }
    dsk::Directory_t& root = partition->GetRootDirectory();
    // This is the first progress step: the partition is formatted.
    progress.Increment();

    MapBuilder_t::DiskPrompter_t prompter(box);
    ProductTable_t products;
    // By key; a later image whose first map has the same name replaced the files of the earlier.
    std::map<std::string, gdb::Map_t> records;
    for (const gdb::Map_t& map : database.GetMaps()) {
        const tdb::Product_t& product = ProductOf(map);
        const std::string promptText = glo::StringResource_t(5709, GLO_HERE).Format(product.name, GLO_HERE) +
                                       glo::StringResource_t(5710, GLO_HERE).GetText();
        products[product.productId] = product.name;
        // The database entry's product is recorded before the image is opened, so the 'F' records
        // cover every map processed.
        const mpl::DiskImage_t source = OpenSourceImage(map, promptText, prompter, abortEvent, box);
        CopyFiles(source, root, RoutingExcluded(product), demAccepted);
        const std::vector<std::string> mapNames = source.GetMapNames();
        gdb::Map_t entry(map);
        entry.SetMapIds(MapIdsOf(source, mapNames));
        // If two images share a first map name, insert_or_assign keeps the later one's entry,
        // matching the file copy that replaced the earlier files.
        records.insert_or_assign(mapNames.front() + ".TRE", entry);
        progress.Increment();
    }

    const win::SmartTempFile_t dataFile(win::ApplicationTempFolder(), "tva", 0);
    {
        // The data file is written to a temporary host file because it is imported into the
        // partition only once complete.
        bin::ofstream out(dataFile.GetName(), std::ios::out | std::ios::trunc);
        if (!out)
            throw glo::Exception_t(GLO_UNIT("GDX_MapBuilder", 280));
        // Entries follow the root directory's order of names containing ".TRE". A name with no
        // record, such as a non-first map's file, writes nothing.
        for (const dsk::File_t& entry : root) {
            const std::string name = entry.GetName();
            if (name.find(".TRE") == std::string::npos)
                continue;
            const auto record = records.find(name);
            if (record != records.end())
                WriteMap(out, record->second);
        }
        WriteVolumeAndProducts(out, database, products);
        // Closing inside the block ensures the whole file is on disk before ImportFrom reads it.
        CloseDataFile(out, GLO_UNIT("GDX_MapBuilder", 280));
    }
    dsk::File_t tva("TROVISTA.TVA", root, dsk::File_t::ModeWrite);
    tva.ImportFrom(dataFile.GetName());
    tva.Close();
    // This is the last progress step: the data file is in the image.
    progress.Increment();

    // Index files go in last, in the order given. Their sizes were the first ones counted in the
    // layout.
    for (const std::filesystem::path& path : indexFiles) {
        // The build named the file; its name is plain ASCII.
        dsk::File_t index(path.filename().string(), root, dsk::File_t::ModeWrite);
        index.ImportFrom(path);
        index.Close();
    }
}

} // namespace

int MapBuilder_t::DiskPrompter_t::Prompt(const std::string& messageTemplate, const std::string& mediaName)
{
    // The box's result is returned unchanged to the caller that asked for the medium.
    return m_box.Show(mpl::MediaPromptText(messageTemplate, mediaName), afx::MbOkCancel | afx::MbIconWarning, 0);
}

std::uint32_t MapBuilder_t::EstimateImageSize(const gdb::Database_t& database, const std::filesystem::path& dataFilePath,
                                              bool demAccepted)
{
    // Sizes are trimmed-index estimates, then sub-files, then the data file, the same order Build
    // uses with real index files.
    SizeList_t sizes;
    IndexSizes(sizes, database);
    WriteDataFile(sizes, database, dataFilePath, demAccepted);
    return LaidOutSize(sizes);
}

std::uint32_t MapBuilder_t::EstimateMapsSize(const gdb::Database_t& database, const std::filesystem::path& dataFilePath)
{
    SizeList_t sizes;
    // ".DEM" files are always counted here and indexes never are.
    WriteDataFile(sizes, database, dataFilePath, true);
    return LaidOutSize(sizes);
}

void MapBuilder_t::WriteDataFile(SizeList_t& sizes, const gdb::Database_t& database, const std::filesystem::path& path,
                                 bool demAccepted)
{
    {
        bin::ofstream out(path, std::ios::out | std::ios::trunc);
        if (!out)
            throw glo::Exception_t(GLO_UNIT("GDX_MapBuilder", 482));
        for (const gdb::Map_t& map : database.GetMaps()) {
            // A map that already lists ids is written as it is.
            if (!map.GetMapIds().empty()) {
                WriteMap(out, map);
                continue;
            }
            // A map with no ids is written through a copy that lists the single id 0; the database
            // entry itself stays unchanged.
            gdb::Map_t entry(map);
            entry.SetMapIds({0});
            WriteMap(out, entry);
        }
        // Products come from the database's maps, one per distinct product id.
        ProductTable_t products;
        for (const gdb::Map_t& map : database.GetMaps()) {
            const tdb::Product_t& product = ProductOf(map);
            products[product.productId] = product.name;
        }
        WriteVolumeAndProducts(out, database, products);
        CloseDataFile(out, GLO_UNIT("GDX_MapBuilder", 482));
    }
    std::error_code failure;
    // The size is read only after the stream's block has closed it, so it is the complete file.
    const std::uintmax_t size = std::filesystem::file_size(path, failure);
    glo::Verify(!failure, GLO_UNIT("GDX_MapBuilder", 578));
    // The size list holds 32-bit values, so a larger file is rejected rather than truncated.
    if (size > 0xFFFFFFFFu)
        throw glo::OutOfRange_t(GLO_UNIT("GDX_MapBuilder", 580));

    for (const gdb::Map_t& map : database.GetMaps())
        AppendSubFileSizes(sizes, map, demAccepted);
    // The data file's size goes last, after every map's sub-files.
    sizes.push_back(static_cast<std::uint32_t>(size));
}

void MapBuilder_t::BuildImage(dsk::Disk_t& image, const thr::Event_t& abortEvent, tui::MessageBoxIntf_t& box,
                              const gdb::Database_t& database, const std::vector<std::filesystem::path>& indexFiles,
                              const std::filesystem::path& dataFilePath, thr::Progress_t& progress, bool demAccepted,
                              bool wholeMemory)
{
    try {
        Build(image, abortEvent, box, database, indexFiles, dataFilePath, progress, demAccepted, wholeMemory);
    } catch (const dsk::MediaUnavailable_t&) {
        throw dio::ExitThread_t();
    }
}

std::uint64_t MapBuilder_t::BuildImageFile(const std::filesystem::path& path, std::uint64_t room,
                                           const thr::Event_t& abortEvent, tui::MessageBoxIntf_t& box,
                                           const gdb::Database_t& database,
                                           const std::vector<std::filesystem::path>& indexFiles,
                                           const std::filesystem::path& dataFilePath, thr::Progress_t& progress,
                                           bool demAccepted)
{
    // The geometry is computed first, so a room that fits no geometry fails before any file is
    // created.
    const dsk::Geometry_t geometry = dsk::ComputeGeometry(room);
    os::AtomicFile_t file;
    if (const int code = file.CreateForUser(path, 0644))
        throw win::FileError_t(GLO_HERE, static_cast<std::uint32_t>(code));
    std::uint64_t size = 0;
    {
        // The inner block destroys the medium and disk before Commit, so the temporary file is no
        // longer in use when it is renamed.
        mpl::FileMedia_t medium(file.TemporaryPath(), false, std::string(), &mpl::DefaultPrompter(), abortEvent);
        dsk::Disk_t disk(medium, kSourceCache, geometry, false);
        BuildImage(disk, abortEvent, box, database, indexFiles, dataFilePath, progress, demAccepted, false);
        disk.Close();
        // The size is taken after the disk is closed, so it counts everything the disk wrote.
        size = medium.GetSize();
    }
    // Any exception before this point skips Commit, so the target path is untouched.
    if (const int code = file.Commit())
        throw win::FileError_t(GLO_HERE, static_cast<std::uint32_t>(code));
    return size;
}

std::vector<std::filesystem::path> MapBuilder_t::CandidateFolders(std::uint32_t productKey)
{
    const tdb::Product_t& product = tdb::ProductDir_t::Instance().GetProduct(productKey);
    const glo::Optional_t<std::filesystem::path>& installDir = tdb::Registry_t::Instance().installDir.GetOptional();
    if (!installDir.IsSet())
        throw win::RegError_t(GLO_UNIT("TDB_Utilities", 98), std::string(), 0);
    // The updates folder is always first, so an updated image overrides the product's own.
    std::vector<std::filesystem::path> folders{installDir.Get() / "Updates" / std::to_string(productKey)};
    // A product folder whose text names no folder exactly is not looked in: it would be another.
    if (std::filesystem::path location; glo::ExactTextPath(product.location, location))
        folders.push_back(std::move(location));
    return folders;
}

void MapBuilder_t::IndexSizes(SizeList_t& sizes, const gdb::Database_t& database)
{
    // An estimate is never cancelled.
    thr::Event_t never(true, false);
    // Maps are grouped into families and each family's index is opened. A family whose
    // OpenFamilyIndex returns null adds no size.
    for (const auto& family : GroupMapsByFamily(database, never)) {
        const std::unique_ptr<FamilyIndex_t> index =
            OpenFamilyIndex(family.first, never, GLO_UNIT("GDX_MapBuilder", 430), GLO_UNIT("GDX_MapBuilder", 442));
        if (!index)
            continue;
        // One estimate is appended per family, from that family's chosen maps; Trimming wraps the
        // trimmer's failures.
        Trimming([&] { sizes.push_back(mdr::Trimmer_t(index->directory.GetInfo()).EstimateSize(family.second)); });
    }
}

void MapBuilder_t::FileSizes(SizeList_t& sizes, const std::vector<std::filesystem::path>& paths)
{
    for (const std::filesystem::path& path : paths) {
        // The shared read and write modes let the size be read while another handle still has the
        // file open.
        const win::File_t file(path, win::GenericRead, win::OpenExisting, win::FileAttributeNormal,
                               win::FileShareRead | win::FileShareWrite);
        sizes.push_back(file.GetSize());
    }
}

} // namespace gdx
