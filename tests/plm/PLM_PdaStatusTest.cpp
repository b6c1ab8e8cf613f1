// The handheld status document read from files written by hand from its schema: every element,
// optional and repeated children, foreign and unknown elements between the known ones, a write
// and read round trip, and files that must not become a status document.

#include "glo/GLO_Exception.h"
#include "plm/PLM_PdaStatusFile.h"
#include "ps1/PS1_PdaStatus.h"
#include "tests/support/TempFolder.h"
#include "xml/XML_Exception.h"
#include "xml/XML_IStream.h"
#include "xml/XML_OStringStream.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The root and every known child must be in this namespace; a root without a namespace, or in
// another one, is refused.
const std::string kNamespace = "http://schemas.korvel.com/xmlschemas/PdaStatus/v1";

// A status document with the given children of the root; the root's prefix is "p".
std::string Document(const std::string& children, const std::string& extraNamespaces = "")
{
    // Binds the prefix p to the status namespace on the root and inserts extraNamespaces into the
    // root's start tag, so callers pass children as text already written with p.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p:PdaStatus xmlns:p=\"" + kNamespace + "\"" +
           extraNamespaces + ">" + children + "</p:PdaStatus>";
}

// A complete ProductData child, reused wherever a document needs one; the tests check its id 417
// and its version 310.
const std::string kProduct = "<p:ProductData><p:ProductId>417</p:ProductId><p:SoftwareVersion>310</p:SoftwareVersion>"
                             "<p:ProductDescription>Pathory Nav Software Version 3.10</p:ProductDescription>"
                             "</p:ProductData>";

// The smallest accepted document: ProtocolCapabilities around the given capabilities, then
// ProductData, then UnitId 3456789012, then tail. Optional children given as tail therefore follow
// the required ones.
std::string Minimal(const std::string& capabilities = "", const std::string& tail = "")
{
    return Document("<p:ProtocolCapabilities>" + capabilities + "</p:ProtocolCapabilities>" + kProduct +
                    "<p:UnitId>3456789012</p:UnitId>" + tail);
}

class PdaStatusFile : public testing::Test {
protected:
    // Each call truncates the file to the new bytes and replaces m_file with a newly built reader.
    // The returned status belongs to the current m_file, so each test uses it only until its next
    // Read.
    ps1::PdaStatus_t& Read(const std::string& bytes)
    {
        std::ofstream(m_folder / "status.xml", std::ios::binary | std::ios::trunc) << bytes;
        m_file = std::make_unique<plm::PdaStatusFile_t>((m_folder / "status.xml").string());
        m_file->Read();
        return m_file->GetStatus();
    }

    test::TempFolder m_folder;
    std::unique_ptr<plm::PdaStatusFile_t> m_file;
};

// Collects the protocol ids in document order, so a whole list of Data elements can be compared in
// one assertion.
std::vector<std::uint16_t> Ids(const xml::ElementList_t<ps1::Protocol_t>& list)
{
    std::vector<std::uint16_t> ids;
    for (const ps1::Protocol_t& p : list)
        ids.push_back(p.id.GetValue());
    return ids;
}

