#pragma once
// The shared reading of the name records 'R' and 'S': a code and a name, repeated to the end of
// the body.

#include "bin/BIN_Record.h"
#include "glo/GLO_Exception.h"

#include <string>
#include <utility>

namespace tdb::detail {

// Nothing when the file has already failed; otherwise empties the names and reads one whole
// record of that type (else glo::Exception_t from the source file). An entry cut short ends
// the list; a code already present keeps its first name.
template <class Names, class ReadCode>
void ReadNameRecord(bin::istream& file, unsigned char type, const char* sourceFile, int line, Names& names,
                    ReadCode readCode)
{
    if (!bin::IsGood(file))
        return;
    names.clear();
    bin::oldrecord_t record;
    bin::ReadOldRecord(file, record);
    if (!bin::IsGood(file) || record.GetType() != type)
        throw glo::Exception_t(sourceFile, line);
    for (;;) {
        typename Names::key_type code{};
        std::string name;
        readCode(record, code);
        bin::ReadCString(record, name);
        if (!bin::IsGood(record))
            return;
        names.emplace(code, std::move(name));
    }
}

} // namespace tdb::detail
