/*
 * Reads and writes positions and boxes through the file header stream in the layout the header
 * describes. Each reader checks the stream before and after its fields. It assigns the target only
 * once every field has arrived and passed the position check.
 */
#include "geo/GEO_Stream.h"

#include "glo/GLO_Exception.h"

namespace geo {

void ReadPosition(doc::FileHeaderIo_t& io, Position_t& position)
{
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    glo::Optional_t<double> altitude;
    bin::Read(in, latitude);
    bin::Read(in, longitude);
    doc::ReadOptionalDouble(io, altitude);
    if (!bin::IsGood(in))
        return;
    try {
        position = Position_t(latitude, longitude, altitude);
    } catch (const glo::OutOfRange_t&) {
        in.setstate(std::ios_base::badbit);
    }
}

void WritePosition(doc::FileHeaderIo_t& io, const Position_t& position)
{
    bin::ostream& out = io.Out();
    bin::Write(out, position.GetLatitude());
    bin::Write(out, position.GetLongitude());
    doc::WriteOptionalDouble(io, position.GetAltitude());
}

void ReadBox(doc::FileHeaderIo_t& io, Box_t& box)
{
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    std::uint8_t empty = 0;
    bin::Read(in, empty);
    if (!bin::IsGood(in))
        return;
    // Any nonzero flag counts as empty.
    if (empty != 0) {
        box = Box_t();
        return;
    }
    Position_t northEast;
    Position_t southWest;
    ReadPosition(io, northEast);
    // If the first corner fails, the second ReadPosition returns at once, because it checks the
    // stream first.
    ReadPosition(io, southWest);
    // A box half read is no box: the target stays as it was.
    if (bin::IsGood(in))
        box = Box_t(northEast, southWest);
}

void WriteBox(doc::FileHeaderIo_t& io, const Box_t& box)
{
    bin::ostream& out = io.Out();
    bin::Write(out, static_cast<std::uint8_t>(box.IsEmpty() ? 1 : 0));
    if (box.IsEmpty())
        return;
    WritePosition(io, box.GetNorthEast());
    WritePosition(io, box.GetSouthWest());
}

} // namespace geo