TEST_F(PdaStatusFile, ReadsEveryElement)
{
    // The tail holds every optional child: JeppParams once, TawsParams twice and DisplayName once.
    // The read therefore covers single optional children, lists, and a name containing an
    // apostrophe.
    const ps1::PdaStatus_t& status = Read(Minimal(
        "<p:Link Id=\"1\"/><p:Application Id=\"10\"><p:Data Id=\"100\"/></p:Application>"
        "<p:Application Id=\"201\"><p:Data Id=\"202\"/><p:Data Id=\"210\"/></p:Application><p:Transport Id=\"0\"/>",
        "<p:JeppParams><p:UnitId>7</p:UnitId><p:JeppPartNumber>0aFF10</p:JeppPartNumber>"
        "<p:PartNumberOffset>4096</p:PartNumberOffset><p:DatabaseRegion>3</p:DatabaseRegion>"
        "<p:UnitIdOffset>8192</p:UnitIdOffset></p:JeppParams>"
        "<p:TawsParams><p:TawsPartNumber>006-D1</p:TawsPartNumber><p:DatabaseRegion>1</p:DatabaseRegion></p:TawsParams>"
        "<p:TawsParams><p:TawsPartNumber>006-D2</p:TawsPartNumber><p:DatabaseRegion>2</p:DatabaseRegion></p:TawsParams>"
        "<p:DisplayName>Ann's Pathory</p:DisplayName>"));
    const ps1::ProtocolCapabilities_t& caps = status.protocolCapabilities;
    ASSERT_TRUE(caps.link.IsPresent());
    EXPECT_EQ(caps.link.Get().id.GetValue(), 1);
    ASSERT_EQ(caps.applications.size(), 2u);
    EXPECT_EQ(caps.applications[0].id.GetValue(), 10);
    EXPECT_EQ(Ids(caps.applications[0].data), (std::vector<std::uint16_t>{100}));
    EXPECT_EQ(caps.applications[1].id.GetValue(), 201);
    EXPECT_EQ(Ids(caps.applications[1].data), (std::vector<std::uint16_t>{202, 210}));
    ASSERT_TRUE(caps.transport.IsPresent());
    EXPECT_EQ(caps.transport.Get().id.GetValue(), 0);
    EXPECT_EQ(status.productData.productId.GetValue(), 417);
    EXPECT_EQ(status.productData.softwareVersion.GetValue(), 310);
    EXPECT_EQ(status.productData.productDescription.GetValue(), u"Pathory Nav Software Version 3.10");
    // 3456789012 is above the largest signed 32-bit value, so UnitId must be read as unsigned
    // 32-bit. 4294967296 in the bad-file list is one past that range.
    EXPECT_EQ(status.unitId.GetValue(), 3456789012u);
    ASSERT_TRUE(status.jeppParams.IsPresent());
    const ps1::JeppParams_t& jepp = status.jeppParams.Get();
    EXPECT_EQ(jepp.unitId.GetValue(), 7u);
    // The part number is hex text read as two digits per byte, in either letter case: 0aFF10 gives
    // 0x0A, 0xFF, 0x10.
    EXPECT_EQ(jepp.jeppPartNumber.GetValue(), (std::vector<std::uint8_t>{0x0A, 0xFF, 0x10}));
    EXPECT_EQ(jepp.partNumberOffset.GetValue(), 4096u);
    EXPECT_EQ(jepp.databaseRegion.GetValue(), 3);
    EXPECT_EQ(jepp.unitIdOffset.GetValue(), 8192u);
    ASSERT_EQ(status.tawsParams.size(), 2u);
    EXPECT_EQ(status.tawsParams[0].tawsPartNumber.GetValue(), u"006-D1");
    EXPECT_EQ(status.tawsParams[1].tawsPartNumber.GetValue(), u"006-D2");
    EXPECT_EQ(status.tawsParams[1].databaseRegion.GetValue(), 2);
    ASSERT_TRUE(status.displayName.IsPresent());
    EXPECT_EQ(status.displayName.Get().GetValue(), u"Ann's Pathory");
}

TEST_F(PdaStatusFile, OptionalAndRepeatedChildren)
{
    // Minimal has none of the optional children, so every absent single child reports IsPresent
    // false and every list is empty.
    const ps1::PdaStatus_t& none = Read(Minimal());
    EXPECT_FALSE(none.protocolCapabilities.link.IsPresent());
    EXPECT_TRUE(none.protocolCapabilities.applications.empty());
    EXPECT_FALSE(none.protocolCapabilities.transport.IsPresent());
    EXPECT_FALSE(none.jeppParams.IsPresent());
    EXPECT_TRUE(none.tawsParams.empty());
    EXPECT_FALSE(none.displayName.IsPresent());

    // The applications keep document order 3, 1, 2 and are not sorted by id. A self-closed
    // Application and one with empty content both read with no data.
    const ps1::PdaStatus_t& apps = Read(Minimal("<p:Application Id=\"3\"/><p:Application Id=\"1\"><p:Data Id=\"5\"/>"
                                                "</p:Application><p:Application Id=\"2\"></p:Application>"));
    ASSERT_EQ(apps.protocolCapabilities.applications.size(), 3u);
    EXPECT_EQ(apps.protocolCapabilities.applications[0].id.GetValue(), 3);
    EXPECT_TRUE(apps.protocolCapabilities.applications[0].data.empty());
    EXPECT_EQ(apps.protocolCapabilities.applications[1].id.GetValue(), 1);
    EXPECT_EQ(apps.protocolCapabilities.applications[2].id.GetValue(), 2);

    // An empty DisplayName is present with an empty value, which is not the same as a missing one.
    const ps1::PdaStatus_t& empty = Read(Minimal("", "<p:DisplayName></p:DisplayName>"));
    ASSERT_TRUE(empty.displayName.IsPresent());
    EXPECT_EQ(empty.displayName.Get().GetValue(), u"");
}

