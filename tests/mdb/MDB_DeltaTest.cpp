// The coordinate delta decoder: widths, sign modes, escapes, extra fields, block edges and the
// end of the stream or of the sub-file; and 10 000 random lines encoded by the test builder
// and read back with their bounds.

#include "tests/mdb/MDB_TestTiles.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace mdbtest;
using tiletest::Point;

// Streams placed in a sub-file of an image, decoded through a tile record's RGN handle.
class Streams {
public:
    // Appends a stream at the given offset (padding with 0xEE before it); returns its position.
    std::uint32_t Add(const std::vector<std::uint8_t>& stream, std::size_t at = 0)
    {
        if (at < bytes.size())
            at = bytes.size();
        bytes.resize(at, 0xEE);
        bytes.insert(bytes.end(), stream.begin(), stream.end());
        return static_cast<std::uint32_t>(at);
    }

    void Open()
    {
        image = OpenImage({{"S.RGN", bytes}});
        ASSERT_EQ(MDB_file_open(mpl::MapVolume_t(image), &tile.rgn_file, "S.RGN"), MDB_OK);
    }

    // Decodes the stream at position of length bytes.
    std::vector<MPL_point_type> Decode(std::uint32_t position, std::uint32_t length, unsigned bits, std::uint8_t flags,
                                       Point start, MPL_delta_stream_type* result = nullptr, std::uint16_t request = 1)
    {
        EXPECT_EQ(MDB_file_seek(&tile.rgn_file, static_cast<std::int32_t>(position), 0), static_cast<std::int32_t>(position));
        MPL_delta_stream_type stream{};
        stream.shift = static_cast<std::uint8_t>(bits);
        stream.flags = flags;
        stream.length = length;
        stream.start_lat = start.lat;
        stream.start_lon = start.lon;
        stream.tile = &tile;
        std::vector<MPL_point_type> points;
        const std::uint32_t n = MPL_UnpackDeltas(stream, points, request);
        EXPECT_EQ(n, points.size());
        if (result != nullptr)
            *result = stream;
        return points;
    }

    std::vector<std::uint8_t> bytes;
    mpl::DiskImage_t image;
    MDB_map_info_type tile;
};

// Bits written least significant first.
class Bits {
public:
    Bits& Put(std::uint32_t value, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i, ++m_count) {
            if (m_count % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() = static_cast<std::uint8_t>(bytes.back() | (1u << (m_count % 8)));
        }
        return *this;
    }
    std::vector<std::uint8_t> bytes;

private:
    unsigned m_count = 0;
};

std::vector<std::uint8_t> WithHeader(std::uint8_t header, const Bits& bits)
{
    std::vector<std::uint8_t> stream{header};
    stream.insert(stream.end(), bits.bytes.begin(), bits.bytes.end());
    return stream;
}

std::vector<MPL_point_type> Pts(std::initializer_list<std::pair<std::int32_t, std::int32_t>> latLon)
{
    std::vector<MPL_point_type> points;
    for (const auto& [lat, lon] : latLon)
        points.push_back({lat, lon});
    return points;
}

