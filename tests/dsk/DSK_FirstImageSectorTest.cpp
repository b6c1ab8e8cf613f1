/*
 * Tests the first sector of a disk image: building a new one, its exact stored bytes, reading it
 * back from a medium whether or not every byte is XORed with one key, and refusing damaged fields.
 * Put and PutText lay expected bytes over a zeroed 512-byte sector. ImageWithOnePartition gives
 * the reference sector that the damage table alters one field at a time. Each damage names the
 * source file whose check must throw dsk::BadStream_t, so a refusal by the wrong check also fails.
 * Further tests cover the largest geometry, adding partitions up to the capacity, and label and
 * six-bit text packing.
 */
#include "bin/BIN_LittleEndian.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_FirstImageSector.h"
#include "dsk/DSK_ImageHeader.h"
#include "tests/dsk/DSK_TestMedia.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using Sector = std::array<std::uint8_t, 512>;

// A fixed clock makes the creation time stored in a new sector predictable, so whole sectors can
// be compared with golden bytes.
const dsk::DateTime_t kClock{2026, 12, 14, 9, 30, 45};
const dsk::Geometry_t kGeometry(32, 4, 100); // 12,800 sectors

// Lays hex text ("02 4B 4F") over the sector at the offset.
void Put(Sector& s, std::size_t offset, const std::string& hex)
{
    // Takes two hex digits every three characters, so pairs must be separated by exactly one
    // space; "02 4B" reads at i = 0 and i = 3, and a trailing lone digit is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        s[offset++] = static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
}

void PutText(Sector& s, std::size_t offset, const std::string& text)
{
    for (const char c : text)
        s[offset++] = static_cast<std::uint8_t>(c);
}

// A new image with one partition over the whole capacity, label "MAPS", 8-sector blocks.
dsk::FirstImageSector_t ImageWithOnePartition()
{
    // The one partition takes all 12,800 sectors of kGeometry, so nothing is left unpartitioned.
    auto sector = dsk::FirstImageSector_t::CreateNew(kGeometry, false, kClock);
    sector.AddPartition(12800);
    sector.SetBootRecord(dsk::BootRecord_t("MAPS", kGeometry, 3, 1600));
    return sector;
}

// Returns the sector as a value so it can be compared whole with a golden array.
Sector Stored(const dsk::FirstImageSector_t& sector) { return sector.Bytes(); }

// Only dsk::BadStream_t is caught, so any other exception escapes and fails the test; the source
// file check tells which check refused the sector.
template <class F>
void ExpectBadStream(F&& f, const char* source)
{
    try {
        f();
        ADD_FAILURE() << "no failure, expected one from " << source;
    } catch (const dsk::BadStream_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), source);
    }
}

TEST(FirstImageSector, NewSectorMatchesGoldenBytes)
{
    // Starts all zero, so every byte not set by Put or PutText must be zero in the new sector.
    Sector golden{};
    Put(golden, 10, "0C 7E");                // update month, year - 1900
    Put(golden, 14, "01");                   // update flag
    PutText(golden, 16, "DSKIMG");
    Put(golden, 22, "00 02 20 00 04 00 64 00"); // 512 bytes per sector, 32 sectors, 4 heads, 100 cylinders
    Put(golden, 57, "EA 07 0C 0E 09 1E 2D"); // 2026-12-14 09:30:45
    Put(golden, 510, "55 AA");

    const auto sector = dsk::FirstImageSector_t::CreateNew(kGeometry, false, kClock);
    EXPECT_EQ(Stored(sector), golden);
    EXPECT_EQ(sector.GetPartitionCount(), 0u);
    EXPECT_EQ(sector.GetUnpartitionedSectors(), 12800u);
    EXPECT_FALSE(sector.IsUpdateFlagClear());
    EXPECT_FALSE(sector.IsDsdImage());
    EXPECT_EQ(sector.GetXorByte(), 0);

    // With its partition: the boot record at 64 and entry 0 over every sector.
    Put(golden, 64, "02");
    PutText(golden, 65, "KORVEL");
    PutText(golden, 73, "MAPS                ");
    Put(golden, 93, "04 00 20 00 09 03 40 06");
    PutText(golden, 101, std::string(30, ' '));
    Put(golden, 446, "00 00 01 00 00 03 20 63 00 00 00 00 00 32 00 00");
    EXPECT_EQ(Stored(ImageWithOnePartition()), golden);

    EXPECT_TRUE(dsk::FirstImageSector_t::CreateNew(kGeometry, true, kClock).IsDsdImage());
}

