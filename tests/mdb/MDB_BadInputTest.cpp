// Damaged tiles: named faults with the result they must give, then every header byte changed
// and every sub-file cut short. Each ends in 1, 2 or 3 (or a tile that still reads), in
// bounded time, with nothing read outside a buffer (the sanitizer build checks that).

#include "tests/mdb/MDB_TestTiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {

using namespace mdbtest;

// Writes the low 16 bits of v in little-endian order and drops the rest, so 0xFFF0 becomes the
// bytes F0 FF at at and at+1. Using at() means an offset past the file throws rather than writing
// outside the vector.
void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v)
{
    bytes.at(at) = static_cast<std::uint8_t>(v);
    bytes.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

// Two halves, low half first, so 0x7FFFFF00 lands as 00 FF FF 7F.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v)
{
    PutU16(bytes, at, v);
    PutU16(bytes, at + 2, v >> 16);
}

// True when every distinct result lies in 0 through 3; an empty set of results also passes.
bool OnlyResultCodes(const ReadOutcome& outcome)
{
    return std::all_of(outcome.results.begin(), outcome.results.end(), [](int r) { return r >= 0 && r <= 3; });
}

// One fault: apply edits the freshly built files in place, using the layout for offsets that
// depend on the tile. worstRead must appear among the read results; left at MDB_OK, no read result
// is required.
struct Damage {
    const char* name;
    std::function<void(tiletest::Files&, const tiletest::TileLayout&)> apply;
    int open;             // the result of opening
    int worstRead = MDB_OK; // a result some read must give when the tile opens
};

TEST(DamagedTiles, NamedFaults)
{
    const tiletest::TileSpec spec = tiletest::RichTile();
    const std::string tre = spec.name + ".TRE";
    const std::string rgn = spec.name + ".RGN";
    const std::string lbl = spec.name + ".LBL";
    // Never grows a file: cutting to n keeps min(size, n) bytes, so a 90-byte file cut to 100
    // stays at 90.
    const auto cut = [](std::vector<std::uint8_t>& bytes, std::size_t n) { bytes.resize(std::min(bytes.size(), n)); };
    const Damage damages[] = {
        {"a TRE header length that is negative", [&](auto& f, auto&) { PutU16(f[tre], 0, 0xFFF0); }, MDB_FAILED},
        {"an RGN header length that is negative", [&](auto& f, auto&) { PutU16(f[rgn], 0, 0x8000); }, MDB_FAILED},
        {"an RGN header short of its section", [&](auto& f, auto&) { PutU16(f[rgn], 0, 25); }, MDB_FAILED},
        {"an LBL header length that is negative", [&](auto& f, auto&) { PutU16(f[lbl], 0, 0xFFFF); }, MDB_OK},
        {"a TRE header longer than the TRE", [&](auto& f, auto&) { PutU16(f[tre], 0, 0x7FFF); }, MDB_FAILED},
        {"a TRE shorter than its header", [&](auto& f, auto&) { cut(f[tre], 100); }, MDB_FAILED},
        {"an RGN shorter than its header", [&](auto& f, auto&) { cut(f[rgn], 60); }, MDB_FAILED},
        {"an LBL shorter than its header", [&](auto& f, auto&) { cut(f[lbl], 150); }, MDB_FAILED},
        {"a TRE of 12 bytes", [&](auto& f, auto&) { cut(f[tre], 12); }, MDB_FAILED},
        {"an empty RGN", [&](auto& f, auto&) { f[rgn].clear(); f[rgn].push_back(0); }, MDB_FAILED},
        {"a level table past the file", [&](auto& f, auto&) { PutU32(f[tre], 33, 0x7FFFFF00); }, MDB_FAILED},
        {"a level table offset past 2 GiB", [&](auto& f, auto&) { PutU32(f[tre], 33, 0xFFFFFF00); }, MDB_FAILED},
        {"subdivision records past the file", [&](auto& f, auto&) { PutU32(f[tre], 41, 0x7FFFFF00); }, MDB_OK, MDB_FAILED},
        {"a subdivision table offset near 4 GiB", [&](auto& f, auto&) { PutU32(f[tre], 41, 0xFFFFFFF0); }, MDB_OK, MDB_FAILED},
        {"a level claiming 60000 subdivisions", [&](auto& f, auto& l) { PutU16(f[tre], l.levelTableOffset + 6, 60000); }, MDB_OK, MDB_FAILED},
        {"a subdivision's data past the object data", [&](auto& f, auto& l) { PutU32(f[tre], l.subdivisionRecord[2], 0x0FFFFF00 | (0x0Fu << 28)); }, MDB_OK, MDB_MALFORMED},
        {"a pointer table past the subdivision's data", [&](auto& f, auto& l) {
             // The first two bytes of the second subdivision's object data are set to 0xFFF0.
             PutU16(f[rgn], l.objectDataOffset + l.subdivisionData[1], 0xFFF0); }, MDB_OK, MDB_MALFORMED},
        {"pointers that go backwards", [&](auto& f, auto& l) {
             // The two bytes after those become 1.
             PutU16(f[rgn], l.objectDataOffset + l.subdivisionData[1] + 2, 1); }, MDB_OK, MDB_MALFORMED},
        {"all kinds in a subdivision of 4 bytes", [&](auto& f, auto& l) {
             // The third subdivision's data is cut to 4 bytes by moving the end offset.
             const std::size_t end = l.extTableOffset - 4;
             // The word 4 bytes before the extended table is set so the third subdivision's data
             // ends 4 bytes after it starts.
             PutU32(f[tre], end, l.subdivisionData[2] + 4);
             // Sets the high four bits of the third subdivision record's fourth byte.
             f[tre][l.subdivisionRecord[2] + 3] |= 0xF0; }, MDB_OK, MDB_MALFORMED},
        {"an object data section past the RGN", [&](auto& f, auto&) { PutU32(f[rgn], 21, 0x7FFFFFF0); }, MDB_OK, MDB_MALFORMED},
        {"an object data section shorter than its subdivisions", [&](auto& f, auto&) { PutU32(f[rgn], 25, 10); }, MDB_OK, MDB_MALFORMED},
        {"an extended section shorter than its objects", [&](auto& f, auto&) { PutU32(f[rgn], 57 + 4, 3); }, MDB_OK, MDB_MALFORMED},
        {"an extended section past the RGN", [&](auto& f, auto&) { PutU32(f[rgn], 29, 0x7FFFFFF0); }, MDB_OK},
        {"extended offsets that go backwards", [&](auto& f, auto& l) { PutU32(f[tre], l.extTableOffset + 13 + 4, 0x100); }, MDB_OK, MDB_MALFORMED},
        {"an extended table past the TRE", [&](auto& f, auto&) { PutU32(f[tre], 124, 0x7FFFFF00); }, MDB_OK, MDB_FAILED},
        {"an extended table of record size 0", [&](auto& f, auto&) { PutU16(f[tre], 132, 0); }, MDB_OK},
        {"a stream length past its section", [&](auto& f, auto& l) {
             // The second subdivision's first polyline: its length byte.
             const std::size_t at = l.objectDataOffset + l.subdivisionData[1];
             std::vector<std::uint8_t>& r = f[rgn];
             // The polyline start is at plus the little-endian 16-bit value at at+2 and at+3;
             // bytes 0x10 0x00 give at+16.
             const std::size_t polylines = at + (r[at + 2] | (r[at + 3] << 8));
             r[polylines + 8] = 0xFF; }, MDB_OK, MDB_MALFORMED},
        {"a width code of 15 on both axes", [&](auto& f, auto& l) {
             const std::size_t at = l.objectDataOffset + l.subdivisionData[1];
             std::vector<std::uint8_t>& r = f[rgn];
             const std::size_t polylines = at + (r[at + 2] | (r[at + 3] << 8));
             // Same start as the case before; here byte 9 past it is set to 0xFF.
             r[polylines + 9] = 0xFF; }, MDB_OK},
        {"a varnum length past its section", [&](auto& f, auto& l) {
             std::vector<std::uint8_t>& r = f[rgn];
             // Clears byte 6 of the second extended section's data.
             r[l.extSectionOffset[1] + 6] = 0x00; // a 4-byte number: 0x..000 >> 3
             r[l.extSectionOffset[1] + 9] = 0xFF; }, MDB_OK, MDB_MALFORMED},
        {"a zero stream length of an extended line", [&](auto& f, auto& l) { f[rgn][l.extSectionOffset[1] + 6] = 0x01; }, MDB_OK, MDB_MALFORMED},
        {"an extra record running past its section", [&](auto& f, auto& l) {
             std::vector<std::uint8_t>& r = f[rgn];
             // Byte 9 of the third extended section's data, which the inline note calls the lead
             // byte of the first sign's extra record.
             r[l.extSectionOffset[2] + 9] = 0xFF; // lead byte of the first sign's extra record
             r[l.extSectionOffset[2] + 10] = 0xFF; }, MDB_OK, MDB_MALFORMED},
        {"a DEM record past the file", [&](auto& f, auto&) { PutU32(f[spec.name + ".DEM"], 33, 0x7FFFFFF0); }, MDB_FAILED},
        {"a DEM of 60000 records of size 0", [&](auto& f, auto&) {
             PutU16(f[spec.name + ".DEM"], 25, 60000);
             PutU16(f[spec.name + ".DEM"], 31, 0); }, MDB_OK},
        {"a NOD header longer than the NOD", [&](auto& f, auto&) { PutU16(f[spec.name + ".NOD"], 0, 500); }, MDB_OK},
        {"a NET cut to its signature", [&](auto& f, auto&) { cut(f[spec.name + ".NET"], 12); }, MDB_OK},
    };
    // Each fault gets a newly built tile and layout, so one fault's edits never leak into the
    // next.
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        tiletest::TileLayout layout;
        tiletest::Files files = tiletest::BuildTile(spec, &layout);
        d.apply(files, layout);
        // open must match exactly; for reads, worstRead only has to be one of the results, and the
        // others may differ.
        const ReadOutcome outcome = ReadEverything(OpenImage(files), spec.name.c_str());
        EXPECT_EQ(outcome.open, d.open);
        EXPECT_TRUE(OnlyResultCodes(outcome));
        if (d.worstRead != MDB_OK) {
            // std::set::count is 0 or 1, so this checks presence only.
            EXPECT_TRUE(outcome.results.count(d.worstRead)) << "no read gave " << d.worstRead;
        }
    }
    // Undamaged, every object reads.
    const ReadOutcome whole = ReadEverything(OpenImage(tiletest::BuildTile(spec)), spec.name.c_str());
    // The undamaged tile is the control: it opens, yields 1 + 12 + 8 objects, and gives exactly
    // MDB_OK and MDB_ABSENT. This shows that the failures above come from the damage.
    EXPECT_EQ(whole.open, MDB_OK);
    EXPECT_EQ(whole.objects, 1u + 12u + 8u);
    EXPECT_EQ(whole.results, (std::set<int>{MDB_OK, MDB_ABSENT}));
}

