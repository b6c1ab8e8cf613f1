/*
 * Reads and prints the fields every region shares, and orders regions by product id, then by
 * region id.
 */
#include "tdb/TDB_AbstRegion.h"

#include "glo/GLO_Exception.h"

namespace tdb {

void AbstRegion_t::AddChild(Region_t*)
{
    throw glo::Exception_t(GLO_HERE);
}

void AbstRegion_t::Read(bin::istream& body)
{
    bin::Read(body, m_regionId);
    bin::Read(body, m_parentId);
    // The four box values are read in the order GetValues yields them, the same order Print writes
    // them.
    for (std::int32_t& value : m_box.GetValues())
        bin::Read(body, value);
    bin::ReadCString(body, m_name);
}

void AbstRegion_t::Print(std::ostream& out) const
{
    // Every field ends with a tab, so a subclass's Print can append its own columns.
    out << m_name << '\t' << m_regionId << '\t' << m_parentId << '\t';
    for (const std::int32_t value : m_box.GetValues())
        out << value << '\t';
}

bool AbstRegion_t::IsLess(const AbstRegion_t& other) const
{
    if (m_productId != other.m_productId)
        return m_productId < other.m_productId;
    return m_regionId < other.m_regionId;
}

} // namespace tdb
