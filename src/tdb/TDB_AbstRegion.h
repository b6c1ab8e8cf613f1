#pragma once
// What every region read from a product file has: its product, its id, its parent, its box and
// its name. Record body, little-endian, the name zero-terminated:
//   u32 region id | u32 parent id (0: top level) | 4 x i32 box | name

#include "tdb/TDB_Region.h"

namespace tdb {

class AbstRegion_t : public Region_t {
public:
    std::uint32_t GetId() const override { return m_regionId; }
    const std::string& GetName() const override { return m_name; }
    std::uint32_t GetParentId() const override { return m_parentId; }
    std::uint32_t GetProductId() const override { return m_productId; }
    const BoundingBox_t& GetBoundingBox() const override { return m_box; }
    // Raises glo::Exception_t ("TDB_AbstRegion"): a region of this kind has no children.
    void AddChild(Region_t* child) override;
    void Read(bin::istream& body) override;
    void Print(std::ostream& out) const override;

    // By product id, then by region id.
    virtual bool IsLess(const AbstRegion_t& other) const;

protected:
    explicit AbstRegion_t(std::uint32_t productId) : m_productId(productId) {}

private:
    std::uint32_t m_productId;
    std::uint32_t m_regionId = 0;
    std::uint32_t m_parentId = 0;
    BoundingBox_t m_box;
    std::string m_name;
};

} // namespace tdb
