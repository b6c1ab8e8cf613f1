// The file callbacks over a map image's sub-files: block reads, reads, seeks, opening by name;
// container failures as result codes, a declined medium passing through every callback; and
// the tile record's copy.

#include "dsk/DSK_Exception.h"
#include "tests/mdb/MDB_TestTiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace mdbtest;

std::vector<std::uint8_t> Counting(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return bytes;
}

class Callbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = OpenImage({{"BIG.DAT", Counting(1200)}, {"SMALL.DAT", Counting(100)}});
        volume = mpl::MapVolume_t(image);
        ASSERT_EQ(MDB_file_open(volume, &big, "BIG.DAT"), MDB_OK);
        ASSERT_EQ(MDB_file_open(volume, &small, "small.dat"), MDB_OK); // names are compared as 8.3 names
    }

    mpl::DiskImage_t image;
    mpl::MapVolume_t volume;
    MDB_file_type big;
    MDB_file_type small;
};

TEST_F(Callbacks, BlockReadsReturnTheRestOfTheBlockAndKeepThePosition)
{
    struct Case {
        const char* name;
        MDB_file_type* handle;
        std::int32_t position;
        std::uint32_t count;
        std::uint32_t offsetInBuffer;
    };
    const Case cases[] = {
        {"1000 of 1200", &big, 1000, 24, 488},
        {"1024 of 1200", &big, 1024, 176, 0},
        {"1200 of 1200", &big, 1200, 0, 0},
        {"0 of 100", &small, 0, 100, 0},
        {"511 of 1200", &big, 511, 1, 511},
    };
    const auto bytes = Counting(1200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(MDB_file_seek(c.handle, c.position, 0), c.position);
        const std::uint8_t* block = nullptr;
        EXPECT_EQ(MDB_file_read_block(c.handle, &block), c.count);
        EXPECT_EQ(block, c.handle->block.data() + c.offsetInBuffer);
        EXPECT_EQ(MDB_file_tell(c.handle), static_cast<std::uint32_t>(c.position));
        for (std::uint32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(block[i], bytes[static_cast<std::size_t>(c.position) + i]) << i;
    }
}

TEST_F(Callbacks, ReadsSeeksAndTell)
{
    std::uint8_t buffer[200];
    EXPECT_EQ(MDB_file_read(&small, 90, buffer, 10), MDB_OK); // exactly the bytes left
    EXPECT_EQ(buffer[9], Counting(100)[99]);
    EXPECT_EQ(MDB_file_read(&small, 90, buffer, 11), MDB_FAILED); // one more
    EXPECT_EQ(MDB_file_read(&small, 10, buffer, 5), MDB_OK);
    EXPECT_EQ(MDB_file_read(&small, -1, buffer, 5), MDB_OK); // at the position
    EXPECT_EQ(buffer[0], Counting(100)[15]);

    EXPECT_EQ(MDB_file_seek(&big, 0, 2), 1200);    // from the end
    EXPECT_EQ(MDB_file_seek(&big, 200, 2), 1000);  // backwards from the end
    EXPECT_EQ(MDB_file_seek(&big, 1201, 2), -1);   // before the start
    EXPECT_EQ(MDB_file_seek(&big, -1, 2), -1);
    EXPECT_EQ(MDB_file_seek(&big, -100, 1), 900);  // back from the position
    EXPECT_EQ(MDB_file_seek(&big, 301, 1), -1);    // past the end
    EXPECT_EQ(MDB_file_tell(&big), 900u);          // a refused seek leaves the position
    EXPECT_EQ(MDB_file_seek(&big, -1, 0), -1);
    EXPECT_EQ(MDB_file_seek(&big, 5, 3), -1);
    EXPECT_EQ(MDB_file_seek(&big, 1200, 0), 1200);
    EXPECT_EQ(MDB_file_seek(&big, 1201, 0), -1);
}

TEST_F(Callbacks, OpeningAndClosing)
{
    MDB_file_type handle;
    EXPECT_EQ(MDB_file_open(volume, &handle, "NONE.DAT"), MDB_FAILED);
    EXPECT_FALSE(MDB_file_is_open(&handle));
    EXPECT_EQ(MDB_file_open(volume, &handle, "not an 8.3 name"), MDB_FAILED);
    EXPECT_EQ(MDB_file_open(volume, nullptr, "BIG.DAT"), MDB_FAILED);
    EXPECT_EQ(MDB_file_open(mpl::MapVolume_t(), &handle, "BIG.DAT"), MDB_FAILED); // no image
    EXPECT_EQ(MDB_file_tell(&handle), 0u);
    const std::uint8_t* block = nullptr;
    EXPECT_EQ(MDB_file_read_block(&handle, &block), 0u);
    EXPECT_EQ(block, handle.block.data());

    ASSERT_EQ(MDB_file_open(volume, &handle, "BIG.DAT"), MDB_OK);
    ASSERT_EQ(MDB_file_seek(&handle, 700, 0), 700);
    ASSERT_EQ(MDB_file_open(volume, &handle, "SMALL.DAT"), MDB_OK); // reopening moves to the new file at 0
    EXPECT_EQ(MDB_file_tell(&handle), 0u);
    EXPECT_EQ(MDB_file_seek(&handle, 0, 2), 100);
    EXPECT_EQ(MDB_file_close(&handle), MDB_OK);
    EXPECT_EQ(MDB_file_close(&handle), MDB_OK);
    EXPECT_EQ(MDB_file_close(nullptr), MDB_FAILED);
    EXPECT_FALSE(MDB_file_is_open(&handle));
}

TEST_F(Callbacks, ACachedHandleReadsWhatTheFileHolds)
{
    MDB_file_type closed;
    EXPECT_EQ(MDB_file_cache(&closed, 512, 2), MDB_FAILED);
    EXPECT_EQ(MDB_file_cache(&big, 768, 2), MDB_FAILED); // not a power of two
    EXPECT_EQ(MDB_file_cache(&big, 256, 2), MDB_FAILED);
    EXPECT_EQ(MDB_file_cache(&big, 512, 0), MDB_FAILED);
    EXPECT_EQ(MDB_file_view(&big, 0, 4), nullptr); // no cache: the caller reads
    // Two pieces of 512 bytes for a file of three: reads that cross pieces and evict them.
    ASSERT_EQ(MDB_file_cache(&big, 512, 2), MDB_OK);
    const auto bytes = Counting(1200);
    struct Case {
        std::int32_t offset; // -1: at the position
        std::uint16_t size;
        int result;
    };
    const Case cases[] = {{0, 10, MDB_OK},   {1100, 100, MDB_OK}, {500, 600, MDB_OK},  {1190, 11, MDB_FAILED},
                          {0, 1200, MDB_OK}, {1024, 1, MDB_OK},   {511, 2, MDB_OK},    {1200, 0, MDB_OK},
                          {300, 200, MDB_OK}, {-1, 50, MDB_OK},   {1201, 0, MDB_FAILED}};
    std::uint32_t position = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.size));
        std::vector<std::uint8_t> buffer(c.size + 1u, 0xEE);
        const std::uint32_t start = c.offset >= 0 ? static_cast<std::uint32_t>(c.offset) : position;
        ASSERT_EQ(MDB_file_read(&big, c.offset, buffer.data(), c.size), c.result);
        if (c.result != MDB_OK)
            continue;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.size, bytes.begin() + start));
        EXPECT_EQ(buffer[c.size], 0xEE);
        position = start + c.size;
        EXPECT_EQ(MDB_file_tell(&big), position);
    }

    // A block read and a copy go through the same pieces.
    ASSERT_EQ(MDB_file_seek(&big, 1000, 0), 1000);
    const std::uint8_t* block = nullptr;
    ASSERT_EQ(MDB_file_read_block(&big, &block), 24u);
    EXPECT_TRUE(std::equal(block, block + 24, bytes.begin() + 1000));
    EXPECT_EQ(MDB_file_tell(&big), 1000u);
    MDB_file_type copy = big;
    std::uint8_t four[4] = {};
    ASSERT_EQ(MDB_file_read(&copy, 600, four, 4), MDB_OK);
    EXPECT_TRUE(std::equal(four, four + 4, bytes.begin() + 600));

    // A view lies within one piece and moves the position as a read does.
    const std::uint8_t* view = MDB_file_view(&big, 520, 8);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(std::equal(view, view + 8, bytes.begin() + 520));
    EXPECT_EQ(MDB_file_tell(&big), 528u);
    EXPECT_EQ(MDB_file_view(&big, 510, 4), nullptr);  // across two pieces
    EXPECT_EQ(MDB_file_view(&big, 1198, 4), nullptr); // past the end

    // A direct read takes the file's bytes whatever the pieces hold, and fails past the end.
    std::vector<std::uint8_t> whole(1200);
    ASSERT_EQ(MDB_file_read_direct(&big, 0, whole.data(), 1200), MDB_OK);
    EXPECT_EQ(whole, bytes);
    ASSERT_EQ(MDB_file_read_direct(&big, 1100, whole.data(), 100), MDB_OK);
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 100, bytes.begin() + 1100));
    EXPECT_EQ(MDB_file_tell(&big), 1200u);
    EXPECT_EQ(MDB_file_read_direct(&big, 1190, whole.data(), 11), MDB_FAILED);
    EXPECT_EQ(MDB_file_read_direct(nullptr, 0, whole.data(), 1), MDB_FAILED);

    // The same handle opened on another file reads that file, not the pieces of the first.
    ASSERT_EQ(MDB_file_open(volume, &big, "SMALL.DAT"), MDB_OK);
    EXPECT_EQ(MDB_file_view(&big, 0, 4), nullptr);
    ASSERT_EQ(MDB_file_read(&big, 0, four, 4), MDB_OK);
    EXPECT_TRUE(std::equal(four, four + 4, Counting(100).begin()));
}

