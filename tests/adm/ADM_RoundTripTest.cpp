// A database written to the four handheld files and read into a fresh database, on images in
// memory and in a host file: equal but for what the format has no field for.

#include "adm/ADM_Exception.h"
#include "adm/ADM_FileReader.h"
#include "adm/ADM_FileWriter.h"
#include "gdb/GDB_Database.h"
#include "geo/GEO_Course.h"
#include "mpl/MPL_FileMedia.h"
#include "tests/adm/ADM_TestDatabase.h"
#include "tests/adm/ADM_TestImage.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "tests/support/HandheldFiles.h"
#include "tests/support/TempFolder.h"
#include "thr/THR_Event.h"
#include "thr/THR_Progress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Runs during static initialisation, before any test body. The third argument 1 overwrites any
// PICORA_CODEPAGE already in the environment, so every reader and writer here sees "1252".
const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

// This order pairs each name with its writer method in WriteAll (proximity, waypoints, routes,
// tracks) and is the order ReadAll reads them back. The reader is given no kind, so each file's
// own bytes must say what it holds.
const char* const Files[] = {"USERDATA.PRX", "USERDATA.WPT", "USERDATA.RTE", "USERDATA.TRK"};

using admtest::At;
using admtest::Fill;
using admtest::Key;
using admtest::Point;
using admtest::RouteThrough;
using admtest::TrackOf;

// Writes all four files into root from one FileWriter_t over db. The table of member-function
// pointers lets one loop call the four writers, which share a signature. One Progress_t is passed
// to each, and after each file its done count must have reached its total.
void WriteAll(const gdb::Database_t& db, dsk::Directory_t& root)
{
    adm::FileWriter_t writer(db);
    thr::Progress_t progress;
    const struct {
        const char* name;
        void (adm::FileWriter_t::*operation)(dsk::File_t&, thr::Progress_t&);
    } files[] = {{Files[0], &adm::FileWriter_t::WriteProximityWaypoints},
                 {Files[1], &adm::FileWriter_t::WriteWaypoints},
                 {Files[2], &adm::FileWriter_t::WriteRoutes},
                 {Files[3], &adm::FileWriter_t::WriteTracks}};
    for (const auto& file : files) {
        dsk::File_t handle(file.name, root, dsk::File_t::ModeWrite);
        (writer.*file.operation)(handle, progress);
        handle.Close();
        EXPECT_EQ(progress.GetDone(), progress.GetTotal()) << file.name;
    }
}

// Reads the four files, in the order of Files, into a new empty database through one FileReader_t.
// Each file gets its own Progress_t, which must end with done equal to total. An exception from
// Read passes to the caller and the database is not returned.
std::unique_ptr<gdb::Database_t> ReadAll(dsk::Directory_t& root)
{
    auto db = std::make_unique<gdb::Database_t>(gdb::Name_t("Fresh"), 10);
    adm::FileReader_t reader(*db);
    for (const char* name : Files) {
        dsk::File_t handle(name, root, dsk::File_t::ModeRead);
        thr::Progress_t progress;
        reader.Read(handle, progress);
        EXPECT_EQ(progress.GetDone(), progress.GetTotal()) << name;
    }
    return db;
}

// The round trip runs twice: original to the first image, back to once, once to a second image,
// back to twice. Both reads must match the original's snapshot, and the second image's files must
// equal the first's byte for byte.
TEST(RoundTrip, TheFourFilesOnAnImageInMemoryGiveTheDatabaseBackTwice)
{
    gdb::Database_t original(gdb::Name_t("Original"), 10);
    Fill(original);
    admtest::Image first;
    WriteAll(original, first.Root());
    // Reopen closes the disk and opens it again from its medium, so the first read goes through
    // the stored image. The second image below is read from the disk still open.
    first.Reopen();
    const std::unique_ptr<gdb::Database_t> once = ReadAll(first.Root());
    EXPECT_EQ(gdbtest::ShowAll(*once), gdbtest::ShowAll(original));

    admtest::Image second;
    WriteAll(*once, second.Root());
    const std::unique_ptr<gdb::Database_t> twice = ReadAll(second.Root());
    EXPECT_EQ(gdbtest::ShowAll(*twice), gdbtest::ShowAll(original));
    // 101 and 250 are the point counts Fill gives its two tracks; neither changes over two round
    // trips.
    EXPECT_EQ(twice->GetTracks().find(gdb::TrackId_t(gdb::Name_t("LOG")))->second.GetSummary().count, 101u);
    EXPECT_EQ(twice->GetTracks().find(gdb::TrackId_t(gdb::Name_t("Morning run")))->second.GetSummary().count, 250u);
    for (const char* name : Files)
        EXPECT_EQ(second.Get(name), first.Get(name)) << name;
}

