/*
 * Tests win::FileVerInfo_t on the running program, on a language module built here in the
 * resource-module format, and on files that have no version data, are damaged or are not regular.
 * Failures are told apart by the line and code of the win::Error_t thrown. LineAndCode returns
 * that pair, or (0, 0) when construction succeeds.
 */
#include "win/WIN_FileVerInfo.h"

#include "win/WIN_Exception.h"
#include "win/WIN_ResourceModuleFormat.h"

#include "os/OS_System.h"
#include "tests/support/HostFiles.h"
#include "tests/support/OutsidePaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A language module with no resources: the header alone.
std::string EmptyModule(std::uint16_t language, std::uint16_t codePage)
{
    // Fields are written little-endian at fixed offsets: magic, format and header size, then the
    // version words 2, 3, 0, 7, language and code page, two 32-bit fields, and last the checksum,
    // computed over the image while its own slot is still zero.
    std::string image(win::resfmt::HeaderSize, '\0');
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        image[at] = static_cast<char>(v & 0xFF);
        image[at + 1] = static_cast<char>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, static_cast<std::uint16_t>(v & 0xFFFF));
        put16(at + 2, static_cast<std::uint16_t>(v >> 16));
    };
    std::copy(win::resfmt::Magic.begin(), win::resfmt::Magic.end(), image.begin());
    put16(8, win::resfmt::Format);
    put16(10, win::resfmt::HeaderSize);
    put16(12, 2);
    put16(14, 3);
    put16(16, 0);
    put16(18, 7);
    put16(20, language);
    put16(22, codePage);
    put32(24, 0);
    put32(28, static_cast<std::uint32_t>(image.size()));
    put32(32, win::resfmt::ModuleChecksum(reinterpret_cast<const unsigned char*>(image.data()), image.size()));
    return image;
}

std::pair<int, std::uint32_t> LineAndCode(const std::string& file)
{
    try {
        win::FileVerInfo_t info(file);
    } catch (const win::Error_t& e) {
        return {e.GetLine(), e.GetCode()};
    }
    return {0, 0};
}

class FileVerInfo : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        test::WriteHostFile(dir / name, bytes);
        return (dir / name).string();
    }
    const test::TempFolder temp{"picora-ver"};
    const fs::path dir = temp.Path();
};

TEST_F(FileVerInfo, TheProgramCarriesTheBuildsVersion)
{
    // /proc/self/exe is the test binary itself, so the expected values are the ones built into it.
    const win::FileVerInfo_t info("/proc/self/exe");
    EXPECT_EQ(info.GetFileVersion(), (std::array<std::uint16_t, 4>{2, 3, 0, 0}));
    // The translation holds the code page in its high half and the language in its low half, here
    // 0x04B0 and 0x0409.
    EXPECT_EQ(info.GetTranslation(), 0x04B00409u);
    const std::string guid = info.GetClassNameGuid();
    // 38 characters, braces included.
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.front(), '{');
    EXPECT_EQ(guid.back(), '}');
    EXPECT_EQ(info.GetStringValue("ProductName"), "Picora");
    try {
        info.GetStringValue("NoSuchValue");
        FAIL();
    } catch (const win::Error_t& e) {
        EXPECT_EQ(e.GetLine(), 126);
    }
}

TEST_F(FileVerInfo, LanguageModuleGivesItsVersionAndTranslation)
{
    const win::FileVerInfo_t info(Write("Picora_LANG.dll", EmptyModule(0x0407, 1252)));
    EXPECT_EQ(info.GetFileVersion(), (std::array<std::uint16_t, 4>{2, 3, 0, 7}));
    // Code page 1252 is 0x04E4, so with language 0x0407 the translation is 0x04E40407.
    EXPECT_EQ(info.GetTranslation(), 0x04E40407u);
}

TEST_F(FileVerInfo, FilesWithoutVersionDataAndDamagedModules)
{
    EXPECT_EQ(LineAndCode((dir / "missing").string()), std::make_pair(29, std::uint32_t{ENOENT}));
    EXPECT_EQ(LineAndCode(Write("plain.txt", "just text, long enough")), std::make_pair(29, std::uint32_t{ENODATA}));
    EXPECT_EQ(LineAndCode(Write("short", "PIC")), std::make_pair(29, std::uint32_t{ENODATA}));
    std::string damaged = EmptyModule(0x0409, 1252);
    damaged[13] ^= 1; // the checksum no longer fits
    EXPECT_EQ(LineAndCode(Write("damaged.dll", damaged)).first, 37);
}

TEST_F(FileVerInfo, OnlyARegularFileIsRead)
{
    const fs::path path = dir / "Picora_LANG.dll";
    for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
        SCOPED_TRACE(test::NameOf(kind));
        test::MakeOutside(kind, path, EmptyModule(0x0409, 1252));
        const auto [line, code] = LineAndCode(path.string());
        if (test::IsRefusedKind(kind))
            EXPECT_EQ(std::make_pair(line, code), std::make_pair(29, std::uint32_t{os::NotARegularFile}));
        else if (kind == test::OutsideKind_t::DanglingLink)
            EXPECT_EQ(std::make_pair(line, code), std::make_pair(29, std::uint32_t{ENOENT}));
        else
            EXPECT_EQ(line, 0) << "a regular module gives its version";
    }
}

} // namespace
