// The image protocol against the simulated receiver on a pseudo-terminal: the image list, reads
// compared byte for byte with the receiver's own reference bitmaps, writes read back, and the
// release of an opened image whatever happens after the open.

#include "bio/BIO_Channel.h"
#include "bio/BIO_Exception.h"
#include "iol/IOL_Exception.h"
#include "ios/IOS_SerialLink.h"
#include "tests/support/Eventually.h"
#include "tests/support/SimImageReceiver.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Images.h"
#include "sim/receiver/SIM_Receiver.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs each of the three 32-bit masks low byte first, twelve bytes in all; 0xF800 gives 00 F8 00
// 00.
std::vector<std::uint8_t> MaskPalette(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    Bytes d;
    for (std::uint32_t m : {r, g, b})
        for (int i = 0; i < 4; ++i)
            d.push_back(static_cast<std::uint8_t>(m >> (8 * i)));
    return d;
}

// A slot of random pixels (any bit pattern, padding included) and a random palette.
sim::ImageSlot_t RandomSlot(std::uint16_t handle, unsigned bits, unsigned orientation, int rows, int width,
                            std::uint8_t category = 1)
{
    // The seed depends only on handle and depth, so every run builds the same bytes and a slot's
    // reference bitmap can be rebuilt at any time.
    std::mt19937 random(handle * 7919u + bits);
    // Rows are padded to whole 32-bit words. Seven pixels of 1 bit take 4 bytes, six pixels of 8
    // bits take 8, and a width of 0 takes 0.
    const unsigned bytesPerRow = (static_cast<unsigned>(width) * bits + 31) / 32 * 4;
    sim::ImageSlot_t slot;
    slot.handle = handle;
    slot.category = category;
    slot.name = "img" + std::to_string(handle);
    slot.definition = sim::MakeDefinition(bits, orientation, rows, width, bytesPerRow);
    // No rows or no width leaves pixels empty, which the test of images without pixel bytes relies
    // on.
    slot.pixels.resize(bytesPerRow * static_cast<unsigned>(rows));
    for (auto& b : slot.pixels)
        b = static_cast<std::uint8_t>(random());
    if (bits <= 8) {
        // Depths up to 8 bits get 2^bits entries of four bytes each; 8 bits gives 4 << 8 = 1024
        // bytes, that is 256 entries.
        slot.palette.resize(4u << bits);
        for (auto& b : slot.palette)
            b = static_cast<std::uint8_t>(random());
    } else if (bits == 16) {
        // Sixteen-bit slots carry the 5-6-5 channel masks in place of a colour table. Any other
        // depth above 8, here 32, falls through to the 8-8-8 masks.
        slot.palette = MaskPalette(0xF800, 0x07E0, 0x001F);
    } else {
        slot.palette = MaskPalette(0xFF0000, 0xFF00, 0xFF);
    }
    return slot;
}

class ImageChannel : public ::testing::Test {
protected:
    // Builds the simulated receiver from an application handler and the image handler and starts
    // it on a fresh pseudo-terminal. Only then does it open the host link on the terminal's slave
    // side and the channel over that link. The path is read before the transport is moved into the
    // receiver. Each test calls this once, after filling its setup.
    void Start(sim::ImagesSetup_t setup)
    {
        sim::ApplicationSetup_t app;
        app.product = {250, 300, {"Unit Software Version 3.00"}};
        app.protocols = "P000 L001 A010 T001 A907 D908";
        application = std::make_unique<sim::Application_t>(std::move(app));
        images = std::make_unique<sim::Images_t>(std::move(setup));
        sim::Scenario_t scenario;
        scenario.handlers.push_back(application->Handler());
        scenario.handlers.push_back(images->Handler());
        auto transport = std::make_unique<sim::PtyTransport_t>();
        const std::string path = transport->SlavePath();
        receiver = std::make_unique<sim::Receiver_t>(std::move(scenario), std::move(transport));
        receiver->Start();
        link = std::make_unique<ios::SerialLink_t>(abort, path, 9600);
        channel = std::make_unique<bio::Channel_t>(*link);
    }
    void TearDown() override
    {
        // The host objects go first and the receiver last, so the image handler has seen every
        // request before its counters are checked below. A test that never called Start leaves
        // images empty and checks nothing.
        channel.reset();
        link.reset();
        receiver.reset();
        if (images) {
            EXPECT_EQ(images->Violations(), std::vector<std::string>{});
            EXPECT_EQ(images->Opens(), images->Closes()) << "every open image is released exactly once";
            for (const auto& [carried, latest] : images->CloseValues())
                EXPECT_EQ(carried, latest) << "the release carries the latest access value";
        }
    }

