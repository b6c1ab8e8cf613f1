/*
 * Tests the reading and writing of a document file header. On the medium the header is laid out as
 * a signature, a 16-bit format version, a 'D' data-version record, an 'A' record (application
 * version, builder, date and time), and, from format 101 on, an application name. Each read goes
 * into a sentinel header, so any field a failed or partial read overwrites shows up. The tests
 * cover golden bytes both ways, the name depending on the format version, the readability limits,
 * and the shared current header. They also check that wrong record types raise exact messages,
 * that truncated or short input marks the stream, and that the header then stays untouched.
 */
#include "doc/DOC_FileHeader.h"

#include <gtest/gtest.h>

#include <string>

#include "bin/BIN_Record.h"
#include "doc/DOC_Exception.h"
#include "glo/GLO_ApplicationInfo.h"
#include "tests/support/LittleEndianBytes.h"

namespace {

using test::Bytes;
using test::NewRecord;

// "Picora" version 203, builder "B", date "D", time "T", data version 108, format 102.
const std::string Golden = test::FromHex("54 72 56 73 66 00 02 00 00 00 44 6C 00 08 00 00 00 41 CB 00 42 00 44 00"
                                         "54 00 50 69 63 6F 72 61 00");

// The constructor takes the data version second and the format version last, which is not the
// order they appear in the bytes.
doc::FileHeader_t GoldenHeader()
{
    return doc::FileHeader_t(doc::Signature, 108, doc::AppBuildInfo_t(203, "B", "D", "T"), doc::AppName_t("Picora"),
                             102);
}

// A header no read produces, to tell an untouched target.
doc::FileHeader_t Sentinel()
{
    // None of these values matches the signature or a real version, so a stray assignment to any
    // field changes Describe's output.
    return doc::FileHeader_t(1, 2, doc::AppBuildInfo_t(3, "x", "y", "z"), doc::AppName_t("sentinel"), 4);
}

// Renders every field into one string so that a single equality check compares whole headers; an
// unset name prints as none and an empty one as '', so the two stay distinct.
std::string Describe(const doc::FileHeader_t& header)
{
    const doc::AppBuildInfo_t& info = header.GetBuildInfo();
    return std::to_string(header.GetSignature()) + " data " + std::to_string(header.GetDataVersion()) + " format " +
           std::to_string(header.GetFormatVersion()) + " app " + std::to_string(info.GetVersion()) + " '" +
           info.GetBuilder() + "' '" + info.GetBuildDate() + "' '" + info.GetBuildTime() + "' name " +
           (header.GetAppName().IsSet() ? "'" + header.GetAppName().Get().GetText() + "'" : std::string("none"));
}

// Serialises the header through WriteFileHeader, for byte-exact comparison with expected input.
std::string Written(const doc::FileHeader_t& header)
{
    bin::stringstream out;
    doc::WriteFileHeader(out, header);
    return out.str();
}

TEST(FileHeader, GoldenBytesReadAndWrite)
{
    bin::stringstream in(Golden);
    doc::FileHeader_t header = Sentinel();
    doc::ReadFileHeader(in, header);
    ASSERT_TRUE(bin::IsGood(in));
    EXPECT_EQ(Describe(header), Describe(GoldenHeader()));
    // The reader must consume exactly the header bytes and nothing after them.
    EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(Golden.size())); // the records follow directly
    EXPECT_EQ(Written(GoldenHeader()), Golden);
    // Data version 108 and format 102 are the highest readable values, as the next test shows with
    // 109 and 103.
    EXPECT_TRUE(doc::IsReadable(header));
}

