/*
 * Checks the block framing: Transmitter_t turns a frame into DLE, id, size, data and checksum with
 * each 0x10 doubled, followed by DLE ETX, and Receiver_t rebuilds frames from bytes fed in pieces
 * of any size. A bad block is raised as BadRcvBlock_t carrying the block's first byte, and the
 * bytes after it are kept for FeedKept. FeedAll reproduces that order: Feed a piece, drain
 * FeedKept, take every finished frame. Random streams check the round trip under every chunking
 * and amid DLE noise, and hand-made streams cover stray, cut-off and malformed blocks.
 */
#include "ios/IOS_Exception.h"
#include "ios/IOS_Framing.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A transmitter with no port, used only to build the bytes of a block; nothing is written.
Bytes Wire(const iol::Frame_t& frame)
{
    thr::Event_t abort(true, false);
    ios::Transmitter_t transmitter(nullptr, abort);
    return transmitter.Build(frame);
}

TEST(Transmitter, BlocksOnTheWire)
{
    // For example, id 0x10, size 1, data 0x10 sum to 0x21, so the checksum is 0x100 − 0x21 = 0xDF;
    // both 0x10 bytes are doubled, and 0x03 is never escaped inside a block.
    struct Case {
        const char* name;
        iol::Frame_t frame;
        Bytes wire;
    } cases[] = {
        {"id and data 0x10 doubled", iol::Frame_t(0x10, Bytes{0x10}), {0x10, 0x10, 0x10, 0x01, 0x10, 0x10, 0xDF, 0x10, 0x03}},
        {"checksum 0x10 doubled", iol::Frame_t(0xF0, Bytes{}), {0x10, 0xF0, 0x00, 0x10, 0x10, 0x10, 0x03}},
        {"id 3 is the ETX value", iol::Frame_t(3, Bytes{}), {0x10, 0x03, 0x00, 0xFD, 0x10, 0x03}},
        {"ack", iol::Frame_t(6, Bytes{0x22, 0}), {0x10, 0x06, 0x02, 0x22, 0x00, 0xD6, 0x10, 0x03}},
        {"size 0x10 doubled", iol::Frame_t(1, Bytes(16, 0)), [] {
             Bytes w{0x10, 0x01, 0x10, 0x10};
             w.insert(w.end(), 16, 0);
             w.insert(w.end(), {0xEF, 0x10, 0x03});
             return w;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Wire(c.frame), c.wire) << c.name;
}

TEST(Transmitter, RefusesWhatDoesNotFitOneBlock)
{
    // The size and id each fit in one byte, so 256 data bytes or id 256 raise OutOfRange_t; 255
    // bytes of 0x10 still fit even though they double on the wire.
    EXPECT_THROW(Wire(iol::Frame_t(1, Bytes(256, 0))), glo::OutOfRange_t);
    EXPECT_THROW(Wire(iol::Frame_t(256)), glo::OutOfRange_t);
    EXPECT_NO_THROW(Wire(iol::Frame_t(255, Bytes(255, 0x10))));
    EXPECT_THROW(ios::LowLevelFrame_t(iol::Frame_t(300)), glo::Assert_t);
}

// Feeds bytes and collects the frames and bad-block reports in order.
struct Fed {
    std::vector<iol::Frame_t> frames;
    // First bytes of the blocks reported bad, in the order the reports came.
    std::vector<std::uint32_t> badFirstBytes;
};

Fed FeedAll(ios::Receiver_t& receiver, const Bytes& bytes, std::size_t chunk)
{
    Fed fed;
    Bytes pending(bytes);
    while (!pending.empty()) {
        // The last piece may be shorter than chunk.
        const std::size_t n = std::min(chunk, pending.size());
        Bytes piece(pending.begin(), pending.begin() + static_cast<long>(n));
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(n));
        try {
            receiver.Feed(piece.data(), piece.size());
        } catch (const ios::BadRcvBlock_t& bad) {
            fed.badFirstBytes.push_back(bad.GetFirstByte());
        }
        for (bool more = true; more;) { // what followed a bad block, as Read would feed it
            try {
                more = receiver.FeedKept();
            } catch (const ios::BadRcvBlock_t& bad) {
                fed.badFirstBytes.push_back(bad.GetFirstByte());
            }
        }
        // Frames are taken after every piece, so they come out in stream order whatever the
        // chunking.
        while (receiver.HasFrame())
            fed.frames.push_back(receiver.TakeFrame());
    }
    return fed;
}

TEST(Receiver, StreamsOfRandomFramesInAnyChunking)
{
    // A fixed seed makes every run feed the same stream.
    std::mt19937 random(7);
    std::vector<iol::Frame_t> frames;
    Bytes stream;
    for (int i = 0; i < 300; ++i) {
        // Sizes from 0 to 255, with about a third of the bytes 0x10 to exercise doubling.
        Bytes data(random() % 256, 0);
        for (auto& b : data)
            b = random() % 3 == 0 ? 0x10 : static_cast<std::uint8_t>(random());
        // Ids cycle through 0 to 255, so ids 3 and 0x10 both appear.
        frames.emplace_back(static_cast<std::uint16_t>(i % 256), data);
        const Bytes w = Wire(frames.back());
        stream.insert(stream.end(), w.begin(), w.end());
        if (i % 7 == 0)
            stream.insert(stream.end(), {0x03, 0x55, 0x10, 0x03}); // noise between blocks
    }
    // From single bytes up to the whole stream at once, every split must give the same frames and
    // no bad block.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{256}, stream.size()}) {
        ios::Receiver_t receiver(nullptr);
        const Fed fed = FeedAll(receiver, stream, chunk);
        EXPECT_TRUE(fed.badFirstBytes.empty()) << "chunk " << chunk;
        EXPECT_EQ(fed.frames, frames) << "chunk " << chunk;
    }
}