TEST(DeltaDecoder, EdgeCasesOfWidthsSignsEscapesAndExtras)
{
    constexpr unsigned kBits = 24; // deltas shifted left by 8
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        std::uint8_t flags;
        std::vector<MPL_point_type> points;
    };
    const Case cases[] = {
        // Header 0: both widths 2; sign bits 0 0 make 3-bit signed deltas: (+3, -4 escape...) use +3, -3.
        {"header 0, signed 3-bit deltas", WithHeader(0x00, Bits().Put(0, 1).Put(0, 1).Put(3, 3).Put(0b101, 3).Put(0b111, 3).Put(1, 3)),
         0, Pts({{0, 0}, {-3 << 8, 3 << 8}, {-2 << 8, 2 << 8}})},
        // Width code 1 (3 bits) signed is 4 bits: the escape 0b1000 then 1 gives 2^3, then -1 gives -2^3.
        {"escapes lengthen the next value", WithHeader(0x11, Bits().Put(0, 1).Put(0, 1).Put(0b1000, 4).Put(1, 4).Put(0b1000, 4).Put(0b1111, 4)),
         0, Pts({{0, 0}, {-8 << 8, 8 << 8}})},
        {"two escapes", WithHeader(0x11, Bits().Put(0, 1).Put(0, 1).Put(0b1000, 4).Put(0b1000, 4).Put(2, 4).Put(0, 4).Put(0, 3)),
         0, Pts({{0, 0}, {0, 16 << 8}})},
        // Fixed signs: longitude negative, latitude positive; magnitude 5 is -5 before the shift.
        {"fixed-sign axes", WithHeader(0x11, Bits().Put(1, 1).Put(1, 1).Put(1, 1).Put(0, 1).Put(5, 3).Put(2, 3).Put(1, 3).Put(1, 3)),
         0, Pts({{0, 0}, {2 << 8, -5 << 8}, {3 << 8, -6 << 8}})},
        // One extra bit per point: consumed, the latitude's low byte cleared; with flags 3 the
        // bit goes into bit 0 (the first point's bit is added to its latitude).
        {"extra bit, not kept", WithHeader(0x11, Bits().Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(3, 3).Put(1, 3).Put(1, 1)),
         1, Pts({{0x10, 0}, {(1 << 8), 3 << 8}})},
        {"extra bit into the latitude", WithHeader(0x11, Bits().Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(3, 3).Put(1, 3).Put(1, 1)),
         3, Pts({{0x11, 0}, {(1 << 8) | 1, 3 << 8}})},
        // Only the header byte and the sign bits: the first point alone.
        {"only the sign bits", WithHeader(0x55, Bits().Put(0, 1).Put(0, 1)), 0, Pts({{0x10, 0}})},
        {"only the header byte", {0x55}, 0, Pts({{0x10, 0}})},
        // A described extra field of 3 bits behind a presence bit (v = 0b0101).
        {"a described extra field", WithHeader(0x11, Bits().Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(0b0101, 4).Put(1, 1).Put(6, 3)
                                                      .Put(2, 3).Put(1, 3).Put(0, 1).Put(1, 3).Put(1, 3).Put(1, 1).Put(7, 3)),
         4, Pts({{0x10, 0}, {1 << 8, 2 << 8}, {2 << 8, 3 << 8}})},
        {"a described stream without an extra field", WithHeader(0x11, Bits().Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(0, 1).Put(2, 3).Put(1, 3)),
         4, Pts({{0x10, 0}, {(1 << 8) | 0x10, 2 << 8}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Streams s;
        const std::uint32_t at = s.Add(c.stream, 3);
        s.Open();
        const Point start = c.points.front().lat == 0x11 ? Point{0x10, 0} : Point{c.points.front().lat, c.points.front().lon};
        EXPECT_EQ(s.Decode(at, static_cast<std::uint32_t>(c.stream.size()), kBits, c.flags, start), c.points);
    }
}

TEST(DeltaDecoder, BoundsLeaveOutTheExtraValueButSeeTheClearedByte)
{
    Streams s;
    // Flags 3: lat +1 with extra 1 each point: latitudes 0x100|1, 0x200|1; the bounds see 0x100, 0x200.
    const auto stream = WithHeader(0x11, Bits().Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(0, 1)
                                             .Put(1, 3).Put(1, 3).Put(1, 1).Put(1, 3).Put(1, 3).Put(1, 1).Put(0, 2));
    const std::uint32_t at = s.Add(stream);
    s.Open();
    MPL_delta_stream_type result{};
    const auto points = s.Decode(at, static_cast<std::uint32_t>(stream.size()), 24, 3, {0x7F, 0x1000}, &result);
    EXPECT_EQ(points, Pts({{0x7F, 0x1000}, {0x101, 0x1100}, {0x201, 0x1200}}));
    EXPECT_EQ(result.north, 0x200);
    EXPECT_EQ(result.south, 0x7F);
    EXPECT_EQ(result.east, 0x1200);
    EXPECT_EQ(result.west, 0x1000);
    // Without a request the points are not stored but the bounds are the same.
    MPL_delta_stream_type quiet{};
    EXPECT_TRUE(s.Decode(at, static_cast<std::uint32_t>(stream.size()), 24, 3, {0x7F, 0x1000}, &quiet, 0).empty());
    EXPECT_EQ(quiet.north, 0x200);
    EXPECT_EQ(quiet.east, 0x1200);
}

TEST(DeltaDecoder, BlockEdgesAndTheEndOfTheSubFile)
{
    // A long stream of +1/+1 steps with 2-bit fixed widths: 4 bits a point.
    Bits bits;
    bits.Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1);
    for (int i = 0; i < 2001; ++i) // an odd count: no padding
        bits.Put(1, 2).Put(1, 2);
    const auto stream = WithHeader(0x00, bits);
    std::vector<MPL_point_type> expected;
    for (int i = 0; i <= 2001; ++i)
        expected.push_back({i << 8, i << 8});
    for (const std::size_t at : {std::size_t{511}, std::size_t{510}, std::size_t{509}, std::size_t{508}, std::size_t{0}, std::size_t{1023}}) {
        SCOPED_TRACE(at);
        Streams s;
        const std::uint32_t position = s.Add(stream, at);
        s.Add({0x00, 0x00, 0x00, 0x00}); // bytes after the stream are not its own
        s.Open();
        EXPECT_EQ(s.Decode(position, static_cast<std::uint32_t>(stream.size()), 24, 0, {0, 0}), expected);
    }
    // A length past the end of the sub-file: the stream ends with the file, never on old bytes.
    Streams cut;
    const std::uint32_t position = cut.Add(stream, 700);
    cut.Open();
    const auto points = cut.Decode(position, static_cast<std::uint32_t>(stream.size()) + 5000, 24, 0, {0, 0});
    EXPECT_EQ(points, expected);
    // A length shorter than the stream ends it where the length does: 10 bytes hold the
    // header, the sign bits and 17 whole points after the first.
    EXPECT_EQ(cut.Decode(position, 10, 24, 0, {0, 0}).size(), 18u);
    // A stream that starts at the end of the file has only its first point.
    EXPECT_EQ(cut.Decode(static_cast<std::uint32_t>(cut.bytes.size()), 100, 24, 0, {5, 6}), Pts({{5, 6}}));
    EXPECT_EQ(cut.Decode(position, 0, 24, 0, {5, 6}), Pts({{5, 6}}));
}

TEST(DeltaDecoder, AWideningShiftOf32BitsAndWrappingCoordinates)
{
    Streams s;
    // Bits per coordinate 32: no shift; fixed positive 23-bit deltas from near the top wrap.
    const auto stream = WithHeader(0xFF, Bits().Put(1, 1).Put(0, 1).Put(1, 1).Put(1, 1).Put(0x7FFFFF, 23).Put(0x7FFFFF, 23).Put(0, 2));
    const std::uint32_t at = s.Add(stream);
    s.Open();
    MPL_delta_stream_type result{};
    const auto points = s.Decode(at, static_cast<std::uint32_t>(stream.size()), 32, 0, {INT32_MIN + 5, INT32_MAX - 5}, &result);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].lon, static_cast<std::int32_t>(std::uint32_t{INT32_MAX} - 5 + 0x7FFFFF));
    EXPECT_EQ(points[1].lat, static_cast<std::int32_t>(0x80000005u - 0x7FFFFFu)); // the negative axis wraps to the top
    EXPECT_EQ(result.north, points[1].lat);
    EXPECT_EQ(result.east, points[1].lon); // relative to the start, so the wrap keeps it east
    EXPECT_EQ(result.west, INT32_MAX - 5);
}