// Reads four bytes little-endian from at, with byte at+3 the most significant: bytes 4D 00 00 00
// give 77. The caller keeps at+4 within the string.
std::uint32_t U32At(const std::string& file, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(file[at + i]);
    return value;
}

// Writes little-endian, the inverse of U32At: 77 becomes 4D 00 00 00. It overwrites four bytes in
// place and never grows the string.
void PutU32(std::string& file, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<char>(value >> (8 * i));
}

// A file's list with its parts in another order, as the format allows: after the list header
// come the records, then the descriptor tables (the point table before the header table); the
// list header's offsets, each route's or track's first-point offset and the checksum follow.
// Worked out here from the layout alone.
std::string Rearranged(const std::string& file)
{
    // Byte 6 holds the content kind and bytes 7..10 the list's offset. In the 87-byte empty
    // waypoint file the kind is 0 and the list starts at 15, right after the 15-byte file header.
    const std::uint8_t kind = static_cast<std::uint8_t>(file[6]);
    const std::uint32_t list = U32At(file, 7);
    // Bytes 2..5 of the list header hold its size. In the empty waypoint file that gives 15 + 62 =
    // 77, where the 10-byte footer begins.
    const std::uint32_t listEnd = list + U32At(file, list + 2);
    const auto table = [&](std::uint32_t offset, std::uint32_t count) { return file.substr(offset, 4 * count); };
    // Each descriptor is 4 bytes, a 16-bit field id and then a 16-bit size. A record's size is the
    // sum of its fields' sizes.
    const auto recordSize = [](const std::string& descriptors) {
        std::uint32_t size = 0;
        for (std::size_t at = 0; at < descriptors.size(); at += 4)
            size += static_cast<std::uint8_t>(descriptors[at + 2]) | static_cast<std::uint8_t>(descriptors[at + 3]) << 8;
        return size;
    };
    std::string result = file.substr(0, list);
    // Kinds 0 and 1 (the waypoint and proximity lists) have one table. Their 22-byte list header
    // holds the table's offset and count at 6 and 10, and the records' offset and count at 14 and
    // 18. The records move right after the header and the table after them.
    if (kind <= 1) {
        std::string header = file.substr(list, 22);
        const std::string descriptors = table(U32At(file, list + 6), U32At(file, list + 10));
        const std::uint32_t records = U32At(file, list + 14);
        const std::string body = file.substr(records, U32At(file, list + 18) * recordSize(descriptors));
        PutU32(header, 14, list + 22);
        PutU32(header, 6, list + 22 + static_cast<std::uint32_t>(body.size()));
        result += header + body + descriptors;
    } else {
        // Kinds 2 and 3 (routes and tracks) have a 30-byte header: the header table at 6/10, the
        // point table at 14/18 and the records at 22/26. Their records vary in length, so the body
        // is taken whole up to listEnd and walked only to move the first-point offsets.
        std::string header = file.substr(list, 30);
        const std::string headerTable = table(U32At(file, list + 6), U32At(file, list + 10));
        const std::string pointTable = table(U32At(file, list + 14), U32At(file, list + 18));
        const std::uint32_t records = U32At(file, list + 22);
        std::string body = file.substr(records, listEnd - records);
        const std::uint32_t moved = list + 30;
        // Each record: its header fields, then its points where its first-point field says.
        const std::uint16_t countId = kind == 2 ? 201 : 301, firstId = kind == 2 ? 202 : 304;
        std::uint32_t at = records;
        // at is the current record header's offset in the original file; n counts down the record
        // count found at list+26.
        for (std::uint32_t n = U32At(file, list + 26); n > 0; --n) {
            std::uint32_t field = at, count = 0, first = 0;
            for (std::size_t d = 0; d < headerTable.size(); d += 4) {
                const auto id = static_cast<std::uint16_t>(static_cast<std::uint8_t>(headerTable[d]) |
                                                           static_cast<std::uint8_t>(headerTable[d + 1]) << 8);
                const std::uint32_t size = static_cast<std::uint8_t>(headerTable[d + 2]) |
                                           static_cast<std::uint8_t>(headerTable[d + 3]) << 8;
                if (id == countId)
                    count = size == 4 ? U32At(file, field) : U32At(file, field) & 0xFFFF;
                if (id == firstId) {
                    first = U32At(file, field);
                    // The offset is absolute, so its distance from the records' start is kept from
                    // the new start. With records at 120 and the body moved to 45, a first point
                    // at 160 becomes 85.
                    PutU32(body, field - records, first - records + moved);
                }
                field += size;
            }
            // A record's points follow its header, so the next header starts after this record's
            // count points.
            at = first + count * recordSize(pointTable);
        }
        // The new order is header, body at list+30, point table, then header table. The three
        // offsets are set to match.
        PutU32(header, 22, moved);
        PutU32(header, 14, moved + static_cast<std::uint32_t>(body.size()));
        PutU32(header, 6, moved + static_cast<std::uint32_t>(body.size() + pointTable.size()));
        result += header + body + pointTable + headerTable;
    }
    // Only the order changes, so the bytes before the 10-byte footer must come out the same
    // length; anything the list did not account for would show here.
    EXPECT_EQ(result.size(), file.size() - 10);
    // The original footer goes back on, and Resum makes its checksum agree with the moved bytes.
    result += file.substr(file.size() - 10);
    return test::handheld::Resum(result);
}

