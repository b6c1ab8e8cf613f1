/*
 * Tests the two record framings of bin: the old form is the type byte, a two-byte little-endian
 * body length, then the body; the new form is a four-byte little-endian length, the type byte,
 * then the body. Made fills a record in place, Frame serializes it, MakeSample joins frames and
 * notes where each begins, and ReadOne picks the reader that matches the record type so each typed
 * test covers both forms. Input ending between records must give end-of-file and fail; input cut
 * inside one must give bad.
 */
#include "bin/BIN_Record.h"

#include "tests/support/ChunkedBuffer.h"
#include "glo/GLO_Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace std::string_literals;

// Streams are not movable: a record is built in place and filled.
template <class Record>
struct Made : Record {
    // The body goes through bin::Write into the record's own stream, so it is whatever was
    // written.
    Made(unsigned char type, const std::string& body) : Record(type) { bin::Write(*this, body.data(), body.size()); }
};
template <class Record>
using MakeRecord = Made<Record>;

// Made<oldrecord_t> binds here because it derives from oldrecord_t, so overload resolution picks
// the framing.
std::string Frame(const bin::oldrecord_t& r)
{
    bin::stringstream out;
    bin::WriteOldRecord(out, r);
    return out.str();
}

std::string Frame(const bin::record_t& r)
{
    bin::stringstream out;
    bin::WriteRecord(out, r);
    return out.str();
}

TEST(BinRecord, FramesAreLaidOutByteExact)
{
    EXPECT_EQ(Frame(bin::oldrecord_t('L')), "L\0\0"s);
    EXPECT_EQ(Frame(bin::record_t('W')), "\0\0\0\0W"s);
    // "ab\0" is 3 bytes with its zero, kept by the s suffix, so the length field is 03 00, low
    // byte first.
    EXPECT_EQ(Frame(MakeRecord<bin::oldrecord_t>('V', "ab\0"s)), "V\x03\x00" "ab\0"s);
    EXPECT_EQ(Frame(MakeRecord<bin::record_t>('D', "\x6C\x00"s)), "\x02\0\0\0D\x6C\x00"s);

    // The body is everything written, wherever the record's read position stands.
    MakeRecord<bin::oldrecord_t> r('F', "xyz");
    unsigned char b = 0;
    bin::Get(r, b);
    EXPECT_EQ(Frame(r), "F\x03\x00xyz"s);
}

TEST(BinRecord, OldFormBodyLimitIs65535)
{
    // 0xFFFF, 65535, is the largest length two bytes hold: length bytes FF FF and a frame of 3 +
    // 65535 bytes.
    const MakeRecord<bin::oldrecord_t> largest('L', std::string(0xFFFF, 'x'));
    EXPECT_EQ(Frame(largest).size(), 3u + 0xFFFF);
    EXPECT_EQ(Frame(largest).substr(0, 3), "L\xFF\xFF");

    // 0x10000 does not fit in 16 bits, so the writer must throw glo::OutOfRange_t before writing
    // anything.
    const MakeRecord<bin::oldrecord_t> tooLong('L', std::string(0x10000, 'x'));
    bin::stringstream out;
    try {
        bin::WriteOldRecord(out, tooLong);
        FAIL() << "no throw";
    } catch (const glo::OutOfRange_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "BIN_oldrecord");
        EXPECT_EQ(e.GetLine(), 89);
    }
    EXPECT_EQ(out.str(), "") << "nothing is written";
}

// A file of mixed records as the loaders meet it, with the offsets at which a record begins.
struct Sample {
    std::string bytes;
    std::vector<std::size_t> boundaries; // offsets where a record starts, and the end
};

template <class Record>
Sample MakeSample()
{
    // Embedded zeros, an empty body, a 300-byte body that needs both length bytes, and a lone zero
    // byte.
    const std::vector<std::pair<unsigned char, std::string>> records = {
        {'W', "one\0\x01\x02"s}, {'0', ""}, {'T', std::string(300, '\xAB')}, {'V', "\0"s}};
    Sample s;
    for (const auto& [type, body] : records) {
        s.boundaries.push_back(s.bytes.size());
        s.bytes += Frame(MakeRecord<Record>(type, body));
    }
    // Each offset is taken before its frame is appended, and this end offset closes the list, so
    // boundaries has one entry more than there are records.
    s.boundaries.push_back(s.bytes.size());
    return s;
}

template <class Record>
void ReadOne(bin::istream& in, Record& r)
{
    if constexpr (std::is_base_of_v<bin::oldrecord_t, Record>)
        bin::ReadOldRecord(in, r);
    else
        bin::ReadRecord(in, r);
}

template <class Record>
class BinRecordForm : public ::testing::Test {};
using Forms = ::testing::Types<bin::oldrecord_t, bin::record_t>;
TYPED_TEST_SUITE(BinRecordForm, Forms);

