// File names made from texts of the program's code page, through the file layer's own calls: on
// disk a name is the text's UTF-8, byte for byte; read back from the folder it is the same text;
// a failure naming the path shows the text. A folder the system names (the temporary folder from
// the environment) is taken as its bytes stand, whatever they are. A folder kept in the registry
// is its text there, and only a text that names it exactly is taken back. The program links this
// with the code page it is run under.

#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "os/OS_AtomicFile.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RegistryFolder.h"
#include "tests/support/TempFolder.h"
#include "win/WIN_Disk.h"
#include "win/WIN_File.h"
#include "win/WIN_FileStream.h"
#include "win/WIN_Process.h"
#include "win/WIN_RegKey.h"
#include "win/WIN_RegValue.h"
#include "win/WIN_SmartTempFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<test::CodePageText_t> ValidRows()
{
    std::vector<test::CodePageText_t> rows;
    for (const test::CodePageText_t& row : test::CodePageTexts(glo::SystemLocale().CodePage().Number()))
        if (test::IsValid(row)) // a name is cut to its valid part before it becomes a file name
            rows.push_back(row);
    return rows;
}

// The names a folder holds, as the system lists them.
std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().native());
    return names;
}

class CodePagePaths : public ::testing::Test {
protected:
    test::TempFolder root{"picora-win-codepage"};
};