// The reader goes where the offsets point: files the program wrote, their parts put in another
// order, give the same database.
TEST(RoundTrip, TheFourFilesWithTheirPartsInAnotherOrder)
{
    gdb::Database_t original(gdb::Name_t("Original"), 10);
    Fill(original);
    admtest::Image written;
    WriteAll(original, written.Root());
    admtest::Image rearranged;
    for (const char* name : Files) {
        const std::string bytes = written.Get(name);
        const std::string other = Rearranged(bytes);
        // Each file must really differ, or the read below would only repeat the first test.
        EXPECT_NE(other, bytes) << name;
        rearranged.Put(name, other);
    }
    const std::unique_ptr<gdb::Database_t> read = ReadAll(rearranged.Root());
    EXPECT_EQ(gdbtest::ShowAll(*read), gdbtest::ShowAll(original));
}

// The list header's size field plays no part in reading: files the program wrote, with only that
// field changed (and the checksum made right), give the same database, while a list that runs
// into the footer is refused whatever the field says.
TEST(RoundTrip, TheFourFilesWhateverTheirListSizeSays)
{
    gdb::Database_t original(gdb::Name_t("Original"), 10);
    Fill(original);
    admtest::Image written;
    WriteAll(original, written.Root());
    const std::uint32_t sizes[] = {0, 10, 22, 30, 1000, 0x7FFFFFFF, 0xFFFFFFFF};
    for (const std::uint32_t size : sizes) {
        SCOPED_TRACE(size);
        admtest::Image patched;
        for (const char* name : Files) {
            std::string bytes = written.Get(name);
            // list+2 is the list size field. After Resum it is the only field that differs from
            // the written file.
            PutU32(bytes, U32At(bytes, 7) + 2, size);
            patched.Put(name, test::handheld::Resum(bytes));
        }
        std::unique_ptr<gdb::Database_t> read;
        try {
            read = ReadAll(patched.Root());
        } catch (const glo::Exception_t& e) {
            // A refusal is reported with the place it was raised, and the next size is tried.
            ADD_FAILURE() << "refused at " << e.GetSourceFile() << " " << e.GetLine();
            continue;
        }
        EXPECT_EQ(gdbtest::ShowAll(*read), gdbtest::ShowAll(original));
    }

    // One record more than the file holds: the last one would be read from the footer on. The
    // record count lies 18 bytes into a waypoint list header, 26 into a route or track one.
    const gdb::Database_t empty(gdb::Name_t("Fresh"), 10);
    for (const char* name : Files) {
        SCOPED_TRACE(name);
        // Both a zero and a huge size are tried, so the refusal cannot hang on what the size field
        // says.
        for (const std::uint32_t size : {0u, 0x7FFFFFFFu}) {
            std::string bytes = written.Get(name);
            const std::uint32_t list = U32At(bytes, 7);
            const std::size_t count = list + (bytes[6] <= 1 ? 18 : 26);
            PutU32(bytes, count, U32At(bytes, count) + 1);
            PutU32(bytes, list + 2, size);
            admtest::Image image;
            image.Put(name, test::handheld::Resum(bytes));
            // Each case gets a new database. After the throw it is compared with an empty one, so
            // records read before the failing one must not remain.
            gdb::Database_t db(gdb::Name_t("Fresh"), 10);
            adm::FileReader_t reader(db);
            dsk::File_t file = image.Open(name, dsk::File_t::ModeRead);
            thr::Progress_t progress;
            EXPECT_THROW(reader.Read(file, progress), adm::InvalidFileFormat_t) << size;
            EXPECT_EQ(gdbtest::ShowAll(db), gdbtest::ShowAll(empty)) << "nothing of the file stays";
        }
    }
}

