#include "glo/GLO_StringResource.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringReplace.h"
#include "win/WIN_Exception.h"
#include "win/WIN_ResourceModule.h"

#include <cerrno>
#include <memory>
#include <mutex>

namespace glo {

namespace {

std::string Load(const win::ResourceModule_t& module, std::uint32_t id, const char* sourceFile, int line)
{
    const auto text = module.FindString(id);
    if (!text || text->empty())
        throw win::Error_t(sourceFile, line, ENOENT);
    // The module keeps its texts in UTF-8; the program's narrow texts are in the system code page.
    return FromUtf8(std::string(*text), SystemLocale());
}

} // namespace

StringResource_t::StringResource_t(std::uint32_t id, const char* sourceFile, int line)
    : m_id(id), m_text(Load(*LanguageModuleHandle(), id, sourceFile, line))
{
}

StringResource_t::StringResource_t(const win::ResourceModule_t& module, std::uint32_t id, const char* sourceFile, int line)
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

const win::ResourceModule_t* LanguageModuleHandle()
{
    static std::mutex lock;
    static std::shared_ptr<const win::ResourceModule_t> module;
    std::lock_guard<std::mutex> guard(lock);
    if (!module)
        module = win::LoadLanguageModule();
    Verify(module != nullptr, "GLO_StringResource", 103);
    return module.get();
}

} // namespace glo