TEST_F(PdaStatusFile, ForeignElementsBetweenTheKnownOnesAreIgnored)
{
    // A foreign-namespace element with mixed content and a nested child. It is placed before,
    // between and after the known children at every level, inside ProtocolCapabilities,
    // Application and TawsParams too.
    const std::string x = "<x:Note xmlns:x=\"urn:other\">a <x:b/> c</x:Note>";
    const ps1::PdaStatus_t& status =
        Read(Document(x + "<p:ProtocolCapabilities>" + x + "<p:Link Id=\"1\"/>" + x +
                      "<p:Application Id=\"10\">" + x + "<p:Data Id=\"4\"/>" + x + "</p:Application>" + x +
                      "</p:ProtocolCapabilities>" + x + kProduct + x + "<p:UnitId>5</p:UnitId>" + x +
                      "<p:TawsParams><p:TawsPartNumber>t</p:TawsPartNumber>" + x +
                      "<p:DatabaseRegion>1</p:DatabaseRegion></p:TawsParams>" + x + "<p:DisplayName>D</p:DisplayName>" + x));
    EXPECT_EQ(status.protocolCapabilities.link.Get().id.GetValue(), 1);
    EXPECT_EQ(Ids(status.protocolCapabilities.applications.at(0).data), (std::vector<std::uint16_t>{4}));
    EXPECT_EQ(status.unitId.GetValue(), 5u);
    EXPECT_EQ(status.tawsParams.size(), 1u);
    EXPECT_EQ(status.displayName.Get().GetValue(), u"D");
}

// Elements of unknown names in the status namespace itself or in none, as a later writer adds
// them, with content of any shape: the handheld keeps its name and unit id.
TEST_F(PdaStatusFile, UnknownElementsOfTheNamespaceOrOfNoneAreIgnored)
{
    // Four shapes: an empty element, and one with an attribute, text and a child, both in the
    // status namespace, then the same two shapes with no namespace. Each literal is converted to a
    // std::string x.
    for (const std::string x : {"<p:Extra/>", "<p:Extra Id=\"x\">text <p:More>1</p:More></p:Extra>", "<Extra/>",
                                "<Extra>a<b/>c</Extra>"}) {
        SCOPED_TRACE(x);
        // Unlike the foreign-element test, x also stands inside Link, which otherwise has no
        // children.
        const ps1::PdaStatus_t& status =
            Read(Document(x + "<p:ProtocolCapabilities>" + x + "<p:Link Id=\"1\">" + x + "</p:Link>" + x +
                          "<p:Application Id=\"10\">" + x + "<p:Data Id=\"4\"/>" + x + "</p:Application>" + x +
                          "</p:ProtocolCapabilities>" + x + kProduct + x + "<p:UnitId>5</p:UnitId>" + x +
                          "<p:DisplayName>Ann's Pathory</p:DisplayName>" + x));
        EXPECT_EQ(status.protocolCapabilities.link.Get().id.GetValue(), 1);
        EXPECT_EQ(Ids(status.protocolCapabilities.applications.at(0).data), (std::vector<std::uint16_t>{4}));
        EXPECT_EQ(status.productData.productId.GetValue(), 417);
        EXPECT_EQ(status.unitId.GetValue(), 5u);
        ASSERT_TRUE(status.displayName.IsPresent());
        EXPECT_EQ(status.displayName.Get().GetValue(), u"Ann's Pathory");
    }
}

