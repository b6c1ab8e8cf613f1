/*
 * A device that is only listed: it stores its name and path and reports data type 17 from a set
 * built once.
 */
#include "gdx/GDX_AvtnCardProgrammer.h"

namespace gdx {

AvtnCardProgrammer_t::AvtnCardProgrammer_t(const std::string& displayName, const std::string& devicePath)
    : m_name(displayName), m_devicePath(devicePath)
{
}

AvtnCardProgrammer_t::~AvtnCardProgrammer_t() = default;

const std::set<int>& AvtnCardProgrammer_t::GetDataTypes() const
{
    static const std::set<int> types{17};
    return types;
}

} // namespace gdx