TEST(FirstImageSector, StoredSectorReadsBackPlainAndScrambled)
{
    auto sector = ImageWithOnePartition();
    const Sector plain = Stored(sector);
    // Key 0 stores the sector plain and 0xFF flips every bit; Read must find the key and return
    // the plain bytes either way.
    for (const std::uint8_t key : {std::uint8_t{0}, std::uint8_t{0x5A}, std::uint8_t{0xFF}}) {
        SCOPED_TRACE(int{key});
        std::vector<std::uint8_t> stored(plain.begin(), plain.end());
        for (auto& b : stored)
            b ^= key;
        // Padding makes the medium longer than one sector, as an image would be.
        stored.resize(4096, 0); // more of the image after the sector
        dsk::test::MemoryMedia_t media(stored, true);
        const auto read = dsk::FirstImageSector_t::Read(media);
        EXPECT_EQ(read.GetXorByte(), key);
        EXPECT_EQ(read.Bytes(), plain);
        EXPECT_EQ(read.GetPartitionCount(), 1u);
        EXPECT_EQ(read.GetPartition(0).SectorCount(), 12800u);
        EXPECT_EQ(read.GetGeometry(), kGeometry);
    }
}

// One damage case: a name for the trace, a change made to a copy of a good sector, and the source
// file whose check must refuse it.
struct Damage {
    const char* name;
    std::function<void(Sector&)> apply;
    const char* source;
};

// Every check of a stored sector, fields at 0, at their maximum and just beyond.
const Damage kDamages[] = {
    {"signature", [](Sector& s) { s[21] = 'X'; }, "DSK_ImageHeader.cpp"},
    {"bytes per sector", [](Sector& s) { bin::PutU16(&s[22], 1024); }, "DSK_ImageHeader.cpp"},
    {"no sectors per track", [](Sector& s) { bin::PutU16(&s[24], 0); }, "DSK_ImageHeader.cpp"},
    {"no heads", [](Sector& s) { bin::PutU16(&s[26], 0); }, "DSK_ImageHeader.cpp"},
    {"no cylinders", [](Sector& s) { bin::PutU16(&s[28], 0); }, "DSK_ImageHeader.cpp"},
    {"64 sectors per track", [](Sector& s) { bin::PutU16(&s[24], 64); }, "DSK_ImageHeader.cpp"},
    {"sectors per track 0xFFFF", [](Sector& s) { bin::PutU16(&s[24], 0xFFFF); }, "DSK_ImageHeader.cpp"},
    {"257 heads", [](Sector& s) { bin::PutU16(&s[26], 257); }, "DSK_ImageHeader.cpp"},
    {"1025 cylinders", [](Sector& s) { bin::PutU16(&s[28], 1025); }, "DSK_ImageHeader.cpp"},
    {"boot record all zero", [](Sector& s) { std::fill(s.begin() + 64, s.begin() + 131, 0); }, "DSK_BootRecord.cpp"},
    {"sector exponent 8", [](Sector& s) { s[64 + 33] = 8; }, "DSK_BootRecord.cpp"},
    {"sector exponent 255", [](Sector& s) { s[64 + 33] = 255; }, "DSK_BootRecord.cpp"},
    {"block exponent 16", [](Sector& s) { s[64 + 34] = 16; }, "DSK_BootRecord.cpp"},
    {"block exponent 255", [](Sector& s) { s[64 + 34] = 255; }, "DSK_BootRecord.cpp"},
    {"maker signature", [](Sector& s) { s[64 + 6] = 'X'; }, "DSK_BootRecord.cpp"},
    {"entry starts at LBA 1", [](Sector& s) { bin::PutU32(&s[446 + 8], 1); }, "DSK_PartitionRecord.cpp"},
    {"first CHS", [](Sector& s) { s[446 + 2] = 2; }, "DSK_PartitionRecord.cpp"},
    {"last CHS", [](Sector& s) { s[446 + 5] = 0; }, "DSK_PartitionRecord.cpp"},
    {"count past the capacity",
     [](Sector& s) { bin::PutU32(&s[446 + 12], 12801); }, "DSK_PartitionRecord.cpp"},
    {"count 0xFFFFFFFF", [](Sector& s) { bin::PutU32(&s[446 + 12], 0xFFFFFFFF); }, "DSK_PartitionRecord.cpp"},
    {"boot indicator", [](Sector& s) { s[446] = 0x80; }, "DSK_PartitionRecord.cpp"},
    {"partition type 0x0B", [](Sector& s) { s[446 + 4] = 0x0B; }, "DSK_PartitionRecord.cpp"},
    {"mark", [](Sector& s) { s[511] = 0; }, "DSK_PartitionRecord.cpp"},
    {"boot record sectors per track", [](Sector& s) { s[64 + 31] = 16; }, "DSK_FirstImageSector.cpp"},
    {"boot record heads", [](Sector& s) { s[64 + 29] = 8; }, "DSK_FirstImageSector.cpp"},
};

