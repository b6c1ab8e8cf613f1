#pragma once
// The regions of a map product by region id. A product's directory owns its regions; the
// children directory of a composite region only refers to them.
//
// A product file holds its regions as one run of consecutive 'B' (composite) and 'L' (leaf)
// records; a parent stands before its children, and only a composite can be a parent.

#include "glo/GLO_Exception.h"
#include "tdb/TDB_Region.h"

#include <cstdint>
#include <map>

namespace tdb {

class RegionDir_t {
public:
    // Message: "\nProduct ID: <product id>\nRegion ID: <region id>".
    class RegionNotFound_t : public glo::Exception_t {
    public:
        RegionNotFound_t(const char* sourceFile, int line, std::uint32_t productId, std::uint32_t regionId);
    };

    explicit RegionDir_t(bool owning = false, std::uint32_t productId = 0) : m_owning(owning), m_productId(productId) {}
    // Takes the regions, and their ownership, from the source, which is left empty.
    RegionDir_t(RegionDir_t&& source) noexcept;
    RegionDir_t& operator=(RegionDir_t&& source) noexcept;
    RegionDir_t(const RegionDir_t&) = delete;
    RegionDir_t& operator=(const RegionDir_t&) = delete;
    virtual ~RegionDir_t();

    // The total bytes of map data (modulo 2^32): for a product's directory the sum over its
    // top-level regions, each leaf thus counted once; for a children directory the sum over
    // every child.
    virtual std::uint32_t GetDataSize() const;

    // Reads the run of 'B' and 'L' records at the stream's position, stopping before any other
    // record and, without failure, at a record cut by the end of the data. The directory owns
    // what it reads. Failures (glo::Exception_t, "TDB_RegionDir"): a body cut short, a region
    // id already present, a parent not before its child; a leaf as parent fails in
    // "TDB_AbstRegion". Regions read before a failure stay.
    void Read(bin::istream& file);

    // Raises RegionNotFound_t ("TDB_RegionDir") for an id not in the directory.
    const Region_t* GetRegion(std::uint32_t regionId) const;

    // An owning directory deletes its regions and empties; another is left unchanged.
    void Clear();

    // Adds a region under its id without taking ownership; an id already present keeps its
    // region. False when the region was not added.
    bool Insert(Region_t* region);

    bool IsOwning() const noexcept { return m_owning; }
    std::uint32_t GetProductId() const noexcept { return m_productId; }
    void SetProductId(std::uint32_t productId) noexcept { m_productId = productId; }
    const std::map<std::uint32_t, Region_t*>& GetRegions() const noexcept { return m_regions; }

private:
    bool m_owning;
    std::uint32_t m_productId;
    std::map<std::uint32_t, Region_t*> m_regions;
    // The leaves linked into the tree so far, summed as they are read: the total without a
    // walk, which a deep or long file would make costly.
    std::uint32_t m_linkedSize = 0;
};

} // namespace tdb