// A file medium whose reads stop with the failure of a cancelled insert-disk prompt, or with
// the abort, from the nth read on.
class FaultyMedia : public mpl::FileMedia_t {
public:
    enum class Fault { Cancelled, Abort };
    FaultyMedia(const std::string& path, const thr::Event_t& abort) : mpl::FileMedia_t(path, true, "", nullptr, abort) {}

    std::uint32_t Read(void* buffer, std::uint32_t n) override
    {
        if (armed && ++reads >= failAt) {
            hit = true;
            if (fault == Fault::Cancelled)
                throw dsk::MediaUnavailable_t(GLO_HERE, "/media/card");
            throw glo::Terminate_t(GLO_HERE);
        }
        return mpl::FileMedia_t::Read(buffer, n);
    }

    bool armed = false;
    bool hit = false;
    int reads = 0;
    int failAt = 0;
    Fault fault = Fault::Cancelled;
};

// Opens the tile and reads every object of its subdivision.
int ReadWholeTile(MDB_map_info_type& state, const mpl::MapVolume_t& volume)
{
    if (const int r = MDB_open_map(&state, "12345678", nullptr, volume); r != MDB_OK)
        return r;
    MDB_object_type object{};
    for (std::uint16_t n = 1; n <= 5; ++n)
        if (const int r = MDB_read_point(&state, {n, 1}, &object); r != MDB_OK)
            return r;
    for (std::uint16_t n = 1; n <= 2; ++n)
        if (const int r = MDB_read_polyline(&state, {n, 1}, 100, &object); r != MDB_OK)
            return r;
    return MDB_read_polygon(&state, {1, 1}, 100, &object);
}

