#pragma once
// The language resource module, read whole into memory and checked before use, and the
// start-up step that finds and loads it beside the executable.

#include "glo/GLO_StringResource.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace win {

class ResourceModule_t : public glo::LanguageModuleIntf_t {
public:
    // Reads and checks the file. A missing or unreadable file raises win::Error_t with errno; a
    // file that is not a whole, undamaged module raises win::Error_t with ENOEXEC and a message
    // that says what is wrong.
    explicit ResourceModule_t(const std::filesystem::path& path);
    // The same checks over bytes in memory; `name` stands in messages for the file name.
    ResourceModule_t(std::string image, const std::string& name);

    ResourceModule_t(const ResourceModule_t&) = delete;
    ResourceModule_t& operator=(const ResourceModule_t&) = delete;

    // major, minor, build, revision
    const std::array<std::uint16_t, 4>& GetFileVersion() const noexcept { return m_version; }
    std::uint16_t GetLanguageId() const noexcept override { return m_languageId; }
    std::uint16_t GetCodePage() const noexcept { return m_codePage; }

    // The UTF-8 text of a string, empty when there is none.
    std::optional<std::string_view> FindString(std::uint32_t id) const;
    // The same; none or an empty one: win::Error_t (ENOENT) with the caller's file and line.
    std::string_view LoadText(std::uint32_t id, const char* sourceFile, int line) const override;
    std::optional<std::span<const unsigned char>> FindCustom(const std::string& type, std::uint32_t id) const;
    std::optional<std::span<const unsigned char>> FindIcon(std::uint32_t id) const;
    // The ids of every string, ascending.
    std::vector<std::uint32_t> GetStringIds() const;

private:
    void Parse(const std::string& name);

    std::string m_image;
    std::array<std::uint16_t, 4> m_version{};
    std::uint16_t m_languageId = 0;
    std::uint16_t m_codePage = 0;
    // (kind, type name, id) -> (offset, size) into the image
    std::map<std::tuple<std::uint16_t, std::string, std::uint32_t>, std::pair<std::size_t, std::size_t>> m_entries;
};

// The running executable's full path, its folder (ending with "/") and the language module's
// path in that folder; each computed once.
const std::filesystem::path& ExecutablePath();
const std::filesystem::path& ExecutableDirectory();
const std::filesystem::path& LanguageModulePath();

// The file version every language module must carry: 2.3.0.0.
inline constexpr std::array<std::uint16_t, 4> LanguageModuleVersion = {2, 3, 0, 0};

// Loads LanguageModulePath. Missing, unreadable or damaged: win::Error_t as above; another file
// version: win::Error_t ("ResourceHandle", 96).
std::shared_ptr<const ResourceModule_t> LoadLanguageModule();
// Installs LoadLanguageModule as the loader of glo::LanguageModuleHandle: every program's main
// calls it before the first text is loaded.
void InstallLanguageModuleLoader();
// The same for a module at another path (tests, tools).
std::shared_ptr<const ResourceModule_t> LoadLanguageModule(const std::filesystem::path& path);

// The bytes of a custom resource of the language module; they stay valid while the program runs.
// Not found: win::Error_t ("WIN_LoadCustomResource", 30); empty: line 49.
std::span<const unsigned char> LoadCustomResource(std::uint32_t id, const std::string& type);

// The language module glo::LanguageModuleHandle holds, as this layer reads it.
const ResourceModule_t& LanguageModule();

// The language id and code page of the language module.
std::uint16_t LanguageModuleLanguageId();
std::uint16_t LanguageModuleCodePage();

} // namespace win
