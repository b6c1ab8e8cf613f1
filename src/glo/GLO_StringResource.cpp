#include "glo/GLO_StringResource.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringReplace.h"

#include <memory>
#include <mutex>

// A constant of the layer that reads the module, there before any code runs, so that texts
// loaded by static initialisers find it too; a weak reference, null when the layer is absent.
extern "C" const glo::LanguageModuleLoader_t picora_language_module_loader __attribute__((weak));

namespace glo {

namespace {

std::string Load(const LanguageModuleIntf_t& module, std::uint32_t id, const char* sourceFile, int line)
{
    // The module keeps its texts in UTF-8; the program's narrow texts are in the system code page.
    return FromUtf8(std::string(module.LoadText(id, sourceFile, line)));
}

} // namespace

StringResource_t::StringResource_t(std::uint32_t id, const char* sourceFile, int line)
    : m_id(id), m_text(Load(*LanguageModuleHandle(), id, sourceFile, line))
{
}

StringResource_t::StringResource_t(const LanguageModuleIntf_t& module, std::uint32_t id, const char* sourceFile, int line)
    : m_id(id), m_text(Load(module, id, sourceFile, line))
{
}

std::string StringResource_t::Format(const std::vector<std::string>& arguments, const char* sourceFile, int line) const
{
    std::string text = m_text;
    StringReplace(text, arguments, sourceFile, line);
    return text;
}

std::string StringResource_t::Format(const std::string& argument, const char* sourceFile, int line) const
{
    return Format(std::vector<std::string>{argument}, sourceFile, line);
}

const LanguageModuleIntf_t* LanguageModuleHandle()
{
    static std::mutex lock;
    static std::shared_ptr<const LanguageModuleIntf_t> module;
    std::lock_guard<std::mutex> guard(lock);
    if (!module)
        if (&picora_language_module_loader != nullptr && picora_language_module_loader != nullptr)
            module = picora_language_module_loader();
    Verify(module != nullptr, GLO_UNIT("GLO_StringResource", 103));
    return module.get();
}

} // namespace glo
