#pragma once
// Numbered texts of the language resource module and their placeholders (%0 to %9, %%).

#include <cstdint>
#include <string>
#include <vector>

namespace win {
class ResourceModule_t;
}

namespace glo {

class StringResource_t {
public:
    // Loads the text of the id, converted to the system code page. A missing or empty string
    // raises win::Error_t with the caller's file and line; nothing is cached.
    StringResource_t(std::uint32_t id, const char* sourceFile, int line);
    // The same from a module of the caller's choice.
    StringResource_t(const win::ResourceModule_t& module, std::uint32_t id, const char* sourceFile, int line);

    std::uint32_t GetId() const noexcept { return m_id; }
    const std::string& GetText() const noexcept { return m_text; }
    operator const std::string&() const noexcept { return m_text; }

    // A copy of the text with its placeholders replaced (glo::StringReplace); the text stays.
    std::string Format(const std::vector<std::string>& arguments, const char* sourceFile, int line) const;
    std::string Format(const std::string& argument, const char* sourceFile, int line) const;

private:
    std::uint32_t m_id;
    std::string m_text;
};

// The language module, loaded on first use (win::LoadLanguageModule: beside the executable,
// version 2.3.0.0) and kept for the rest of the run. A failed load raises its win::Error_t and
// is tried again at the next call.
const win::ResourceModule_t* LanguageModuleHandle();

} // namespace glo