TEST(FirstImageSector, EachCheckRefusesItsDamage)
{
    const Sector good = Stored(ImageWithOnePartition());
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        Sector bad = good;
        damage.apply(bad);
        // FromStoredBytes is given the damaged copy directly, without a medium.
        ExpectBadStream([&] { dsk::FirstImageSector_t::FromStoredBytes(bad.data()); }, damage.source);
        // Scrambled the same way, the damage is still found.
        for (auto& b : bad)
            b ^= 0x21;
        ExpectBadStream([&] { dsk::FirstImageSector_t::FromStoredBytes(bad.data()); }, damage.source);
    }
}

TEST(FirstImageSector, LargestGeometryAndHighestBlockExponentAreAccepted)
{
    // 63 × 256 × 1024 = 16,515,072 sectors.
    const dsk::Geometry_t largest(63, 256, 1024);
    auto sector = dsk::FirstImageSector_t::CreateNew(largest, false, kClock);
    sector.AddPartition(0x800000);
    sector.SetBootRecord(dsk::BootRecord_t("BIG", largest, dsk::kMaxBlockExponent, 0xFF));
    const auto read = dsk::FirstImageSector_t::FromStoredBytes(sector.Bytes().data());
    EXPECT_EQ(read.GetGeometry(), largest);
    EXPECT_EQ(read.GetBootRecord().BlockExponent(), dsk::kMaxBlockExponent);
    // The rest of that geometry cannot be addressed: it does not fit rather than asserting.
    EXPECT_GT(sector.GetUnpartitionedSectors(), 0u);
    EXPECT_THROW(sector.AddPartition(1), dsk::DiskFull_t);
}

TEST(FirstImageSector, PartitionCountStopsAtFirstUnusedEntry)
{
    auto sector = ImageWithOnePartition();
    Sector bytes = Stored(sector);
    // Entries are 16 bytes from offset 446, so this sets the count of entry 2 while entry 1 stays
    // unused.
    bin::PutU32(&bytes[446 + 32 + 12], 5); // entry 2 has a count, entry 1 has none
    const auto read = dsk::FirstImageSector_t::FromStoredBytes(bytes.data());
    EXPECT_EQ(read.GetPartitionCount(), 1u);
    // Asking for an entry past the count is an assertion, not a stream failure.
    EXPECT_THROW(read.GetPartition(1), glo::Assert_t);
}

