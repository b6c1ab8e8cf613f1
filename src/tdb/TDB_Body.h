#pragma once
// Reading the body of a product file's record, shared by the record readers.

#include "bin/BIN_Stream.h"

namespace tdb {

// Whether a byte follows in the body: an optional tail of the record is present.
inline bool HasMore(bin::istream& body)
{
    return bin::Peek(body) >= 0;
}

} // namespace tdb
