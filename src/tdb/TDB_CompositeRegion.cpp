/*
 * Takes child regions only into a non-owning directory, and prints the common fields plus a
 * closing tab.
 */
#include "tdb/TDB_CompositeRegion.h"

namespace tdb {

void CompositeRegion_t::AddChild(Region_t* child)
{
    if (m_children.IsOwning())
        throw glo::Exception_t(GLO_HERE);
    m_children.Insert(child);
}

void CompositeRegion_t::Print(std::ostream& out) const
{
    AbstRegion_t::Print(out);
    out << "\t\n";
}

} // namespace tdb
