/*
 * Reads and writes the build info record. The read takes the body into locals and assigns the info
 * only when the whole record was read; the write emits the fields in the order the read expects.
 */
#include "doc/DOC_AppBuildInfo.h"

#include "bin/BIN_Record.h"
#include "doc/DOC_Exception.h"

namespace doc {

void ReadAppBuildInfo(bin::istream& in, AppBuildInfo_t& info)
{
    bin::record_t record;
    bin::ReadRecord(in, record);
    // If the stream is already failing or at its end, the info is left untouched and nothing is
    // thrown.
    if (!bin::IsGood(in))
        return;
    if (record.GetType() != AppBuildInfoRecord)
        throw InvalidRecordTypeException_t(GLO_UNIT("DOC_AppBuildInfo", 44), record.GetType(), AppBuildInfoRecord,
                                           "Did not read an Application Version Record from the Binary Stream.");
    std::uint16_t version = 0;
    std::string builder;
    std::string date;
    std::string time;
    bin::Read(record, version);
    bin::ReadCString(record, builder);
    bin::ReadCString(record, date);
    bin::ReadCString(record, time);
    if (!bin::IsGood(record)) {
        // A failure inside the record body is passed on to the outer stream as badbit, so callers
        // that only check the input still see it.
        in.setstate(std::ios_base::badbit);
        return;
    }
    info = AppBuildInfo_t(version, std::move(builder), std::move(date), std::move(time));
}

void WriteAppBuildInfo(bin::ostream& out, const AppBuildInfo_t& info)
{
    bin::record_t record(AppBuildInfoRecord);
    bin::Write(record, info.GetVersion());
    bin::WriteCString(record, info.GetBuilder());
    bin::WriteCString(record, info.GetBuildDate());
    bin::WriteCString(record, info.GetBuildTime());
    bin::WriteRecord(out, record);
}

} // namespace doc
