/*
 * Gives version data for the running program or for a language module. The constructor compares
 * the resolved path with that of the running executable: a match takes the build's version numbers
 * and a fixed set of strings, while anything else must begin with the resource-module magic and is
 * read through ResourceModule_t. String values are stored and looked up under the same key, built
 * from the translation and the name.
 */
#include "win/WIN_FileVerInfo.h"

#include "glo/GLO_BuildVersion.h"
#include "os/OS_Descriptor.h"
#include "os/OS_System.h"
#include "win/WIN_Exception.h"
#include "win/WIN_ResourceModule.h"
#include "win/WIN_ResourceModuleFormat.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace win {

namespace {

// The program's version data: US English, Unicode.
constexpr std::uint32_t ProgramTranslation = 0x04B00409;
constexpr const char* ProgramClassNameGuid = "{6C3E2A81-5F0B-4D47-9E21-7B4D0C9A5E13}";

std::string StringKey(std::uint32_t translation, const std::string& name)
{
    char block[16];
    // Low word first, then high word: a translation 0x12345678 gives the block "56781234"; sixteen
    // bytes hold the eight digits and the terminator.
    std::snprintf(block, sizeof block, "%04x%04x", translation & 0xFFFFu, translation >> 16);
    return std::string("\\StringFileInfo\\") + block + "\\" + name;
}

std::string RealPath(const std::filesystem::path& path)
{
    char resolved[PATH_MAX];
    // An unresolvable path gives an empty string.
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

} // namespace

FileVerInfo_t::FileVerInfo_t(const std::filesystem::path& fileName) : m_fileName(fileName)
{
    const std::string real = RealPath(fileName);
    // The empty check keeps two unresolvable paths from comparing equal and passing as the program
    // itself.
    if (!real.empty() && real == RealPath("/proc/self/exe")) {
        m_version = {PICORA_VERSION_MAJOR, PICORA_VERSION_MINOR, PICORA_VERSION_BUILD, PICORA_VERSION_REVISION};
        m_translation = ProgramTranslation;
        const std::pair<const char*, const char*> values[] = {
            {"CompanyName", "Korvel"},
            {"ProductName", "Picora"},
            {"FileVersion", PICORA_VERSION_TEXT},
            {"ProductVersion", PICORA_VERSION_TEXT},
            {"ClassNameGuid", ProgramClassNameGuid},
        };
        for (const auto& [name, text] : values)
            m_strings[StringKey(m_translation, name)] = text;
        return;
    }

    // Only a language module carries version data besides the program itself.
    os::Descriptor_t file(os::OpenRegularFile(fileName, O_RDONLY));
    if (!file.IsValid())
        throw Error_t(GLO_UNIT("WIN_FileVerInfo", 29));
    // Only the magic is read here, so a file of the wrong kind fails with ENODATA before
    // ResourceModule_t is tried; a short read counts as a mismatch.
    unsigned char magic[resfmt::Magic.size()] = {};
    const ssize_t got = os::System().Read(file.Get(), magic, sizeof magic);
    file.Close();
    if (got != static_cast<ssize_t>(sizeof magic) || std::memcmp(magic, resfmt::Magic.data(), sizeof magic) != 0)
        throw Error_t(GLO_UNIT("WIN_FileVerInfo", 29), ENODATA);
    try {
        const ResourceModule_t module(fileName);
        m_version = module.GetFileVersion();
        m_translation = std::uint32_t{module.GetCodePage()} << 16 | module.GetLanguageId();
    } catch (const Error_t& failure) {
        // The module's failure code is kept under this unit.
        throw Error_t(GLO_UNIT("WIN_FileVerInfo", 37), failure.GetCode());
    }
}

std::array<std::uint16_t, 4> FileVerInfo_t::GetFileVersion() const
{
    return m_version;
}

std::uint32_t FileVerInfo_t::GetTranslation() const
{
    return m_translation;
}

std::string FileVerInfo_t::GetStringValue(const std::string& name) const
{
    const auto found = m_strings.find(StringKey(m_translation, name));
    if (found == m_strings.end())
        throw Error_t(GLO_UNIT("WIN_FileVerInfo", 126), ENODATA);
    return found->second;
}

} // namespace win
