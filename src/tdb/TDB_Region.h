#pragma once
// A region of a map product: a composite region (base map) grouping other regions, or a leaf
// region (detail map) carrying the names and sizes of its map's sub-files.

#include "bin/BIN_Stream.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace tdb {

// Four coordinates, kept in the order of the product file.
class BoundingBox_t {
public:
    BoundingBox_t() = default;
    explicit BoundingBox_t(const std::array<std::int32_t, 4>& values) : m_values(values) {}
    virtual ~BoundingBox_t() = default;
    BoundingBox_t(const BoundingBox_t&) = default;
    BoundingBox_t& operator=(const BoundingBox_t&) = default;

    const std::array<std::int32_t, 4>& GetValues() const noexcept { return m_values; }
    std::array<std::int32_t, 4>& GetValues() noexcept { return m_values; }

private:
    std::array<std::int32_t, 4> m_values{};
};

class Region_t {
public:
    Region_t() = default;
    Region_t(const Region_t&) = delete;
    Region_t& operator=(const Region_t&) = delete;
    virtual ~Region_t() = default;

    virtual std::uint32_t GetId() const = 0;
    virtual const std::string& GetName() const = 0;
    // Bytes of map data: a leaf's sub-files, a composite's children together (modulo 2^32).
    virtual std::uint32_t GetDataSize() const = 0;
    // 0 for a top-level region.
    virtual std::uint32_t GetParentId() const = 0;
    virtual std::uint32_t GetProductId() const = 0;
    virtual const BoundingBox_t& GetBoundingBox() const = 0;
    // Only a composite takes children; the region is not owned by its parent.
    virtual void AddChild(Region_t* child) = 0;
    // Fills the region from a record body; a field cut short leaves the body failed.
    virtual void Read(bin::istream& body) = 0;
    // One diagnostic line.
    virtual void Print(std::ostream& out) const = 0;
};

} // namespace tdb