TYPED_TEST(BinRecordForm, RoundTripsAndEndsCleanly)
{
    const Sample sample = MakeSample<TypeParam>();
    for (std::size_t chunk : {1u, 4u, 4096u}) {
        SCOPED_TRACE(chunk);
        test::ChunkedBuffer buffer(sample.bytes, chunk);
        bin::istream in(&buffer);
        TypeParam r;
        std::string types;
        // The loop stops at the first read that leaves the input not good, so only whole records
        // are handled.
        for (ReadOne(in, r); bin::IsGood(in); ReadOne(in, r)) {
            types += static_cast<char>(r.GetType());
            EXPECT_EQ(r.tellg(), 0) << "positioned at the start of its body";
            EXPECT_TRUE(r.good());
            // ReadCString takes "one" and its zero, the last two bytes read low first give 0x0201,
            // and Peek then gives -1 without failing the record.
            if (r.GetType() == 'W') {
                std::string name;
                std::uint16_t tail = 0;
                bin::ReadCString(r, name);
                bin::Read(r, tail);
                EXPECT_EQ(name, "one");
                EXPECT_EQ(tail, 0x0201);
                EXPECT_EQ(bin::Peek(r), -1);
                EXPECT_TRUE(bin::IsGood(r));
            }
            if (r.GetType() == 'T') {
                EXPECT_EQ(r.str(), std::string(300, '\xAB'));
            }
        }
        EXPECT_EQ(types, "W0TV");
        EXPECT_TRUE(in.eof());
        EXPECT_TRUE(in.fail());
        EXPECT_FALSE(in.bad()) << "a clean end of the data";
    }
}

// Cut the file at every offset: a cut at a record boundary is a clean end with every record
// before it intact, a cut anywhere inside a record is the bad state.
TYPED_TEST(BinRecordForm, CutAtEveryOffsetTellsCleanEndFromTruncation)
{
    const Sample sample = MakeSample<TypeParam>();
    for (std::size_t cut = 0; cut <= sample.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        test::ChunkedBuffer buffer(sample.bytes.substr(0, cut), 3);
        bin::istream in(&buffer);
        TypeParam r;
        std::size_t whole = 0;
        for (ReadOne(in, r); bin::IsGood(in); ReadOne(in, r))
            ++whole;
        // complete counts the boundaries after the first that are at or before the cut. Old-form
        // boundaries are 0, 9, 12, 315, 319: a cut at 10 gives complete 1 and, 10 not being 9,
        // bad; a cut at 12 gives 2 and a clean end.
        std::size_t complete = 0;
        while (complete + 1 < sample.boundaries.size() && sample.boundaries[complete + 1] <= cut)
            ++complete;
        const bool atBoundary = sample.boundaries[complete] == cut;
        EXPECT_EQ(whole, complete);
        EXPECT_EQ(in.bad(), !atBoundary);
        EXPECT_TRUE(in.fail());
    }
}

TYPED_TEST(BinRecordForm, ReadReplacesAnEarlierRecordAndClearsItsState)
{
    MakeRecord<TypeParam> r('X', "stale contents");
    r.setstate(std::ios_base::failbit);
    bin::stringstream in(Frame(MakeRecord<TypeParam>('A', "\x05\x01")));
    ReadOne(in, r);
    ASSERT_TRUE(bin::IsGood(in));
    EXPECT_EQ(r.GetType(), 'A');
    EXPECT_TRUE(r.good());
    EXPECT_EQ(r.str(), "\x05\x01");
    std::uint16_t version = 0;
    bin::Read(r, version);
    EXPECT_EQ(version, 0x0105);
}

TYPED_TEST(BinRecordForm, InputThatHadFailedIsLeftAlone)
{
    bin::stringstream in(Frame(MakeRecord<TypeParam>('A', "x")));
    in.setstate(std::ios_base::failbit);
    TypeParam r('Q');
    // With fail already set the read does nothing: bad stays clear and the record keeps type 'Q'.
    ReadOne(in, r);
    EXPECT_FALSE(in.bad());
    EXPECT_EQ(r.GetType(), 'Q');
}

TEST(BinRecord, CutOldFormHeaderLeavesTheRecordUntouched)
{
    MakeRecord<bin::oldrecord_t> r('Q', "keep");
    // Only the type byte of the three-byte old header is present: bad, and the record keeps its
    // type and body.
    bin::stringstream in("L"s);
    bin::ReadOldRecord(in, r);
    EXPECT_TRUE(in.bad());
    EXPECT_EQ(r.GetType(), 'Q');
    EXPECT_EQ(r.str(), "keep");
}

TEST(BinRecord, CutBodyKeepsTheBytesThatWereThere)
{
    bin::oldrecord_t r;
    // The header announces 10 body bytes and 4 follow: bad, and the record holds those 4.
    bin::stringstream in("L\x0A\x00" "abcd"s);
    bin::ReadOldRecord(in, r);
    EXPECT_TRUE(in.bad());
    EXPECT_EQ(r.str(), "abcd");
}

TEST(BinRecord, CutInsideTheNewFormLengthIsTruncationNotEnd)
{
    bin::record_t r;
    // Three of the four length bytes arrived, so the end falls inside a record.
    bin::stringstream in("\x05\x00\x00"s);
    bin::ReadRecord(in, r);
    EXPECT_TRUE(in.bad());
}

TEST(BinRecord, LyingLengthGrowsNothingBeyondTheData)
{
    // 4 GiB announced, 3 bytes present: the record holds the 3 bytes and the input is bad.
    bin::record_t r;
    bin::stringstream in("\xFF\xFF\xFF\xFFWabc"s);
    bin::ReadRecord(in, r);
    EXPECT_TRUE(in.bad());
    EXPECT_EQ(r.str(), "abc");
}

} // namespace
