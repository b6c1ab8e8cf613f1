/*
 * Encodes and decodes partition table entries. ChsAddress_t converts LBAs to and from the packed
 * three-byte CHS form under a geometry. PartitionDescriptor_t keeps the raw 16 bytes and fills
 * both CHS addresses and the little-endian LBA and count fields when built or resized.
 */
#include "dsk/DSK_PartitionDescriptor.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_Exception.h"

#include <algorithm>

namespace dsk {

ChsAddress_t ChsAddress_t::FromLba(std::uint64_t lba, const Geometry_t& geometry)
{
    GLO_VERIFY(lba < kMaxEncodableLba);
    // With 32 sectors per track and 2 heads (64 per cylinder), LBA 38450 gives cylinder 600, head
    // 1, sector 19. Since 600 is 0x258, bits 8..9 become 0x80 in byte 1 (0x93), and byte 2 is
    // 0x58.
    const std::uint64_t cylinder = lba / geometry.SectorsPerCylinder();
    const std::uint64_t rest = lba % geometry.SectorsPerCylinder();
    const std::uint64_t head = rest / geometry.SectorsPerTrack();
    const std::uint64_t sector = rest % geometry.SectorsPerTrack() + 1;
    GLO_VERIFY(cylinder < geometry.Cylinders());
    GLO_VERIFY(sector < 64);
    ChsAddress_t address;
    address.m_bytes[0] = static_cast<std::uint8_t>(head);
    address.m_bytes[1] = static_cast<std::uint8_t>(sector | ((cylinder >> 2) & 0xC0));
    address.m_bytes[2] = static_cast<std::uint8_t>(cylinder);
    return address;
}

ChsAddress_t ChsAddress_t::FromBytes(const std::uint8_t* bytes)
{
    ChsAddress_t address;
    std::copy_n(bytes, 3, address.m_bytes.begin());
    return address;
}

std::int64_t ChsAddress_t::ToLba(const Geometry_t& geometry) const
{
    const std::int64_t head = m_bytes[0];
    const std::int64_t sector = m_bytes[1] & 0x3F;
    // Reverses FromLba: byte 1 bits 6..7, shifted up by two, become cylinder bits 8..9.
    const std::int64_t cylinder = m_bytes[2] | ((m_bytes[1] & 0xC0) << 2);
    return cylinder * std::int64_t{geometry.SectorsPerCylinder()} + std::int64_t{geometry.SectorsPerTrack()} * head +
           sector - 1;
}

void ChsAddress_t::Store(std::uint8_t* bytes) const { std::copy(m_bytes.begin(), m_bytes.end(), bytes); }

PartitionDescriptor_t::PartitionDescriptor_t(std::uint32_t firstLba, std::uint32_t count, const Geometry_t& geometry)
{
    GLO_VERIFY(count != 0);
    // Summed in 64 bits so first + count - 1 cannot wrap. Bytes 0 and 4 stay 0 from the fill.
    const std::uint64_t lastLba = std::uint64_t{firstLba} + count - 1;
    GLO_VERIFY(lastLba != 0);
    m_bytes.fill(0);
    ChsAddress_t::FromLba(firstLba, geometry).Store(&m_bytes[1]);
    ChsAddress_t::FromLba(lastLba, geometry).Store(&m_bytes[5]);
    bin::PutU32(&m_bytes[8], firstLba);
    bin::PutU32(&m_bytes[12], count);
}

PartitionDescriptor_t PartitionDescriptor_t::FromBytes(const std::uint8_t* source)
{
    PartitionDescriptor_t descriptor;
    // Copied as they stand, without checks.
    std::copy_n(source, kPartitionDescriptorSize, descriptor.m_bytes.begin());
    return descriptor;
}

std::uint32_t PartitionDescriptor_t::FirstLba() const { return bin::GetU32(&m_bytes[8]); }
std::uint32_t PartitionDescriptor_t::SectorCount() const { return bin::GetU32(&m_bytes[12]); }

void PartitionDescriptor_t::Resize(std::uint32_t count, const Geometry_t& geometry)
{
    GLO_VERIFY(count != 0);
    ChsAddress_t::FromLba(std::uint64_t{FirstLba()} + count - 1, geometry).Store(&m_bytes[5]);
    bin::PutU32(&m_bytes[12], count);
}

void PartitionDescriptor_t::Store(std::uint8_t* bytes) const { std::copy(m_bytes.begin(), m_bytes.end(), bytes); }

} // namespace dsk
