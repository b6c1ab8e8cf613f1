/*
 * Holds a frame's id and its reference-counted data bytes, which copies share. Frames with no data
 * all point to one static empty block. Also provides a hex dump, a stream view over a frame's
 * data, and the bad-frame exception whose message is that dump.
 */
#include "iol/IOL_Frame.h"

#include "glo/GLO_StringUtil.h"
#include "iol/IOL_Exception.h"

#include <ostream>
#include <sstream>
#include <string>

namespace iol {

namespace {
// Frames without data share one; this holder's reference keeps it alive.
const glo::SmartPtr_t<Frame_t::Data_t>& EmptyData()
{
    // Built once on first use. Every frame built from an id alone shares it, so an empty frame
    // allocates nothing.
    static const glo::SmartPtr_t<Frame_t::Data_t> empty(new Frame_t::Data_t);
    return empty;
}
} // namespace

Frame_t::Frame_t(std::uint16_t id) : m_id(id), m_data(EmptyData()) {}

Frame_t::Frame_t(std::uint16_t id, bin::istream& data) : m_id(id)
{
    Bytes_t bytes;
    char c;
    // Reads byte by byte until get fails, so the stream ends at end of file in a failed state.
    while (data.get(c))
        bytes.push_back(static_cast<std::uint8_t>(c));
    m_data = new Data_t(std::move(bytes));
}

Frame_t::Frame_t(std::uint16_t id, Bytes_t data)
    : m_id(id), m_data(new Data_t(std::move(data)))
{
}

void Frame_t::Dump(std::ostream& out) const
{
    out << "Frame: (ID,DATA)\n" << "ID: " << std::dec << m_id << "\n";
    DumpBytes(GetData().data(), GetData().data() + GetData().size(), out);
}

// The stream reads from its own copy of the bytes, so the frame's shared data is never touched.
FrameStream_t::FrameStream_t(const Frame_t& frame)
    : bin::stringstream(std::string(frame.GetData().begin(), frame.GetData().end()))
{
}

void DumpBytes(const std::uint8_t* first, const std::uint8_t* last, std::ostream& out)
{
    glo::HexDump(first, last, out, true);
}

BadFrame_t::BadFrame_t(const char* sourceFile, int line, const Frame_t& frame) : Exception_t(sourceFile, line)
{
    std::ostringstream text;
    frame.Dump(text);
    // The exception's message is the frame's full dump: its id and every byte in hex.
    SetMessage(text.str());
}

} // namespace iol
