/*
 * Implements the shared field forms: fixed 16-byte names, read up to the first NUL and written
 * padded with NULs, and coordinate pairs turned into optional positions.
 */
#include "ftx/FTX_Wire.h"

#include "glo/GLO_Exception.h"

#include <algorithm>
#include <array>

namespace ftx {

std::string ReadName(bin::istream& in)
{
    std::array<char, NameWidth> bytes{};
    bin::Read(in, bytes.data(), bytes.size());
    if (in.fail())
        return {};
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    return std::string(bytes.begin(), end);
}

void WriteName(bin::ostream& out, const std::string& name)
{
    std::array<char, NameWidth> bytes{};
    // Copying at most 15 bytes keeps a NUL at the end; a 20-byte name writes its first 15 bytes
    // and one NUL.
    std::copy_n(name.begin(), std::min(name.size(), NameWidth - 1), bytes.begin());
    bin::Write(out, bytes.data(), bytes.size());
}

glo::Optional_t<geo::Position_t> ToPosition(std::int32_t latitude, std::int32_t longitude,
                                            const glo::Optional_t<double>& altitude)
{
    if (latitude == NoCoordinate && longitude == NoCoordinate)
        return {};
    try {
        return geo::Position_t(latitude, longitude, altitude);
    } catch (const glo::OutOfRange_t&) {
        return {}; // a latitude beyond the poles: no usable position
    }
}

} // namespace ftx
