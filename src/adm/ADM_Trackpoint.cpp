/*
 * Holds one track point as it sits in a track record and converts it to and from a database track
 * point. Read and Write go through the point descriptor table field by field, in table order, and
 * keep each fixed-size field to its expected width. Missing database values become the record's
 * own markers: 0 for the time and NoValue() for the depth and temperature. ToDatabase turns those
 * markers back into empty optionals.
 */
#include "adm/ADM_Trackpoint.h"

#include "adm/ADM_Exception.h"
#include "ioa/IOA_Time.h"

namespace adm {

Trackpoint_t::Trackpoint_t(const gdb::Trackpoint_t& point, bool newSegment)
    : position(point.GetPosition()),
      time(ioa::ToOptionalSeconds(point.GetTime()).value_or(0)),
      depth(FloatFromOptional(point.GetDepth())),
      temperature(FloatFromOptional(point.GetTemperature())),
      newSegment(newSegment)
{
}

void Trackpoint_t::Read(FieldReader_t& in, const DescriptorTable_t& table)
{
    // The table order is the byte order of the point record, so each field is consumed as its
    // descriptor comes up.
    for (const Descriptor_t& descriptor : table) {
        switch (descriptor.id) {
        case field::PointLatitude:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Trackpoint", 70));
            position.SetLatitude(in.S32());
            break;
        case field::PointLongitude:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Trackpoint", 78));
            position.SetLongitude(in.S32());
            break;
        case field::PointTime:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Trackpoint", 86));
            time = in.U32();
            break;
        case field::PointDepth:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Trackpoint", 92));
            depth = in.F32();
            break;
        case field::PointNewSegment:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Trackpoint", 101));
            // Any non-zero byte counts as a new segment.
            newSegment = in.U8() != 0;
            break;
        case field::PointTemperature:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Trackpoint", 107));
            temperature = in.F32();
            break;
        default:
            // Unknown fields are passed over by their declared size, which keeps the following
            // fields aligned.
            in.Skip(descriptor.size);
            break;
        }
    }
}

void Trackpoint_t::Write(FieldWriter_t& out, const DescriptorTable_t& table) const
{
    for (const Descriptor_t& descriptor : table) {
        switch (descriptor.id) {
        case field::PointLatitude:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Trackpoint", 160));
            out.S32(position.GetLatitude());
            break;
        case field::PointLongitude:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Trackpoint", 167));
            out.S32(position.GetLongitude());
            break;
        case field::PointTime:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Trackpoint", 175));
            out.U32(time);
            break;
        case field::PointDepth:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Trackpoint", 180));
            out.F32(depth);
            break;
        case field::PointNewSegment:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Trackpoint", 186));
            // The flag is always written as exactly 0 or 1.
            out.U8(newSegment ? 1 : 0);
            break;
        case field::PointTemperature:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Trackpoint", 191));
            out.F32(temperature);
            break;
        default:
            // Write only produces fields it knows, so an unknown id in the table cannot be given
            // any bytes.
            throw glo::Assert_t(GLO_UNIT("ADM_Trackpoint", 196));
        }
    }
}

gdb::Trackpoint_t Trackpoint_t::ToDatabase() const
{
    // Each marker is mapped back through the same helper family that produced it, so a point built
    // from the database turns back into the same optional values.
    return gdb::Trackpoint_t(position, ioa::ToOptionalTime(time), OptionalFromFloat(depth),
                             OptionalFromFloat(temperature));
}

} // namespace adm
