#pragma once
// Version data of a file: the program's own (the build's version data) or the language
// module's (its file version, language id and code page). Other files carry none.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace win {

class FileVerInfo_t {
public:
    // A file without version data: win::Error_t ("WIN_FileVerInfo", 29), with errno when the
    // file cannot be opened; a language module that cannot be read whole: line 37.
    explicit FileVerInfo_t(const std::filesystem::path& fileName);

    // major, minor, build, revision
    std::array<std::uint16_t, 4> GetFileVersion() const;
    // The language id in the low word, the code page in the high word.
    std::uint32_t GetTranslation() const;
    // The string value of that name for the file's translation; missing: line 126.
    std::string GetStringValue(const std::string& name) const;
    std::string GetClassNameGuid() const { return GetStringValue("ClassNameGuid"); }
    const std::filesystem::path& GetFileName() const noexcept { return m_fileName; }

private:
    std::filesystem::path m_fileName;
    std::array<std::uint16_t, 4> m_version{};
    std::uint32_t m_translation = 0;
    // "\StringFileInfo\<language><code page>\<name>" -> text
    std::map<std::string, std::string> m_strings;
};

} // namespace win
