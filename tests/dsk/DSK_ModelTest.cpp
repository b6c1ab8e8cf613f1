// The map-image container against a plain model, at random: images of 1 to 4 partitions of block
// exponents 0 to 3, plain and scrambled, built and then changed in place through caches of 1 to 5
// and 32 blocks, their files written, truncated and copied in pieces of 1 byte to several blocks
// across block edges. After every close the raw image is checked on its own terms (partition
// table, checksum byte) and read back through a fresh container, file by file.
//
// Each case runs from its own seed. PICORA_DSK_MODEL_CASES sets the number of cases (default 200),
// PICORA_DSK_MODEL_SEED the first seed (default 1); a failure prints the seed that reproduces it.

#include "bin/BIN_LittleEndian.h"
#include "dsk/DSK_BootRecord.h"
#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_FileBuffer.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "glo/GLO_Exception.h"
#include "tests/dsk/DSK_TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using dsk::File_t;
using dsk::test::MemoryMedia_t;
using Bytes_t = std::vector<std::uint8_t>;

const dsk::Geometry_t kGeometry(16, 4, 32); // 2048 sectors, room for 4 partitions of 64 blocks of 8 sectors
constexpr std::size_t kSector = 512;
constexpr std::size_t kTableOffset = 446;
constexpr std::size_t kFilesPerPartition = 5;
constexpr std::uint8_t kFiller = 0xFF;
const std::uint32_t kCacheSizes[] = {1, 2, 3, 4, 5, 32};

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

struct ModelPartition_t {
    std::uint8_t exponent = 0;
    std::uint16_t blocks = 0;
    std::uint16_t directoryBlocks = 0;
    std::map<std::string, Bytes_t> files;
    bool shrunk = false; // in this session: nothing more is written into it

    std::uint32_t BlockSize() const { return std::uint32_t{kSector} << exponent; }
    std::uint32_t BlocksOf(std::size_t size) const
    {
        return static_cast<std::uint32_t>((size + BlockSize() - 1) / BlockSize());
    }
    std::uint32_t FreeBlocks() const
    {
        std::uint32_t used = directoryBlocks;
        for (const auto& [name, data] : files)
            used += BlocksOf(data.size());
        return blocks - used;
    }
};

class Case_t {
public:
    explicit Case_t(std::uint64_t seed) : m_rng(seed) {}

    void Run()
    {
        BuildImage();
        if (Failed())
            return;
        const int sessions = Pick(1, 3);
        for (int s = 0; s < sessions && !Failed(); ++s) {
            if (m_key == 0 && Chance(30)) {
                // A stored image whose every byte is XORed with a key reads as that image.
                m_key = static_cast<std::uint8_t>(Pick(1, 255));
                for (auto& b : m_media.bytes)
                    b ^= m_key;
                Log("scrambled with " + std::to_string(m_key));
            }
            ChangeInPlace();
        }
    }

    const std::string& Trail() const { return m_log; }

private:
    // Random numbers --------------------------------------------------------------------------

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    bool Chance(int percent) { return Pick(1, 100) <= percent; }
    template <typename T>
    const T& OneOf(const std::vector<T>& items) { return items[static_cast<std::size_t>(Pick(0, static_cast<int>(items.size()) - 1))]; }

    // A piece size that likes block edges: tiny, around a block, a few blocks, or anything up to
    // three and a half blocks.
    std::uint32_t PieceSize(std::uint32_t B)
    {
        switch (Pick(0, 6)) {
        case 0: return static_cast<std::uint32_t>(Pick(1, 16));
        case 1: return B - 1;
        case 2: return B;
        case 3: return B + 1;
        case 4: return 1000;
        case 5: return B * static_cast<std::uint32_t>(Pick(2, 4)) + static_cast<std::uint32_t>(Pick(0, 2)) - 1;
        default: return static_cast<std::uint32_t>(Pick(1, static_cast<int>(B * 7 / 2)));
        }
    }

