#pragma once
// The data version record of a data-file header: 'D' in the new framing, body u16 data
// version (the layout version of the record bodies that follow the header).

#include "bin/BIN_Stream.h"

#include <cstdint>

namespace doc {

inline constexpr unsigned char ApplicationDataVersionRecord = 'D';

// Reads the next new-form record of the input. Nothing happens when the input fails on it;
// another type raises InvalidRecordTypeException_t ("DOC_ApplicationDataVersion", 44); a body
// shorter than two bytes puts the input into the bad state. Assigned only when read whole.
void ReadApplicationDataVersion(bin::istream& in, std::uint16_t& dataVersion);
void WriteApplicationDataVersion(bin::ostream& out, std::uint16_t dataVersion);

} // namespace doc
