/*
 * Moves the list header's fields in their fixed order, record type first; Read checks the type
 * before assigning anything, so a mismatch throws and leaves the fields as they were.
 */
#include "adm/ADM_RteListHeaderRecord.h"

#include "adm/ADM_Exception.h"

namespace adm {

void TwoTableListHeader_t::Read(FieldReader_t& in, const char* sourceFile, int line)
{
    if (in.U16() != RecordType)
        throw InvalidFileFormat_t(sourceFile, line);
    listSize = in.U32();
    headerDescriptorOffset = in.U32();
    headerDescriptorCount = in.U32();
    pointDescriptorOffset = in.U32();
    pointDescriptorCount = in.U32();
    recordsOffset = in.U32();
    recordCount = in.U32();
}

void TwoTableListHeader_t::Write(FieldWriter_t& out) const
{
    out.U16(RecordType);
    out.U32(listSize);
    out.U32(headerDescriptorOffset);
    out.U32(headerDescriptorCount);
    out.U32(pointDescriptorOffset);
    out.U32(pointDescriptorCount);
    out.U32(recordsOffset);
    out.U32(recordCount);
}

} // namespace adm