// The image lives in a host file in a temporary folder. It is written through one FileMedia_t and
// read through a second one opened on the same path.
TEST(RoundTrip, TheFourFilesInAMapImageOnAHostFile)
{
    test::TempFolder folder("picora-adm");
    const std::string path = (folder / "card.img").string();
    const thr::Event_t abort(true, false);
    gdb::Database_t original(gdb::Name_t("Original"), 10);
    Fill(original);
    {
        // The braces end the writing media and image, after Reopen has written the image out,
        // before the path is opened again for reading.
        mpl::FileMedia_t media(path, false, "", nullptr, abort);
        admtest::Image image(&media);
        WriteAll(original, image.Root());
        image.Reopen();
    }
    mpl::FileMedia_t media(path, true, "", nullptr, abort);
    // The disk is opened from the medium as Image::Reopen does. held is declared after media, so
    // the disk is destroyed before the medium it reads.
    dsk::Disk_t* disk = new dsk::Disk_t(media, 8);
    const glo::SmartPtr_t<dsk::Disk_t> held(disk);
    const std::unique_ptr<gdb::Database_t> read = ReadAll(disk->GetPartition(0).GetRootDirectory());
    EXPECT_EQ(gdbtest::ShowAll(*read), gdbtest::ShowAll(original));
}

// Country code, alternate subclass word 2, the third position coordinate, city, state, facility,
// colour, time en route, extra texts and categories come back empty. Name, type, position, comment
// and proximity distance stay. A track keeps its colour, but its points lose their third
// coordinate.
TEST(RoundTrip, WhatTheFormatHasNoFieldForIsLost)
{
    gdb::Database_t original(gdb::Name_t("Original"), 10);
    gdb::WaypointId_t key = Key("RICH", 4);
    key.SetCountryCode("GB");
    key.SetAlternateSubclassWord2(99);
    gdb::Waypoint_t rich = Point(1000, 2000, "c");
    rich.SetPosition(geo::Position_t(1000, 2000, 55.0));
    rich.SetCity("City");
    rich.SetState("State");
    rich.SetFacility("Facility");
    rich.SetColor(3);
    rich.SetEstimatedTimeEnRoute(60.0);
    rich.SetExtraText1("one");
    rich.SetExtraText2("two");
    rich.SetCategories(0x5);
    rich.SetProximityDistance(10.0);
    original.InsertWaypoint(key, rich);
    gdb::Track_t track;
    track.SetColor(3);
    track.Append(gdb::Trackpoint_t(geo::Position_t(1, 1, 12.0), At(5), {}, {}));
    original.InsertTrack(gdb::TrackId_t(gdb::Name_t("T")), track);

    admtest::Image image;
    WriteAll(original, image.Root());
    const std::unique_ptr<gdb::Database_t> read = ReadAll(image.Root());

    gdb::Database_t expected(gdb::Name_t("Expected"), 10);
    gdb::WaypointId_t plainKey = Key("RICH", 4);
    gdb::Waypoint_t plain = Point(1000, 2000, "c");
    plain.SetProximityDistance(10.0);
    expected.InsertWaypoint(plainKey, plain);
    gdb::Track_t flat;
    flat.SetColor(3);
    flat.Append(gdb::Trackpoint_t(geo::Position_t(1, 1), At(5), {}, {}));
    expected.InsertTrack(gdb::TrackId_t(gdb::Name_t("T")), flat);
    EXPECT_EQ(gdbtest::ShowAll(*read), gdbtest::ShowAll(expected));
}

} // namespace
