/*
 * Builds a product's region tree from its run of 'B' and 'L' records. Read inserts each region
 * under its id and links it to an earlier parent, adding leaf sizes to a running total as it goes.
 * GetDataSize returns that total for an owning directory and walks the tree for a children
 * directory. Clear and the destructor delete regions only when the directory owns them.
 */
#include "tdb/TDB_RegionDir.h"

#include "bin/BIN_Record.h"
#include "tdb/TDB_CompositeRegion.h"
#include "tdb/TDB_LeafRegion.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tdb {

namespace {

constexpr int CompositeRecord = 'B';
constexpr int LeafRecord = 'L';

std::string NotFoundMessage(std::uint32_t productId, std::uint32_t regionId)
{
    return "\nProduct ID: " + std::to_string(productId) + "\nRegion ID: " + std::to_string(regionId);
}

} // namespace

RegionDir_t::RegionNotFound_t::RegionNotFound_t(const char* sourceFile, int line, std::uint32_t productId,
                                                std::uint32_t regionId)
    : glo::Exception_t(sourceFile, line, NotFoundMessage(productId, regionId))
{
}

RegionDir_t::RegionDir_t(RegionDir_t&& source) noexcept
    : m_owning(std::exchange(source.m_owning, false)),
      m_productId(source.m_productId),
      m_regions(std::exchange(source.m_regions, {})),
      m_linkedSize(std::exchange(source.m_linkedSize, 0))
{
}

// The regions held now are deleted before the source's are taken, so an owning target does not
// leak them.
RegionDir_t& RegionDir_t::operator=(RegionDir_t&& source) noexcept
{
    if (this != &source) {
        Clear();
        m_owning = std::exchange(source.m_owning, false);
        m_productId = source.m_productId;
        m_regions = std::exchange(source.m_regions, {});
        m_linkedSize = std::exchange(source.m_linkedSize, 0);
    }
    return *this;
}

RegionDir_t::~RegionDir_t()
{
    Clear();
}

// Each region is deleted once, through the map that owns it, so a composite's children directory
// must never delete.
void RegionDir_t::Clear()
{
    if (!m_owning)
        return;
    // Flat: composites only refer to their children, so no delete recurses.
    for (auto& [id, region] : m_regions)
        delete region;
    m_regions.clear();
    m_linkedSize = 0;
}

bool RegionDir_t::Insert(Region_t* region)
{
    return m_regions.emplace(region->GetId(), region).second;
}

std::uint32_t RegionDir_t::GetDataSize() const
{
    // For an owning directory the running total is exact, because every leaf was added once as it
    // was read.
    if (m_owning)
        return m_linkedSize;
    // A walk with a stack of its own: the tree may be as deep as the file is long.
    std::uint32_t total = 0;
    std::vector<const Region_t*> pending;
    const auto push = [&pending](const std::map<std::uint32_t, Region_t*>& regions) {
        for (const auto& [id, region] : regions) {
            if (region == nullptr)
                throw glo::Exception_t(GLO_HERE);
            pending.push_back(region);
        }
    };
    push(m_regions);
    while (!pending.empty()) {
        const Region_t* region = pending.back();
        pending.pop_back();
        // A composite adds nothing of its own and is expanded into its children. For example, a
        // composite with leaves of 100 and 200 bytes gives 300.
        if (const auto* composite = dynamic_cast<const CompositeRegion_t*>(region))
            push(composite->GetChildren().GetRegions());
        else
            total += region->GetDataSize();
    }
    return total;
}

void RegionDir_t::Read(bin::istream& file)
{
    // Ownership is set first, so regions inserted before a throw are still deleted by Clear.
    m_owning = true;
    for (;;) {
        const int next = bin::Peek(file);
        if (next != CompositeRecord && next != LeafRecord)
            return;
        bin::oldrecord_t record;
        bin::ReadOldRecord(file, record);
        if (!bin::IsGood(file))
            return; // cut by the end of the data: the run ends before it

        std::unique_ptr<Region_t> region;
        if (next == CompositeRecord)
            region = std::make_unique<CompositeRegion_t>(m_productId);
        else
            region = std::make_unique<LeafRegion_t>(m_productId);
        region->Read(record);
        if (!bin::IsGood(record))
            throw glo::Exception_t(GLO_HERE);

        Region_t* const added = region.get();
        // On a duplicate id the unique_ptr still holds the new region and deletes it as the
        // exception unwinds.
        if (!Insert(added))
            throw glo::Exception_t(GLO_HERE);
        // Ownership passes to the map only once the insert has succeeded.
        region.release();

        const std::uint32_t parentId = added->GetParentId();
        if (parentId != 0) {
            // A region naming itself as parent would be its own child: its parent is not
            // before it, like any other missing parent.
            const auto parent = m_regions.find(parentId);
            if (parent == m_regions.end() || parent->second == added)
                throw glo::Exception_t(GLO_HERE);
            // If AddChild throws, for example when the parent is a leaf, the region stays in the
            // directory, which still owns it.
            parent->second->AddChild(added);
        }
        // Linked into the tree: its data now count in the total.
        if (dynamic_cast<const CompositeRegion_t*>(added) == nullptr)
            m_linkedSize += added->GetDataSize();
    }
}

const Region_t* RegionDir_t::GetRegion(std::uint32_t regionId) const
{
    const auto found = m_regions.find(regionId);
    if (found == m_regions.end())
        throw RegionNotFound_t(GLO_HERE, m_productId, regionId);
    return found->second;
}

} // namespace tdb