TEST(CallbackFaults, ADeclinedMediumEndsTheOperationFromEveryRead)
{
    const std::string path = WriteImage(tiletest::BuildTile(tiletest::SmallTile()));
    thr::Event_t abort(true, false);
    int thrown = 0;
    for (int failAt = 1;; ++failAt) {
        glo::SmartPtr_t<FaultyMedia> media(new FaultyMedia(path, abort));
        // A cache of one block sends most reads of the tile to the medium.
        mpl::DiskImage_t image(glo::SmartPtr_t<mpl::FileMedia_t>(media), 1);
        media->armed = true;
        media->failAt = failAt;
        MDB_map_info_type state;
        bool passed = false;
        try {
            EXPECT_EQ(ReadWholeTile(state, mpl::MapVolume_t(image)), MDB_OK);
            passed = true;
        } catch (const dsk::MediaUnavailable_t& e) {
            EXPECT_EQ(e.GetDriveName(), "/media/card");
            ++thrown;
        }
        EXPECT_EQ(passed, !media->hit) << failAt;
        if (passed)
            break;
        ASSERT_LT(failAt, 1000);
    }
    EXPECT_GT(thrown, 3); // the header reads, the subdivision, the objects and their streams
}

TEST(CallbackFaults, AnAbortIsAFailedReadNotAnException)
{
    const std::string path = WriteImage(tiletest::BuildTile(tiletest::SmallTile()));
    thr::Event_t abort(true, false);
    for (int failAt = 1;; ++failAt) {
        glo::SmartPtr_t<FaultyMedia> media(new FaultyMedia(path, abort));
        mpl::DiskImage_t image(glo::SmartPtr_t<mpl::FileMedia_t>(media), 1);
        media->armed = true;
        media->failAt = failAt;
        media->fault = FaultyMedia::Fault::Abort;
        MDB_map_info_type state;
        const int result = ReadWholeTile(state, mpl::MapVolume_t(image));
        if (!media->hit) {
            EXPECT_EQ(result, MDB_OK);
            break;
        }
        EXPECT_NE(result, MDB_OK) << failAt;
        ASSERT_LT(failAt, 1000);
    }
}