    // The release needs no reply: the host may be done before the receiver has handled it.
    bool WaitForClose() const
    {
        // Waits until a release has arrived, then reports whether there was exactly one.
        test::Eventually([&] { return images->Closes() != 0; });
        return images->Closes() == 1;
    }

    // Lets read and write tests address a slot directly, without asking for the list first.
    bio::ImageEntry_t Entry(const sim::ImageSlot_t& slot) { return test::EntryOf(slot); }

    // Handed to the link as its abort event; nothing in this file sets it.
    thr::Event_t abort{true, false};
    std::unique_ptr<sim::Application_t> application;
    std::unique_ptr<sim::Images_t> images;
    std::unique_ptr<sim::Receiver_t> receiver;
    std::unique_ptr<ios::SerialLink_t> link;
    std::unique_ptr<bio::Channel_t> channel;
};

TEST_F(ImageChannel, ListsSlotsWithTheirCategoriesNamesFlagsAndDefinitions)
{
    sim::ImagesSetup_t setup;
    // Category 7 has an empty name, and category 9, used by slot 3, is not set up at all. Slot 2
    // has an empty name and slot 1 is read-only. Handles 300 and 65535 use both bytes of the
    // handle.
    setup.categories = {{1, "Waypoints"}, {2, "Splash"}, {7, ""}};
    setup.slots = {RandomSlot(10, 8, 0, 4, 6, 1), RandomSlot(11, 16, 1, 3, 5, 2), RandomSlot(300, 1, 2, 8, 10, 7),
                   RandomSlot(12, 4, 3, 2, 3, 9), RandomSlot(65535, 2, 0, 1, 1, 2)};
    setup.slots[1].readOnly = true;
    setup.slots[2].name = "";
    Start(setup);

    const auto list = channel->GetImageList();
    ASSERT_EQ(list.size(), 5u);
    // Expected in list order for slot categories 1, 2, 7, 9 and 2. The empty name of 7 and the
    // unlisted 9 both come back as "".
    const char* categories[] = {"Waypoints", "Splash", "", "", "Splash"};
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].handle, setup.slots[i].handle);
        EXPECT_EQ(list[i].readOnly, setup.slots[i].readOnly);
        EXPECT_EQ(list[i].name, setup.slots[i].name);
        EXPECT_EQ(list[i].categoryId, setup.slots[i].category);
        EXPECT_EQ(list[i].categoryName, categories[i]) << "category 9 was not listed";
        EXPECT_EQ(list[i].definition.GetBytes(), setup.slots[i].definition) << "kept byte for byte";
    }
    // Three requests of this kind, one for each category set up; listing opens no image.
    EXPECT_EQ(images->Count(890), 3u);
    EXPECT_EQ(images->Opens(), 0u);
}

TEST_F(ImageChannel, DemonstrationReceiverListsThreeCategoriesAndFiveSlotsAndReadsThemAll)
{
    const sim::ImagesSetup_t setup = sim::DemoImages();
    Start(setup);
    const auto list = channel->GetImageList();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(images->Count(890), 3u);
    std::set<std::string> categories;
    for (std::size_t i = 0; i < list.size(); ++i) {
        categories.insert(list[i].categoryName);
        EXPECT_EQ(list[i].readOnly, setup.slots[i].readOnly);
        // Each image gets a fresh progress with room for a megabyte.
        thr::Progress_t progress(1u << 20);
        Bytes info, pixels, refInfo, refPixels;
        channel->ReadImage(list[i], info, pixels, progress);
        sim::Images_t::ReferenceBitmap(setup.slots[i], refInfo, refPixels);
        EXPECT_EQ(info, refInfo) << list[i].name;
        EXPECT_EQ(pixels, refPixels) << list[i].name;
    }
    EXPECT_EQ(categories, (std::set<std::string>{"Waypoint symbols", "Splash screens", "Custom"}));
}

