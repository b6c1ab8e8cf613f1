#pragma once
// The simple types of the application-errors namespace.

#include "xml/XML_SchemaBuiltin.h"

namespace ae1 {

// xs:token; narrow program texts are transcoded into it.
class Token_t : public xml::String_s {
public:
    using xml::String_s::String_s;
    Token_t(const xml::String_s& value) : xml::String_s(value) {}
};

// Program addresses keep all 64 bits of the process's addresses.
using ProgramAddress_t = xml::UnsignedLong_s;
// Memory sizes in kilobytes.
using KiloBytes_t = xml::UnsignedInt_s;

} // namespace ae1
