#pragma once
// Typed records of the data files: a type byte and a body held in an in-memory stream.
//
// Framing in a file (all little-endian):
//   old form (oldrecord_t):  u8 type | u16 body length n (0..65535) | n body bytes
//   new form (record_t):     u32 body length n (type not counted) | u8 type | n body bytes
//
// Unframing tells the end of the data from a cut record:
//   - no byte of the next record is there: end-of-file and fail, as the read reports it;
//   - the record is cut anywhere after its first byte: the input's bad state is added, and the
//     record must not be decoded.
// A record that was read is positioned at the start of its body with a clear state.

#include "bin/BIN_Stream.h"

#include <cstddef>
#include <cstdint>

namespace bin {

class oldrecord_t : public basic_stringstream<char> {
public:
    // The longest body the u16 length can state.
    static constexpr std::size_t MaxBodySize = 0xFFFF;

    explicit oldrecord_t(unsigned char type = 0) : m_type(type) {}

    unsigned char GetType() const noexcept { return m_type; }
    void SetType(unsigned char type) noexcept { m_type = type; }

private:
    unsigned char m_type;
};

class record_t : public basic_stringstream<char> {
public:
    static constexpr std::size_t MaxBodySize = 0xFFFFFFFF;

    explicit record_t(unsigned char type = 0) : m_type(type) {}

    unsigned char GetType() const noexcept { return m_type; }
    void SetType(unsigned char type) noexcept { m_type = type; }

private:
    unsigned char m_type;
};

// Writes the type, the u16 length and every byte written into the record (whatever its read
// position). A body over 65535 bytes raises glo::OutOfRange_t before anything is written.
void WriteOldRecord(ostream& out, const oldrecord_t& record);

// Reads one old-form record into the record (its type and body replaced). On a failure of the
// type byte nothing else happens; on a cut length the record is untouched and the input bad;
// on a cut body the record holds the bytes that were there and the input is bad.
void ReadOldRecord(istream& in, oldrecord_t& record);

// New form: u32 length, type, body. A body over 0xFFFFFFFF bytes raises glo::OutOfRange_t
// before anything is written.
void WriteRecord(ostream& out, const record_t& record);

// Reads one new-form record; a length cut after its first byte is a cut record (bad state),
// only an input with no byte left is its clean end.
void ReadRecord(istream& in, record_t& record);

} // namespace bin