TEST(TileRecord, ACopyReadsTheSameSubFilesAtItsOwnPositions)
{
    OpenedTile tile = OpenTile(tiletest::SmallTile());
    ASSERT_EQ(tile.result, MDB_OK);
    MDB_map_info_type copy(*tile.state);
    EXPECT_STREQ(copy.map_name, "12345678");
    EXPECT_EQ(copy.map_number, tile.state->map_number);
    EXPECT_TRUE(MDB_file_is_open(&copy.rgn_file));
    const std::uint32_t before = MDB_file_tell(&tile.state->rgn_file);
    ASSERT_EQ(MDB_file_seek(&copy.rgn_file, 10, 0), 10);
    EXPECT_EQ(MDB_file_tell(&tile.state->rgn_file), before);

    MDB_object_type fromCopy{};
    ASSERT_EQ(MDB_read_polyline(&copy, {1, 1}, 100, &fromCopy), MDB_OK);
    MDB_close_map(tile.state.get());
    EXPECT_FALSE(MDB_file_is_open(&tile.state->tre_file));
    EXPECT_EQ(tile.state->map_number, 0u);
    MDB_object_type again{};
    ASSERT_EQ(MDB_read_polyline(&copy, {1, 1}, 100, &again), MDB_OK); // the copy stays readable
    EXPECT_EQ(again.points, fromCopy.points);

    const MDB_map_info_type& self = copy;
    copy = self; // copying onto itself changes nothing
    EXPECT_TRUE(MDB_file_is_open(&copy.tre_file));
    MDB_map_info_type assigned;
    assigned = copy;
    EXPECT_TRUE(MDB_file_is_open(&assigned.dem_file) == MDB_file_is_open(&copy.dem_file));
    EXPECT_EQ(MDB_read_polygon(&assigned, {1, 1}, 100, &again), MDB_OK);
}

} // namespace