TEST(FirstImageSector, AddingPartitions)
{
    auto sector = dsk::FirstImageSector_t::CreateNew(kGeometry, false, kClock);
    sector.AddPartition(1000);
    sector.AddPartition(11000);
    ASSERT_EQ(sector.GetPartitionCount(), 2u);
    // 1000 + 11000 = 12000 of 12,800 sectors, so 800 remain. The second partition runs from LBA
    // 1000 to 11999, and its CHS ends convert back to those LBAs.
    EXPECT_EQ(sector.GetPartition(1).FirstLba(), 1000u);
    EXPECT_EQ(sector.GetPartition(1).FirstChs().ToLba(kGeometry), 1000);
    EXPECT_EQ(sector.GetPartition(1).LastChs().ToLba(kGeometry), 11999);
    EXPECT_EQ(sector.GetUnpartitionedSectors(), 800u);

    // Too large: refused, the table unchanged.
    const Sector before = Stored(sector);
    try {
        sector.AddPartition(801);
        ADD_FAILURE() << "801 sectors fitted into 800";
    } catch (const dsk::DiskFull_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "DSK_FirstImageSector.cpp");
    }
    // A refused add must leave every stored byte as it was.
    EXPECT_EQ(Stored(sector), before);

    // A partition of zero sectors is an assertion, both while room remains and when none is left.
    EXPECT_THROW(sector.AddPartition(0), glo::Assert_t);
    sector.AddPartition(400);
    sector.AddPartition(400);
    EXPECT_EQ(sector.GetUnpartitionedSectors(), 0u);
    EXPECT_THROW(sector.AddPartition(0), glo::Assert_t);

    // The table still reads back as written.
    auto bytes = Stored(sector);
    // The sector has no boot record yet, and an all-zero one is refused by the boot record check,
    // so one is laid in at 64 before reading the four entries back.
    dsk::BootRecord_t boot("X", kGeometry, 0, 1000);
    std::copy(boot.Bytes(), boot.Bytes() + dsk::kBootRecordSize, bytes.begin() + 64);
    EXPECT_EQ(dsk::FirstImageSector_t::FromStoredBytes(bytes.data()).GetPartitionCount(), 4u);
}

TEST(FirstImageSector, ShortMediumIsAFormatFailure)
{
    const Sector good = Stored(ImageWithOnePartition());
    // 511 bytes, one short of a sector; the failure must come from the first-sector reader as a
    // bad stream.
    dsk::test::MemoryMedia_t media(std::vector<std::uint8_t>(good.begin(), good.begin() + 511), true);
    ExpectBadStream([&] { dsk::FirstImageSector_t::Read(media); }, "DSK_FirstImageSector.cpp");
}

TEST(BootRecord, LabelIsFiftyCharactersPadded)
{
    const std::string longLabel(51, 'L');
    // 51 characters are cut to 50; "Short" is padded with 45 spaces to 50.
    EXPECT_EQ(dsk::BootRecord_t(longLabel, kGeometry, 0, 1).GetLabel(), std::string(50, 'L'));
    EXPECT_EQ(dsk::BootRecord_t("Short", kGeometry, 0, 1).GetLabel(), "Short" + std::string(45, ' '));
    const std::string spanning = "0123456789abcdefghijKLMNOPQRSTUVWXYZ";
    // A 36-character label of digits and both letter cases comes back unchanged, padded with 14
    // spaces.
    EXPECT_EQ(dsk::BootRecord_t(spanning, kGeometry, 0, 1).GetLabel(), spanning + std::string(14, ' '));
}

TEST(PackSixBitText, PacksDownwardInThreeByteGroupsKeepingOtherBits)
{
    std::array<std::uint8_t, 9> field;
    // Filling with 0xFF first shows which bits packing leaves alone: only the top six bits of byte
    // 8 change, its low two bits stay set, and every other byte keeps 0xFF.
    field.fill(0xFF);
    dsk::PackSixBitText("!", field.data()); // code 1 in the top 6 bits of bytes 8, 7, 6
    EXPECT_EQ(field, (std::array<std::uint8_t, 9>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}));

    // Starting from zero here, only the packed bits show in the expected bytes.
    field.fill(0);
    dsk::PackSixBitText("ABCDE", field.data());
    // 'A'..'D' = 0x21..0x24 -> 100001 100010 100011 100100 = 0x862 8E4; 'E' = 0x25 at the top of bytes 5, 4, 3.
    EXPECT_EQ(field, (std::array<std::uint8_t, 9>{0, 0, 0, 0, 0, 0x94, 0xE4, 0x28, 0x86}));
}

} // namespace
