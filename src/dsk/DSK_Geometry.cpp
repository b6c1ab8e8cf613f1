/*
 * Builds cylinder/head/sector geometries. The constructor verifies each field against the header's
 * limits. ComputeGeometry grows a candidate until it covers the image's sectors, then steps back
 * once so its capacity never exceeds them.
 */
#include "dsk/DSK_Geometry.h"

#include "glo/GLO_Exception.h"

namespace dsk {

Geometry_t::Geometry_t(std::uint8_t sectorsPerTrack, std::uint16_t heads, std::uint16_t cylinders)
    : m_sectorsPerTrack(sectorsPerTrack), m_heads(heads), m_cylinders(cylinders)
{
    GLO_VERIFY(sectorsPerTrack != 0 && heads != 0 && cylinders != 0);
    GLO_VERIFY(sectorsPerTrack <= kMaxSectorsPerTrack && heads <= kMaxHeads && cylinders <= kMaxCylinders);
}

Geometry_t ComputeGeometry(std::uint64_t byteSize)
{
    const std::uint64_t sectors = byteSize / kSectorSize;
    std::uint64_t spt = 1;
    std::uint64_t heads = 1;
    std::uint64_t cylinders = 1;
    const auto capacity = [&] { return spt * heads * cylinders; };

    if (sectors > 1) {
        // Cylinders fill first. Past 1024, the sectors per track double, and then the heads, with
        // cylinders restarting at 513, just above the old maximum. Example: 2048 sectors end at 2
        // x 1 x 1024.
        while (capacity() < sectors) {
            if (cylinders < 1024) {
                ++cylinders;
            } else if (spt < 32) {
                spt *= 2;
                cylinders = 513;
            } else if (heads < 256) {
                heads *= 2;
                cylinders = 513;
            } else {
                throw glo::OutOfRange_t(GLO_HERE);
            }
        }
    }
    // One step back suffices. A cylinder increment overshoots by under one cylinder, and a
    // doubling at 513 drops back to 512, the previous full capacity. Zero sectors reach the throw.
    if (capacity() > sectors) {
        if (cylinders > 1) {
            --cylinders;
        } else if (spt > 1) {
            spt /= 2;
            cylinders = 1024;
        } else if (heads > 1) {
            heads /= 2;
            cylinders = 1024;
        } else {
            throw glo::OutOfRange_t(GLO_HERE);
        }
    }
    return Geometry_t(static_cast<std::uint8_t>(spt), static_cast<std::uint16_t>(heads),
                      static_cast<std::uint16_t>(cylinders));
}

} // namespace dsk