// A block as its layout gives it, written here apart from the transmitter: DLE, then id, size,
// data and checksum with every 0x10 doubled, then DLE ETX.
Bytes ModelBlock(std::uint8_t id, const Bytes& data)
{
    Bytes body{id, static_cast<std::uint8_t>(data.size())};
    body.insert(body.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto b : body)
        sum += b;
    // The checksum makes body plus checksum a multiple of 256; the outer % 256 turns a sum of 0
    // into 0 rather than 256. For id 0x22 with data 1, 2 the sum is 0x25, giving 0xDB.
    body.push_back(static_cast<std::uint8_t>((256 - sum % 256) % 256));
    Bytes wire{0x10};
    for (auto b : body) {
        wire.push_back(b);
        if (b == 0x10)
            wire.push_back(0x10);
    }
    wire.insert(wire.end(), {0x10, 0x03});
    return wire;
}

// "DLE DLE" and "DLE ETX" between blocks are noise. Runs of them in any mix, before blocks of
// every kind (ids 0x10 and 3 above all, which the noise could join), lose no block and refuse
// nothing, however the bytes arrive. Reproducible from each seed.
TEST(Receiver, RandomDleNoiseBetweenBlocksLosesNoBlock)
{
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 random(seed);
        const std::uint8_t ids[] = {0x10, 0x03, 0x06, 0x15, 0x22, 0x45, 0xFF, 0x00};
        std::vector<iol::Frame_t> frames;
        Bytes stream;
        for (int i = 0; i < 300; ++i) {
            // Up to five noise pairs come before each block, each one DLE DLE or DLE ETX.
            const int pairs = static_cast<int>(random() % 6);
            for (int p = 0; p < pairs; ++p)
                stream.insert(stream.end(), {0x10, random() % 2 == 0 ? std::uint8_t{0x10} : std::uint8_t{0x03}});
            // A quarter of the ids are random; the rest come from a list that includes 0x10 and 3,
            // the bytes that follow DLE in noise.
            const std::uint8_t id = random() % 4 == 0 ? static_cast<std::uint8_t>(random()) : ids[random() % 8];
            Bytes data(random() % 12, 0);
            for (auto& b : data) {
                const unsigned pick = random() % 4;
                // Data is rich in 0x10 and 0x03 so escaped bytes sit next to noise-like pairs.
                b = pick == 0 ? 0x10 : pick == 1 ? 0x03 : static_cast<std::uint8_t>(random());
            }
            frames.emplace_back(id, data);
            const Bytes block = ModelBlock(id, data);
            stream.insert(stream.end(), block.begin(), block.end());
        }
        for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{64}, stream.size()}) {
            ios::Receiver_t receiver(nullptr);
            const Fed fed = FeedAll(receiver, stream, chunk);
            EXPECT_TRUE(fed.badFirstBytes.empty()) << "seed " << seed << ", chunk " << chunk;
            EXPECT_EQ(fed.frames, frames) << "seed " << seed << ", chunk " << chunk;
        }
    }
}

