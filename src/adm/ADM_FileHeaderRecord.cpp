/*
 * Reads and writes the 15-byte header field by field in layout order; reading refuses a record
 * type other than 0 before taking any other field.
 */
#include "adm/ADM_FileHeaderRecord.h"

#include "adm/ADM_Exception.h"

namespace adm {

void FileHeaderRecord_t::Read(FieldReader_t& in)
{
    if (in.U16() != RecordType)
        throw InvalidFileFormat_t(GLO_UNIT("ADM_FileHeaderRecord", 54));
    footerOffset = in.U32();
    contentKind = in.U8();
    listOffset = in.U32();
    version = in.U32();
}

void FileHeaderRecord_t::Write(FieldWriter_t& out) const
{
    out.U16(RecordType);
    out.U32(footerOffset);
    out.U8(contentKind);
    out.U32(listOffset);
    out.U32(version);
}

} // namespace adm