// Children are found by name, wherever they stand.
TEST_F(PdaStatusFile, ChildrenAreFoundByNameInAnyOrder)
{
    // The required children come in the reverse of Minimal's order, and Transport comes before
    // Link.
    const ps1::PdaStatus_t& status = Read(Document("<p:DisplayName>D</p:DisplayName><p:UnitId>1</p:UnitId>" + kProduct +
                                                   "<p:ProtocolCapabilities><p:Transport Id=\"2\"/><p:Link Id=\"1\"/>"
                                                   "</p:ProtocolCapabilities>"));
    EXPECT_EQ(status.unitId.GetValue(), 1u);
    EXPECT_EQ(status.productData.softwareVersion.GetValue(), 310);
    EXPECT_EQ(status.protocolCapabilities.link.Get().id.GetValue(), 1);
    EXPECT_EQ(status.protocolCapabilities.transport.Get().id.GetValue(), 2);
    EXPECT_EQ(status.displayName.Get().GetValue(), u"D");
}

// A document that lacks a required child reads as far as the reader, which refuses it.
TEST_F(PdaStatusFile, AMissingRequiredChildIsRefused)
{
    // Each case leaves out one required child: UnitId, ProductData, and TawsPartNumber inside an
    // optional TawsParams. All three raise glo::Assert_t, not xml::Exception_t.
    EXPECT_THROW(Read(Document("<p:ProtocolCapabilities/>" + kProduct)), glo::Assert_t) << "no unit id";
    EXPECT_THROW(Read(Document("<p:ProtocolCapabilities/><p:UnitId>1</p:UnitId>")), glo::Assert_t) << "no product";
    EXPECT_THROW(Read(Minimal("", "<p:TawsParams><p:DatabaseRegion>1</p:DatabaseRegion></p:TawsParams>")),
                 glo::Assert_t)
        << "no part number";
}

TEST_F(PdaStatusFile, WrittenThenReadBack)
{
    ps1::ProtocolCapabilities_t caps;
    caps.link = ps1::Protocol_t(1);
    ps1::AppProtocol_t app(10);
    app.data.push_back(ps1::Protocol_t(110));
    caps.applications.push_back(app);
    caps.applications.push_back(ps1::AppProtocol_t(201));
    // 0xFFFFFFFF is the largest unsigned 32-bit unit id, so the round trip checks the top of the
    // range.
    ps1::PdaStatus_t written(caps, ps1::ProductData_t(9, 10, u"Unit Software 1"), 0xFFFFFFFF);
    // The arguments follow JeppParams' element order as read in ReadsEveryElement: unit id, part
    // number bytes, part number offset, region, unit id offset.
    written.jeppParams = ps1::JeppParams_t(1, {0xAB}, 2, 255, 4);
    written.tawsParams.push_back(ps1::TawsParams_t(u"first", 1));
    written.tawsParams.push_back(ps1::TawsParams_t(u"second", 2));
    // A non-ASCII character checks that the name comes through the writer's encoding and the
    // reader's decoding unchanged.
    written.displayName = xml::String_s(u"Zo\u00eb");
    xml::OStringStream_t out;
    written.Write(out);
    const std::string text = out.GetString();
    // The positions returned by find prove that the writer puts JeppParams before the TawsParams
    // and keeps the TawsParams in the order they were added.
    EXPECT_LT(text.find("JeppParams"), text.find("first"));
    EXPECT_LT(text.find("first"), text.find("second"));

    const ps1::PdaStatus_t& read = Read(text);
    EXPECT_EQ(read.protocolCapabilities.link.Get().id.GetValue(), 1);
    EXPECT_EQ(read.protocolCapabilities.applications.size(), 2u);
    EXPECT_EQ(Ids(read.protocolCapabilities.applications[0].data), (std::vector<std::uint16_t>{110}));
    // A Transport that was never set stays absent after the round trip instead of being written as
    // an empty element.
    EXPECT_FALSE(read.protocolCapabilities.transport.IsPresent());
    EXPECT_EQ(read.productData.productDescription.GetValue(), u"Unit Software 1");
    EXPECT_EQ(read.unitId.GetValue(), 0xFFFFFFFFu);
    EXPECT_EQ(read.jeppParams.Get().jeppPartNumber.GetValue(), (std::vector<std::uint8_t>{0xAB}));
    EXPECT_EQ(read.jeppParams.Get().databaseRegion.GetValue(), 255);
    EXPECT_EQ(read.tawsParams.at(1).tawsPartNumber.GetValue(), u"second");
    EXPECT_EQ(read.displayName.Get().GetValue(), u"Zo\u00eb");
}

