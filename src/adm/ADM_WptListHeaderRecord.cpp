/*
 * Reads and writes the fixed list header field by field, in its on-disk order. Reading checks only
 * the record type and takes the sizes and offsets as they stand; writing always emits RecordType.
 */
#include "adm/ADM_WptListHeaderRecord.h"

#include "adm/ADM_Exception.h"

namespace adm {

void WptListHeaderRecord_t::Read(FieldReader_t& in)
{
    if (in.U16() != RecordType)
        throw InvalidFileFormat_t(GLO_UNIT("ADM_WptListHeaderRecord", 66));
    listSize = in.U32();
    descriptorOffset = in.U32();
    descriptorCount = in.U32();
    recordsOffset = in.U32();
    recordCount = in.U32();
}

void WptListHeaderRecord_t::Write(FieldWriter_t& out) const
{
    out.U16(RecordType);
    out.U32(listSize);
    out.U32(descriptorOffset);
    out.U32(descriptorCount);
    out.U32(recordsOffset);
    out.U32(recordCount);
}

} // namespace adm
