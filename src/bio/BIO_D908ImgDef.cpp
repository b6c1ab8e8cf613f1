#include "bio/BIO_D908ImgDef.h"

#include "bio/BIO_Exception.h"
#include "iol/IOL_Exception.h"

namespace bio {

namespace {
constexpr unsigned MaxOrientation = 3;
} // namespace

void D908ImgDef_t::Decode(const iol::Frame_t& frame)
{
    glo::Verify(frame.GetId() == GetId(), GLO_UNIT("BIO_D908ImgDef", 59));
    iol::FrameStream_t in(frame);
    Bytes_t bytes{};
    // Four bytes, three 16-bit fields, six bytes: all of them kept as they lie.
    bin::Read(in, bytes.data(), bytes.size());
    if (in.fail())
        throw iol::BadFrame_t(GLO_UNIT("BIO_D908ImgDef", 79), frame);
    if (bytes[2] > MaxOrientation)
        throw UnsupportedImage_t(GLO_UNIT("BIO_D908ImgDef", 85));
    m_bytes = bytes;
}

iol::Frame_t D908ImgDef_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, m_bytes.data(), m_bytes.size());
    glo::Verify(out.good(), GLO_UNIT("BIO_D908ImgDef", 112));
    return MakeFrame(out);
}

} // namespace bio
