// The handheld that a status file describes: its name from the display name or the product
// description, its unit id, and every file that is no status document as a communications
// failure; a status file in a folder named by a text of the code page.

#include "gdx/GDX_DeviceProxy.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/TempFolder.h"
#include "win/WIN_Utilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

const std::string kOpen = "<p:PdaStatus xmlns:p=\"http://schemas.korvel.com/xmlschemas/PdaStatus/v1\">";

std::string Status(const std::string& description, const std::string& displayName, std::uint32_t unitId = 3456789012u)
{
    return kOpen + "<p:ProtocolCapabilities/><p:ProductData><p:ProductId>4</p:ProductId>"
                   "<p:SoftwareVersion>3</p:SoftwareVersion><p:ProductDescription>" +
           description + "</p:ProductDescription></p:ProductData><p:UnitId>" + std::to_string(unitId) +
           "</p:UnitId>" + displayName + "</p:PdaStatus>";
}

class StatusFileDevice : public testing::Test {
protected:
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    std::unique_ptr<gdx::DeviceProxy_t> Device() { return std::make_unique<gdx::DeviceProxy_t>(path); }

    test::TempFolder folder{"picora-proxy"};
    fs::path path = folder / "PathoryInfo.xml";
};

TEST_F(StatusFileDevice, NameComesFromTheDisplayNameElseTheDescriptionBeforeSoftware)
{
    struct Case_t {
        const char* description;
        const char* displayName;
        const char* name;
    };
    const Case_t cases[] = {
        {"Trailrunner 60 Software Version 2.40", "", "Trailrunner 60"},
        {"Trailrunner 60 software 2.40", "", "Trailrunner 60 software 2.40"},
        {"Trailrunner", "", "Trailrunner"},
        {" Software Software", "", ""},
        {"Trailrunner 60 Software 2.40", "<p:DisplayName>My unit</p:DisplayName>", "My unit"},
        {"Trailrunner 60 Software 2.40", "<p:DisplayName></p:DisplayName>", ""},
    };
    for (const Case_t& c : cases) {
        Write(Status(c.description, c.displayName));
        EXPECT_EQ(Device()->GetName(), c.name) << c.description << " / " << c.displayName;
    }
    const auto device = Device();
    EXPECT_EQ(device->GetUnitId(), 3456789012u);
    EXPECT_EQ(device->GetDataTypes(), (std::set<int>{8, 9}));
    // Read afresh every time.
    Write(Status("Other Software", "", 7));
    EXPECT_EQ(device->GetName(), "Other");
    EXPECT_EQ(device->GetUnitId(), 7u);
}

// The name reaches the program in its code page, whatever the document's own encoding.
TEST_F(StatusFileDevice, NameIsTheDocumentsTextInTheProgramsCodePage)
{
    ASSERT_EQ(glo::SystemLocale().CodePage().Number(), 1252u);
    for (const test::CodePageText_t& row : test::CodePageTexts(1252)) {
        SCOPED_TRACE(row.name);
        Write(Status(row.utf8 + " Software 2.40", ""));
        EXPECT_EQ(Device()->GetName(), row.text);
        Write(Status("Trailrunner", "<p:DisplayName>" + row.utf8 + "</p:DisplayName>"));
        EXPECT_EQ(Device()->GetName(), row.text);
    }
    Write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Status("Caf\xe9 Software", ""));
    EXPECT_EQ(Device()->GetName(), "Caf\xe9") << "the encoding the document declares";
}

TEST_F(StatusFileDevice, FilesThatAreNoStatusDocumentAreCommunicationsFailures)
{
    Write(Status("Trailrunner Software", ""));
    const auto device = Device();
    const std::string bad[] = {
        "",
        "<p:PdaStatus",
        "<?xml version=\"1.0\"?><!DOCTYPE p:PdaStatus [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
            Status("&e;", ""),
        kOpen + "<p:UnitId>1</p:UnitId></p:PdaStatus>",
        "<p:ErrorReport xmlns:p=\"http://schemas.korvel.com/xmlschemas/PdaStatus/v1\"/>",
        "<q:PdaStatus xmlns:q=\"http://example.org/other\"><q:UnitId>1</q:UnitId></q:PdaStatus>",
        Status(std::string(17 << 20, 'x'), ""), // past the largest document read
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Status("Caf\xe9 Software", ""), // not its encoding
    };
    for (const std::string& text : bad) {
        Write(text);
        EXPECT_THROW(device->GetName(), glo::CommunicationsError_t) << text.substr(0, 80);
        EXPECT_THROW(device->GetUnitId(), glo::CommunicationsError_t) << text.substr(0, 80);
    }
    fs::remove(path);
    EXPECT_THROW(device->GetName(), glo::CommunicationsError_t) << "deleted after discovery";
    EXPECT_THROW(Device(), glo::Assert_t) << "a device needs its file";
}

// A status file in a folder named by a text of the code page is read from under the text's UTF-8
// name, and a file there that is no status document is told by its path as that text.
TEST_F(StatusFileDevice, AFileInAFolderNamedByATextOfTheCodePageIsReadAndToldByThatText)
{
    for (const test::CodePageText_t& row : test::CodePageTexts(1252)) {
        SCOPED_TRACE(row.name);
        fs::create_directory(folder / row.utf8);
        path = folder.Path() / glo::TextPath(row.text) / "PathoryInfo.xml";
        Write(Status("Trailrunner Software", ""));
        const auto device = Device();
        EXPECT_EQ(device->GetName(), "Trailrunner");
        Write("<q:PdaStatus xmlns:q=\"http://example.org/other\"><q:UnitId>1</q:UnitId></q:PdaStatus>");
        try {
            device->GetName();
            ADD_FAILURE() << "no failure";
        } catch (const glo::CommunicationsError_t& failure) {
            const std::string named = glo::PathText(folder.Path()) + "/" + row.text + "/PathoryInfo.xml";
            EXPECT_NE(std::string(failure.what()).find(named), std::string::npos) << failure.what();
        }
        fs::remove_all(folder / row.utf8);
    }
}

} // namespace
