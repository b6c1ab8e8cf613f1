#pragma once
// The version context of record bodies: a copy of a file's header and the stream that a body
// is read from or written to. The data version decides which fields a body holds; the format
// version decides how absent optional values are stored.

#include "bin/BIN_Stream.h"
#include "doc/DOC_FileHeader.h"
#include "glo/GLO_Optional.h"

#include <cstdint>

namespace doc {

class FileHeaderIo_t {
public:
    FileHeaderIo_t(const FileHeader_t& header, bin::istream& in) : m_header(header), m_in(&in) {}
    FileHeaderIo_t(const FileHeader_t& header, bin::ostream& out) : m_header(header), m_out(&out) {}
    FileHeaderIo_t(const FileHeader_t& header, bin::iostream& stream)
        : m_header(header), m_in(&stream), m_out(&stream)
    {
    }

    const FileHeader_t& GetHeader() const noexcept { return m_header; }
    std::uint16_t GetDataVersion() const noexcept { return m_header.GetDataVersion(); }
    std::uint16_t GetFormatVersion() const noexcept { return m_header.GetFormatVersion(); }

    // The stream of the direction asked for; a context built for the other one only is a
    // program error (glo::Assert_t).
    bin::istream& In() const;
    bin::ostream& Out() const;

    // Below format version 102 an absent optional value still takes the room of its value.
    bool AbsentValuesPadded() const noexcept { return GetFormatVersion() < 102; }

private:
    FileHeader_t m_header;
    bin::istream* m_in = nullptr;
    bin::ostream* m_out = nullptr;
};

// An optional value: u8 present flag; non-zero: the value's field follows; zero: nothing more
// from format version 102 on, the field's room (ignored when read, zeros when written) before.
// The reader does nothing on a stream that is not good and assigns only when the stream is still
// good; `convert` makes the value of the field read.
template <class Field, class Value, class Convert>
void ReadOptional(FileHeaderIo_t& io, glo::Optional_t<Value>& value, Convert convert)
{
    bin::istream& in = io.In();
    if (!bin::IsGood(in))
        return;
    std::uint8_t present = 0;
    Field field{};
    bin::Read(in, present);
    if (present != 0 || io.AbsentValuesPadded())
        bin::Read(in, field);
    if (!bin::IsGood(in))
        return;
    if (present != 0)
        value = convert(field);
    else
        value.Reset();
}

template <class Field>
void WriteOptional(FileHeaderIo_t& io, bool present, Field field)
{
    bin::ostream& out = io.Out();
    bin::Write(out, static_cast<std::uint8_t>(present ? 1 : 0));
    if (present)
        bin::Write(out, field);
    else if (io.AbsentValuesPadded())
        bin::Write(out, Field{});
}

// Optional double: the 8-byte double as the field.
void ReadOptionalDouble(FileHeaderIo_t& io, glo::Optional_t<double>& value);
void WriteOptionalDouble(FileHeaderIo_t& io, const glo::Optional_t<double>& value);

} // namespace doc
