// Documents: writing, reading through the namespace registry, validation against the
// registered schema, parse failures and the refusal of outside resources.

#include "XML_EncodingDeclarations.h"
#include "XML_TestDocument.h"

#include "xml/XML_Exception.h"
#include "xml/XML_IStream.h"
#include "xml/XML_LSParser.h"
#include "xml/XML_MarkupBounds.h"
#include "xml/XML_OStringStream.h"
#include "xml/XML_PlatformGuard.h"
#include "xml/XML_WildcardPtr.h"
#include "tests/support/OutsidePaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <regex>
#include <typeinfo>
#include <unistd.h>
#include <utility>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

namespace {

using namespace xmltest;
using xml::OptString_t;
using xml::String_t;

std::string Written(const xml::Wildcard_t& document)
{
    xml::OStringStream_t out;
    document.Write(out);
    return out.GetString();
}

xml::WildcardPtr_t Read(const std::string& text, const xml::NamespaceMap_t& registry)
{
    xml::IStringStream_t stream(text, registry);
    xml::WildcardPtr_t document;
    document.ReadFrom(stream);
    return document;
}

// The message of the xml::Exception_t that reading raises.
std::string ReadFailure(const std::string& text, const xml::NamespaceMap_t& registry)
{
    try {
        Read(text, registry);
    } catch (const xml::Exception_t& e) {
        return e.what();
    }
    ADD_FAILURE() << "read succeeded: " << text;
    return {};
}

Sample_t FullSample(const OptString_t& prefix)
{
    Sample_t sample(OptString_t(), prefix);
    sample.name = xml::String_s(u"caf\u00e9 & <friends>");
    sample.count = xml::UnsignedByte_s(255);
    sample.port = xml::UnsignedShort_s(65535);
    sample.size = xml::UnsignedInt_s(4000000000u);
    sample.key = xml::HexBinary_s(std::vector<std::uint8_t>{0x00, 0xAB, 0xFF});
    sample.when = xml::DateTime_s(glo::Time_t(2005, 3, 16, 13, 23, 42));
    sample.note = xml::String_s(u"");
    sample.items.push_back(Item_t(u"first", 1));
    sample.items.push_back(Item_t(u"second", 2));
    sample.items.push_back(Item_t(u"third", 3));
    return sample;
}

void ExpectSameContent(const Sample_t& read, const Sample_t& written)
{
    EXPECT_EQ(read.name.GetValue(), written.name.GetValue());
    EXPECT_EQ(read.count.GetValue(), written.count.GetValue());
    EXPECT_EQ(read.port.GetValue(), written.port.GetValue());
    EXPECT_EQ(read.size.GetValue(), written.size.GetValue());
    EXPECT_EQ(read.key.GetValue(), written.key.GetValue());
    EXPECT_EQ(read.when.GetValue(), written.when.GetValue());
    ASSERT_EQ(read.note.IsPresent(), written.note.IsPresent());
    if (read.note.IsPresent()) {
        EXPECT_EQ(read.note.Get().GetValue(), written.note.Get().GetValue());
    }
    ASSERT_EQ(read.items.size(), written.items.size());
    for (std::size_t i = 0; i < read.items.size(); ++i) {
        EXPECT_EQ(read.items[i].label.GetValue(), written.items[i].label.GetValue());
        EXPECT_EQ(read.items[i].id.GetValue(), written.items[i].id.GetValue());
    }
}

class XmlDocument : public ::testing::Test {
protected:
    SchemaResources_t resources;
};

TEST_F(XmlDocument, RoundTripsWithAndWithoutPrefixAgainstTheSchema)
{
    for (const OptString_t& prefix : {OptString_t(), OptString_t(String_t(u"s"))}) {
        const Sample_t written = FullSample(prefix);
        const std::string text = Written(written);
        SCOPED_TRACE(text);
        xml::WildcardPtr_t read = Read(text, SampleRegistry());
        const Sample_t& sample = read.Get<Sample_t>();
        ExpectSameContent(sample, written);
        EXPECT_EQ(sample.GetNamespaceUri().Get(), SampleNamespace);
        EXPECT_EQ(sample.GetPrefix().IsPresent(), prefix.IsPresent());
        // Written again, the document is the same text.
        EXPECT_EQ(Written(sample), text);
    }
}

TEST_F(XmlDocument, OutputIsIndentedUtf8WithDeclarationAndNoByteOrderMark)
{
    Sample_t sample = FullSample(OptString_t());
    sample.note.Reset();
    const std::string text = Written(sample);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << text;
    EXPECT_NE(text.find("<Sample xmlns=\"urn:picora:test:sample\">"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  <Name>caf\xC3\xA9 &amp; &lt;friends&gt;</Name>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Key>00abff</Key>"), std::string::npos);
    EXPECT_NE(text.find("<When>2005-03-16T13:23:42Z</When>"), std::string::npos);
    EXPECT_EQ(text.find("Note"), std::string::npos);
    const auto first = text.find("<Item id=\"1\">");
    const auto second = text.find("<Item id=\"2\">");
    const auto third = text.find("<Item id=\"3\">");
    EXPECT_TRUE(first < second && second < third) << text;

    const std::string prefixed = Written(FullSample(OptString_t(String_t(u"s"))));
    EXPECT_NE(prefixed.find("<s:Sample xmlns:s=\"urn:picora:test:sample\">"), std::string::npos) << prefixed;
    EXPECT_NE(prefixed.find("<s:Note></s:Note>"), std::string::npos) << prefixed;
}

TEST_F(XmlDocument, SchemaLocationAttributes)
{
    struct Case {
        const char* name;
        OptString_t space;
        OptString_t location;
        const char* expected; // null: no schema attributes at all
    };
    const Case cases[] = {
        {"namespace and location", OptString_t(String_t(u"urn:n")), OptString_t(String_t(u"n.xsd")),
         "xsi:schemaLocation=\"urn:n n.xsd\""},
        {"location only", OptString_t(), OptString_t(String_t(u"n.xsd")), "xsi:noNamespaceSchemaLocation=\"n.xsd\""},
        {"namespace only", OptString_t(String_t(u"urn:n")), OptString_t(), nullptr},
    };
    struct Bare_t : xml::Wildcard_t {
        using xml::Wildcard_t::Wildcard_t;
        String_t GetElementName() const override { return u"Bare"; }
        void WriteChildren(xml::DomElement_t) const override {}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Written(Bare_t(c.space, c.location, OptString_t()));
        const bool hasInstance =
            text.find("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"") != std::string::npos;
        EXPECT_EQ(hasInstance, c.expected != nullptr) << text;
        if (c.expected != nullptr) {
            EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        }
    }
}

TEST_F(XmlDocument, ValidationFailuresCarryTheParsersMessageAndPlace)
{
    const std::string valid = Written(FullSample(OptString_t()));
    std::string broken = valid;
    broken.replace(broken.find("<Count>255</Count>"), 18, "<Count>256</Count>");
    const std::string message = ReadFailure(broken, SampleRegistry());
    EXPECT_EQ(message.rfind("Error: \nFile Path: String Stream, line: ", 0), 0u) << message;
    EXPECT_NE(message.find(", char: "), std::string::npos);
    EXPECT_NE(message.find("\nMessage: "), std::string::npos);

    const std::string malformed = ReadFailure("<Sample xmlns=\"urn:picora:test:sample\"><Name>", SampleRegistry());
    EXPECT_EQ(malformed.rfind("Fatal Error: ", 0), 0u) << malformed;

    // A root no schema declares fails validation; a root of the registered namespace that no
    // factory knows is read as unknown.
    EXPECT_EQ(ReadFailure("<Foreign/>", SampleRegistry()).rfind("Error: ", 0), 0u);
    xml::WildcardPtr_t other = Read("<Other xmlns=\"urn:picora:test:sample\"/>", SampleRegistry());
    EXPECT_NE(dynamic_cast<xml::UnknownWildcard_t*>(other.Get()), nullptr);
    EXPECT_THROW(other.Get<Sample_t>(), std::bad_cast);
    EXPECT_THROW(xml::WildcardPtr_t().Get<Sample_t>(), glo::Assert_t);
}

TEST_F(XmlDocument, FailedReadLeavesThePointerUnchanged)
{
    xml::WildcardPtr_t document = Read(Written(FullSample(OptString_t())), SampleRegistry());
    xml::Wildcard_t* before = document.Get();
    xml::IStringStream_t stream("<Sample", SampleRegistry());
    EXPECT_THROW(document.ReadFrom(stream), xml::Exception_t);
    EXPECT_EQ(document.Get(), before);
}

TEST_F(XmlDocument, NamedSchemaLocationIsNotFetched)
{
    // The registered schema validates; the location the document names does not exist.
    std::string text = Written(FullSample(OptString_t()));
    text.replace(text.find("<Sample xmlns=\"urn:picora:test:sample\">"), 39,
                 "<Sample xmlns=\"urn:picora:test:sample\" "
                 "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                 "xsi:schemaLocation=\"urn:picora:test:sample file:///nonexistent/lax.xsd\">");
    EXPECT_NO_THROW(Read(text, SampleRegistry()).Get<Sample_t>());
    std::string bad = text;
    bad.replace(bad.find("<Count>255</Count>"), 18, "<Count>x</Count>");
    EXPECT_EQ(ReadFailure(bad, SampleRegistry()).rfind("Error: ", 0), 0u);
}

TEST_F(XmlDocument, EmptyRegistryParsesWithoutValidationAndDropsComments)
{
    xml::WildcardPtr_t unknown = Read("<a><!-- c --><b>x</b></a>", {});
    EXPECT_NE(dynamic_cast<xml::UnknownWildcard_t*>(unknown.Get()), nullptr);

    xml::IStringStream_t stream("<a>\n  <!-- c -->\n  <b>x</b>\n</a>", {});
    xml::Reader_t reader(stream.GetInputSource(), {});
    for (const xercesc::DOMNode* n = reader.GetDocumentElement().Get()->getFirstChild(); n != nullptr;
         n = n->getNextSibling())
        EXPECT_NE(n->getNodeType(), xercesc::DOMNode::COMMENT_NODE);
}

TEST_F(XmlDocument, MixedContentKeepsKnownAndUnknownElements)
{
    Sample_t sample = FullSample(OptString_t());
    std::string text = Written(sample);
    // Text, a known nested document and a foreign element inside the mixed element.
    text.replace(text.find("</Sample>"), 9,
                 "<Mixed>line one<Other/>line two<f:Foreign xmlns:f=\"urn:foreign\"/></Mixed></Sample>");
    xml::NamespaceMap_t registry = SampleRegistry();
    struct Other_t : xml::Wildcard_t {
        Other_t(const xercesc::DOMElement* root, xml::IStream_t&) : xml::Wildcard_t(root) {}
        String_t GetElementName() const override { return u"Other"; }
        void WriteChildren(xml::DomElement_t) const override {}
    };
    registry[SampleNamespace].factories[u"Other"] =
        glo::SmartPtr_t<xml::WildcardFactoryBase_t>(new xml::WildcardFactory_t<Other_t>());

    xml::WildcardPtr_t read = Read(text, registry);
    const Sample_t& typed = read.Get<Sample_t>();
    ASSERT_TRUE(typed.mixed.IsPresent());
    const Mixed_t& mixed = typed.mixed.Get();
    EXPECT_EQ(mixed.texts, (xml::TextNodes_t{u"line one", u"line two"}));
    ASSERT_EQ(mixed.elements.size(), 2u);
    EXPECT_NE(dynamic_cast<Other_t*>(mixed.elements[0].Get()), nullptr);
    EXPECT_NE(dynamic_cast<xml::UnknownWildcard_t*>(mixed.elements[1].Get()), nullptr);

    // Written back: the texts first, the known element, and nothing of the foreign one.
    const std::string again = Written(typed);
    const auto mixedAt = again.find("<Mixed>line oneline two");
    EXPECT_NE(mixedAt, std::string::npos) << again;
    EXPECT_GT(again.find("<Other/>", mixedAt), mixedAt) << again;
    EXPECT_EQ(again.find("Foreign"), std::string::npos);
}

// The parsers of a thread are kept for its next reads: what one read leaves behind (a kept
// error, a document, an interrupted parse) reaches no later read.
TEST_F(XmlDocument, EveryReadEndsAsIfItWereTheThreadsFirst)
{
    const std::string valid = Written(FullSample(OptString_t()));
    std::string invalid = valid;
    invalid.replace(invalid.find("<Count>255</Count>"), 18, "<Count>256</Count>");
    std::string deep;
    for (int i = 0; i <= xml::MaxElementDepth; ++i)
        deep += "<a>";
    struct Case {
        const char* name;
        std::string text;
        bool readsWithoutSchema;
        bool readsWithSchema;
    };
    const Case cases[] = {
        {"valid", valid, true, true},
        {"invalid", invalid, true, false},
        {"malformed", "<Sample xmlns=\"urn:picora:test:sample\"><Name>", false, false},
        {"too deep", deep, false, false},
        {"empty", "", false, false},
    };
    std::mt19937 random(47);
    for (const xml::NamespaceMap_t& registry : {xml::NamespaceMap_t(), SampleRegistry()}) {
        for (int i = 0; i < 60; ++i) {
            const Case& c = cases[random() % std::size(cases)];
            SCOPED_TRACE(std::string(c.name) + (registry.empty() ? " without" : " with") + " schema, read " +
                         std::to_string(i));
            if (registry.empty() ? c.readsWithoutSchema : c.readsWithSchema) {
                const xml::WildcardPtr_t read = Read(c.text, registry);
                if (!registry.empty())
                    ExpectSameContent(read.Get<Sample_t>(), FullSample(OptString_t()));
            } else {
                EXPECT_THROW(Read(c.text, registry), xml::Exception_t);
            }
        }
    }
}

// A factory may read another document while its own is being read: the inner read has a
// parser of its own and leaves the outer document whole.
TEST_F(XmlDocument, ADocumentReadWhileAnotherIsReadLeavesTheOuterWhole)
{
    std::string text = Written(FullSample(OptString_t()));
    text.replace(text.find("</Sample>"), 9, "<Mixed>line one<Other/>line two<Other/>line three</Mixed></Sample>");
    static const std::string inner = Written(FullSample(OptString_t()));
    xml::NamespaceMap_t registry = SampleRegistry();
    struct Other_t : xml::Wildcard_t {
        Other_t(const xercesc::DOMElement* root, xml::IStream_t&) : xml::Wildcard_t(root)
        {
            name = Read(inner, SampleRegistry()).Get<Sample_t>().name.GetValue();
        }
        String_t GetElementName() const override { return u"Other"; }
        void WriteChildren(xml::DomElement_t) const override {}
        String_t name;
    };
    registry[SampleNamespace].factories[u"Other"] =
        glo::SmartPtr_t<xml::WildcardFactoryBase_t>(new xml::WildcardFactory_t<Other_t>());

    const xml::WildcardPtr_t read = Read(text, registry);
    const Sample_t& typed = read.Get<Sample_t>();
    ExpectSameContent(typed, FullSample(OptString_t()));
    ASSERT_TRUE(typed.mixed.IsPresent());
    const Mixed_t& mixed = typed.mixed.Get();
    EXPECT_EQ(mixed.texts, (xml::TextNodes_t{u"line one", u"line two", u"line three"}));
    ASSERT_EQ(mixed.elements.size(), 2u);
    for (const auto& element : mixed.elements) {
        const auto* other = dynamic_cast<const Other_t*>(element.Get());
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->name, FullSample(OptString_t()).name.GetValue());
    }
}

TEST_F(XmlDocument, PrefixedRootWithUnprefixedChildrenReadsAsMissingChildren)
{
    // Without validation the document reaches the reading constructor, which finds no child.
    const std::string text = "<s:Sample xmlns:s=\"urn:picora:test:sample\" xmlns=\"urn:picora:test:sample\">"
                             "<Name>n</Name></s:Sample>";
    xml::IStringStream_t plain(text, {});
    xml::Reader_t reader(plain.GetInputSource(), {});
    EXPECT_THROW(Sample_t(reader.GetDocumentElement().Get(), plain), glo::Assert_t);
}

// Outside input: nothing a document names is loaded, and expansion or size is bounded.
TEST_F(XmlDocument, RefusesDoctypesExternalEntitiesAndOversizedInput)
{
    const test::TempFolder folder("picora-xml-secret");
    const std::string secretPath = (folder / "xml_secret.txt").string();
    { std::ofstream(secretPath) << "SECRET-CONTENT"; }

    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY l0 \"ha\">";
    for (int i = 1; i <= 30; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"&l" + std::to_string(i - 1) + ";&l" +
                  std::to_string(i - 1) + ";\">";
    laughs += "]><l>&l30;</l>";

    struct Case {
        const char* name;
        std::string text;
        // With a schema, a deep document may fail validation before it is deep enough.
        bool fatalWithSchema = true;
    };
    const Case cases[] = {
        {"entity expansion", laughs},
        {"external entity", "<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secretPath + "\">]><r>&s;</r>"},
        {"external DTD", "<!DOCTYPE r SYSTEM \"file://" + secretPath + "\"><r/>"},
        {"deep nesting", [] {
             std::string deep;
             for (int i = 0; i < 200000; ++i)
                 deep += "<a>";
             return deep;
         }(),
         false},
    };
    for (const xml::NamespaceMap_t& registry : {xml::NamespaceMap_t(), SampleRegistry()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // How fast each is refused is measured in bench/xml.
            const std::string message = ReadFailure(c.text, registry);
            if (registry.empty() || c.fatalWithSchema) {
                EXPECT_EQ(message.rfind("Fatal Error: ", 0), 0u) << message;
            }
            EXPECT_EQ(message.find("SECRET"), std::string::npos);
        }
    }

    const std::string huge = "<a>" + std::string(xml::MaxDocumentBytes, 'x') + "</a>";
    EXPECT_THROW(xml::IStringStream_t(huge, {}), xml::Exception_t);
    std::filesystem::remove(secretPath);
}

std::string Utf8(std::u16string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else {
            static constexpr unsigned char lead[] = {0, 0xC0, 0xE0, 0xF0};
            const int continuations = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
            bytes += static_cast<char>(lead[continuations] | (c >> (6 * continuations)));
            for (int k = continuations - 1; k >= 0; --k)
                bytes += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
        }
    }
    return bytes;
}

// Markup that costs the parser more than its size (many attributes on one element, namespace
// declarations in scope, distinct names) is refused before it is parsed, told as the parser tells
// a fatal error with its place, in whichever encoding the parser reads the document and wherever
// it stands among other markup; markup at the bounds is read.
TEST_F(XmlDocument, MarkupPastItsBoundsIsRefusedBeforeItIsParsed)
{
    // Each attribute, declaration or name past the first on a line of its own, the line told.
    const auto attributes = [](std::size_t count) {
        std::string text = "<r xmlns=\"urn:r\"\n xmlns:p=\"urn:p\"";
        for (std::size_t i = 3; i <= count; ++i)
            text += "\n a" + std::to_string(i) + "=\"\"";
        return text + "/>";
    };
    // Two on each element, one inside the other: the depth stays far within its own bound.
    const auto declarations = [](std::size_t count) {
        std::string text;
        std::string close;
        for (std::size_t i = 1; i <= count; ++i) {
            if (i % 2 == 1) {
                text += i == 1 ? "<e" : ">\n<e";
                close += "</e>";
            }
            text += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
        }
        return text + ">" + close;
    };
    const auto names = [](std::size_t count) {
        std::string text = "<r>";
        for (std::size_t i = 2; i <= count; ++i)
            text += "\n<e" + std::to_string(i) + "/>";
        return text + "</r>";
    };
    const auto utf16le = [](const std::string& ascii) {
        std::string wide;
        for (const char c : ascii)
            wide += std::string{c, '\0'};
        return wide;
    };
    // A character beyond the first plane at the start of each line of names: two columns, as
    // the parser counts UTF-16 units.
    const auto namesAfterWide = [&](std::size_t count) {
        std::u16string text;
        for (const char c : names(count)) {
            text += static_cast<char16_t>(c);
            if (c == '\n')
                text += u"\U0001F600";
        }
        return text;
    };
    // All on the first line, where a byte order mark stands.
    const auto attributesOnOneLine = [](std::size_t count) {
        std::string text = "<r";
        for (std::size_t i = 1; i <= count; ++i)
            text += " a" + std::to_string(i) + "=\"\"";
        return text + "/>";
    };
    const std::string tooManyAttributes = "element with more than " + std::to_string(xml::MaxAttributes) +
                                          " attributes, its namespace declarations counted";
    const std::string tooManyNames = "more than " + std::to_string(xml::MaxDistinctNames) +
                                     " distinct names of elements, attributes and namespaces";
    struct Case {
        const char* name;
        std::function<std::string(std::size_t)> document;
        std::size_t bound;
        std::string message;
        std::size_t line;
        std::size_t column;
    };
    const std::size_t past = xml::MaxAttributes + 1;
    const std::size_t pastOnOneLine = attributesOnOneLine(past).rfind(" a") + 2;
    const Case cases[] = {
        {"attributes, namespace declarations among them", attributes, xml::MaxAttributes, tooManyAttributes, past, 2},
        {"namespace declarations in scope", declarations, xml::MaxNamespacesInScope,
         "more than " + std::to_string(xml::MaxNamespacesInScope) + " namespace declarations in scope",
         (xml::MaxNamespacesInScope + 2) / 2, 4},
        {"distinct names", names, xml::MaxDistinctNames, tooManyNames, xml::MaxDistinctNames + 1, 2},
        {"distinct names after a character beyond the first plane in UTF-8",
         [&](std::size_t count) { return Utf8(namesAfterWide(count)); }, xml::MaxDistinctNames, tooManyNames,
         xml::MaxDistinctNames + 1, 4},
        {"distinct names after a character beyond the first plane in UTF-16",
         [&](std::size_t count) { return "\xFF\xFE" + Utf16Le(namesAfterWide(count)); }, xml::MaxDistinctNames,
         tooManyNames, xml::MaxDistinctNames + 1, 4},
        {"attributes in UTF-16 with a byte order mark",
         [&](std::size_t count) { return "\xFF\xFE" + utf16le(attributes(count)); }, xml::MaxAttributes,
         tooManyAttributes, past, 2},
        // The parser counts no column for the mark.
        {"attributes on the first line after a byte order mark in UTF-8",
         [&](std::size_t count) { return "\xEF\xBB\xBF" + attributesOnOneLine(count); }, xml::MaxAttributes,
         tooManyAttributes, 1, pastOnOneLine},
        {"attributes on the first line after a byte order mark in UTF-16",
         [&](std::size_t count) { return "\xFF\xFE" + utf16le(attributesOnOneLine(count)); }, xml::MaxAttributes,
         tooManyAttributes, 1, pastOnOneLine},
        {"attributes after a declaration that names UTF-16LE",
         [&](std::size_t count) {
             return "<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>" + utf16le(attributes(count));
         },
         xml::MaxAttributes, tooManyAttributes, past, 2},
        // The parser takes the line end straight after "<?xml" for a column.
        {"attributes after a declaration with a line end straight after \"<?xml\"",
         [&](std::size_t count) { return "<?xml\nversion=\"1.0\"?>" + attributes(count); }, xml::MaxAttributes,
         tooManyAttributes, past, 2},
        {"attributes in UTF-16 after a declaration with a line end straight after \"<?xml\"",
         [&](std::size_t count) { return "\xFF\xFE" + utf16le("<?xml\rversion=\"1.0\"?>" + attributes(count)); },
         xml::MaxAttributes, tooManyAttributes, past, 2},
        {"attributes in UTF-8 that declares UTF-16",
         [&](std::size_t count) { return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + attributes(count); },
         xml::MaxAttributes, tooManyAttributes, past, 2},
        {"attributes in ISO-8859-1",
         [&](std::size_t count) { return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + attributes(count); },
         xml::MaxAttributes, tooManyAttributes, past, 2},
        {"attributes apart by NEL in version 1.1",
         [&](std::size_t count) {
             return "<?xml version=\"1.1\"?>" + std::regex_replace(attributes(count), std::regex("\n"), "\xC2\x85");
         },
         xml::MaxAttributes, tooManyAttributes, past, 2},
        {"attributes after a processing instruction, a comment and CDATA holding quotes",
         [&](std::size_t count) {
             return "<?pi \"?><!-- ' \" --><o><![CDATA[ ' \" <x ]]>" + attributes(count) + "</o>";
         },
         xml::MaxAttributes, tooManyAttributes, past, 2},
        {"attributes after values holding the other quote and >",
         [&](std::size_t count) { return "<o a=\"'>\" b='\">'>" + attributes(count) + "</o>"; }, xml::MaxAttributes,
         tooManyAttributes, past, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(Read(c.document(c.bound), {}));
        EXPECT_EQ(ReadFailure(c.document(c.bound + 1), {}),
                  "Fatal Error: \nFile Path: String Stream, line: " + std::to_string(c.line) +
                      ", char: " + std::to_string(c.column) + "\nMessage: " + c.message);
    }
}

// An element of one attribute more than the bound: a document that holds it and is read shows that
// the markup check passed over it where the parser did not refuse it.
std::string PastTheAttributeBound()
{
    std::string text = "<r";
    for (std::size_t i = 0; i <= xml::MaxAttributes; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    return text + "/>";
}

// A declaration of an encoding the parser refuses to look up is the parser's to refuse, with its
// fatal error at the declaration, whatever markup follows: the markup check asks the library for
// no converter by such a name (one of non-ASCII letters overran a buffer on the stack). A name
// ending in s390 is refused before the parser as the parser refuses an encoding it cannot read.
TEST_F(XmlDocument, AnEncodingThatTheParserRefusesIsRefusedByTheParser)
{
    for (const RefusedDeclaration_t& declaration : RefusedDeclarations()) {
        for (const std::string& body : {std::string("<r/>"), PastTheAttributeBound()}) {
            for (const xml::NamespaceMap_t& registry : {xml::NamespaceMap_t(), SampleRegistry()}) {
                SCOPED_TRACE(std::string(declaration.name) + (registry.empty() ? " without" : " with") +
                             " schema, body of " + std::to_string(body.size()) + " bytes");
                const std::string message = ReadFailure(declaration.document(body), registry);
                EXPECT_EQ(message.rfind("Fatal Error: ", 0), 0u) << message;
                EXPECT_NE(message.find(declaration.message), std::string::npos) << message;
            }
        }
    }
}

// The grammar's encoding names: [A-Za-z] ([A-Za-z0-9._] | '-')*.
bool IsEncodingName(std::u16string_view name)
{
    const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (!letter(c) && (i == 0 || !((c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-')))
            return false;
    }
    return !name.empty();
}

// Stands in for the library's transcoding service while it is installed, and keeps each name the
// library asks it for beyond the library's own converters. One ending in s390 is answered as
// unknown and not handed on: the real service would overrun it.
class AskedEncodings_t : public xercesc::XMLTransService {
public:
    // Installed while the library is up; kept for the process, as the library's services are
    // not made to be destroyed while it runs.
    static AskedEncodings_t& Install()
    {
        static AskedEncodings_t* const service = new AskedEncodings_t;
        service->m_real = std::exchange(xercesc::XMLPlatformUtils::fgTransService, service);
        service->m_names.clear();
        return *service;
    }
    void Remove() { xercesc::XMLPlatformUtils::fgTransService = m_real; }
    const std::vector<std::u16string>& Names() const { return m_names; }

    int compareIString(const XMLCh* const a, const XMLCh* const b) override { return m_real->compareIString(a, b); }
    int compareNIString(const XMLCh* const a, const XMLCh* const b, const XMLSize_t n) override
    {
        return m_real->compareNIString(a, b, n);
    }
    const XMLCh* getId() const override { return m_real->getId(); }
    xercesc::XMLLCPTranscoder* makeNewLCPTranscoder(xercesc::MemoryManager* manager) override
    {
        return m_real->makeNewLCPTranscoder(manager);
    }
    bool supportsSrcOfs() const override { return m_real->supportsSrcOfs(); }
    void upperCase(XMLCh* const text) override { m_real->upperCase(text); }
    void lowerCase(XMLCh* const text) override { m_real->lowerCase(text); }

protected:
    xercesc::XMLTranscoder* makeNewXMLTranscoder(const XMLCh* const name, Codes& result, const XMLSize_t block,
                                                 xercesc::MemoryManager* const manager) override
    {
        m_names.emplace_back(name);
        if (EndsInS390(m_names.back())) {
            result = UnsupportedEncoding;
            return nullptr;
        }
        return m_real->makeNewTranscoderFor(name, result, block, manager);
    }

public:
    static bool EndsInS390(std::u16string_view name)
    {
        return name.size() >= 4 && (name[name.size() - 4] == u's' || name[name.size() - 4] == u'S') &&
               name.ends_with(u"390");
    }

private:
    AskedEncodings_t() = default;

    xercesc::XMLTransService* m_real = nullptr;
    std::vector<std::u16string> m_names;
};

// A declaration of an encoding whose name ends in s390 is refused before the library is asked
// for a converter by that name, by the parser or the markup check (the library hands the system's
// converter such a name without its terminating zero), and is told as the parser tells an
// encoding it has no converter for: the same text, place and all, as for the name ending in t390.
// Declarations in each encoding the first bytes can show, over lines, and with values that hold
// what looks like the end of the declaration or another encoding, which the parser reads whole.
TEST_F(XmlDocument, AnEncodingEndingInS390IsRefusedBeforeTheLibraryIsAskedForIt)
{
    const std::string letters(54, 'a');
    struct Case {
        const char* name;
        std::function<std::string(const std::string& suffix)> document;
    };
    const Case cases[] = {
        {"the suffix alone in UTF-8",
         [](const std::string& suffix) { return "<?xml version=\"1.0\" encoding=\"" + suffix + "\"?><r/>"; }},
        {"UTF-8 with a byte order mark, lines ending in CR LF, CR and LF",
         [&](const std::string& suffix) {
             return "\xEF\xBB\xBF<?xml version=\"1.0\"\r\n\r encoding='" + letters + suffix +
                    "'\n standalone=\"yes\" ?>\n<r/>";
         }},
        {"UTF-8 with a character beyond the first plane in the version, a line after \"<?xml\"",
         [](const std::string& suffix) {
             // The parser reads a first line of UTF-8 as ASCII: the character stands on the next.
             return "<?xml\nversion=\"1.0\xF0\x9F\x98\x80\" encoding=\"ibm037" + suffix + "\"?><r/>";
         }},
        {"a version holding ?> and another encoding",
         [&](const std::string& suffix) {
             return "<?xml version=\"1.0?> encoding='UTF-8'\" encoding=\"" + letters + suffix + "\"?><r/>";
         }},
        {"UTF-16 LE with a character beyond the first plane in the version",
         [&](const std::string& suffix) {
             return "\xFF\xFE" + Utf16Le(u"<?xml version=\"1.0\U0001F600\"\n encoding=\"ebcdic-xml-" +
                                         Widened(suffix) + u"\"?><r/>");
         }},
        {"UTF-16 LE of version 1.1, line separators about its '='",
         [&](const std::string& suffix) {
             return "\xFF\xFE" + Utf16Le(u"<?xml version=\"1.1\" encoding\u2028=\u2028\"" + Widened(letters + suffix) +
                                         u"\"?><r/>");
         }},
        {"UTF-16 BE",
         [&](const std::string& suffix) {
             return Utf16Be(u"<?xml version=\"1.0\" encoding=\"" + Widened(letters + suffix) + u"\"?><r/>");
         }},
        {"UCS-4 LE",
         [&](const std::string& suffix) {
             return Ucs4(u"<?xml version=\"1.0\" encoding=\"" + Widened(letters + suffix) + u"\"?><r/>", false);
         }},
        // The parser refuses such a character before the first '>' of UCS-4 ("unable to decode
        // first line"): it stands after one.
        {"UCS-4 LE with '>' and a character beyond the first plane in the version",
         [&](const std::string& suffix) {
             return Ucs4(u"<?xml version=\"1.0>\U0001F600\" encoding=\"" + Widened(letters + suffix) + u"\"?><r/>",
                         false);
         }},
        {"UCS-4 BE with '>' and a character beyond the first plane in the version",
         [&](const std::string& suffix) {
             return Ucs4(u"<?xml version=\"1.0>\U0001F600\" encoding=\"" + Widened(letters + suffix) + u"\"?><r/>",
                         true);
         }},
        {"EBCDIC over two lines",
         [&](const std::string& suffix) {
             return Ebcdic("<?xml version=\"1.0\"\n encoding=\"" + letters + suffix + "\"?><r/>");
         }},
    };
    // Up for the whole test: the stand-in is installed in the library as it is.
    const xml::PlatformGuard_t library;
    for (const Case& c : cases) {
        // The parser's own refusal of a name the library has no converter for.
        const std::string told = ReadFailure(c.document("t390"), {});
        const std::size_t name = told.rfind("T390'");
        ASSERT_NE(name, std::string::npos) << c.name << ": " << told;
        for (const char* suffix : {"s390", "S390"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + suffix);
            AskedEncodings_t& asked = AskedEncodings_t::Install();
            const std::string refused = ReadFailure(c.document(suffix), {});
            asked.Remove();
            for (const std::u16string& each : asked.Names())
                EXPECT_FALSE(AskedEncodings_t::EndsInS390(each)) << Utf8(each);
            EXPECT_EQ(refused, std::string(told).replace(name, 1, "S"));
        }
    }
}

// "<?xml" and no white space starts no declaration, also where a character beyond the first plane
// follows it, two units read at once: neither the parser nor the check reads an encoding from what
// would otherwise pass for its pseudo-attributes.
TEST_F(XmlDocument, XmlWithoutWhiteSpaceAfterItStartsNoDeclaration)
{
    const std::u16string text = u"<?xml\U0001F600=\"1.0\" encoding=\"s390\"?><r/>";
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-8", Utf8(text)},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + Utf8(text)},
    };
    const xml::PlatformGuard_t library;
    for (const auto& [name, document] : cases) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(xml::CheckMarkupBounds(document, "String Stream"));
        AskedEncodings_t& asked = AskedEncodings_t::Install();
        try {
            Read(document, {});
        } catch (const xml::Exception_t&) {
        }
        asked.Remove();
        EXPECT_TRUE(asked.Names().empty()) << Utf8(asked.Names().front());
    }
}

// The markup check passes over a declaration that names no encoding name, and it may do so only
// because the parser refuses the document there: no document whose markup is past the bounds is
// read, whatever its declaration names, in UTF-8 or UTF-16. Every ASCII character and a few beyond
// it go at the start, inside and at the end of a name; a few declarations put a name where the
// check could read it otherwise than the parser.
TEST_F(XmlDocument, NoEncodingNameLetsMarkupPastTheBoundsBeRead)
{
    std::vector<std::u16string> characters;
    for (char16_t c = 0; c < 0x80; ++c)
        characters.emplace_back(1, c);
    characters.insert(characters.end(),
                      {u"\u00E9", u"\u0085", u"\u00A0", u"\u2028", u"\u3042", u"\uFFFD", u"\U0001F600"});
    struct Declaration_t {
        std::u16string text;
        // Its name is no encoding name and the check reads it whole, as the parser does, a
        // character beyond the first plane included.
        bool leftToTheParser;
        bool wide;
    };
    std::vector<Declaration_t> declarations;
    for (const std::u16string& c : characters) {
        for (const std::size_t at : {0, 3, 5}) {
            const std::u16string name = std::u16string(u"UTF-8").insert(at, c);
            for (const bool wide : {false, true})
                declarations.push_back({u"<?xml version=\"1.0\" encoding=\"" + name + u"\"?>",
                                        !IsEncodingName(name) && c != u"\"", wide});
        }
    }
    for (const char16_t* odd : {
             u"<?xml version=\"1.0 encoding='\u00E9'\" encoding=\"UTF-8\"?>",
             u"<?xml version=\"1.0\" encoding=\"\u00E9\" encoding=\"UTF-8\"?>",
             u"<?xml encoding=\"\u00E9\" version=\"1.0\"?>",
             u"<?xml version=\"1.0\" standalone=\"no\" encoding=\"\u00E9\"?>",
             u"<?xml version=\"1.0\" xencoding=\"\u00E9\" encoding=\"UTF-8\"?>",
             u"<?xml version=\"1.1\"\u0085encoding=\"\u00E9\"?>",
             u"<?xml version=\"1.1\" encoding\u2028=\"\u00E9\"?>",
         }) {
        for (const bool wide : {false, true})
            declarations.push_back({odd, false, wide});
    }
    const std::string body = PastTheAttributeBound();
    // The check alone, with the library up as a stream holds it.
    const xml::PlatformGuard_t library;
    for (const Declaration_t& declaration : declarations) {
        const std::string text = declaration.wide ? "\xFF\xFE" + Utf16Le(declaration.text + Widened(body))
                                                  : Utf8(declaration.text) + body;
        SCOPED_TRACE((declaration.wide ? "UTF-16 LE: " : "UTF-8: ") +
                     ::testing::PrintToString(Utf8(declaration.text)));
        try {
            xml::CheckMarkupBounds(text, "String Stream");
        } catch (const xml::Exception_t& e) {
            EXPECT_FALSE(declaration.leftToTheParser) << e.what();
            continue;
        }
        // Passed over: only the parser's refusal keeps the markup from being read.
        ReadFailure(text, {});
    }
}

// Comments, processing instructions, CDATA sections, attribute values and character data that
// only look like markup count for no bound, nor do declarations of elements closed again and
// names met again.
TEST_F(XmlDocument, WhatOnlyLooksLikeMarkupCountsForNoBound)
{
    std::string lookalike = "<e";
    for (std::size_t i = 0; i < 2 * xml::MaxDistinctNames; ++i)
        lookalike += " a" + std::to_string(i) + "=\"\"";
    lookalike += "/>";
    std::string closed = "<r>";
    for (std::size_t i = 0; i < xml::MaxDistinctNames; ++i)
        closed += "<e xmlns:p=\"urn:p\" p:a=\"\"/><e xmlns:p=\"urn:p\"></e>";
    closed += "</r>";
    const std::pair<const char*, std::string> cases[] = {
        {"comment", "<r><!--" + lookalike + "--></r>"},
        {"processing instruction", "<r><?pi " + lookalike + "?></r>"},
        {"CDATA section", "<r><![CDATA[" + lookalike + "]]></r>"},
        {"attribute value", "<r v='" + lookalike.substr(1, lookalike.size() - 3) + "'/>"},
        {"character data", "<r>" + lookalike.substr(1, lookalike.size() - 3) + "</r>"},
        {"elements closed again", closed},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(Read(text, {}));
    }
}

TEST_F(XmlDocument, FileStreamNamesTheFileInErrors)
{
    const test::TempFolder folder("picora-xml-file");
    const std::string path = (folder / "xml_file_stream.xml").string();
    { std::ofstream(path) << "<Sample xmlns=\"urn:picora:test:sample\"><Name>n</Name></Sample>"; }
    try {
        xml::IFileStream_t stream(path, SampleRegistry());
        xml::WildcardPtr_t document;
        document.ReadFrom(stream);
        FAIL() << "an incomplete document validated";
    } catch (const xml::Exception_t& e) {
        EXPECT_NE(std::string(e.what()).find("File Path: " + std::filesystem::absolute(path).string() + ", line: 1"),
                  std::string::npos)
            << e.what();
    }
    std::filesystem::remove(path);
    EXPECT_THROW(xml::IFileStream_t(path, {}), xml::Exception_t);
    EXPECT_THROW(xml::IFileStream_t(folder.Path().string(), {}), xml::Exception_t);
}

TEST_F(XmlDocument, AStatusDocumentIsReadOnlyFromARegularFile)
{
    // A pipe in a document's place would be waited on for ever.
    test::TempFolder folder{"picora-xml-outside"};
    const std::string path = (folder / "PathoryInfo.xml").string();
    for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
        SCOPED_TRACE(test::NameOf(kind));
        test::MakeOutside(kind, path, "<a/>");
        try {
            xml::IFileStream_t stream(path, {});
            EXPECT_EQ(kind, test::OutsideKind_t::RegularFile);
        } catch (const xml::Exception_t& e) {
            EXPECT_NE(std::string(e.what()).find(test::IsRefusedKind(kind) ? "not a readable regular file: " + path
                                                                           : "could not open file: " + path),
                      std::string::npos)
                << e.what();
        }
    }
}

} // namespace