// Where each sub-file's bytes lie inside an image (their blocks follow each other).
std::size_t Locate(const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& file)
{
    // Takes the first place the file's bytes occur in the image, or npos when they do not occur.
    // An empty file would match at 0.
    const auto at = std::search(image.begin(), image.end(), file.begin(), file.end());
    return at == image.end() ? std::string::npos : static_cast<std::size_t>(at - image.begin());
}

TEST(DamagedTiles, EveryHeaderByteChanged)
{
    const tiletest::TileSpec spec = tiletest::RichTile();
    const tiletest::Files files = tiletest::BuildTile(spec);
    const std::vector<std::uint8_t> image = tiletest::BuildImage(files);
    const std::string path = ScratchFolder() + "/mutated.img";
    thr::Event_t never(true, false);
    std::size_t runs = 0;
    std::map<int, std::size_t> opens;
    for (const auto& [name, bytes] : files) {
        const std::size_t base = Locate(image, bytes);
        ASSERT_NE(base, std::string::npos) << name;
        // The whole TRE is mutated; every other sub-file has only its first 200 bytes mutated, or
        // all of it when it is shorter.
        const std::size_t span = std::min<std::size_t>(bytes.size(), name.ends_with(".TRE") ? bytes.size() : 200);
        for (std::size_t offset = 0; offset < span; ++offset) {
            // Four values per byte, the last wrapping: an original 0xFF tries 0x00 twice, since
            // 0xFF itself is skipped and 0xFF + 1 wraps to 0x00. An original 0x7F tries 0x80
            // twice.
            for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x80},
                                             static_cast<std::uint8_t>(bytes[offset] + 1)}) {
                if (value == bytes[offset])
                    continue;
                // A copy of the whole image, so exactly one byte differs from the built tile.
                std::vector<std::uint8_t> mutated = image;
                mutated[base + offset] = value;
                {
                    // A new file each time: rewriting a truncated one makes the file system flush it.
                    std::filesystem::remove(path);
                    // The inner scope closes the stream before the image is opened from disk.
                    std::ofstream out(path, std::ios::binary);
                    out.write(reinterpret_cast<const char*>(mutated.data()), static_cast<std::streamsize>(mutated.size()));
                }
                const ReadOutcome outcome = ReadEverything(mpl::DiskImage_t(path, true, never, 8), spec.name.c_str(), 40);
                // ASSERT stops the test at the first bad outcome, and the message names the
                // sub-file, offset and value so it can be reproduced.
                ASSERT_TRUE(OnlyResultCodes(outcome)) << name << " byte " << offset << " = " << int{value};
                ++opens[outcome.open];
                ++runs;
            }
        }
    }
    // The lower bounds show that the loops ran and that the mutations reached both outcomes, a
    // tile that fails and one that opens.
    EXPECT_GT(runs, 2000u);
    EXPECT_GT(opens[MDB_FAILED], 100u);
    EXPECT_GT(opens[MDB_OK], 100u);
}

