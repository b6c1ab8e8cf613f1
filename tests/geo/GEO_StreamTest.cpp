// Positions and boxes in record bodies, in both forms of absent altitudes.
#include "geo/GEO_Stream.h"

#include <gtest/gtest.h>

#include <string>

#include "glo/GLO_Exception.h"
#include "tests/support/LittleEndianBytes.h"

namespace {

using Bytes = ::test::Bytes;

// The header carries the format version, which picks the form of a missing altitude. Format 102
// writes only a zero flag byte, while 101 follows the zero flag with eight padding bytes.
doc::FileHeader_t Versions(std::uint16_t format)
{
    doc::FileHeader_t header;
    header.SetDataVersion(108);
    header.SetFormatVersion(format);
    return header;
}

// Positions are compared as text of latitude/longitude/altitude, with "-" for no altitude, so a
// mismatch prints readably.
std::string Describe(const geo::Position_t& p)
{
    return std::to_string(p.GetLatitude()) + "/" + std::to_string(p.GetLongitude()) + "/" +
           (p.GetAltitude().IsSet() ? std::to_string(p.GetAltitude().Get()) : std::string("-"));
}

// A box shows as "empty", or as its north-east corner then its south-west corner.
std::string Describe(const geo::Box_t& box)
{
    return box.IsEmpty() ? std::string("empty") : Describe(box.GetNorthEast()) + " " + Describe(box.GetSouthWest());
}

// The read target starts as this value. A failed read must leave it there, and the check after the
// read compares against it.
const geo::Position_t Sentinel(-7, -7, 7.0);

struct PositionCase {
    const char* name;
    std::uint16_t format;
    std::string bytes;
    bool good;
    geo::Position_t expected;
    // A latitude out of range is no short body: the stream is bad, not only failed.
    bool bad = false;
};

class PositionForm : public testing::TestWithParam<PositionCase> {};

// A good read must consume the whole body, and writing the expected position in the same format
// must give back the very same bytes. Each good case therefore tests both directions.
TEST_P(PositionForm, Reads)
{
    const PositionCase& c = GetParam();
    bin::stringstream body(c.bytes);
    doc::FileHeaderIo_t io(Versions(c.format), body);
    geo::Position_t position = Sentinel;
    geo::ReadPosition(io, position);
    // IsGood returns a pointer, so success is non-null.
    EXPECT_EQ(bin::IsGood(body) != nullptr, c.good);
    EXPECT_EQ(body.bad(), c.bad);
    EXPECT_EQ(Describe(position), Describe(c.good ? c.expected : Sentinel));
    if (!c.good)
        return;
    EXPECT_EQ(body.tellg(), static_cast<std::streamoff>(c.bytes.size()));
    bin::stringstream out;
    doc::FileHeaderIo_t writer(Versions(c.format), out);
    geo::WritePosition(writer, c.expected);
    EXPECT_EQ(out.str(), c.bytes);
}

// PaddingMissing and AltitudeCut each lack one of eight bytes, which only fails the stream. A
// latitude past a pole is well formed but impossible, so it also sets bad.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionForm,
    testing::Values(
        PositionCase{"WithAltitude", 102, Bytes().s32(0x40000000).s32(-1).u8(1).f64(12.5), true,
                     geo::Position_t(0x40000000, -1, 12.5)},
        PositionCase{"NoAltitudeOneByte", 102, Bytes().s32(-0x40000000).s32(0x7FFFFFFF).u8(0), true,
                     geo::Position_t(-0x40000000, 0x7FFFFFFF)},
        PositionCase{"NoAltitudePaddedBelow102", 101, Bytes().s32(5).s32(6).u8(0).f64(0.0), true,
                     geo::Position_t(5, 6)},
        PositionCase{"LatitudeBeyondTheNorthPole", 102, Bytes().s32(0x40000001).s32(0).u8(0), false, {}, true},
        PositionCase{"LatitudeBeyondTheSouthPole", 102, Bytes().s32(-0x40000001).s32(0).u8(0), false, {}, true},
        PositionCase{"PaddingMissing", 101, Bytes().s32(5).s32(6).u8(0).fill(0, 7), false, {}},
        PositionCase{"AltitudeCut", 102, Bytes().s32(5).s32(6).u8(1).fill(0, 7), false, {}}),
    [](const testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

// The box form is a flag byte, where 0 means present, then the north-east and south-west
// positions. An empty box is written as the single byte 1, hence the extra "\x01".
TEST(BoxForm, ReadsAsStoredAndWritesBack)
{
    // North-east below south-west on purpose: a stored box is not normalised.
    const std::string bytes = Bytes().u8(0).s32(-100).s32(200).u8(1).f64(3.0).s32(100).s32(-200).u8(0).str();
    bin::stringstream body(bytes);
    doc::FileHeaderIo_t io(Versions(102), body);
    geo::Box_t box;
    geo::ReadBox(io, box);
    ASSERT_TRUE(bin::IsGood(body));
    const geo::Box_t expected(geo::Position_t(-100, 200, 3.0), geo::Position_t(100, -200));
    EXPECT_EQ(Describe(box), Describe(expected));

    bin::stringstream out;
    doc::FileHeaderIo_t writer(Versions(102), out);
    geo::WriteBox(writer, expected);
    geo::WriteBox(writer, geo::Box_t());
    EXPECT_EQ(out.str(), bytes + "\x01");
}

// Any non-zero flag is read as empty: only that byte is taken and the stream stays good.
TEST(BoxForm, AnyNonZeroFlagIsTheEmptyBox)
{
    bin::stringstream body(Bytes().u8(7).str());
    doc::FileHeaderIo_t io(Versions(102), body);
    geo::Box_t box(geo::Position_t(1, 1), geo::Position_t(0, 0));
    geo::ReadBox(io, box);
    EXPECT_TRUE(bin::IsGood(body));
    EXPECT_TRUE(box.IsEmpty());
}

// Every prefix, from no bytes to all but the last, must fail without touching the box, even when
// the north-east corner was already read whole.
TEST(BoxForm, AFailedBoxLeavesTheTargetUnchanged)
{
    const std::string whole = Bytes().u8(0).s32(1).s32(2).u8(0).s32(3).s32(4).u8(0).str();
    const geo::Box_t before(geo::Position_t(9, 9), geo::Position_t(8, 8));
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        bin::stringstream body(whole.substr(0, cut));
        doc::FileHeaderIo_t io(Versions(102), body);
        geo::Box_t box = before;
        geo::ReadBox(io, box);
        EXPECT_TRUE(body.fail());
        EXPECT_EQ(Describe(box), Describe(before));
    }
    // The south-west latitude 0x50000000 is past the pole, so the stream goes bad after a complete
    // first corner, and the box must still be unchanged.
    const std::string impossible = Bytes().u8(0).s32(1).s32(2).u8(0).s32(0x50000000).s32(4).u8(0).str();
    bin::stringstream body(impossible);
    doc::FileHeaderIo_t io(Versions(102), body);
    geo::Box_t box = before;
    geo::ReadBox(io, box);
    EXPECT_TRUE(body.bad());
    EXPECT_EQ(Describe(box), Describe(before));
}

} // namespace