TEST_F(ImageChannel, ListRepliesOfOddShapes)
{
    sim::ImagesSetup_t setup;
    setup.slots = {RandomSlot(10, 8, 0, 4, 6)};
    // One whole entry (handle 10, flag 5: writable, category 0) and three bytes of another.
    setup.rawImageList = Bytes{10, 0, 5, 0, 11, 0, 1};
    Start(setup);
    const auto list = channel->GetImageList();
    // The three trailing bytes make no entry and are dropped, leaving only handle 10.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].readOnly);
    EXPECT_EQ(images->Count(890), 0u) << "no category was listed";
}

TEST_F(ImageChannel, NameWithoutItsTerminatorIsABadFrame)
{
    sim::ImagesSetup_t setup;
    setup.slots = {RandomSlot(10, 8, 0, 4, 6)};
    setup.rawImageName = Bytes{'a', 'b'};
    Start(setup);
    // A name that lacks its terminating byte fails the whole list, not just that entry.
    EXPECT_THROW(channel->GetImageList(), iol::BadFrame_t);
}

TEST_F(ImageChannel, ReadsEqualTheReceiversReferenceBitmapsForEveryOrientationAndDepth)
{
    sim::ImagesSetup_t setup;
    setup.readChunk = 37; // several data replies per image, split mid-row
    std::uint16_t handle = 1;
    // This builds 6 depths by 4 orientations, 24 slots with handles 1 to 24. With 5 rows of 7
    // pixels, a 32-bit slot holds 5 × 28 = 140 bytes, read in replies of 37, 37, 37 and 29. A
    // 1-bit slot's 20 bytes fit in one reply.
    for (unsigned bits : {1u, 2u, 4u, 8u, 16u, 32u})
        for (unsigned o = 0; o < 4; ++o)
            setup.slots.push_back(RandomSlot(handle++, bits, o, 5, 7));
    Start(setup);

    // One progress serves all 24 reads, so its count is the sum of every slot's pixel bytes.
    thr::Progress_t progress(1u << 30);
    std::uint32_t expectedBytes = 0;
    for (const auto& slot : setup.slots) {
        // Definition bytes 1 and 2 hold the depth and orientation that MakeDefinition was given.
        SCOPED_TRACE("bits " + std::to_string(slot.definition[1]) + " orientation " + std::to_string(slot.definition[2]));
        Bytes info, pixels, refInfo, refPixels;
        channel->ReadImage(Entry(slot), info, pixels, progress);
        sim::Images_t::ReferenceBitmap(slot, refInfo, refPixels);
        EXPECT_EQ(info, refInfo);
        EXPECT_EQ(pixels, refPixels);
        expectedBytes += static_cast<std::uint32_t>(slot.pixels.size());
    }
    EXPECT_EQ(progress.GetDone(), expectedBytes);
    // Each read opens its image once; TearDown checks that each was released.
    EXPECT_EQ(images->Opens(), setup.slots.size());
}

TEST_F(ImageChannel, WholeImageInOneReplyReadsByteExact)
{
    // 8 bits, 320 rows of 256 bytes: 80 KiB in one data reply, over 320 continuation pieces,
    // so their sequence numbers wrap past 255.
    sim::ImagesSetup_t setup;
    // 256 pixels of 8 bits make 256-byte rows with no padding, so 320 × 256 = 81920 bytes.
    setup.slots = {RandomSlot(30, 8, 0, 320, 256)};
    // A read chunk the size of the whole image makes the receiver answer with a single data reply.
    setup.readChunk = setup.slots[0].pixels.size();
    Start(setup);

    thr::Progress_t progress(1u << 30);
    Bytes info, pixels, refInfo, refPixels;
    channel->ReadImage(Entry(setup.slots[0]), info, pixels, progress);
    sim::Images_t::ReferenceBitmap(setup.slots[0], refInfo, refPixels);
    EXPECT_EQ(info, refInfo);
    EXPECT_EQ(pixels, refPixels);
    // Progress counts pixel bytes only, not the header or palette.
    EXPECT_EQ(progress.GetDone(), setup.slots[0].pixels.size());
}

