/*
 * Encodes and decodes the route header packet, and converts the D200, D201 and D202 headers to and
 * from route keys. Decode and Encode call the virtual Read and Write, so each header type applies
 * its own layout. D201 builds on D200 by running the base step first and then handling its
 * comment.
 */
#include "iog/IOG_RouteHeader.h"

#include "glo/GLO_Exception.h"
#include "iog/IOG_Fields.h"
#include "iog/IOG_PacketCodec.h"

namespace iog {

namespace {

// The raise sites for a wrong frame id, bytes that do not decode, and a failed write.
constexpr detail::CodecSite_t RouteHeaderSites{
    {GLO_UNIT("IOG_RouteHeader", 54)}, {GLO_UNIT("IOG_RouteHeader", 62)}, {GLO_UNIT("IOG_RouteHeader", 77)}};

// A fresh key: the name given, or none and named automatically.
gdb::RouteId_t KeyNamed(const std::string& name)
{
    // An empty name yields a default key, which the database names automatically.
    if (name.empty())
        return gdb::RouteId_t();
    return gdb::RouteId_t(gdb::Name_t(name), 0);
}

} // namespace

void RouteHeader_t::Decode(const iol::Frame_t& frame)
{
    // The lambda calls the virtual Read, so the most derived header's layout is decoded.
    detail::DecodeFields(GetId(), frame, [this](bin::istream& in) { Read(in); }, RouteHeaderSites);
}

iol::Frame_t RouteHeader_t::Encode() const
{
    return detail::EncodeFields(GetId(), [this](bin::ostream& out) { Write(out); }, RouteHeaderSites);
}

void D200RteHdr_t::FromDatabase(const gdb::RouteId_t&, unsigned routeNumber)
{
    // The check comes before the assignment, so a refused number leaves the header's number
    // unchanged.
    if (routeNumber > 0xFF)
        throw glo::OutOfRange_t(GLO_UNIT("IOG_D200RteHdr", 60));
    m_routeNumber = static_cast<std::uint8_t>(routeNumber);
}

void D200RteHdr_t::ToDatabase(gdb::RouteId_t& key, bool& activeRoute) const
{
    // D200 carries no name, so the key is always fresh.
    key = gdb::RouteId_t();
    activeRoute = m_routeNumber == 0;
}

void D200RteHdr_t::Read(bin::istream& in)
{
    bin::Read(in, m_routeNumber);
}

void D200RteHdr_t::Write(bin::ostream& out) const
{
    bin::Write(out, m_routeNumber);
}

void D201RteHdr_t::FromDatabase(const gdb::RouteId_t& key, unsigned routeNumber)
{
    // The base step runs first; if it throws, the comment is not updated either.
    D200RteHdr_t::FromDatabase(key, routeNumber);
    m_comment = key.GetName().GetText();
}

void D201RteHdr_t::ToDatabase(gdb::RouteId_t& key, bool& activeRoute) const
{
    D200RteHdr_t::ToDatabase(key, activeRoute);
    // The base sets activeRoute from the number; only the key it built is replaced here.
    key = KeyNamed(m_comment);
}

void D201RteHdr_t::Read(bin::istream& in)
{
    D200RteHdr_t::Read(in);
    ReadFixedText(in, m_comment, CommentWidth);
}

void D201RteHdr_t::Write(bin::ostream& out) const
{
    D200RteHdr_t::Write(out);
    WriteFixedText(out, m_comment, CommentWidth);
}

// D202 has no route number, so the number given is ignored.
void D202RteHdr_t::FromDatabase(const gdb::RouteId_t& key, unsigned)
{
    m_ident = key.GetName().GetText();
}

void D202RteHdr_t::ToDatabase(gdb::RouteId_t& key, bool& activeRoute) const
{
    activeRoute = false;
    key = KeyNamed(m_ident);
}

void D202RteHdr_t::Read(bin::istream& in)
{
    // The name is read up to a limit of 64 bytes, which includes its NUL.
    ReadBoundedText(in, m_ident, IdentLimit);
}

void D202RteHdr_t::Write(bin::ostream& out) const
{
    WriteBoundedText(out, m_ident, IdentLimit);
}

} // namespace iog
