/*
 * Reads and writes the data version record, whose body is one u16. The read takes it into a local
 * and assigns it only when the record was read whole.
 */
#include "doc/DOC_ApplicationDataVersion.h"

#include "bin/BIN_Record.h"
#include "doc/DOC_Exception.h"

namespace doc {

void ReadApplicationDataVersion(bin::istream& in, std::uint16_t& dataVersion)
{
    bin::record_t record;
    bin::ReadRecord(in, record);
    if (!bin::IsGood(in))
        return;
    if (record.GetType() != ApplicationDataVersionRecord)
        throw InvalidRecordTypeException_t(
            GLO_UNIT("DOC_ApplicationDataVersion", 44), record.GetType(), ApplicationDataVersionRecord,
            "Did not read an Application Data Version Record from the Binary Stream.");
    std::uint16_t version = 0;
    bin::Read(record, version);
    if (!bin::IsGood(record)) {
        // A short body shows only as the bad state of the outer stream; the caller's value keeps
        // what it held before.
        in.setstate(std::ios_base::badbit);
        return;
    }
    dataVersion = version;
}

void WriteApplicationDataVersion(bin::ostream& out, std::uint16_t dataVersion)
{
    bin::record_t record(ApplicationDataVersionRecord);
    bin::Write(record, dataVersion);
    bin::WriteRecord(out, record);
}

} // namespace doc
