/*
 * Encodes and decodes the route link packet that sits between route waypoints, and converts the
 * D210 link to and from a database path. FromDatabase copies the path's class, direction, link
 * code, words, subclass bytes and ident. ToDatabase rebuilds a path from them. Read and Write keep
 * one field order, ending with the ident.
 */
#include "iog/IOG_RteLink.h"

#include "iog/IOG_PacketCodec.h"

namespace iog {

namespace {
// The raise sites for a wrong frame id, bytes that do not decode, and a failed write.
constexpr detail::CodecSite_t RteLinkSites{
    {GLO_UNIT("IOG_RteLink", 52)}, {GLO_UNIT("IOG_RteLink", 60)}, {GLO_UNIT("IOG_RteLink", 75)}};
}

void RteLink_t::Decode(const iol::Frame_t& frame)
{
    detail::DecodeFields(GetId(), frame, [this](bin::istream& in) { Read(in); }, RteLinkSites);
}

iol::Frame_t RteLink_t::Encode() const
{
    return detail::EncodeFields(GetId(), [this](bin::ostream& out) { Write(out); }, RteLinkSites);
}

// A new link starts with the default class and a direction of 0.
D210RteLink_t::D210RteLink_t() : m_class(Type210_t::DefaultClass), m_direction(0)
{
}

void D210RteLink_t::FromDatabase(const gdb::Path_t& leg)
{
    // A link code wider than one byte cannot be sent, so a default path is encoded instead,
    // through this same method.
    if (leg.GetLinkCode() > 0xFF) {
        FromDatabase(gdb::Path_t());
        return;
    }
    m_class.FromDatabase(leg.GetType());
    m_direction.FromDatabase(leg.GetDirection());
    m_linkCode = static_cast<std::uint8_t>(leg.GetLinkCode());
    m_linkWord2 = leg.GetLinkWord2();
    m_linkWord1 = leg.GetLinkWord1();
    m_subclass = ToSubclassBytes(leg.GetSubclassBytes());
    m_ident = leg.GetIdent();
}

void D210RteLink_t::ToDatabase(gdb::Path_t& leg) const
{
    // The path is reset first, so fields the link does not carry end up at their defaults.
    leg = gdb::Path_t();
    leg.SetType(m_class.ToDatabase());
    leg.SetDirection(m_direction.ToDatabase());
    leg.SetLinkCode(m_linkCode);
    leg.SetLinkWord2(m_linkWord2);
    leg.SetLinkWord1(m_linkWord1);
    leg.SetSubclassBytes(FromSubclassBytes(m_subclass));
    leg.SetIdent(m_ident);
}

void D210RteLink_t::Read(bin::istream& in)
{
    m_class.Read(in);
    m_direction.Read(in);
    // The fields are read in the same fixed order that Write uses.
    bin::Read(in, m_linkCode);
    bin::Read(in, m_linkWord2);
    bin::Read(in, m_linkWord1);
    ReadSubclassBytes(in, m_subclass);
    // A link's ident runs to its NUL; unlike a waypoint's texts it may not end with the data.
    bin::ReadCString(in, m_ident);
}

void D210RteLink_t::Write(bin::ostream& out) const
{
    // The written order must match Read field for field.
    m_class.Write(out);
    m_direction.Write(out);
    bin::Write(out, m_linkCode);
    bin::Write(out, m_linkWord2);
    bin::Write(out, m_linkWord1);
    WriteSubclassBytes(out, m_subclass);
    WriteFreeText(out, m_ident);
}

} // namespace iog
