/*
 * Decodes and encodes the image list in 4-byte entries: a little-endian handle, the flag byte and
 * the category byte, written in the same order they are read.
 */
#include "bio/BIO_ImageListPacket.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_Exception.h"

namespace bio {

void ImageListPacket_t::Decode(const iol::Frame_t& frame)
{
    glo::Verify(frame.GetId() == GetId(), GLO_UNIT("BIO_ImageListPacket", 85));
    const auto& data = frame.GetData();
    std::vector<Entry_t> entries;
    entries.reserve(data.size() / 4);
    // The condition stops before a partial entry: 10 data bytes give two entries, and the last 2
    // bytes are ignored.
    for (std::size_t at = 0; at + 4 <= data.size(); at += 4)
        entries.push_back({bin::GetU16(&data[at]), data[at + 2], data[at + 3]});
    m_entries = std::move(entries);
}

iol::Frame_t ImageListPacket_t::Encode() const
{
    bin::stringstream out;
    for (const Entry_t& e : m_entries) {
        bin::Write(out, e.handle);
        bin::Write(out, e.flag);
        bin::Write(out, e.category);
    }
    glo::Verify(out.good(), GLO_UNIT("BIO_ImageListPacket", 120));
    return MakeFrame(out);
}

} // namespace bio