// A file the reader must refuse; name becomes the test's parameter name.
struct BadFile {
    const char* name;
    std::string bytes;
    // A display name this long replaces the bytes when the test runs: parameters are built at
    // every start of the program, and copied there several times.
    std::size_t displayNameBytes = 0;
};

class PdaStatusBadFile : public testing::TestWithParam<BadFile> {};

TEST_P(PdaStatusBadFile, IsNoStatusDocument)
{
    test::TempFolder folder;
    const BadFile& bad = GetParam();
    // When displayNameBytes is set, a valid Minimal document is written whose only fault is its
    // size, so the refusal can only come from a size limit. TooLarge uses a 17 MiB name.
    std::ofstream(folder / "status.xml", std::ios::binary)
        << (bad.displayNameBytes == 0 ? bad.bytes
                                      : Minimal("", "<p:DisplayName>" + std::string(bad.displayNameBytes, 'a') +
                                                        "</p:DisplayName>"));
    plm::PdaStatusFile_t file((folder / "status.xml").string());
    // The refusal may come from Read or from GetStatus, and either way it must be an
    // xml::Exception_t.
    EXPECT_THROW(
        {
            file.Read();
            file.GetStatus();
        },
        xml::Exception_t);
}

// A well-formed document of another namespace, so that a correct XML file of a different kind is
// refused.
const std::string kOtherRoot = "<?xml version=\"1.0\"?><e:ErrorReport "
                               "xmlns:e=\"http://schemas.korvel.com/xmlschemas/ApplicationErrors/v1\"/>";

// NotWellFormed cuts the last 3 characters of the closing tag. Doctype declares an internal entity
// it never uses, so any DOCTYPE is refused. ExternalEntity would pull a local file into
// DisplayName. The other cases break a value, a required attribute, the root's name or its
// namespace.
INSTANTIATE_TEST_SUITE_P(
    Files, PdaStatusBadFile,
    testing::Values(
        BadFile{"Empty", ""}, BadFile{"NotWellFormed", Minimal().substr(0, Minimal().size() - 3)},
        BadFile{"Doctype", "<?xml version=\"1.0\"?><!DOCTYPE p:PdaStatus [<!ENTITY e \"x\">]>" +
                               Minimal().substr(Minimal().find("<p:PdaStatus"))},
        BadFile{"ExternalEntity", "<?xml version=\"1.0\"?><!DOCTYPE p:PdaStatus [<!ENTITY e SYSTEM "
                                  "\"file:///etc/passwd\">]>" +
                                      Minimal("", "<p:DisplayName>&e;</p:DisplayName>")
                                          .substr(Minimal().find("<p:PdaStatus"))},
        BadFile{"UnitIdNotANumber", Document("<p:ProtocolCapabilities/>" + kProduct + "<p:UnitId>x</p:UnitId>")},
        BadFile{"UnitIdOutOfRange", Document("<p:ProtocolCapabilities/>" + kProduct + "<p:UnitId>4294967296</p:UnitId>")},
        BadFile{"LinkWithoutId", Minimal("<p:Link/>")},
        BadFile{"DataIdNotANumber", Minimal("<p:Application Id=\"1\"><p:Data Id=\"x\"/></p:Application>")},
        BadFile{"TextInTheRoot", Minimal("", "text")},
        BadFile{"AnotherRootOfTheNamespace", "<?xml version=\"1.0\"?><p:Status xmlns:p=\"" + kNamespace + "\"/>"},
        BadFile{"AChildOfTheNamespaceAsRoot",
                "<?xml version=\"1.0\"?><p:UnitId xmlns:p=\"" + kNamespace + "\">5</p:UnitId>"},
        BadFile{"NoNamespace", "<?xml version=\"1.0\"?><PdaStatus><ProtocolCapabilities/></PdaStatus>"},
        BadFile{"AnotherNamespace", kOtherRoot},
        BadFile{"TooLarge", "", 17 * 1024 * 1024}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// A missing file makes Read fail with xml::Exception_t. Nothing has been read after that, so
// GetStatus raises glo::Assert_t.
TEST(PdaStatusMissingFile, IsAFailureOfTheBinding)
{
    test::TempFolder folder;
    plm::PdaStatusFile_t file((folder / "none.xml").string());
    EXPECT_THROW(file.Read(), xml::Exception_t);
    EXPECT_THROW(file.GetStatus(), glo::Assert_t) << "nothing read";
}

} // namespace
