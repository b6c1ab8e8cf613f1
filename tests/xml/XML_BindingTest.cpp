// The element layer: lookup by prefix, simple-type text forms, reading simple values,
// library failures.

#include "xml/XML_DomDocument.h"
#include "xml/XML_Exception.h"
#include "xml/XML_IStream.h"
#include "xml/XML_LSParser.h"
#include "xml/XML_SchemaBuiltin.h"
#include "xml/XML_Text.h"
#include "xml/XML_TypeConverters.h"
#include "xml/XML_Utilities.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOMElement.hpp>

namespace {

using xml::String_t;

// A parsed document without validation, kept alive for the test.
struct Parsed_t {
    // The stream member is declared before the reader, so it is built first; the reader is built
    // from the stream's input source, so swapping the two members would hand it an unbuilt stream.
    // Both get an empty registry, so the parse does no validation.
    explicit Parsed_t(const std::string& text) : stream(text, {}), reader(stream.GetInputSource(), {}) {}
    const xercesc::DOMElement* Root() { return reader.GetDocumentElement().Get(); }
    xml::IStringStream_t stream;
    xml::Reader_t reader;
};

// The match is on the prefix text, not the namespace: in "other prefix, same namespace", q and p
// both map to urn:a, yet q:c under p:r is not found.
TEST(XmlLookup, ChildrenAreFoundOnlyWithTheirParentsPrefix)
{
    struct Case {
        const char* name;
        const char* document;
        std::size_t found;
    };
    const Case cases[] = {
        {"default namespace, unprefixed children", R"(<r xmlns="urn:a"><c/><x/><c/></r>)", 2},
        {"prefixed parent, prefixed children", R"(<p:r xmlns:p="urn:a"><p:c/><p:c/></p:r>)", 2},
        {"prefixed parent, unprefixed children", R"(<p:r xmlns:p="urn:a"><c/><c/></p:r>)", 0},
        {"unprefixed parent, prefixed children", R"(<r xmlns:p="urn:a"><p:c/></r>)", 0},
        {"other prefix, same namespace", R"(<p:r xmlns:p="urn:a" xmlns:q="urn:a"><q:c/></p:r>)", 0},
        {"no element children", R"(<r>text<!--c--></r>)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed_t parsed(c.document);
        // Only elements named c count, so in the first case the x between the two c elements is
        // skipped and the result is 2.
        EXPECT_EQ(xml::FindChildElements(parsed.Root(), u"c").size(), c.found);
        // The single lookup must find something exactly when the list lookup finds at least one
        // child.
        EXPECT_EQ(xml::FindChildElement(parsed.Root(), u"c") != nullptr, c.found > 0);
    }
}

TEST(XmlLookup, AttributesAndQualifiedNames)
{
    Parsed_t parsed(R"(<r a="1" p:b="2" xmlns:p="urn:p"><e/></r>)");
    // Attributes are looked up by their qualified name, so "p:b" is found and the bare local name
    // "b" is not.
    ASSERT_NE(xml::FindAttribute(parsed.Root(), u"p:b"), nullptr);
    EXPECT_EQ(xml::FindAttribute(parsed.Root(), u"b"), nullptr);
    // Lookup stays on the element it is given, so child e does not see its parent's attribute a.
    EXPECT_EQ(xml::FindAttribute(xml::FindChildElement(parsed.Root(), u"e"), u"a"), nullptr);

    // An absent prefix gives the bare name; a present one is joined to the name with a colon.
    EXPECT_EQ(xml::QualifiedName(xml::OptString_t(), u"n"), u"n");
    EXPECT_EQ(xml::QualifiedName(xml::OptString_t(String_t(u"p")), u"n"), u"p:n");
    // A null element raises glo::Assert_t rather than returning null.
    EXPECT_THROW(xml::FindChildElement(nullptr, u"c"), glo::Assert_t);
    EXPECT_THROW(xml::FindAttribute(nullptr, u"a"), glo::Assert_t);
}

TEST(XmlConverters, NumbersAndHexBinaryReadAndWrite)
{
    std::uint8_t byte = 9;
    // 300 reads as 44, which is 300 − 256, while "abc" and 70000 read as 0.
    xml::unsignedByteConverter_t::FromText(u"300", byte);
    EXPECT_EQ(byte, 44);
    xml::unsignedByteConverter_t::FromText(u"abc", byte);
    EXPECT_EQ(byte, 0);
    xml::unsignedByteConverter_t::FromText(u"70000", byte);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(xml::unsignedByteConverter_t::ToText(7), u"7");

    std::uint16_t shortValue = 0;
    // Leading white space is skipped and the text after the number is ignored.
    xml::unsignedShortConverter_t::FromText(u" 65535 tail", shortValue);
    EXPECT_EQ(shortValue, 65535);
    std::uint32_t intValue = 0;
    xml::unsignedIntConverter_t::FromText(u"4294967295", intValue);
    EXPECT_EQ(intValue, 4294967295u);
    std::uint64_t longValue = 0;
    xml::unsignedLongConverter_t::FromText(u"18446744073709551615", longValue);
    EXPECT_EQ(longValue, 18446744073709551615ull);
    EXPECT_EQ(xml::unsignedLongConverter_t::ToText(0x100000000ull), u"4294967296");

    struct HexCase {
        const char16_t* text;
        std::vector<std::uint8_t> bytes;
    };
    // "abc" has an odd length, so its last digit stands alone as 0x0C; the non-hex pair "zz" reads
    // as 0x00.
    const HexCase hexCases[] = {
        {u"0A1f", {0x0A, 0x1F}},
        {u"abc", {0xAB, 0x0C}},
        {u"", {}},
        {u"zz01", {0x00, 0x01}},
    };
    for (const HexCase& c : hexCases) {
        // The vector is filled in advance to show that reading replaces its contents; the empty
        // text leaves it empty.
        std::vector<std::uint8_t> bytes{1, 2, 3};
        xml::hexBinaryConverter_t::FromText(c.text, bytes);
        // Each UTF-16 unit is narrowed to a char, which is enough for the ASCII texts used here.
        EXPECT_EQ(bytes, c.bytes) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    // Output uses lower-case digits, two per byte, with leading zeros kept.
    EXPECT_EQ(xml::hexBinaryConverter_t::ToText({0x0A, 0x1F, 0x00, 0xFF}), u"0a1f00ff");
}

TEST(XmlConverters, DateTimeReadsEveryZoneForm)
{
    const glo::Time_t noon = glo::Time_t(2005, 3, 1, 12, 0, 0);
    EXPECT_EQ(xml::dateTimeConverter_t::ToText(noon), u"2005-03-01T12:00:00Z");
    EXPECT_EQ(xml::dateTimeConverter_t::ToText(glo::Time_t::FromSeconds(0)), u"1970-01-01T00:00:00Z");

    struct Case {
        const char16_t* text;
        std::int64_t expected;
    };
    // Each text names the same instant: 13:30 at +01:30 and 07:00 at −05:00 are both 12:00 UTC.
    // The fraction .75 is dropped, and a time with no zone is read as local time, so it is offset
    // by glo::UtcOffset().
    const Case cases[] = {
        {u"2005-03-01T12:00:00Z", noon.Seconds()},
        {u"2005-03-01T13:30:00+01:30", noon.Seconds()},
        {u"2005-03-01T07:00:00-05:00", noon.Seconds()},
        {u"2005-03-01T12:00:00.75Z", noon.Seconds()},
        {u"2005-03-01T12:00:00", noon.Seconds() - glo::UtcOffset()},
    };
    for (const Case& c : cases) {
        // The value starts at 1 so that each read can be seen to overwrite it.
        glo::Time_t value = glo::Time_t::FromSeconds(1);
        xml::dateTimeConverter_t::FromText(c.text, value);
        EXPECT_EQ(value.Seconds(), c.expected);
    }

    glo::Time_t value = glo::Time_t::FromSeconds(1);
    EXPECT_THROW(xml::dateTimeConverter_t::FromText(u"2005-XX-01T12:00:00Z", value), glo::Assert_t);
    EXPECT_THROW(xml::dateTimeConverter_t::FromText(u"2005", value), glo::Assert_t);
    // Both malformed texts throw and leave the value untouched.
    EXPECT_EQ(value.Seconds(), 1);

    // An instant the time type cannot hold reads as the current time.
    const glo::Time_t before;
    xml::dateTimeConverter_t::FromText(u"1960-01-01T00:00:00Z", value);
    EXPECT_GE(value.Seconds(), before.Seconds());
}

TEST(XmlSimpleValues, ReadFromElementsAndAttributes)
{
    // s and d are empty, e holds only an element, t holds CDATA followed by text, and u has
    // leading spaces.
    Parsed_t parsed(R"(<r n="12"><s/><d/><e><x/></e><t><![CDATA[a<b]]>tail</t><u>  17</u></r>)");
    xml::IStream_t& stream = parsed.stream;
    const auto child = [&](const char16_t* name) { return xml::FindChildElement(parsed.Root(), name); };

    EXPECT_EQ(xml::String_s(child(u"s"), stream).GetValue(), u"");
    const glo::Time_t before;
    // An empty dateTime element reads as the current time, so the result is compared with a time
    // taken just before the read.
    EXPECT_GE(xml::DateTime_s(child(u"d"), stream).GetValue().Seconds(), before.Seconds());
    // String_s yields "a<b" from the CDATA alone, without the "tail" text that follows it.
    EXPECT_EQ(xml::String_s(child(u"t"), stream).GetValue(), u"a<b");
    EXPECT_EQ(xml::UnsignedShort_s(child(u"u"), stream).GetValue(), 17);
    EXPECT_EQ(xml::UnsignedShort_s(xml::FindAttribute(parsed.Root(), u"n"), stream).GetValue(), 12);

    // Both an element with element content and a null (missing) element raise glo::Assert_t.
    EXPECT_THROW(xml::String_s(child(u"e"), stream), glo::Assert_t);
    EXPECT_THROW(xml::String_s(child(u"missing"), stream), glo::Assert_t);
    EXPECT_THROW(xml::UnsignedShort_s(xml::FindAttribute(parsed.Root(), u"missing"), stream), glo::Assert_t);

    // Each text or CDATA child is returned as its own entry, in document order.
    EXPECT_EQ(xml::ReadTextNodes(child(u"t")), (xml::TextNodes_t{u"a<b", u"tail"}));
    EXPECT_TRUE(xml::ReadTextNodes(child(u"e")).empty());
    EXPECT_THROW(xml::ReadTextNodes(nullptr), glo::Assert_t);
}

TEST(XmlFailures, LibraryExceptionsBecomeModuleFailures)
{
    // The guard keeps the library up while the document is created and used.
    const xml::PlatformGuard_t guard;
    xml::DomDocument_t document(xml::CreateDocument(xml::OptString_t(), xml::OptString_t(), u"r"), true);
    try {
        // "1 bad" starts with a digit and contains a space, so it is not a valid element name.
        document.CreateElement(xml::OptString_t(), u"1 bad");
        FAIL() << "an invalid name was accepted";
    } catch (const xml::DomException_t& e) {
        EXPECT_EQ(e.GetCode(), xercesc::DOMException::INVALID_CHARACTER_ERR);
        // rfind with position 0 tests for a prefix; code 5 is the DOM INVALID_CHARACTER_ERR.
        EXPECT_EQ(std::string(e.what()).rfind("Dom Exception code is: 5\nDom Exception Message is: ", 0), 0u)
            << e.what();
    }
    // A code the library has no text for gives the code line alone.
    try {
        xml::ThrowDomException(xercesc::DOMException(99, 0));
    } catch (const xml::DomException_t& e) {
        EXPECT_STREQ(e.what(), "Dom Exception code is: 99");
    }
    xml::DomDocument_t empty(nullptr, false);
    // A document holding null has no element to return and raises glo::Assert_t.
    EXPECT_THROW(empty.GetDocumentElement(), glo::Assert_t);
    EXPECT_THROW(xml::DomElement_t(nullptr).GetPrefix(), glo::Assert_t);
}

} // namespace
