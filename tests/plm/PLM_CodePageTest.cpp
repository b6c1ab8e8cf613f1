// A status document in a file named by a text of the program's code page: found and read under
// that name, and a file that is no status document named by the text in the failure. The
// program links this with the code page it is run under.

#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "plm/PLM_PdaStatusFile.h"
#include "ps1/PS1_PdaStatus.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "xml/XML_Exception.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string kStatus =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<p:PdaStatus xmlns:p=\"http://schemas.korvel.com/xmlschemas/PdaStatus/v1\"><p:ProtocolCapabilities/>"
    "<p:ProductData><p:ProductId>417</p:ProductId><p:SoftwareVersion>310</p:SoftwareVersion>"
    "<p:ProductDescription>Pathory</p:ProductDescription></p:ProductData><p:UnitId>7</p:UnitId></p:PdaStatus>";

TEST(PdaStatusFileName, AFileNamedByATextIsReadAndNamedInFailures)
{
    const auto rows = test::CodePageTexts(glo::SystemLocale().CodePage().Number());
    ASSERT_FALSE(rows.empty());
    const test::TempFolder folder("picora-plm-codepage");
    for (const test::CodePageText_t& row : rows) {
        if (!test::IsValid(row))
            continue; // a name is cut to its valid part before it becomes a file name
        SCOPED_TRACE(row.name);
        const std::filesystem::path path = folder.Path() / glo::TextPath(row.text + ".xml");
        test::WriteHostFile(folder.Path() / (row.utf8 + ".xml"), kStatus);

        plm::PdaStatusFile_t file(path);
        file.Read();
        EXPECT_EQ(file.GetStatus().unitId.GetValue(), 7u);
        EXPECT_EQ(glo::PathText(file.GetPath().filename()), row.text + ".xml");

        test::WriteHostFile(path, "<Other xmlns=\"urn:picora:other\"/>");
        plm::PdaStatusFile_t other(path);
        try {
            other.Read();
            other.GetStatus();
            ADD_FAILURE() << "another document read as a status document";
        } catch (const xml::Exception_t& failure) {
            const std::string message = failure.GetMessage();
            EXPECT_NE(message.find("/" + row.text + ".xml"), std::string::npos) << message;
        }
        std::filesystem::remove(path);
    }
}

} // namespace