// ---- Random lines ------------------------------------------------------------------------

struct Model {
    std::vector<MPL_point_type> points;
    std::int32_t north, east, south, west;
    Point start;
    std::uint8_t flags;
};

// What the decoder must give for a line encoded from these points with these options.
Model Expect(const std::vector<Point>& p, const tiletest::StreamOptions& options, bool toLat)
{
    Model m{};
    const bool extra = options.extraBits > 0;
    m.flags = options.described ? 4 : extra ? (toLat ? 3 : 1) : 0;
    m.start = p[0];
    if (toLat)
        m.start.lat = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0].lat) & ~0xFFu);
    const auto extraOf = [&](std::size_t i) -> std::uint32_t {
        const bool present = i < options.present.size() ? options.present[i] : true;
        return present && i < options.extras.size() ? options.extras[i] : 0;
    };
    m.north = m.south = m.start.lat;
    std::int32_t eastRel = 0;
    std::int32_t westRel = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        std::int32_t lat = p[i].lat;
        if (i == 0) {
            lat = toLat ? static_cast<std::int32_t>(static_cast<std::uint32_t>(m.start.lat) + extraOf(0)) : m.start.lat;
        } else if (extra) {
            const auto cleared = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[i].lat) & ~0xFFu);
            m.north = std::max(m.north, cleared);
            m.south = std::min(m.south, cleared);
            lat = toLat ? static_cast<std::int32_t>(static_cast<std::uint32_t>(cleared) | extraOf(i)) : cleared;
        } else {
            m.north = std::max(m.north, lat);
            m.south = std::min(m.south, lat);
        }
        if (i > 0) {
            const auto rel = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[i].lon) - static_cast<std::uint32_t>(p[0].lon));
            eastRel = std::max(eastRel, rel);
            westRel = std::min(westRel, rel);
        }
        m.points.push_back({lat, p[i].lon});
    }
    m.east = static_cast<std::int32_t>(static_cast<std::uint32_t>(eastRel) + static_cast<std::uint32_t>(p[0].lon));
    m.west = static_cast<std::int32_t>(static_cast<std::uint32_t>(westRel) + static_cast<std::uint32_t>(p[0].lon));
    return m;
}

