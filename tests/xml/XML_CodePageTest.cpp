// Texts of the program's code page through the XML layer: the library must see the characters
// the code page means (checked with the library's own UTF-8 transcoder), and each text must come
// back byte for byte. The program links this with the code page it is run under.

#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "xml/XML_Exception.h"
#include "xml/XML_IStream.h"
#include "xml/XML_ParserStringConverter.h"
#include "xml/XML_WildcardPtr.h"

#include <gtest/gtest.h>
#include <xercesc/util/TransService.hpp>

#include <filesystem>

namespace {

// The library's text as UTF-8, by the library itself.
std::string LibraryUtf8(const XMLCh* text)
{
    xercesc::TranscodeToStr utf8(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

TEST(XmlTranscoding, TextsOfTheProgramsCodePageReachTheLibraryAndComeBack)
{
    const std::uint32_t codePage = glo::SystemLocale().CodePage().Number();
    const auto rows = test::CodePageTexts(codePage);
    ASSERT_FALSE(rows.empty()) << codePage;
    for (const test::CodePageText_t& row : rows) {
        if (!test::IsValid(row))
            continue; // names are cut to their valid part before they reach a document
        SCOPED_TRACE(row.name);
        xml::ParserStringConverter_t toParser(row.text);
        EXPECT_EQ(LibraryUtf8(toParser.GetParserText()), row.utf8);
        xml::ParserStringConverter_t back(toParser.GetParserText());
        EXPECT_EQ(back.GetNativeText(), row.text);
        xml::ParserStringConverter_t copy(back);
        EXPECT_EQ(copy.GetNativeText(), row.text);
        EXPECT_EQ(xml::ToNative(xml::ToParser(row.text)), row.text);
    }
}

// Every character of the code page, single bytes and (on a double-byte page) every valid pair.
TEST(XmlTranscoding, EveryCharacterOfTheCodePageSurvives)
{
    const glo::CodePage_t& page = glo::SystemLocale().CodePage();
    std::string every;
    for (unsigned byte = 1; byte < 256; ++byte) {
        const unsigned char b = static_cast<unsigned char>(byte);
        if (page.Class(b) == glo::CodePage_t::ByteClass_t::Single)
            every.push_back(static_cast<char>(b));
        if (page.Class(b) != glo::CodePage_t::ByteClass_t::Lead)
            continue;
        for (unsigned trail = 1; trail < 256; ++trail) {
            const unsigned char pair[2] = {b, static_cast<unsigned char>(trail)};
            // A character a double-byte page has twice (932's NEC and IBM rows) comes back
            // as its one preferred pair.
            unsigned char back[2] = {};
            if (page.CharLen(pair, 2) == 2 && page.Encode(page.Decode(pair, 2), back) == 2 && back[0] == pair[0] &&
                back[1] == pair[1])
                every.append(reinterpret_cast<const char*>(pair), 2);
        }
    }
    if (page.MaxCharSize() == 1) {
        EXPECT_EQ(every.size(), 255u) << "every byte of a single-byte page is a character";
    }
    xml::ParserStringConverter_t toParser(every);
    EXPECT_EQ(xml::ParserStringConverter_t(toParser.GetParserText()).GetNativeText(), every);
}

// A document file named by a text: a parse failure and a missing file name it as the text.
TEST(XmlFileStream, FailuresNameAFileNamedByATextAsTheText)
{
    const test::TempFolder folder("picora-xml-codepage");
    for (const test::CodePageText_t& row : test::CodePageTexts(glo::SystemLocale().CodePage().Number())) {
        if (!test::IsValid(row))
            continue;
        SCOPED_TRACE(row.name);
        const std::filesystem::path path = folder.Path() / glo::TextPath(row.text + ".xml");
        test::WriteHostFile(folder.Path() / (row.utf8 + ".xml"), "<a><b></a>");
        const std::string named = glo::PathText(folder.Path()) + "/" + row.text + ".xml";
        try {
            xml::IFileStream_t stream(path, {});
            xml::WildcardPtr_t document;
            document.ReadFrom(stream);
            ADD_FAILURE() << "a broken document was read";
        } catch (const xml::Exception_t& failure) {
            EXPECT_NE(failure.GetMessage().find("File Path: " + named + ", line: 1"), std::string::npos)
                << failure.GetMessage();
        }
        std::filesystem::remove(path);
        try {
            xml::IFileStream_t stream(path, {});
            ADD_FAILURE() << "a missing file was opened";
        } catch (const xml::Exception_t& failure) {
            EXPECT_NE(failure.GetMessage().find("could not open file: " + named), std::string::npos)
                << failure.GetMessage();
        }
    }
}

} // namespace