TEST_F(CodePagePaths, AFileNamedByATextIsItsUtf8OnDiskAndTheSameTextBack)
{
    const auto rows = ValidRows();
    ASSERT_FALSE(rows.empty());
    for (const test::CodePageText_t& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = root.Path() / row.name;
        win::CreateFolder(folder);
        // Where a text becomes a file name.
        const fs::path written = folder / glo::TextPath(row.text + ".bin");
        const fs::path moved = folder / glo::TextPath(row.text + " moved.bin");

        os::AtomicFile_t file;
        ASSERT_EQ(file.Create(written, 0600), 0);
        EXPECT_EQ(file.TemporaryPath().parent_path(), folder);
        ASSERT_EQ(file.Write(row.text.data(), row.text.size()), 0);
        ASSERT_EQ(file.Commit(), 0);
        EXPECT_EQ(Listing(folder), std::set<std::string>{row.utf8 + ".bin"});

        EXPECT_TRUE(win::IsPlainFile(written));
        EXPECT_TRUE(win::PathExists(written, false));
        EXPECT_EQ(win::PlainFileSize(written), row.text.size());
        {
            win::File_t read(written, win::GenericRead, win::OpenExisting);
            std::string bytes(row.text.size() + 1, '\0');
            bytes.resize(read.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
            EXPECT_EQ(bytes, row.text);
        }
        {
            win::FileInputStream_t stream(written);
            ASSERT_TRUE(stream.is_open());
            std::string bytes(row.text.size(), '\0');
            stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            EXPECT_EQ(bytes, row.text);
        }

        win::MoveFile(written, moved);
        const std::set<std::string> names = Listing(folder);
        ASSERT_EQ(names, std::set<std::string>{row.utf8 + " moved.bin"});
        // Where a path becomes a text again.
        EXPECT_EQ(glo::PathText(fs::path(*names.begin()).stem()), row.text + " moved");

        EXPECT_GT(win::GetFreeDiskSpace(folder), 0u);
        win::DeleteFile(moved);
        EXPECT_TRUE(Listing(folder).empty());
        EXPECT_THROW(win::DeleteFile(moved), win::FileError_t);
    }
}

TEST_F(CodePagePaths, TemporaryFilesAndFoldersInAFolderNamedByAText)
{
    for (const test::CodePageText_t& row : ValidRows()) {
        SCOPED_TRACE(row.name);
        const fs::path folder = root.Path() / glo::TextPath(row.text);

        const fs::path made = win::MakePrivateFolder(folder, GLO_HERE);
        EXPECT_EQ(made.native(), folder.native() + "/");
        EXPECT_EQ(Listing(root.Path()).count(row.utf8), 1u);

        const fs::path unique = win::MakeUniqueFolder(folder, "index-");
        EXPECT_EQ(unique.parent_path().parent_path(), folder);
        {
            const win::SmartTempFile_t temporary(folder, "doc", 0);
            EXPECT_EQ(temporary.GetName().parent_path(), folder);
            EXPECT_TRUE(fs::is_regular_file(temporary.GetName()));
        }
        fs::remove_all(folder);
    }
}

TEST_F(CodePagePaths, FailuresNameThePathAsTheText)
{
    for (const test::CodePageText_t& row : ValidRows()) {
        SCOPED_TRACE(row.name);
        const fs::path named = root.Path() / glo::TextPath(row.text);
        test::WriteHostFile(named, "not a folder");

        try {
            win::MakePrivateFolder(named, GLO_HERE);
            ADD_FAILURE() << "a file is no private folder";
        } catch (const win::TempFolderError_t& failure) {
            const std::string message = failure.GetMessage();
            EXPECT_NE(message.find("/" + row.text + ": is not a folder; remove it"), std::string::npos) << message;
        }
        EXPECT_EQ(test::ReadHostFile(named), "not a folder") << "nothing replaced";

        std::string problem;
        EXPECT_EQ(win::CheckStartable(named, problem), EACCES);
        const std::string expected = glo::PathText(root.Path()) + "/" + row.text + ": not an executable file";
        EXPECT_EQ(problem, expected);
        fs::remove(named);
    }
}

// The temporary folder from the environment is the system's bytes: none of them is taken for a
// character of the code page, so a name that is no valid UTF-8 is kept as it is.
TEST_F(CodePagePaths, TheEnvironmentsTemporaryFolderIsKeptAsItsBytes)
{
    for (const std::string& name : {std::string("caf\xc3\xa9"), std::string("caf\xe9"), std::string("Bu\xc2\x81y")}) {
        SCOPED_TRACE(name);
        const fs::path folder = root.Path() / name;
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        const fs::path found = win::FindTempFolder(folder.c_str(), root.Path() / "unused");
        EXPECT_EQ(found.native(), folder.native() + "/");
        const win::SmartTempFile_t temporary(found, "tmp", 0);
        EXPECT_EQ(temporary.GetName().parent_path(), folder);
    }
}

// A folder setting (the wizard's last folder) through the registry store: the hive holds the
// folder's text in the code page, and reading it gives the folder again. A text that names no
// folder exactly (a name cut inside a lead byte) cannot be read under this run's page: a value
// with a default takes the default and leaves the text stored as it is until another folder is
// set, and a value without a default refuses it. A folder that no text names exactly (a
// character the code page lacks, or a name that is no UTF-8) is used as it is and remembered as
// none.
TEST_F(CodePagePaths, AFolderInTheRegistryIsItsTextAndOnlyAnExactTextIsTakenBack)
{
    const test::RegistryFolder registry;
    const std::string keyLine = "[HKEY_CURRENT_USER\\Software\\Korvel\\Test\\Settings]\n";
    const auto key = [] {
        return win::RegKey_t(win::CurrentUserKey(), "Software\\Korvel\\Test\\Settings", win::RegKey_t::KeyCreator_t());
    };
    const auto stored = [&] {
        const std::string hive = registry.Hive();
        const std::size_t at = hive.find("\"Folder\"=");
        return at == std::string::npos ? std::string("(none)") : hive.substr(at, hive.find('\n', at) - at);
    };
    const std::string rootText = glo::PathText(root.Path());

    for (const test::CodePageText_t& row : test::CodePageTexts(glo::SystemLocale().CodePage().Number())) {
        SCOPED_TRACE(row.name);
        registry.WriteHive("REGEDIT4\n\n" + keyLine + "\"Folder\"=\"" + rootText + "/" + row.text + "\"\n");
        if (test::IsValid(row)) {
            const fs::path folder = root.Path() / row.utf8;
            win::RegValue_t<fs::path> value(key(), "Folder", fs::path("/default"));
            EXPECT_EQ(value.GetValue(), folder);
            EXPECT_EQ(win::ConstRegValue_t<fs::path>(key(), "Folder").GetValue(), folder);

            value.Set(fs::path("/elsewhere"));
            value.Set(folder);
            EXPECT_EQ(stored(), "\"Folder\"=\"" + rootText + "/" + row.text + "\"");
        } else {
            const std::string written = stored();
            EXPECT_THROW(win::ConstRegValue_t<fs::path>(key(), "Folder"), win::RegError_t);
            EXPECT_THROW(win::RegValue_t<fs::path>(key(), "Folder", glo::Optional_t<fs::path>()), win::RegError_t);
            win::RegValue_t<fs::path> value(key(), "Folder", fs::path("/default"));
            EXPECT_EQ(value.GetValue(), fs::path("/default")) << "this run takes the default";
            value.Flush();
            EXPECT_EQ(stored(), written) << "and leaves the text to the run whose page wrote it";
            value.Set(fs::path("/elsewhere"));
            EXPECT_EQ(stored(), "\"Folder\"=\"/elsewhere\"") << "until another folder is set";
        }
    }

    // U+0E01 is in neither code page; "caf\xe9" is Latin-1, no UTF-8.
    for (const std::string& name : {std::string("\xe0\xb8\x81 maps"), std::string("caf\xe9")}) {
        SCOPED_TRACE(name);
        const fs::path folder = root.Path() / name;
        win::RegValue_t<fs::path> value(key(), "Folder", fs::path());
        value.Set(folder);
        EXPECT_EQ(value.GetValue(), folder) << "this run uses the folder chosen";
        EXPECT_EQ(stored(), "\"Folder\"=\"\"") << "and remembers none";
        EXPECT_EQ(win::RegValue_t<fs::path>(key(), "Folder", fs::path("/default")).GetValue(), fs::path());
    }
}

// Under 932 a folder whose name holds a character of the IBM extension rows (the 髙 of the
// surname 髙橋) is stored as the bytes Windows writes for it, and those bytes read back as the
// folder: the wizard's last folder and a map product's or the reporter's InstallDir of that name.
TEST_F(CodePagePaths, AFolderNamedWithAnIbmExtensionCharacterReadsBackFromTheRegistry)
{
    struct Case_t {
        const char* name;
        std::uint32_t codePage;
        std::string text;
        std::string utf8;
    };
    const Case_t cases[] = {
        {"Takahashi", 932, "\xFB\xFC\x8B\xB4", "\xE9\xAB\x99\xE6\xA9\x8B"},
        {"SmallRomanOne", 932, "Maps \xFA\x40", "Maps \xE2\x85\xB0"},
    };
    const std::uint32_t codePage = glo::SystemLocale().CodePage().Number();
    const test::RegistryFolder registry;
    const auto key = [] {
        return win::RegKey_t(win::CurrentUserKey(), "Software\\Korvel\\Test\\Settings", win::RegKey_t::KeyCreator_t());
    };
    const std::string keyLine = "[HKEY_CURRENT_USER\\Software\\Korvel\\Test\\Settings]\n";
    const std::string rootText = glo::PathText(root.Path());
    bool any = false;
    for (const Case_t& c : cases) {
        if (c.codePage != codePage)
            continue;
        any = true;
        SCOPED_TRACE(c.name);
        const std::string line = "\"Folder\"=\"" + rootText + "/" + c.text + "\"";
        registry.WriteHive("REGEDIT4\n\n" + keyLine + line + "\n");
        const fs::path folder = root.Path() / c.utf8;
        win::RegValue_t<fs::path> value(key(), "Folder", fs::path("/default"));
        EXPECT_EQ(value.GetValue(), folder);
        EXPECT_NE(registry.Hive().find(line), std::string::npos) << "kept, not replaced by the default";
        EXPECT_NO_THROW(EXPECT_EQ(win::ConstRegValue_t<fs::path>(key(), "Folder").GetValue(), folder));

        value.Set(fs::path("/elsewhere"));
        value.Set(folder);
        EXPECT_NE(registry.Hive().find(line), std::string::npos) << "written with the bytes Windows writes";
    }
    if (!any)
        GTEST_SKIP() << "no such folder name under code page " << codePage;
}

} // namespace
