#include "os/OS_RegistryFile.h"

#include <gtest/gtest.h>

namespace {

std::string Text(const os::RegistryValue_t& value)
{
    return std::string(value.data.begin(), value.data.end());
}

TEST(RegistryFile, HandEditedHiveIsRead)
{
    const std::string text =
        "\xEF\xBB\xBF"
        "; written by hand\r\n"
        "\r\n"
        "REGEDIT4\r\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Korvel\\Picora\\Settings]\n"
        "; the folder of the last transfer\n"
        "\"DefaultDirectory\" = \"/home/ann/My \\\"Best\\\" Pictures\"\n"
        "\"Windows\"=\"C:\\\\temp\\new\"\n"
        "\"SerialBaudRate\"=hex:00,c2,01,00\n"
        "\"Count\"=dword:2A\n"
        "\"Long\"=hex(2):41,42,\\\n"
        "   43,00\n"
        "@=\"unnamed\"\n"
        "\n"
        "[hkey_current_user\\SOFTWARE\\korvel]\n"
        "\"Empty\"=hex:\n";
    const auto root = os::ParseHive(text, "HKEY_CURRENT_USER");
    const os::RegistryKey_t* korvel = root->FindSubkey("software")->FindSubkey("KORVEL");
    ASSERT_NE(korvel, nullptr);
    EXPECT_EQ(korvel->name, "Korvel"); // the first spelling is kept
    const os::RegistryKey_t* settings = korvel->FindSubkey("picora")->FindSubkey("settings");
    ASSERT_NE(settings, nullptr);

    const os::RegistryValue_t* dir = settings->FindValue("defaultdirectory");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->type, os::RegSz);
    EXPECT_EQ(Text(*dir), std::string("/home/ann/My \"Best\" Pictures") + '\0');
    // Only \\ and \" are escapes; a lone backslash stays as written.
    EXPECT_EQ(Text(*settings->FindValue("Windows")), std::string("C:\\temp\\new") + '\0');
    EXPECT_EQ(settings->FindValue("SerialBaudRate")->data, (std::vector<std::uint8_t>{0x00, 0xc2, 0x01, 0x00}));
    EXPECT_EQ(settings->FindValue("Count")->type, os::RegDword);
    EXPECT_EQ(settings->FindValue("Count")->data, (std::vector<std::uint8_t>{0x2a, 0, 0, 0}));
    EXPECT_EQ(settings->FindValue("Long")->type, os::RegExpandSz);
    EXPECT_EQ(Text(*settings->FindValue("Long")), std::string("ABC") + '\0');
    EXPECT_EQ(Text(*settings->FindValue("")), std::string("unnamed") + '\0');
    EXPECT_TRUE(korvel->FindValue("Empty")->data.empty());
}

TEST(RegistryFile, WrittenHiveReadsBackTheSame)
{
    os::RegistryKey_t root;
    root.name = "HKEY_LOCAL_MACHINE";
    auto& key = root.AddSubkey("Software").AddSubkey("Korvel").AddSubkey("SerialPortSpecification");
    key.SetValue("/dev/ttyUSB3", os::RegSz, {0});
    key.SetValue("quote\"and\\slash", os::RegSz, {'a', '"', '\\', 0});
    key.SetValue("two zeros", os::RegSz, {'a', 0, 'b', 0});       // not a plain text: hex(1)
    key.SetValue("line break", os::RegSz, {'a', '\n', 'b', 0});
    key.SetValue("no zero", os::RegSz, {'a'});
    key.SetValue("dword", os::RegDword, {1, 2, 3, 4});
    key.SetValue("short dword", os::RegDword, {1, 2});
    key.SetValue("", os::RegBinary, std::vector<std::uint8_t>(100, 0xab)); // over several lines
    key.SetValue("type 0x20", 0x20, {9});
    root.AddSubkey("empty key");

    const std::string text = os::FormatHive(root);
    const auto back = os::ParseHive(text, "HKEY_LOCAL_MACHINE");
    EXPECT_EQ(os::FormatHive(*back), text);
    ASSERT_NE(back->FindSubkey("empty key"), nullptr);
    const os::RegistryKey_t* read = back->FindSubkey("Software")->FindSubkey("Korvel")->FindSubkey("SerialPortSpecification");
    ASSERT_EQ(read->values.size(), key.values.size());
    for (std::size_t i = 0; i < key.values.size(); ++i) {
        SCOPED_TRACE(key.values[i].name);
        EXPECT_EQ(read->values[i].name, key.values[i].name);
        EXPECT_EQ(read->values[i].type, key.values[i].type);
        EXPECT_EQ(read->values[i].data, key.values[i].data);
    }
    EXPECT_NE(text.find("\"/dev/ttyUSB3\"=\"\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"dword\"=dword:04030201\n"), std::string::npos) << text;
}

TEST(RegistryFile, FaultsAreLocated)
{
    struct Case {
        const char* name;
        const char* text;
        std::size_t line;
    } const cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\A]\n", 1},
        {"comments only", "; nothing\n", 1},
        {"value before a key", "REGEDIT4\n\"a\"=\"b\"\n", 2},
        {"another root", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n", 2},
        {"empty path part", "REGEDIT4\n[HKEY_CURRENT_USER\\A\\\\B]\n", 2},
        {"key removal", "REGEDIT4\n[-HKEY_CURRENT_USER\\A]\n", 2},
        {"no closing bracket", "REGEDIT4\n[HKEY_CURRENT_USER\\A\n", 2},
        {"open quote", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"b\n", 3},
        {"text after the quote", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"b\" c\n", 3},
        {"no equals", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\" \"b\"\n", 3},
        {"bare name", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\na=\"b\"\n", 3},
        {"three-digit byte", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:001\n", 3},
        {"not hex", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:0g\n", 3},
        {"dangling comma", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:01,\n", 3},
        {"long dword", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=dword:123456789\n", 3},
        {"type not closed", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex(2:00\n", 3},
        {"value removal", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=-\n", 3},
        {"continued past the end", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:01,\\\n", 3},
        {"unknown form", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=qword:1\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            os::ParseHive(c.text, "HKEY_CURRENT_USER");
            ADD_FAILURE() << "parsed";
        } catch (const os::RegistryFileError_t& e) {
            EXPECT_EQ(e.Line(), c.line) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
        }
    }
    EXPECT_THROW(os::ParseHive(std::string(os::MaxHiveFileSize + 1, ';'), "HKEY_CURRENT_USER"), os::RegistryFileError_t);
    EXPECT_NO_THROW(os::ParseHive("", "HKEY_CURRENT_USER"));
}

} // namespace