    // A position in [0, size] that likes block edges.
    std::uint32_t Position(std::size_t size, std::uint32_t B)
    {
        if (size == 0)
            return 0;
        const auto s = static_cast<std::uint32_t>(size);
        switch (Pick(0, 3)) {
        case 0: return s;
        case 1: {
            const std::uint32_t edge = B * static_cast<std::uint32_t>(Pick(0, static_cast<int>(s / B)));
            const std::uint32_t near = edge + static_cast<std::uint32_t>(Pick(0, 2));
            return std::min(s, near > 0 ? near - 1 : 0);
        }
        default: return static_cast<std::uint32_t>(Pick(0, static_cast<int>(s)));
        }
    }

    Bytes_t RandomBytes(std::size_t n)
    {
        Bytes_t data(n);
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i % 8 == 0)
                bits = m_rng();
            data[i] = static_cast<std::uint8_t>(bits >> (i % 8 * 8));
        }
        return data;
    }

    // Trail and failures ----------------------------------------------------------------------

    void Log(const std::string& line) { m_log += line + "\n"; }
    static bool Failed() { return ::testing::Test::HasFailure(); }

    // The plain image and what it keeps -------------------------------------------------------

    Bytes_t Plain(const Bytes_t& stored) const
    {
        Bytes_t plain = stored;
        for (auto& b : plain)
            b ^= m_key;
        return plain;
    }

    // The byte sum of [from, to) of a plain image; bytes past its end count as 0xFF, as a block
    // read there does.
    static std::uint8_t Sum(const Bytes_t& plain, std::size_t from, std::size_t to)
    {
        unsigned sum = 0;
        for (std::size_t i = from; i < to; ++i)
            sum += i < plain.size() ? plain[i] : kFiller;
        return static_cast<std::uint8_t>(sum);
    }

    std::size_t ImageEnd() const
    {
        std::size_t sectors = 0;
        for (const auto& p : m_partitions)
            sectors += std::size_t{p.blocks} << p.exponent;
        return sectors * kSector;
    }

    // The first sector, the checksum byte and the partition table, read from the raw bytes.
    // created: the image was made in the session that just closed. Byte 15 moves by what the
    // partitions' blocks summed to before minus what they sum to after; the first sector itself
    // entered partition 0's first block once, when that partition was made, holding the one
    // partition entry there was then and a checksum byte of 0.
    void CheckRaw(const Bytes_t& before, bool created)
    {
        const Bytes_t plain = Plain(m_media.bytes);
        ASSERT_GE(plain.size(), kSector);
        const std::string signature(plain.begin() + 16, plain.begin() + 22);
        EXPECT_EQ(signature, m_dsd ? "DSDIMG" : "DSKIMG");
        EXPECT_EQ(bin::GetU16(&plain[510]), 0xAA55);

        std::uint32_t lba = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint8_t* entry = &plain[kTableOffset + 16 * i];
            if (i < m_partitions.size()) {
                const std::uint32_t sectors = std::uint32_t{m_partitions[i].blocks} << m_partitions[i].exponent;
                EXPECT_EQ(bin::GetU32(entry + 8), lba) << "entry " << i;
                EXPECT_EQ(bin::GetU32(entry + 12), sectors) << "entry " << i;
                lba += sectors;
            } else {
                EXPECT_EQ(bin::GetU32(entry + 12), 0u) << "entry " << i;
            }
        }

        const std::size_t end = std::max({ImageEnd(), plain.size(), before.size()});
        std::uint8_t expected = 0;
        if (created) {
            // Whatever the medium held before counts as read, the first sector's place included.
            const auto sector =
                static_cast<std::uint8_t>(Sum(plain, 0, kSector) - plain[15] - Sum(plain, kTableOffset + 16, 510));
            expected = static_cast<std::uint8_t>(Sum(before, 0, end) - Sum(plain, kSector, end) - sector);
        } else {
            const Bytes_t old = Plain(before);
            expected = static_cast<std::uint8_t>(old[15] + Sum(old, kSector, end) - Sum(plain, kSector, end));
        }
        EXPECT_EQ(int{plain[15]}, int{expected}) << "checksum byte";
    }

    // Every partition and file through a fresh container on a read-only copy.
    void CheckReadBack()
    {
        MemoryMedia_t copy(m_media.bytes, true);
        const std::uint32_t capacity = OneOf(std::vector<std::uint32_t>(std::begin(kCacheSizes), std::end(kCacheSizes)));
        dsk::Disk_t disk(copy, capacity);
        ASSERT_EQ(disk.GetPartitionCount(), m_partitions.size());
        EXPECT_EQ(disk.IsDsdImage(), m_dsd);
        for (std::size_t i = 0; i < m_partitions.size(); ++i) {
            const ModelPartition_t& model = m_partitions[i];
            dsk::PrivPartition_t& partition = disk.GetPartition(i);
            EXPECT_EQ(partition.GetBootRecord().BlockExponent(), model.exponent) << "partition " << i;
            EXPECT_EQ(partition.GetBootRecord().BlockCount(), model.blocks) << "partition " << i;
            EXPECT_EQ(partition.GetFreeBytes(), std::uint64_t{model.FreeBlocks()} * model.BlockSize())
                << "partition " << i;
            dsk::Directory_t& root = partition.GetRootDirectory();
            std::map<std::string, Bytes_t> found;
            for (const File_t& entry : root) {
                if (entry.IsSystem())
                    continue;
                File_t file(entry.GetName(), root, File_t::ModeRead);
                Bytes_t data(file.GetSize());
                // In pieces, so that reads cross block edges as writes did.
                for (std::size_t at = 0; at < data.size();) {
                    const std::size_t n = std::min<std::size_t>(data.size() - at, PieceSize(model.BlockSize()));
                    file.Read(data.data() + at, static_cast<std::uint32_t>(n));
                    at += n;
                }
                found[entry.GetName()] = std::move(data);
            }
            EXPECT_EQ(found.size(), model.files.size()) << "partition " << i;
            for (const auto& [name, data] : model.files) {
                const auto it = found.find(name);
                if (it == found.end()) {
                    ADD_FAILURE() << "partition " << i << ": " << name << " is missing";
                    continue;
                }
                EXPECT_TRUE(it->second == data) << "partition " << i << ": " << name << " differs (" << it->second.size()
                                                << " bytes, model " << data.size() << ")";
            }
        }
        disk.Close();
    }

    void CheckAfterClose(const Bytes_t& before, bool created)
    {
        CheckRaw(before, created);
        if (!Failed())
            CheckReadBack();
    }

    // Sessions --------------------------------------------------------------------------------

    void AddPartition(dsk::Disk_t& disk)
    {
        ModelPartition_t model;
        model.exponent = static_cast<std::uint8_t>(Pick(0, 3));
        model.blocks = static_cast<std::uint16_t>(Pick(16, 64));
        // An image whose partitions were cut holds room for one more, perhaps a smaller one.
        while (model.blocks > 16 && (std::uint64_t{model.blocks} << model.exponent) > disk.GetUnpartitionedSectors())
            --model.blocks;
        if ((std::uint64_t{model.blocks} << model.exponent) > disk.GetUnpartitionedSectors())
            return;
        // Room for the header sectors and the records of the root directory file and five files.
        model.directoryBlocks = static_cast<std::uint16_t>((8 * kSector + model.BlockSize() - 1) / model.BlockSize());
        dsk::PrivPartition_t& partition = disk.CreatePartition("P" + std::to_string(m_partitions.size()),
                                                               dsk::SectorCount_t(model.blocks, model.exponent));
        partition.Format(model.directoryBlocks);
        Log("partition " + std::to_string(m_partitions.size()) + ": exponent " + std::to_string(model.exponent) +
            ", " + std::to_string(model.blocks) + " blocks");
        m_partitions.push_back(model);
    }

    void BuildImage()
    {
        // Now and then over an older file, shorter or longer than the new image.
        if (Chance(30))
            m_media.bytes = RandomBytes(static_cast<std::size_t>(Pick(1, 1024)) * kSector);
        const Bytes_t before = m_media.bytes;
        m_dsd = Chance(50);
        const std::uint32_t capacity = OneOf(std::vector<std::uint32_t>(std::begin(kCacheSizes), std::end(kCacheSizes)));
        const std::size_t count = static_cast<std::size_t>(Pick(1, 4));
        Log("new image, cache " + std::to_string(capacity) + ", " + std::to_string(count) + " partitions");
        {
            dsk::Disk_t disk(m_media, capacity, kGeometry, m_dsd);
            AddPartition(disk);
            const int steps = Pick(4, 20);
            for (int i = 0; i < steps && !Failed(); ++i) {
                if (m_partitions.size() < count && Chance(20))
                    AddPartition(disk);
                else
                    Step(disk);
            }
            for (int i = 0; i < 4 && m_partitions.size() < count; ++i)
                AddPartition(disk);
            if (Chance(80))
                disk.Close();
            else
                Log("closed by the destructor");
        }
        CheckAfterClose(before, true);
    }

    void ChangeInPlace()
    {
        const Bytes_t before = m_media.bytes;
        const std::uint32_t capacity = OneOf(std::vector<std::uint32_t>(std::begin(kCacheSizes), std::end(kCacheSizes)));
        Log("reopened, cache " + std::to_string(capacity));
        {
            dsk::Disk_t disk(m_media, capacity);
            m_changed = false;
            const int steps = Pick(1, 15);
            for (int i = 0; i < steps && !Failed(); ++i)
                Step(disk);
            // As the data-card transfer does: the last partition cut after its last used block,
            // a partition added after it and written.
            if (Chance(15))
                Shrink(disk);
            if (m_partitions.size() < 4 && Chance(15)) {
                const std::size_t count = m_partitions.size();
                AddPartition(disk);
                m_changed = m_changed || m_partitions.size() != count;
                for (int i = Pick(0, 6); i > 0 && !Failed(); --i)
                    Step(disk);
            }
            for (auto& partition : m_partitions)
                partition.shrunk = false;
            disk.Close();
        }
        if (!m_changed) {
            EXPECT_TRUE(m_media.bytes == before) << "an image only read is left untouched";
        }
        CheckAfterClose(before, false);
    }

    void Shrink(dsk::Disk_t& disk)
    {
        ModelPartition_t& model = m_partitions.back();
        dsk::PrivPartition_t& partition = disk.GetPartition(m_partitions.size() - 1);
        try {
            disk.ShrinkLastPartition();
        } catch (const dsk::DiskFull_t&) {
            Log("nothing to cut from the last partition");
            return;
        }
        // Blocks are handed out lowest first: what was cut was free.
        const std::uint16_t blocks = partition.GetBootRecord().BlockCount();
        EXPECT_LT(blocks, model.blocks);
        EXPECT_LE(static_cast<std::uint32_t>(model.blocks - blocks), model.FreeBlocks()) << "a used block was cut";
        model.blocks = blocks;
        model.shrunk = true;
        m_changed = true;
        Log("last partition cut to " + std::to_string(blocks) + " blocks");
    }

    // One change or read, on files of random partitions.
    void Step(dsk::Disk_t& disk)
    {
        const int what = Pick(0, 99);
        m_changed = m_changed || what < 78;
        if (what < 50)
            WritePieces(disk);
        else if (what < 62)
            Truncate(disk);
        else if (what < 70)
            WriteBeyondTheSize(disk);
        else if (what < 78)
            Copy(disk);
        else
            ReadPieces(disk);
    }

    struct Target_t {
        std::size_t partition;
        std::string name;
    };

    Target_t AnyFile()
    {
        const auto p = static_cast<std::size_t>(Pick(0, static_cast<int>(m_partitions.size()) - 1));
        return {p, "F" + std::to_string(Pick(0, static_cast<int>(kFilesPerPartition) - 1)) + (Chance(50) ? ".DAT" : "")};
    }

    bool Exists(const Target_t& t) const { return m_partitions[t.partition].files.count(t.name) != 0; }

    // Shortens a write so that the partition keeps room for it; 0 when none is left.
    std::uint32_t Fit(const Target_t& t, std::uint32_t at, std::uint32_t n)
    {
        const ModelPartition_t& model = m_partitions[t.partition];
        const auto it = model.files.find(t.name);
        const std::size_t size = it == model.files.end() ? 0 : it->second.size();
        const std::uint32_t B = model.BlockSize();
        const std::size_t limit = (std::size_t{model.BlocksOf(size)} + model.FreeBlocks()) * B;
        if (at >= limit)
            return 0;
        return static_cast<std::uint32_t>(std::min<std::size_t>(n, limit - at));
    }

    // Writes pieces into one file, or into two files at once (of one partition or of two) by
    // turns, through handles opened for writing or appending.
    void WritePieces(dsk::Disk_t& disk)
    {
        std::vector<Target_t> targets{AnyFile()};
        if (Chance(40)) {
            Target_t other = AnyFile();
            if (other.partition != targets[0].partition || other.name != targets[0].name)
                targets.push_back(other);
        }
        std::vector<std::unique_ptr<File_t>> handles;
        for (const Target_t& t : targets) {
            ModelPartition_t& model = m_partitions[t.partition];
            if (model.shrunk || (!Exists(t) && model.files.size() >= kFilesPerPartition))
                return;
            const bool append = Chance(30);
            handles.push_back(std::make_unique<File_t>(t.name, disk.GetPartition(t.partition).GetRootDirectory(),
                                                       append ? File_t::ModeAppend : File_t::ModeWrite));
            model.files[t.name]; // created by the open
            Log("open " + std::to_string(t.partition) + "/" + t.name + (append ? " to append" : " to write"));
        }
        const int pieces = Pick(1, 8);
        for (int i = 0; i < pieces; ++i) {
            const std::size_t k = static_cast<std::size_t>(Pick(0, static_cast<int>(targets.size()) - 1));
            const Target_t& t = targets[k];
            File_t& file = *handles[k];
            Bytes_t& data = m_partitions[t.partition].files[t.name];
            const std::uint32_t B = m_partitions[t.partition].BlockSize();
            if (file.Mode() == File_t::ModeWrite && Chance(60))
                file.Seek(Position(data.size(), B));
            const std::uint32_t at = file.Tell();
            const std::uint32_t n = Fit(t, at, PieceSize(B));
            if (n == 0)
                continue;
            const Bytes_t piece = RandomBytes(n);
            file.Write(piece.data(), n);
            if (data.size() < at + n)
                data.resize(at + n);
            std::copy(piece.begin(), piece.end(), data.begin() + at);
            Log("  " + std::to_string(t.partition) + "/" + t.name + ": " + std::to_string(n) + " bytes at " +
                std::to_string(at));
        }
        for (auto& handle : handles)
            handle->Close();
    }

    void Truncate(dsk::Disk_t& disk)
    {
        const Target_t t = AnyFile();
        if (!Exists(t) || m_partitions[t.partition].shrunk)
            return;
        Bytes_t& data = m_partitions[t.partition].files[t.name];
        dsk::Directory_t& root = disk.GetPartition(t.partition).GetRootDirectory();
        const std::uint32_t size = Position(data.size(), m_partitions[t.partition].BlockSize());
        File_t file(t.name, root, File_t::ModeWrite);
        root.FindFile(t.name)->Truncate(size);
        file.Close();
        data.resize(size);
        Log("truncate " + std::to_string(t.partition) + "/" + t.name + " to " + std::to_string(size));
    }

    // A read past the end leaves the position there; a write from it fills the gap with 0xFF.
    void WriteBeyondTheSize(dsk::Disk_t& disk)
    {
        const Target_t t = AnyFile();
        if (!Exists(t) || m_partitions[t.partition].shrunk)
            return;
        Bytes_t& data = m_partitions[t.partition].files[t.name];
        const std::uint32_t B = m_partitions[t.partition].BlockSize();
        const auto gap = static_cast<std::uint32_t>(Pick(1, static_cast<int>(2 * B)));
        const auto at = static_cast<std::uint32_t>(data.size() + gap);
        const std::uint32_t n = Fit(t, at, PieceSize(B));
        if (n == 0)
            return;
        File_t file(t.name, disk.GetPartition(t.partition).GetRootDirectory(), File_t::ModeWrite);
        file.Seek(static_cast<std::uint32_t>(data.size()));
        Bytes_t sink(gap);
        EXPECT_THROW(file.Read(sink.data(), gap), dsk::BadFilePosition_t);
        const Bytes_t piece = RandomBytes(n);
        file.Write(piece.data(), n);
        file.Close();
        data.resize(at, kFiller);
        data.insert(data.end(), piece.begin(), piece.end());
        Log("write " + std::to_string(t.partition) + "/" + t.name + ": " + std::to_string(n) + " bytes at " +
            std::to_string(at) + " past the size");
    }

    void Copy(dsk::Disk_t& disk)
    {
        const Target_t from = AnyFile();
        const Target_t to = AnyFile();
        if (!Exists(from) || !Exists(to) || (from.partition == to.partition && from.name == to.name) ||
            m_partitions[to.partition].shrunk)
            return;
        const Bytes_t& source = m_partitions[from.partition].files[from.name];
        Bytes_t& target = m_partitions[to.partition].files[to.name];
        const ModelPartition_t& model = m_partitions[to.partition];
        if (model.BlocksOf(source.size()) > model.BlocksOf(target.size()) + model.FreeBlocks())
            return;
        File_t in(from.name, disk.GetPartition(from.partition).GetRootDirectory(), File_t::ModeRead);
        File_t out(to.name, disk.GetPartition(to.partition).GetRootDirectory(), File_t::ModeWrite);
        out.CopyFrom(in);
        out.Close();
        in.Close();
        target = source;
        Log("copy " + std::to_string(from.partition) + "/" + from.name + " to " + std::to_string(to.partition) + "/" +
            to.name);
    }

    // Reads in the middle of a session see what was written, cached or not.
    void ReadPieces(dsk::Disk_t& disk)
    {
        const Target_t t = AnyFile();
        if (!Exists(t))
            return;
        const Bytes_t& data = m_partitions[t.partition].files[t.name];
        const std::uint32_t B = m_partitions[t.partition].BlockSize();
        File_t file(t.name, disk.GetPartition(t.partition).GetRootDirectory(), File_t::ModeRead);
        for (int i = Pick(1, 4); i > 0; --i) {
            const std::uint32_t at = Position(data.size(), B);
            const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(data.size()) - at, PieceSize(B));
            Bytes_t got(n);
            file.Seek(at);
            file.Read(got.data(), n);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + at))
                << std::to_string(t.partition) << "/" << t.name << ": " << n << " bytes at " << at << " differ";
        }
        file.Close();
        Log("read " + std::to_string(t.partition) + "/" + t.name);
    }

    std::mt19937_64 m_rng;
    MemoryMedia_t m_media;
    std::uint8_t m_key = 0;
    bool m_dsd = false;
    bool m_changed = false; // the session changed a file, or may have
    std::vector<ModelPartition_t> m_partitions;
    std::string m_log;
};

TEST(ContainerModel, FilesPartitionTableAndChecksumMatchAPlainModel)
{
    const std::uint64_t first = EnvNumber("PICORA_DSK_MODEL_SEED", 1);
    const std::uint64_t cases = EnvNumber("PICORA_DSK_MODEL_CASES", 200);
    for (std::uint64_t seed = first; seed < first + cases; ++seed) {
        Case_t model(seed);
        try {
            model.Run();
        } catch (const glo::Exception_t& e) {
            ADD_FAILURE() << "unexpected failure at " << e.GetSourceFile() << ":" << e.GetLine() << " " << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected failure: " << e.what();
        }
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed << " (PICORA_DSK_MODEL_SEED=" << seed
                          << " PICORA_DSK_MODEL_CASES=1 reproduces it); what it did:\n"
                          << model.Trail();
            break;
        }
    }
}

} // namespace
