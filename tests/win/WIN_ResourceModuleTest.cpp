/*
 * Tests the resource-module reader against images assembled byte by byte in this file. Build lays
 * out a header, a table of fixed-size entry slots, and then each entry's type name and data. Seal
 * finishes every image with a checksum. The tests look up strings, custom resources and icons, and
 * load texts through glo::StringResource_t. They also feed twenty-one damaged variants that must
 * all be refused with ENOEXEC. The file tests load modules from disk, where the version must match
 * exactly and only a regular file is read, and the last test checks the program's own language
 * module.
 */
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "win/WIN_Exception.h"
#include "win/WIN_ResourceModule.h"
#include "win/WIN_ResourceModuleFormat.h"

#include "os/OS_System.h"
#include "tests/support/OutsidePaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace resfmt = win::resfmt;

// A module image written here independently of the packing tool.
struct Entry_t {
    // Written as a 16-bit field; the UnknownKind row shows that a value of 9 is refused.
    std::uint16_t kind;
    // Empty for strings and icons; a non-empty name is appended after the table, and its length
    // goes into a 16-bit field.
    std::string type;
    std::uint32_t id;
    std::string data;
};

// Stores the low 16 bits of value little-endian; higher bits are dropped. The caller must have
// sized image so that at + 1 is inside it, since operator[] does no checking.
void Put16(std::string& image, std::size_t at, std::uint32_t value)
{
    image[at] = static_cast<char>(value & 0xFF);
    image[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

// Four bytes, little-endian; for example 0x01020304 is stored as 04 03 02 01.
void Put32(std::string& image, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        image[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// Writes the checksum over the finished image into its header field, so it must come after every
// other write. The damage rows that change a field call it again, so the reader gets past the
// checksum to the check that the row aims at.
void Seal(std::string& image)
{
    Put32(image, resfmt::ChecksumOffset,
          resfmt::ModuleChecksum(reinterpret_cast<const unsigned char*>(image.data()), image.size()));
}

// Entries take table slots in the given order, and all offsets count from the start of the image.
// An empty type leaves its offset field zero. The header is written last, because its size field
// needs the final length.
std::string Build(const std::vector<Entry_t>& entries, std::array<std::uint16_t, 4> version = {2, 3, 0, 0})
{
    // The header and every slot are zeroed up front, so appending names and data never moves a
    // slot. Each offset is the image's length at the moment of the append.
    std::string image(resfmt::HeaderSize + entries.size() * resfmt::EntrySize, '\0');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = resfmt::HeaderSize + i * resfmt::EntrySize;
        Put16(image, at, entries[i].kind);
        Put16(image, at + 2, static_cast<std::uint32_t>(entries[i].type.size()));
        Put32(image, at + 4, entries[i].id);
        if (!entries[i].type.empty()) {
            Put32(image, at + 8, static_cast<std::uint32_t>(image.size()));
            image += entries[i].type;
        }
        Put32(image, at + 12, static_cast<std::uint32_t>(image.size()));
        Put32(image, at + 16, static_cast<std::uint32_t>(entries[i].data.size()));
        image += entries[i].data;
    }
    // The magic overwrites the first eight header bytes after the appends; the copy reads eight
    // bytes from resfmt::Magic.
    image.replace(0, 8, reinterpret_cast<const char*>(resfmt::Magic.data()), 8);
    // The OtherFormat row changes this 1 to 2, and that image is refused.
    Put16(image, 8, 1);
    Put16(image, 10, 40);
    for (std::size_t i = 0; i < 4; ++i)
        Put16(image, 12 + 2 * i, version[i]);
    Put16(image, 20, 0x0409);
    Put16(image, 22, 1252);
    // The entry count; the HugeEntryCount and EntryCountBeyondFile rows replace it with counts
    // that the file cannot hold.
    Put32(image, 24, static_cast<std::uint32_t>(entries.size()));
    // The full length, including names and data, so the CutInTheData and OneByteMore rows make the
    // file disagree with it.
    Put32(image, 28, static_cast<std::uint32_t>(image.size()));
    Seal(image);
    return image;
}

// The string ids come in the order 7, 300, 9, so GetStringIds must sort them. Id 9 holds a UTF-8 é
// and a %0 placeholder. The XSD entry is the only one with a type name.
const std::vector<Entry_t> sample = {
    {resfmt::KindString, "", 7, "seven"},
    {resfmt::KindString, "", 300, std::string(300, 'x')},
    {resfmt::KindString, "", 9, "caf\xc3\xa9 %0"},
    {resfmt::KindCustom, "XSD", 5603, "<schema/>"},
    {resfmt::KindIcon, "", 128, "icon-bytes"},
};

TEST(ResourceModule, FindsEveryKindOfResource)
{
    const win::ResourceModule_t module(Build(sample), "sample");
    EXPECT_EQ(module.GetFileVersion(), (std::array<std::uint16_t, 4>{2, 3, 0, 0}));
    EXPECT_EQ(module.GetLanguageId(), 0x0409);
    EXPECT_EQ(module.GetCodePage(), 1252);
    EXPECT_EQ(module.FindString(7), "seven");
    // Id 8 has no string, so the result tests false.
    EXPECT_FALSE(module.FindString(8));
    const auto schema = module.FindCustom("XSD", 5603);
    ASSERT_TRUE(schema);
    EXPECT_EQ(std::string(schema->begin(), schema->end()), "<schema/>");
    EXPECT_FALSE(module.FindCustom("xsd", 5603)) << "type names compare exactly";
    // The id must match as well: 7 belongs to a string, not to an XSD resource.
    EXPECT_FALSE(module.FindCustom("XSD", 7));
    EXPECT_TRUE(module.FindIcon(128));
    // Only string ids are returned, in ascending order although the sample lists 300 before 9; the
    // custom id 5603 and the icon id 128 are left out.
    EXPECT_EQ(module.GetStringIds(), (std::vector<std::uint32_t>{7, 9, 300}));
}

TEST(ResourceModule, StringResourcesComeFromTheModule)
{
    const win::ResourceModule_t module(Build(sample), "sample");
    // A text far longer than one load buffer arrives whole.
    EXPECT_EQ(glo::StringResource_t(module, 300, "t.cpp", 1).GetText(), std::string(300, 'x'));
    const glo::StringResource_t text(module, 9, "t.cpp", 1);
    // The module holds UTF-8 bytes, and the loaded text is their conversion to the system locale.
    EXPECT_EQ(text.GetText(), glo::FromUtf8("caf\xc3\xa9 %0", glo::SystemLocale())) << "texts arrive in the system code page";
    // substr(5) skips "café ", which the test expects to be five characters once é is converted;
    // Format has put "x" where %0 stood.
    EXPECT_EQ(text.Format("x", "t.cpp", 2).substr(5), "x");
    EXPECT_EQ(text.GetText().substr(5), "%0") << "Format leaves the loaded text alone";
    try {
        // The file and line given to the constructor travel into the thrown error.
        glo::StringResource_t(module, 8, "caller.cpp", 33);
        FAIL() << "missing string loaded";
    } catch (const win::Error_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "caller.cpp");
        EXPECT_EQ(e.GetLine(), 33);
    }
}

// Each row damages a good image in one way; every one must be refused as a damaged module.
struct Damage_t {
    const char* name;
    // Changes the freshly built image in place.
    std::function<void(std::string&)> damage;
};

// Lets gtest print a parameter by its row name in failure messages.
std::ostream& operator<<(std::ostream& out, const Damage_t& d)
{
    return out << d.name;
}

class DamagedModuleTest : public testing::TestWithParam<Damage_t> {};

TEST_P(DamagedModuleTest, IsRefused)
{
    std::string image = Build(sample);
    GetParam().damage(image);
    try {
        win::ResourceModule_t module(image, "damaged");
        FAIL() << "accepted";
    } catch (const win::Error_t& e) {
        // Every kind of damage gives ENOEXEC, and a message that contains the name passed to the
        // constructor followed by ": ".
        EXPECT_EQ(e.GetCode(), static_cast<std::uint32_t>(ENOEXEC));
        EXPECT_NE(e.GetMessage().find("damaged: "), std::string::npos) << e.GetMessage();
    }
}

// The offset of the first slot. The rows add 20 per further slot (firstEntry + 20 is the second
// entry, id 300; + 3 * 20 is the fourth, the XSD one) and then the field offsets that Build uses.
const std::size_t firstEntry = resfmt::HeaderSize;

// Rows without Seal (cuts, the extra byte, flipped bytes) are caught by the size or the checksum.
// Rows that reseal reach one field check each. For example, SameIdTwice gives the second string id
// 7, and FlippedVersionByte turns the minor version 3 into 2. DataSizeWraps makes offset plus size
// pass 32 bits. The last lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedModuleTest,
    testing::Values(
        Damage_t{"Empty", [](std::string& m) { m.clear(); }},
        Damage_t{"ShorterThanHeader", [](std::string& m) { m.resize(39); }},
        Damage_t{"CutInTheEntries", [](std::string& m) { m.resize(70); }},
        Damage_t{"CutInTheData", [](std::string& m) { m.resize(m.size() - 1); }},
        Damage_t{"OneByteMore", [](std::string& m) { m.push_back('\0'); }},
        Damage_t{"FlippedDataByte", [](std::string& m) { m[m.size() - 3] ^= 0x20; }},
        Damage_t{"FlippedVersionByte", [](std::string& m) { m[14] ^= 1; }},
        Damage_t{"WrongSignature", [](std::string& m) { m[0] = 'M'; Seal(m); }},
        Damage_t{"OtherFormat", [](std::string& m) { Put16(m, 8, 2); Seal(m); }},
        Damage_t{"SizeFieldLarger", [](std::string& m) { Put32(m, 28, static_cast<std::uint32_t>(m.size() + 1)); Seal(m); }},
        Damage_t{"HugeEntryCount", [](std::string& m) { Put32(m, 24, 0xFFFFFFFF); Seal(m); }},
        Damage_t{"EntryCountBeyondFile", [](std::string& m) { Put32(m, 24, 1000); Seal(m); }},
        Damage_t{"DataOffsetBeyondFile", [](std::string& m) { Put32(m, firstEntry + 12, 0xFFFFFFF0); Seal(m); }},
        Damage_t{"DataSizeWraps", [](std::string& m) { Put32(m, firstEntry + 16, 0xFFFFFFFF); Seal(m); }},
        Damage_t{"DataInsideEntryTable", [](std::string& m) { Put32(m, firstEntry + 12, 8); Seal(m); }},
        Damage_t{"UnknownKind", [](std::string& m) { Put16(m, firstEntry, 9); Seal(m); }},
        Damage_t{"StringWithTypeName", [](std::string& m) { Put16(m, firstEntry + 2, 3); Seal(m); }},
        Damage_t{"EmptyString", [](std::string& m) { Put32(m, firstEntry + 16, 0); Seal(m); }},
        Damage_t{"TypeNameTooLong", [](std::string& m) { Put16(m, firstEntry + 3 * 20 + 2, 65); Seal(m); }},
        Damage_t{"TypeNameBeyondFile", [](std::string& m) { Put32(m, firstEntry + 3 * 20 + 8, 0x7FFFFFFF); Seal(m); }},
        Damage_t{"SameIdTwice", [](std::string& m) { Put32(m, firstEntry + 20 + 4, 7); Seal(m); }}),
    [](const testing::TestParamInfo<Damage_t>& info) { return std::string(info.param.name); });

class ModuleFileTest : public testing::Test {
protected:
    // Replaces any earlier file of that name in the temporary folder and returns its path.
    std::string Write(const std::string& name, const std::string& image)
    {
        const std::string path = m_folder + "/" + name;
        test::WriteHostFile(path, image);
        return path;
    }

    // Must stay declared before m_folder, whose initializer reads its path; members are built in
    // declaration order.
    const test::TempFolder m_temp{"picora-langtest"};
    const std::string m_folder = m_temp.Path().string();
};

TEST_F(ModuleFileTest, LoadChecksTheVersion)
{
    EXPECT_NO_THROW(win::LoadLanguageModule(Write("good.dll", Build(sample))));
    for (const std::array<std::uint16_t, 4> version : {std::array<std::uint16_t, 4>{2, 3, 0, 1},
                                                        std::array<std::uint16_t, 4>{2, 2, 0, 0},
                                                        std::array<std::uint16_t, 4>{3, 3, 0, 0}}) {
        try {
            win::LoadLanguageModule(Write("other.dll", Build(sample, version)));
            ADD_FAILURE() << "another version accepted";
        } catch (const win::Error_t& e) {
            EXPECT_STREQ(e.GetSourceFile(), "ResourceHandle");
            EXPECT_EQ(e.GetLine(), 96);
        }
    }
}

TEST_F(ModuleFileTest, MissingOrUnreadableFilesFailWithTheirCode)
{
    try {
        // A path with nothing at it gives ENOENT as the error code.
        win::LoadLanguageModule(m_folder + "/absent.dll");
        FAIL() << "loaded a missing file";
    } catch (const win::Error_t& e) {
        EXPECT_EQ(e.GetCode(), static_cast<std::uint32_t>(ENOENT));
    }
}

TEST_F(ModuleFileTest, OnlyARegularFileIsRead)
{
    // A pipe in the module's place is refused at once rather than waited on; so is anything
    // else that is no file.
    const std::string path = m_folder + "/Picora_LANG.dll";
    // Only RegularFile may load. The refused kinds give os::NotARegularFile and the rest give
    // ENOENT, each with the matching message text.
    for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
        SCOPED_TRACE(test::NameOf(kind));
        test::MakeOutside(kind, path, Build(sample));
        try {
            win::LoadLanguageModule(path);
            EXPECT_EQ(kind, test::OutsideKind_t::RegularFile);
        } catch (const win::Error_t& e) {
            EXPECT_EQ(e.GetCode(), test::IsRefusedKind(kind) ? std::uint32_t{os::NotARegularFile} : std::uint32_t{ENOENT});
            EXPECT_NE(e.GetMessage().find(test::IsRefusedKind(kind) ? "Not a regular file" : "No such file"), std::string::npos)
                << e.GetMessage();
        }
    }
}

TEST(LanguageModule, TheBuiltModuleIsBesideTheProgram)
{
    // Test programs get their own copy of the module, found the way the program finds its own.
    EXPECT_EQ(win::LanguageModulePath(), win::ExecutableDirectory() / "Picora_LANG.dll");
    // Taking the address lets the test compare identity with the handle that glo uses.
    const win::ResourceModule_t* module = &win::LanguageModule();
    EXPECT_EQ(module, glo::LanguageModuleHandle()) << "loaded once, by the loader this layer installs";
    // The built module must carry exactly the version that the loader demands.
    EXPECT_EQ(module->GetFileVersion(), win::LanguageModuleVersion);
    EXPECT_EQ(win::LanguageModuleLanguageId(), 0x0409);
    EXPECT_EQ(win::LanguageModuleCodePage(), 1252);
    EXPECT_TRUE(module->FindIcon(128));
    try {
        win::LoadCustomResource(4711, "XSD");
        FAIL() << "found a resource that does not exist";
    } catch (const win::Error_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "WIN_LoadCustomResource");
        EXPECT_EQ(e.GetLine(), 30);
    }
}

} // namespace