TEST(FileHeader, NameOnlyFromFormatVersion101)
{
    // The 'D' record must come before the 'A' record; the cases below raise when that order is
    // broken.
    const std::string records = NewRecord('D', Bytes().u16(106)) + NewRecord('A', Bytes().u16(200).text("b").text("d").text("t"));
    // Format 100: the name is absent and no byte is read for it.
    const std::string v100 = Bytes().raw("TrVs").u16(100).raw(records).raw("W").str();
    // The trailing 'W' shows the reader takes no name byte at format 100.
    bin::stringstream in(v100);
    doc::FileHeader_t header = Sentinel();
    doc::ReadFileHeader(in, header);
    ASSERT_TRUE(bin::IsGood(in));
    EXPECT_FALSE(header.GetAppName().IsSet());
    EXPECT_EQ(header.GetDataVersion(), 106);
    EXPECT_EQ(in.get(), 'W');
    // The writer also omits the name by format version, so its output matches the input minus 'W'.
    EXPECT_EQ(Written(header), v100.substr(0, v100.size() - 1));

    // Format 101: the name follows; a header without one writes an empty name.
    const std::string v101 = Bytes().raw("TrVs").u16(101).raw(records).text("").str();
    // The {} leaves the name unset; format 101 still writes it, as an empty text.
    doc::FileHeader_t unnamed(doc::Signature, 106, doc::AppBuildInfo_t(200, "b", "d", "t"), {}, 101);
    EXPECT_EQ(Written(unnamed), v101);
    bin::stringstream in101(v101);
    // This reuses the header from the format-100 read, whose name is unset; reading format 101
    // sets it to empty text.
    doc::ReadFileHeader(in101, header);
    ASSERT_TRUE(bin::IsGood(in101));
    ASSERT_TRUE(header.GetAppName().IsSet());
    EXPECT_EQ(header.GetAppName().Get().GetText(), "");
}

TEST(FileHeader, VersionsAboveTheCurrentOnesAreNotReadable)
{
    doc::FileHeader_t newer = GoldenHeader();
    newer.SetDataVersion(109);
    EXPECT_FALSE(doc::IsReadable(newer));
    newer = GoldenHeader();
    newer.SetFormatVersion(103);
    EXPECT_FALSE(doc::IsReadable(newer));
    // A default-constructed header carries none of the current values and is refused.
    EXPECT_FALSE(doc::IsReadable(doc::FileHeader_t()));
}

TEST(FileHeader, CurrentHeaderDescribesThisApplication)
{
    const glo::ApplicationInfo_t& info = glo::GetApplicationInfo();
    const doc::FileHeader_t& current = doc::CurrentFileHeader();
    EXPECT_EQ(current.GetSignature(), doc::Signature);
    EXPECT_EQ(current.GetDataVersion(), 108);
    EXPECT_EQ(current.GetFormatVersion(), 102);
    EXPECT_EQ(current.GetBuildInfo().GetVersion(), 203); // application version 2.3
    EXPECT_EQ(current.GetBuildInfo().GetBuilder(), info.GetBuilderLabel());
    EXPECT_EQ(current.GetBuildInfo().GetBuildDate(), info.GetBuildDate());
    EXPECT_EQ(current.GetBuildInfo().GetBuildTime(), info.GetBuildTime());
    ASSERT_TRUE(current.GetAppName().IsSet());
    EXPECT_EQ(current.GetAppName().Get().GetText(), "Picora");
    // The same object comes back on every call, not a fresh copy.
    EXPECT_EQ(&current, &doc::CurrentFileHeader());
}

// The name becomes the gtest suffix, source is the file the exception reports, and message is its
// exact text.
struct WrongTypeCase {
    const char* name;
    std::string bytes;
    const char* source;
    std::string message;
};

class WrongHeaderRecord : public testing::TestWithParam<WrongTypeCase> {};

TEST_P(WrongHeaderRecord, RaisesWithTheExactMessage)
{
    bin::stringstream in(GetParam().bytes);
    doc::FileHeader_t header = Sentinel();
    try {
        doc::ReadFileHeader(in, header);
        FAIL() << "nothing raised";
    } catch (const doc::InvalidRecordTypeException_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), GetParam().source);
        EXPECT_EQ(e.GetLine(), 44);
        EXPECT_EQ(e.GetMessage(), GetParam().message);
    }
    // The reader assigns nothing before the whole header has been read, so a throw leaves the
    // sentinel intact.
    EXPECT_EQ(Describe(header), Describe(Sentinel()));
}