TEST(DamagedTiles, EverySubFileCutShort)
{
    const tiletest::TileSpec spec = tiletest::RichTile();
    const tiletest::Files files = tiletest::BuildTile(spec);
    std::size_t runs = 0;
    for (const auto& [name, bytes] : files) {
        // The step grows with the length: 1 up to length 16, then 2 (16, 18, 20 …), then 3 from
        // 32. Large sub-files therefore need few runs, while short lengths are covered one by one.
        for (std::size_t length = 0; length < bytes.size(); length += 1 + length / 16) {
            // Copies every sub-file and cuts only this one.
            tiletest::Files cut = files;
            cut[name].resize(length);
            const ReadOutcome outcome = ReadEverything(OpenImage(cut), spec.name.c_str(), 40);
            ASSERT_TRUE(OnlyResultCodes(outcome)) << name << " cut to " << length;
            // Shorter than its header: the tile does not open.
            const bool header = (name.ends_with(".TRE") && length < spec.tre.headerLength + 8u) ||
                                (name.ends_with(".LBL") && length < spec.lbl->headerLength) ||
                                (name.ends_with(".RGN") && length < spec.rgn.headerLength);
            // The test expects a failure to open only for a cut inside a header; longer cuts may
            // open or fail.
            if (header) {
                EXPECT_EQ(outcome.open, MDB_FAILED) << name << " cut to " << length;
            }
            ++runs;
        }
    }
    // A lower bound, so an empty tile or a broken loop cannot pass unnoticed.
    EXPECT_GT(runs, 200u);
}

} // namespace