TEST(DeltaDecoder, TenThousandRandomLinesReadBackWithTheirBounds)
{
    std::mt19937 random(20260514);
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    struct Line {
        std::uint32_t position;
        std::uint32_t length;
        unsigned bits;
        Model model;
    };
    std::vector<Line> lines;
    Streams s;
    int codesSeen[2][16] = {};
    int escapes = 0;
    int fixedAxes = 0;
    int extraLines = 0;
    int ambiguous = 0;
    while (lines.size() < 10000) {
        const unsigned bits = static_cast<unsigned>(uniform(8, 32));
        tiletest::StreamOptions options;
        options.lonCode = static_cast<int>(uniform(-1, 15));
        options.latCode = static_cast<int>(uniform(-1, 15));
        const int extraKind = static_cast<int>(uniform(0, 3)); // none, implied kept, implied into latitude, described
        bool toLat = false;
        if (extraKind == 1 || extraKind == 2) {
            options.extraBits = 1;
            toLat = extraKind == 2;
        } else if (extraKind == 3) {
            options.described = true;
            options.extraBits = static_cast<unsigned>(uniform(0, 8));
            options.presenceBit = options.extraBits > 0 && uniform(0, 1) == 1;
        }
        // Extra bits need a level unit of at least a byte so that the low byte stays free.
        const unsigned levelBits = options.extraBits > 0 ? std::min(bits, 24u) : bits;
        const unsigned levelShift = (32 - levelBits) % 32;
        const std::size_t count = static_cast<std::size_t>(uniform(0, 9) == 0 ? uniform(100, 600) : uniform(1, 40));
        // Per axis: all positive, all negative or mixed; magnitudes that sometimes need escapes.
        const auto axisSign = [&] { return static_cast<int>(uniform(0, 2)); };
        const int lonMode = axisSign();
        const int latMode = axisSign();
        const auto width = [&](int code) { return code < 0 ? 12u : (code < 10 ? code + 2u : 2u * code - 7u); };
        bool wide = false; // a delta past its width: escapes on a signed axis
        const auto delta = [&](int mode, int code) {
            const unsigned w = width(code);
            const std::int64_t most = uniform(0, 7) == 0 ? (std::int64_t{1} << std::min(w + 2, 24u)) : (std::int64_t{1} << w) - 1;
            std::int64_t d = uniform(0, most);
            wide = wide || (code >= 0 && d >= (std::int64_t{1} << w));
            if (mode == 1 || (mode == 2 && uniform(0, 1) == 1))
                d = -d;
            return d;
        };
        std::vector<Point> points(count);
        points[0].lat = static_cast<std::int32_t>(static_cast<std::uint32_t>(uniform(INT32_MIN, INT32_MAX)) & ~((std::uint32_t{1} << levelShift) - 1));
        points[0].lon = static_cast<std::int32_t>(static_cast<std::uint32_t>(uniform(INT32_MIN, INT32_MAX)) & ~((std::uint32_t{1} << levelShift) - 1));
        for (std::size_t i = 1; i < count; ++i) {
            points[i].lat = static_cast<std::int32_t>(static_cast<std::uint32_t>(points[i - 1].lat) +
                                                      (static_cast<std::uint32_t>(delta(latMode, options.latCode)) << levelShift));
            points[i].lon = static_cast<std::int32_t>(static_cast<std::uint32_t>(points[i - 1].lon) +
                                                      (static_cast<std::uint32_t>(delta(lonMode, options.lonCode)) << levelShift));
        }
        if (options.extraBits > 0) {
            for (std::size_t i = 0; i < count; ++i) {
                options.extras.push_back(static_cast<std::uint32_t>(uniform(0, (1 << options.extraBits) - 1)));
                options.present.push_back(!options.presenceBit || uniform(0, 3) != 0);
            }
            if (toLat)
                for (std::size_t i = 0; i < count; ++i)
                    points[i].lat = static_cast<std::int32_t>((static_cast<std::uint32_t>(points[i].lat) & ~0xFFu) | options.extras[i]);
        }
        // Sign modes: fixed where the axis allows it, now and then signed anyway.
        options.lonSign = lonMode == 2 || uniform(0, 2) == 0 ? tiletest::Sign::Signed : lonMode == 0 ? tiletest::Sign::Positive : tiletest::Sign::Negative;
        options.latSign = latMode == 2 || uniform(0, 2) == 0 ? tiletest::Sign::Signed : latMode == 0 ? tiletest::Sign::Positive : tiletest::Sign::Negative;
        std::vector<std::uint8_t> stream;
        if (!tiletest::EncodeStream(points, levelBits, options, stream)) {
            ++ambiguous; // fixed widths too narrow, or padding that would read as a point
            continue;
        }
        const unsigned header = stream[0];
        ++codesSeen[0][header & 15];
        ++codesSeen[1][header >> 4];
        fixedAxes += options.lonSign != tiletest::Sign::Signed;
        extraLines += options.extraBits > 0;
        escapes += wide && options.lonSign == tiletest::Sign::Signed && options.latSign == tiletest::Sign::Signed ? 1 : 0;
        const std::uint32_t position = s.Add(stream, s.bytes.size() + static_cast<std::size_t>(uniform(0, 5)));
        lines.push_back({position, static_cast<std::uint32_t>(stream.size()), levelBits, Expect(points, options, toLat)});
    }
    s.Open();
    std::size_t checked = 0;
    for (const Line& line : lines) {
        MPL_delta_stream_type result{};
        const auto points = s.Decode(line.position, line.length, line.bits, line.model.flags, line.model.start, &result);
        ASSERT_EQ(points, line.model.points) << "line " << checked;
        ASSERT_EQ(result.north, line.model.north) << checked;
        ASSERT_EQ(result.south, line.model.south) << checked;
        ASSERT_EQ(result.east, line.model.east) << checked;
        ASSERT_EQ(result.west, line.model.west) << checked;
        ++checked;
    }
    EXPECT_EQ(checked, 10000u);
    for (int axis = 0; axis < 2; ++axis)
        for (int code = 0; code < 16; ++code)
            EXPECT_GT(codesSeen[axis][code], 0) << axis << " " << code;
    EXPECT_GT(fixedAxes, 1000);
    EXPECT_GT(extraLines, 1000);
    EXPECT_GT(s.bytes.size(), 100u * 512); // the streams cross many block edges
    EXPECT_GT(escapes, 100);
    RecordProperty("ambiguous", ambiguous);
}

} // namespace
