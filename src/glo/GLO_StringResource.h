#pragma once
// Numbered texts of the language resource module and their placeholders (%0 to %9, %%).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace glo {

// What the texts need of the language resource module. The module is read by a layer above
// this one (win::ResourceModule_t), which implements this and installs its loader.
class LanguageModuleIntf_t {
public:
    virtual ~LanguageModuleIntf_t() = default;
    // The UTF-8 text of a string id. A missing or empty string raises the module's failure
    // (win::Error_t) with the caller's file and line.
    virtual std::string_view LoadText(std::uint32_t id, const char* sourceFile, int line) const = 0;
    virtual std::uint16_t GetLanguageId() const noexcept = 0;
};

// Loads the language module; raises the module's failure when it cannot.
using LanguageModuleLoader_t = std::shared_ptr<const LanguageModuleIntf_t> (*)();

// Installs the loader of LanguageModuleHandle. Every program's start-up installs the windows
// layer's (win::InstallLanguageModuleLoader) before it loads a text; until then there is no
// module. A module already loaded stays for the rest of the run.
void SetLanguageModuleLoader(LanguageModuleLoader_t loader);

class StringResource_t {
public:
    // Loads the text of the id, converted to the system code page. A missing or empty string
    // raises win::Error_t with the caller's file and line; nothing is cached.
    StringResource_t(std::uint32_t id, const char* sourceFile, int line);
    // The same from a module of the caller's choice.
    StringResource_t(const LanguageModuleIntf_t& module, std::uint32_t id, const char* sourceFile, int line);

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

// The language module, loaded on first use through the installed loader (the windows layer's:
// beside the executable, version 2.3.0.0) and kept for the rest of the run. A failed load
// raises its win::Error_t and is tried again at the next call; no loader installed:
// glo::Assert_t.
const LanguageModuleIntf_t* LanguageModuleHandle();

} // namespace glo
