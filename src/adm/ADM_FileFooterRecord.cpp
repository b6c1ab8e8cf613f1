#include "adm/ADM_FileFooterRecord.h"

#include "adm/ADM_Exception.h"

namespace adm {

void FileFooterRecord_t::Read(FieldReader_t& in)
{
    if (in.U16() != RecordType)
        throw InvalidFileFormat_t("ADM_FileFooterRecord", 53);
    length = in.U32();
    checksum = in.U32();
}

void FileFooterRecord_t::Write(FieldWriter_t& out) const
{
    out.U16(RecordType);
    out.U32(length);
    out.U32(checksum);
}

} // namespace adm