TEST_F(ImageChannel, ImagesWithoutPixelBytesReadAndWrite)
{
    sim::ImagesSetup_t setup;
    // 0 rows of 16, 6 rows of width 0, and 0 by 0: each gives an empty pixel buffer.
    setup.slots = {RandomSlot(40, 8, 0, 0, 16), RandomSlot(41, 4, 1, 6, 0), RandomSlot(42, 16, 3, 0, 0)};
    Start(setup);

    for (const auto& slot : setup.slots) {
        SCOPED_TRACE(slot.handle);
        ASSERT_TRUE(slot.pixels.empty());
        thr::Progress_t progress(1u << 30);
        Bytes info, pixels, refInfo, refPixels;
        channel->ReadImage(Entry(slot), info, pixels, progress);
        sim::Images_t::ReferenceBitmap(slot, refInfo, refPixels);
        EXPECT_EQ(info, refInfo) << "a header of no rows or columns, and the palette";
        EXPECT_TRUE(pixels.empty());

        // Writes back the very header and palette just read, with no pixels.
        channel->WriteImage(Entry(slot), info, pixels, progress);
        // No pixel data was sent, so the slot's own progress stays at zero after both the read and
        // the write.
        EXPECT_EQ(progress.GetDone(), 0u);
    }
    EXPECT_EQ(images->Count(885), 0u) << "a write of no pixel bytes sends no data packet";
    EXPECT_EQ(images->Count(887), 3u) << "each write still sends its palette";
}

TEST_F(ImageChannel, WriteThenReadGivesBackWhatWasWritten)
{
    sim::ImagesSetup_t setup;
    // 8 bits, 100 bytes a row, 10 rows: 1000 stored bytes.
    auto indexed = RandomSlot(20, 8, 1, 10, 100);
    // Sixteen bits times 9 pixels is 144 bits, padded to 20-byte rows, which makes 120 bytes over
    // 6 rows.
    auto trueColour = RandomSlot(21, 16, 3, 6, 9);
    setup.slots = {indexed, trueColour};
    Start(setup);

    for (const auto* source : {&indexed, &trueColour}) {
        // The bitmap of other contents for the same slot layout.
        auto other = RandomSlot(static_cast<std::uint16_t>(source->handle + 100), source->definition[1],
                                source->definition[2], source->definition[4], source->definition[6]);
        // The different handle only reseeds the generator. Handle and definition are then set to
        // the source's, so the new bitmap has exactly the target slot's layout.
        other.handle = source->handle;
        other.definition = source->definition;
        Bytes info, pixels;
        sim::Images_t::ReferenceBitmap(other, info, pixels);

        thr::Progress_t progress(1u << 30);
        channel->WriteImage(Entry(*source), info, pixels, progress);
        // The write reports the slot's stored size, 1000 bytes for the indexed slot. This is
        // checked before the read below adds to the same progress.
        EXPECT_EQ(progress.GetDone(), source->pixels.size());

        Bytes readInfo, readPixels;
        channel->ReadImage(Entry(*source), readInfo, readPixels, progress);
        EXPECT_EQ(readInfo, info);
        EXPECT_EQ(readPixels, pixels);
    }
    const std::vector<std::size_t> chunks = images->WrittenChunks();
    ASSERT_GE(chunks.size(), 3u);
    // The first write's 1000 bytes go out as 496 + 496 + 8; later entries belong to the
    // true-colour write.
    EXPECT_EQ(std::vector<std::size_t>(chunks.begin(), chunks.begin() + 3), (std::vector<std::size_t>{496, 496, 8}));
    // The true-colour write is the last one, and its palette goes out as three zero words rather
    // than the masks the slot holds.
    EXPECT_EQ(images->WrittenPalette(), Bytes(12, 0)) << "a true-colour write sends three zero words";
}

