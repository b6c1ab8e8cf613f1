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
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    std::uint8_t present = 0;
    double number = 0.0;
    bin::Read(in, present);
    if (present != 0 || io.AbsentValuesPadded())
        bin::Read(in, number);
    if (!bin::IsGood(in))
        return;
    if (present != 0)
        value = number;
    else
        value.Reset();
}

void WriteOptionalDouble(FileHeaderIo_t& io, const glo::Optional_t<double>& value)
{
    bin::ostream& out = io.Out();
    bin::Write(out, static_cast<std::uint8_t>(value.IsSet() ? 1 : 0));
    if (value.IsSet())
        bin::Write(out, value.Get());
    else if (io.AbsentValuesPadded())
        bin::Write(out, 0.0);
}

} // namespace doc
