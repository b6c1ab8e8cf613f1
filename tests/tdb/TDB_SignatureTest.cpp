// The signature block: the CRC-32, the block's CRC positions and filler, and the check of a
// product file against its block, including files changed or cut after they were read.

#include "tdb/TDB_ProductDir.h"
#include "tdb/TDB_Signature.h"
#include "tests/support/HostFiles.h"
#include "tests/tdb/TDB_TestFiles.h"
#include "win/WIN_Exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace tdbtest;
using TdbFileError = tdb::ProductDir_t::TdbFileError_t;

// 0xCBF43926 is the standard CRC-32 check value for "123456789"; zero bytes, even from nullptr,
// give 0.
TEST(Crc32, IsTheCrcOfZlibAndEthernet)
{
    EXPECT_EQ(tdb::Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(tdb::Crc32("", 0), 0u);
    EXPECT_EQ(tdb::Crc32(nullptr, 0), 0u);
    EXPECT_EQ(tdb::Crc32("a", 1), 0xE8B7BE43u);
    // Continued over parts, the same as over the whole.
    std::uint32_t crc = tdb::Crc32("1234", 4);
    // The three-argument form continues from an earlier CRC, and a zero-length step leaves that
    // CRC unchanged.
    crc = tdb::Crc32(crc, nullptr, 0);
    EXPECT_EQ(tdb::Crc32(crc, "56789", 5), 0xCBF43926u);
}

// Two blocks made from the same data compare equal; flipping one bit in each position in turn
// shows that exactly four positions count.
TEST(SignatureBlock, FourPositionsHoldTheCrcAndTheFillerIsIgnored)
{
    std::uint8_t a[tdb::SignatureBlockSize];
    std::uint8_t b[tdb::SignatureBlockSize];
    tdb::MakeSignatureBlock("123456789", 9, a);
    tdb::MakeSignatureBlock("123456789", 9, b);
    EXPECT_FALSE(tdb::SignatureBlocksDiffer(a, b));

    int crcPositions = 0;
    for (std::size_t i = 0; i < tdb::SignatureBlockSize; ++i) {
        std::memcpy(b, a, sizeof b);
        b[i] ^= 0x01;
        crcPositions += tdb::SignatureBlocksDiffer(a, b) ? 1 : 0;
    }
    EXPECT_EQ(crcPositions, 4);

    std::uint8_t other[tdb::SignatureBlockSize];
    tdb::MakeSignatureBlock("123456780", 9, other);
    // "123456789" and "123456780" differ in their last byte, and so do their CRCs.
    EXPECT_TRUE(tdb::SignatureBlocksDiffer(a, other));
}

// The rand values drawn between calls to MakeSignatureBlock match those of an undisturbed sequence
// seeded with 1234, so making a block draws nothing from rand.
TEST(SignatureBlock, MakingOneLeavesTheProcessRandomGeneratorAlone)
{
    std::srand(1234);
    const int expected[3] = {std::rand(), std::rand(), std::rand()};
    std::srand(1234);
    std::uint8_t block[tdb::SignatureBlockSize];
    const int first = std::rand();
    tdb::MakeSignatureBlock("abc", 3, block);
    const int second = std::rand();
    tdb::MakeSignatureBlock("abc", 3, block);
    EXPECT_EQ(first, expected[0]);
    EXPECT_EQ(second, expected[1]);
    EXPECT_EQ(std::rand(), expected[2]);
}

class SignatureCheck : public ::testing::Test {
protected:
    // ReadProduct is given this path, so a change to the file between the read and the check lands
    // on the file that CheckSignature reads.
    fs::path File() const { return folder / "PRODUCT.TDB"; }

    // Signs a header at version 400 by default, one leaf of 512, and a notice.
    static std::string Signed(std::uint16_t version = 400)
    {
        return ProductFileWriter()
            .Add(PlainHeader(0x20001, version))
            .Add(LeafOf(1, 0, "Map", {512}))
            .PlainNotices({"Notice"})
            .Signature()
            .Bytes();
    }

    // Reads the bytes as the product file, then changes the file before the check.
    template <class Change>
    void CheckAfter(const std::string& bytes, Change change) const
    {
        const tdb::Product_t product = ReadProduct(bytes, File());
        change();
        tdb::ProductDir_t::CheckSignature(product);
    }
    void Check(const std::string& bytes) const
    {
        CheckAfter(bytes, [] {});
    }

    TempFolder folder;
};

TEST_F(SignatureCheck, ASignedFileIsAccepted)
{
    EXPECT_NO_THROW(Check(Signed()));
    EXPECT_NO_THROW(Check(Signed(300)));
    // Version 300 with groups 1 and ext1[0] set, when signed, is accepted as well.
    Header header = PlainHeader(0x20001, 300);
    header.groups = 1;
    header.ext1[0] = 1;
    EXPECT_NO_THROW(Check(ProductFileWriter().Add(header).Signature().Bytes()));
}

TEST_F(SignatureCheck, AnOldFileWithoutBlockIsAcceptedWithoutReadingItAgain)
{
    // Version 399 without a block; the file is removed before the check, so any attempt to read it
    // would throw.
    const tdb::Product_t product = ReadProduct(ProductFileWriter().Add(PlainHeader(0x20001, 399)).Bytes(), File());
    fs::remove(File());
    EXPECT_NO_THROW(tdb::ProductDir_t::CheckSignature(product));
}

// A block that is missing where required, or a 'T' record of 19, 21 or 0 bytes, throws
// glo::Assert_t from the product directory.
TEST_F(SignatureCheck, AMissingOrMisshapenBlockFailsVerify)
{
    Header compulsory = PlainHeader(0x20001, 300);
    compulsory.groups = 1;
    compulsory.ext1[0] = 1;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"version 400 without block", ProductFileWriter().Add(PlainHeader(0x20001, 400)).Bytes()},
        {"ext1[0] set without block", ProductFileWriter().Add(compulsory).Bytes()},
        {"19-byte block", ProductFileWriter().Add(PlainHeader(0x20001, 300)).Record('T', std::string(19, 'x')).Bytes()},
        {"21-byte block", ProductFileWriter().Add(PlainHeader(0x20001, 400)).Record('T', std::string(21, 'x')).Bytes()},
        {"empty block of version 400", ProductFileWriter().Add(PlainHeader(0x20001, 400)).Record('T', "").Bytes()},
    };
    for (const auto& [what, bytes] : cases) {
        try {
            Check(bytes);
            ADD_FAILURE() << what;
        } catch (const glo::Assert_t& failure) {
            EXPECT_STREQ(failure.GetSourceFile(), "TDB_ProductDir.cpp") << what;
        }
    }
}