// A valid data-version record, reused where the 'D' part must succeed.
const std::string DataVersion = NewRecord('D', Bytes().u16(108));

// A type byte that is not a printable character is reported in lowercase hex without padding: 0x07
// gives "7" and 0xC1 gives "c1".
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongHeaderRecord,
    testing::Values(
        WrongTypeCase{"ApplicationRecordFirst",
                      Bytes().raw("TrVs").u16(102).raw(NewRecord('A', Bytes().u16(203).text("B").text("D").text("T"))),
                      "DOC_ApplicationDataVersion",
                      "Encountered an invalid record type. \nEncountered Type: A\nExpected Type: D\n"
                      "Did not read an Application Data Version Record from the Binary Stream."},
        WrongTypeCase{"ControlCharacter", Bytes().raw("TrVs").u16(102).raw(NewRecord('\x07', Bytes().u16(108))),
                      "DOC_ApplicationDataVersion",
                      "Encountered an invalid record type. \nEncountered Type: Control Character hex value = 7\n"
                      "Expected Type: D\nDid not read an Application Data Version Record from the Binary Stream."},
        WrongTypeCase{"DataVersionTwice", Bytes().raw("TrVs").u16(102).raw(DataVersion).raw(DataVersion),
                      "DOC_AppBuildInfo",
                      "Encountered an invalid record type. \nEncountered Type: D\nExpected Type: A\n"
                      "Did not read an Application Version Record from the Binary Stream."},
        WrongTypeCase{"HighByteIsNoCharacter",
                      Bytes().raw("TrVs").u16(102).raw(DataVersion).raw(NewRecord('\xC1', "")),
                      "DOC_AppBuildInfo",
                      "Encountered an invalid record type. \nEncountered Type: Control Character hex value = c1\n"
                      "Expected Type: A\nDid not read an Application Version Record from the Binary Stream."}),
    [](const testing::TestParamInfo<WrongTypeCase>& info) { return std::string(info.param.name); });

TEST(FileHeader, EveryCutLeavesTheHeaderUnchanged)
{
    // Every proper prefix of the golden bytes, from empty up to one byte short, must fail without
    // changing the header.
    for (std::size_t cut = 0; cut < Golden.size(); ++cut) {
        SCOPED_TRACE(cut);
        bin::stringstream in(Golden.substr(0, cut));
        doc::FileHeader_t header = Sentinel();
        doc::ReadFileHeader(in, header);
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(Describe(header), Describe(Sentinel()));
    }
}

TEST(FileHeader, ShortHeaderRecordBodiesMarkTheInputBad)
{
    const std::string app = NewRecord('A', Bytes().u16(203).text("B").text("D").text("T"));
    // The 'D' body holds a u8 where a u16 is read; the second input ends its 'A' body with a raw
    // field instead of a text.
    const std::string shortData = Bytes().raw("TrVs").u16(102).raw(NewRecord('D', Bytes().u8(108))).raw(app);
    const std::string shortApp =
        Bytes().raw("TrVs").u16(102).raw(DataVersion).raw(NewRecord('A', Bytes().u16(203).text("B").raw("D")));
    for (const std::string& bytes : {shortData, shortApp}) {
        bin::stringstream in(bytes);
        doc::FileHeader_t header = Sentinel();
        doc::ReadFileHeader(in, header);
        // These inputs are expected to set badbit, not just the failbit that the cut input in the
        // previous test is checked for.
        EXPECT_TRUE(in.bad());
        EXPECT_EQ(Describe(header), Describe(Sentinel()));
    }
}

TEST(FileHeader, NothingHappensOnAFailedInput)
{
    bin::stringstream in(Golden);
    // With failbit already set, the reader is expected to leave the header untouched.
    in.setstate(std::ios_base::failbit);
    doc::FileHeader_t header = Sentinel();
    doc::ReadFileHeader(in, header);
    EXPECT_EQ(Describe(header), Describe(Sentinel()));
}

} // namespace
