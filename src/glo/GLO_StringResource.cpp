/*
 * Loads numbered texts from one language module, which an installed loader creates on first need
 * and which is then shared for the rest of the run, and formats copies of those texts. The loader
 * and the loaded module sit in one function-local state behind a mutex, so SetLanguageModuleLoader
 * must be called before the first LanguageModuleHandle call that has to load. Each
 * StringResource_t reads and converts its text once, at construction.
 */
#include "glo/GLO_StringResource.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringReplace.h"

#include <memory>
#include <mutex>

namespace glo {

namespace {

// The loader and the module it loaded, under one lock.
struct LanguageModuleState_t {
    std::mutex lock;
    LanguageModuleLoader_t loader = nullptr;
    // Null until a loader call succeeds; nothing here replaces it after that.
    std::shared_ptr<const LanguageModuleIntf_t> module;
};

LanguageModuleState_t& LanguageModuleState()
{
    // Built on the first call, so code that runs during static initialization still finds the
    // state ready.
    static LanguageModuleState_t state;
    return state;
}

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
    // Format works on a copy, so the same resource can be formatted again with other arguments.
    std::string text = m_text;
    StringReplace(text, arguments, sourceFile, line);
    return text;
}

std::string StringResource_t::Format(const std::string& argument, const char* sourceFile, int line) const
{
    return Format(std::vector<std::string>{argument}, sourceFile, line);
}

void SetLanguageModuleLoader(LanguageModuleLoader_t loader)
{
    LanguageModuleState_t& state = LanguageModuleState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.loader = loader;
}

const LanguageModuleIntf_t* LanguageModuleHandle()
{
    LanguageModuleState_t& state = LanguageModuleState();
    std::lock_guard<std::mutex> guard(state.lock);
    // The lock is held while the loader runs, so concurrent first callers wait and only one load
    // happens. A throwing loader leaves the module null, and the next call tries again.
    if (!state.module && state.loader != nullptr)
        state.module = state.loader();
    // This fails both when no loader is installed and when the loader returned null.
    Verify(state.module != nullptr, GLO_UNIT("GLO_StringResource", 103));
    return state.module.get();
}

} // namespace glo