TEST_F(ImageChannel, BitmapThatDoesNotFitIsRefusedBeforeTheImageIsOpened)
{
    sim::ImagesSetup_t setup;
    setup.slots = {RandomSlot(20, 4, 0, 2, 3)};
    Start(setup);
    Bytes info, pixels;
    // The reference of an 8-bit slot of the same size brings a full 256-entry palette, more than
    // the 4-bit slot can hold.
    sim::Images_t::ReferenceBitmap(RandomSlot(20, 8, 0, 2, 3), info, pixels); // 8-bit, full palette
    pixels[0] = 16; // an index the 4-bit slot does not have
    thr::Progress_t progress;
    EXPECT_THROW(channel->WriteImage(Entry(setup.slots[0]), info, pixels, progress), bio::ImageMismatch_t);
    pixels.resize(pixels.size() - 1);
    // The bitmap still holds index 16 but now raises InvalidBitmap, so its size is checked before
    // its indices.
    EXPECT_THROW(channel->WriteImage(Entry(setup.slots[0]), info, pixels, progress), bio::InvalidBitmap_t);
    // Both refusals happen before the image is opened.
    EXPECT_EQ(images->Opens(), 0u);
}

// One corrupted-read case. reply and data go to the sim as its raw data reply, and name labels the
// test instance.
struct ReadFault {
    const char* name;
    unsigned reply;
    Bytes data;
    int line; // of the failure; 0: the image reads as zeros
};

// Reuses the fixture, so TearDown also checks opens against closes after each fault.
class ReadFaults : public ImageChannel, public ::testing::WithParamInterface<ReadFault> {};

TEST_P(ReadFaults, ShortOrOverlongDataFailsAndTheImageIsReleasedOnce)
{
    const ReadFault& f = GetParam();
    sim::ImagesSetup_t setup;
    setup.slots = {RandomSlot(5, 8, 0, 4, 8)}; // 32 stored bytes
    // Two data replies of 16 bytes each make up the image.
    setup.readChunk = 16;
    // The access value of the fault reply is whatever the host sent last; the sim checks the
    // next request against its own latest value, so faults carry none of their own.
    setup.rawDataReply = std::make_pair(f.reply, f.data);
    Start(setup);
    thr::Progress_t progress(1000);
    Bytes info, pixels;
    // A line of 0 means the read must succeed, with every pixel coming back zero.
    if (f.line == 0) {
        channel->ReadImage(Entry(setup.slots[0]), info, pixels, progress);
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](auto b) { return b == 0; }));
    } else {
        try {
            channel->ReadImage(Entry(setup.slots[0]), info, pixels, progress);
            ADD_FAILURE() << "read succeeded";
        } catch (const iol::Exception_t& e) {
            // The raise must come from the channel, at the line the case names, with an empty
            // message.
            EXPECT_STREQ(e.GetSourceFile(), "BIO_Channel");
            EXPECT_EQ(e.GetLine(), f.line);
            EXPECT_STREQ(e.what(), "");
        }
        // A failed read leaves info untouched.
        EXPECT_TRUE(info.empty());
    }
    // The release may arrive after the read has returned, hence the wait.
    ASSERT_TRUE(WaitForClose());
    EXPECT_EQ(images->Opens(), 1u);
}

// Empty and three-byte replies fail at the same line; both are shorter than the four leading bytes
// the other cases carry. Sending 4 + 17 bytes as the second reply brings 16 + 17 = 33 pixel bytes
// into a 32-byte image. A first reply of four zero bytes alone ends the read, and the image comes
// back as zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFaults,
    testing::Values(ReadFault{"EmptyReply", 1, {}, 148}, ReadFault{"ThreeBytes", 2, {1, 2, 3}, 148},
                    ReadFault{"MoreThanTheImageHolds", 2, Bytes(4 + 17, 9), 172},
                    ReadFault{"FirstReplyEndsTheImage", 1, Bytes(4, 0), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageChannel, TimeOutAfterTheOpenStillReleasesTheImage)
{
    sim::ImagesSetup_t setup;
    setup.slots = {RandomSlot(5, 8, 0, 4, 8)};
    // The sim stays silent where the palette reply is due, after the image is open.
    setup.silentPalette = true;
    Start(setup);
    // Shortens the link's default timeout so that the silent reply times out quickly.
    link->SetDefaultTimeout(300);
    thr::Progress_t progress;
    Bytes info, pixels;
    EXPECT_THROW(channel->ReadImage(Entry(setup.slots[0]), info, pixels, progress), glo::Timeout_t);
    // Even after the timeout, the image is released exactly once.
    ASSERT_TRUE(WaitForClose());
}

} // namespace
