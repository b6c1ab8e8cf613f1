/*
 * Runs one record's field reader or writer against a frame. Decoding first checks that the frame
 * carries the expected packet id, then reads the frame's bytes and throws iol::BadFrame_t if the
 * stream failed. Encoding writes into a string stream and wraps its bytes in a frame with the
 * packet id.
 */
#include "iog/IOG_PacketCodec.h"

#include "glo/GLO_Exception.h"
#include "iol/IOL_Exception.h"

namespace iog::detail {

void DecodeFields(std::uint16_t packetId, const iol::Frame_t& frame, const std::function<void(bin::istream&)>& read,
                  const CodecSite_t& site)
{
    // A wrong id is treated as the program's error through Verify, not as bad data from the
    // receiver.
    glo::Verify(frame.GetId() == packetId, site.frameId.sourceFile, site.frameId.line);
    iol::FrameStream_t in(frame);
    read(in);
    if (!bin::IsGood(in))
        throw iol::BadFrame_t(site.badFrame.sourceFile, site.badFrame.line, frame);
}

iol::Frame_t EncodeFields(std::uint16_t packetId, const std::function<void(bin::ostream&)>& write,
                          const CodecSite_t& site)
{
    bin::stringstream out;
    write(out);
    // A write failure can only come from the program, so it is verified rather than thrown as a
    // bad frame.
    glo::Verify(out.good(), site.encode.sourceFile, site.encode.line);
    const auto bytes = out.view();
    return iol::Frame_t(packetId, iol::Bytes_t(bytes.begin(), bytes.end()));
}

} // namespace iog::detail