TEST_F(SignatureCheck, FilesThatDoNotMatchTheirBlockFail)
{
    const std::string good = Signed();
    std::string header = good;
    header[5] ^= 0x40; // the product id, in the first record
    std::string filler = good;
    std::string lastCovered = good;
    // The byte 24 from the end lies before the 20-byte block, so it is within the range the CRC
    // covers.
    lastCovered[good.size() - 24] ^= 0x01;
    std::string crcByte = good;
    crcByte[good.size() - 20 + 3] ^= 0x01; // the block's lowest CRC byte

    EXPECT_THROW(Check(header), TdbFileError);
    EXPECT_THROW(Check(lastCovered), TdbFileError);
    EXPECT_THROW(Check(crcByte), TdbFileError);
    // A record after the block makes the file differ from what the block covers.
    EXPECT_THROW(Check(ProductFileWriter().RawBytes(good).Record('X', "after").Bytes()), TdbFileError);
    // Filler bytes mean nothing.
    for (const std::size_t i : {0u, 1u, 2u, 4u, 19u})
        filler[good.size() - 20 + i] ^= 0xFF;
    EXPECT_NO_THROW(Check(filler));
}

TEST_F(SignatureCheck, AFileChangedOrCutAfterReadingFails)
{
    const std::string good = Signed();
    // Cuts to 10 or 22 bytes, an empty file, one byte short, grown bytes and one changed byte all
    // throw TdbFileError; a removed file throws win::FileError_t instead.
    EXPECT_THROW(CheckAfter(good, [&] { test::WriteHostFile(File(), good.substr(0, 10)); }), TdbFileError);
    EXPECT_THROW(CheckAfter(good, [&] { test::WriteHostFile(File(), good.substr(0, 22)); }), TdbFileError);
    EXPECT_THROW(CheckAfter(good, [&] { test::WriteHostFile(File(), ""); }), TdbFileError);
    EXPECT_THROW(CheckAfter(good, [&] { test::WriteHostFile(File(), good.substr(0, good.size() - 1)); }), TdbFileError);
    EXPECT_THROW(CheckAfter(good, [&] { test::WriteHostFile(File(), good + "grown"); }), TdbFileError);
    std::string changed = good;
    changed[12] ^= 0x10;
    EXPECT_THROW(CheckAfter(good, [&] { test::WriteHostFile(File(), changed); }), TdbFileError);
    EXPECT_THROW(CheckAfter(good, [&] { fs::remove(File()); }), win::FileError_t);
    // Rewriting the same bytes passes, so the check depends on the content, not on the file having
    // been written again.
    EXPECT_NO_THROW(CheckAfter(good, [&] { test::WriteHostFile(File(), good); }));
}

TEST_F(SignatureCheck, TheBlockIsReadFromTheLastTRecord)
{
    // A second 'T' replaces the first; the covered range ends before the last one.
    const std::string first = ProductFileWriter().Add(PlainHeader()).Signature().Bytes();
    // The second block covers the first block too, so it matches.
    EXPECT_NO_THROW(Check(ProductFileWriter().RawBytes(first).Signature().Bytes()));
    // A 'T' not at the end is still read; the check then fails.
    const tdb::Product_t product =
        ReadProduct(ProductFileWriter().RawBytes(first).RegionNames({{1, "After"}}).Bytes(), File());
    EXPECT_EQ(product.signature.bytes.size(), tdb::SignatureBlockSize);
    EXPECT_EQ(product.regionNames.names.size(), 1u);
    EXPECT_THROW(tdb::ProductDir_t::CheckSignature(product), TdbFileError);
}

TEST(Signature, AnotherRecordOrACutRecordFails)
{
    // An 'X' record, a 'T' record cut to 10 bytes, and empty input each throw from the signature's
    // source file.
    for (const std::string& bytes : {ProductFileWriter().Record('X', std::string(20, 'x')).Bytes(),
                                     ProductFileWriter().Record('T', std::string(20, 'x')).Bytes().substr(0, 10),
                                     std::string()}) {
        bin::stringstream stream(bytes);
        tdb::Signature_t signature;
        try {
            signature.Read(stream);
            ADD_FAILURE() << bytes.size();
        } catch (const glo::Exception_t& failure) {
            EXPECT_STREQ(failure.GetSourceFile(), "TDB_Signature.cpp");
        }
    }
    // With failbit already set, Read neither throws nor touches bytes, so {1, 2} remains.
    bin::stringstream failed(ProductFileWriter().Record('T', "abc").Bytes());
    failed.setstate(std::ios_base::failbit);
    tdb::Signature_t signature;
    signature.bytes = {1, 2};
    signature.Read(failed);
    EXPECT_EQ(signature.bytes.size(), 2u);
}

} // namespace
