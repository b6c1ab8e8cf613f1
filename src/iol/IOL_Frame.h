#pragma once
// A packet on the wire: its 16-bit id and the data bytes, shared between copies.

#include "bin/BIN_Stream.h"
#include "glo/GLO_RefCounter.h"
#include "glo/GLO_SmartPtr.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace iol {

using Bytes_t = std::vector<std::uint8_t>;

class Frame_t {
public:
    struct Data_t : glo::RefCounter_t {
        Data_t() = default;
        explicit Data_t(Bytes_t b) : bytes(std::move(b)) {}
        Bytes_t bytes;
    };

    explicit Frame_t(std::uint16_t id = 0);
    // The data are every byte left in the stream.
    Frame_t(std::uint16_t id, bin::istream& data);
    Frame_t(std::uint16_t id, Bytes_t data);

    std::uint16_t GetId() const noexcept { return m_id; }
    const Bytes_t& GetData() const noexcept { return m_data->bytes; }
    std::size_t GetSize() const noexcept { return m_data->bytes.size(); }

    // "Frame: (ID,DATA)\n", "ID: <id>\n", then the data as hex rows.
    void Dump(std::ostream& out) const;

    friend bool operator==(const Frame_t& a, const Frame_t& b)
    {
        return a.m_id == b.m_id && a.GetData() == b.GetData();
    }

private:
    std::uint16_t m_id;
    glo::SmartPtr_t<Data_t> m_data; // copies share the bytes; freed with the last copy
};

// An in-memory stream over a copy of a frame's data, positioned at the start.
class FrameStream_t : public bin::stringstream {
public:
    explicit FrameStream_t(const Frame_t& frame);
};

// Hex rows of 16 bytes: a 4-digit offset, the bytes, and the printable characters.
// Leaves the stream in hexadecimal mode.
void DumpBytes(const std::uint8_t* first, const std::uint8_t* last, std::ostream& out);

} // namespace iol
