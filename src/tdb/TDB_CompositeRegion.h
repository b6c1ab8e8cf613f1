#pragma once
// A composite region (base map, record 'B'): it groups other regions and carries no map data
// of its own.

#include "tdb/TDB_AbstRegion.h"
#include "tdb/TDB_RegionDir.h"

namespace tdb {

class CompositeRegion_t : public AbstRegion_t {
public:
    explicit CompositeRegion_t(std::uint32_t productId) : AbstRegion_t(productId) {}

    // The sum over every child, however deep the tree.
    std::uint32_t GetDataSize() const override { return m_children.GetDataSize(); }
    // Adds the child under its id (an id already present is left as it is); a children
    // directory that owns its regions raises glo::Exception_t ("TDB_RegionDir").
    void AddChild(Region_t* child) override;
    void Print(std::ostream& out) const override;

    const RegionDir_t& GetChildren() const noexcept { return m_children; }

private:
    RegionDir_t m_children;
};

} // namespace tdb
