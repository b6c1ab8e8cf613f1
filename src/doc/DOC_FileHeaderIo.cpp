/*
 * Implements the context's stream accessors, which stop with a program error when the context
 * lacks that direction, and the optional double built on the header templates.
 */
#include "doc/DOC_FileHeaderIo.h"

#include "glo/GLO_Exception.h"

namespace doc {

bin::istream& FileHeaderIo_t::In() const
{
    GLO_VERIFY(m_in != nullptr);
    return *m_in;
}

bin::ostream& FileHeaderIo_t::Out() const
{
    GLO_VERIFY(m_out != nullptr);
    return *m_out;
}

void ReadOptionalDouble(FileHeaderIo_t& io, glo::Optional_t<double>& value)
{
    ReadOptional<double>(io, value, [](double number) { return number; });
}

void WriteOptionalDouble(FileHeaderIo_t& io, const glo::Optional_t<double>& value)
{
    // The 0.0 is never written: an absent value writes only its flag, or Field{} as padding.
    WriteOptional(io, value.IsSet(), value.IsSet() ? value.Get() : 0.0);
}

} // namespace doc