TEST(Receiver, HandMadeBlocks)
{
    const Bytes good = Wire(iol::Frame_t(0x22, Bytes{1, 2}));
    // Appends a known good block after each case's bytes, so every case also checks that the good
    // block survives what came before.
    auto with = [&](Bytes before) {
        before.insert(before.end(), good.begin(), good.end());
        return before;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::uint32_t> bad; // first bytes of the blocks reported bad
        // Number of frames that must come out.
        std::size_t frames;
    } cases[] = {
        {"id 0x10 with data 0x10", {0x10, 0x10, 0x10, 0x01, 0x10, 0x10, 0xDF, 0x10, 0x03}, {}, 1},
        {"DLE ETX while idle", with({0x10, 0x03}), {}, 1},
        {"DLE DLE ETX while idle", with({0x10, 0x10, 0x03}), {}, 1},
        {"DLE DLE while idle", with({0x10, 0x10}), {}, 1},
        {"DLE DLE while idle, then id 0x10", {0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x10, 0x10, 0xDF, 0x10, 0x03}, {}, 1},
        {"DLE ETX while idle, then id 3", {0x10, 0x03, 0x10, 0x03, 0x01, 0x10, 0x10, 0xEC, 0x10, 0x03}, {}, 1},
        {"DLE DLE DLE ETX while idle, then id 3",
         {0x10, 0x10, 0x10, 0x03, 0x10, 0x03, 0x01, 0x10, 0x10, 0xEC, 0x10, 0x03}, {}, 1},
        {"id 0x10 with a bad checksum", with({0x10, 0x10, 0x10, 0x00, 0x55, 0x10, 0x03}), {0x10}, 1},
        {"id 3", {0x10, 0x03, 0x01, 0x10, 0x10, 0xEC, 0x10, 0x03}, {}, 1},
        {"stray DLE before a block", with({0x10}), {}, 1},
        {"stray bytes", with({0x00, 0xFF, 0x03, 0x42}), {}, 1},
        {"lone DLE in a block drops it", with({0x10, 0x22, 0x01, 0x10, 0x55}), {}, 1},
        {"cut-off block, next one complete", with({0x10, 0x22, 0x05, 0x01, 0x02}), {}, 1},
        {"size disagrees, next block still arrives",
         with({0x10, 0x33, 0x05, 0x01, 0xC7, 0x10, 0x03}), {0x33}, 1},
        {"bad checksum", with({0x10, 0x33, 0x00, 0x00, 0x10, 0x03}), {0x33}, 1},
        {"too short", with({0x10, 0x33, 0x10, 0x03}), {0x33}, 1},
        {"overlong block is bounded and reported", with([] {
             Bytes b{0x10, 0x44, 0xFF};
             b.insert(b.end(), 5000, 0x01);
             b.insert(b.end(), {0x10, 0x03});
             return b;
         }()), {0x44}, 1},
    };
    // For example, "DLE ETX while idle, then id 3" is noise 10 03 followed by a block of id 3,
    // size 1 and data 0x10 (doubled), whose sum 0x14 gives checksum 0xEC. Lone DLEs and cut-off
    // blocks are dropped without a report; a wrong size, wrong checksum or overlong block is
    // reported by its id.
    for (const auto& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, c.bytes.size()}) {
            ios::Receiver_t receiver(nullptr);
            const Fed fed = FeedAll(receiver, c.bytes, chunk);
            EXPECT_EQ(fed.badFirstBytes, c.bad) << c.name << ", chunk " << chunk;
            ASSERT_EQ(fed.frames.size(), c.frames) << c.name << ", chunk " << chunk;
        }
    }
    ios::Receiver_t receiver(nullptr);
    const Fed fed = FeedAll(receiver, cases[0].bytes, 1);
    // The first case decodes to id 16 with data 16 once the doubled DLEs are undone.
    EXPECT_EQ(fed.frames.at(0), iol::Frame_t(16, Bytes{16}));
}

TEST(Receiver, BadBlockMessageDumpsTheBlock)
{
    ios::Receiver_t receiver(nullptr);
    // Id 0x33 and size 0 need checksum 0xCD, so the checksum 0x00 makes the block bad.
    const Bytes bytes{0x10, 0x33, 0x00, 0x00, 0x10, 0x03};
    try {
        receiver.Feed(bytes.data(), bytes.size());
        FAIL() << "accepted";
    } catch (const ios::BadRcvBlock_t& bad) {
        // The dump lists id, size and checksum as 33 00 00, pads the hex column, and shows the
        // same bytes as text, with 0x33 as '3' and the zeros as dots.
        EXPECT_EQ(std::string(bad.what()),
                  "RcvBlock: (ID,SZ,DATA,CKSM)\n0000: 33 00 00 " + std::string(39, ' ') + "  3..\n");
    }
}

} // namespace
