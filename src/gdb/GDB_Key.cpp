/*
 * Trims names and orders them: the table order is glo::NoCaseLess of the texts, and two names
 * match when neither orders first.
 */
#include "gdb/GDB_Key.h"

#include "glo/GLO_NoCase.h"

namespace gdb {

Name_t::Name_t(const std::string& text) : m_text(text)
{
    // For an empty or all-blank text this is npos, so everything is erased; "AB  " keeps 2 bytes.
    const std::size_t last = m_text.find_last_not_of(' ');
    m_text.erase(last == std::string::npos ? 0 : last + 1);
}

bool NameLess(const Name_t& first, const Name_t& second)
{
    return glo::NoCaseLess(first.GetText(), second.GetText());
}

bool SameName(const Name_t& first, const Name_t& second)
{
    return !NameLess(first, second) && !NameLess(second, first);
}

} // namespace gdb
