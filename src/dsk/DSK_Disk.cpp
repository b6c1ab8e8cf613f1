/*
 * Disk_t forwards every call to a DiskImpl_t, which holds the medium, the first image sector and
 * the partitions. The two constructors differ only in where that sector comes from: built fresh
 * from a geometry, or read from the medium and checked.
 */
#include "dsk/DSK_Disk.h"

#include "dsk/DSK_DiskImpl.h"
#include "dsk/DSK_Media.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "glo/GLO_Exception.h"

namespace dsk {

Disk_t::Disk_t(Media_t& media, std::uint32_t cacheCapacity, const Geometry_t& geometry, bool dsdImage)
    : m_impl(std::make_unique<DiskImpl_t>(media, cacheCapacity, FirstImageSector_t::CreateNew(geometry, dsdImage)))
{
}

Disk_t::Disk_t(Media_t& media, std::uint32_t cacheCapacity)
    : m_impl(std::make_unique<DiskImpl_t>(media, cacheCapacity, FirstImageSector_t::Read(media)))
{
}

Disk_t::~Disk_t()
{
    try {
        // Close returns at once on a disk already closed, so this costs nothing after an explicit
        // Close. Otherwise it closes here, and any failure is dropped.
        m_impl->Close();
    } catch (...) {
        // Nothing can be reported from here; Close reports the same failures.
    }
}

std::size_t Disk_t::GetPartitionCount() const { return m_impl->GetPartitionCount(); }
PrivPartition_t& Disk_t::GetPartition(std::size_t index) { return m_impl->GetPartition(index); }

PrivPartition_t& Disk_t::CreatePartition(const std::string& label, const SectorCount_t& size)
{
    return m_impl->CreatePartition(label, size);
}

std::uint64_t Disk_t::GetUnpartitionedSectors() const { return m_impl->GetUnpartitionedSectors(); }
void Disk_t::ShrinkLastPartition() { m_impl->ShrinkLastPartition(); }
bool Disk_t::IsUpdateFlagClear() const { return m_impl->GetSector().IsUpdateFlagClear(); }
bool Disk_t::IsDsdImage() const { return m_impl->GetSector().IsDsdImage(); }
std::string Disk_t::GetMediaName() const { return m_impl->GetMedia().GetName(); }
std::uint64_t Disk_t::GetWrittenEnd() const { return m_impl->GetWrittenEnd(); }
void Disk_t::Close() { m_impl->Close(); }

} // namespace dsk
