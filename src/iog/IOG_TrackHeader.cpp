#include "iog/IOG_TrackHeader.h"

#include "glo/GLO_StringResource.h"
#include "iog/IOG_Fields.h"
#include "iog/IOG_PacketCodec.h"

#include <string>

namespace iog {

namespace {

constexpr detail::CodecSite_t Site{"IOG_TrackHeader", 52, 60, 75};
// "Track": the name of a track that came without one.
constexpr std::uint32_t UnnamedTrackString = 7576;

// A fresh track with the header's display flag and colour, under the ident or the default name.
void FillTrack(gdb::TrackId_t& key, gdb::Track_t& track, std::uint8_t display, gdb::Color_t color,
               const std::string& ident, const char* sourceFile)
{
    key = gdb::TrackId_t();
    track = gdb::Track_t();
    track.SetDisplay(display != 0);
    track.SetColor(color);
    key = gdb::TrackId_t(gdb::Name_t(
        ident.empty() ? glo::StringResource_t(UnnamedTrackString, sourceFile, 90).GetText() : ident));
}

} // namespace

void TrackHeader_t::Decode(const iol::Frame_t& frame)
{
    detail::DecodeFields(GetId(), frame, [this](bin::istream& in) { Read(in); }, Site);
}

iol::Frame_t TrackHeader_t::Encode() const
{
    return detail::EncodeFields(GetId(), [this](bin::ostream& out) { Write(out); }, Site);
}

void D310TrkHdr_t::FromDatabase(const gdb::TrackId_t& key, const gdb::Track_t& track)
{
    m_display = track.GetDisplay() ? 1 : 0;
    m_color.FromDatabase(track.GetColor());
    m_ident = key.GetText();
}

void D310TrkHdr_t::ToDatabase(gdb::TrackId_t& key, gdb::Track_t& track) const
{
    FillTrack(key, track, m_display, m_color.ToDatabase(), m_ident, "IOG_D310TrkHdr");
}

void D310TrkHdr_t::Read(bin::istream& in)
{
    bin::Read(in, m_display);
    m_color.Read(in);
    ReadFreeText(in, m_ident);
}

void D310TrkHdr_t::Write(bin::ostream& out) const
{
    bin::Write(out, m_display);
    m_color.Write(out);
    WriteFreeText(out, m_ident);
}

void D311TrkHdr_t::FromDatabase(const gdb::TrackId_t&, const gdb::Track_t&)
{
}

void D311TrkHdr_t::ToDatabase(gdb::TrackId_t& key, gdb::Track_t& track) const
{
    track = gdb::Track_t();
    key = gdb::TrackId_t(gdb::Name_t(std::to_string(m_index)));
}

void D311TrkHdr_t::Read(bin::istream& in)
{
    bin::Read(in, m_index);
}

void D311TrkHdr_t::Write(bin::ostream& out) const
{
    bin::Write(out, m_index);
}

void D312TrkHdr_t::FromDatabase(const gdb::TrackId_t& key, const gdb::Track_t& track)
{
    m_display = track.GetDisplay() ? 1 : 0;
    m_color.FromDatabase(track.GetColor());
    m_ident = key.GetText();
}

void D312TrkHdr_t::ToDatabase(gdb::TrackId_t& key, gdb::Track_t& track) const
{
    FillTrack(key, track, m_display, m_color.ToDatabase(), m_ident, "IOG_D312TrkHdr");
}

void D312TrkHdr_t::Read(bin::istream& in)
{
    bin::Read(in, m_display);
    m_color.Read(in);
    ReadFreeText(in, m_ident);
}

void D312TrkHdr_t::Write(bin::ostream& out) const
{
    bin::Write(out, m_display);
    m_color.Write(out);
    WriteFreeText(out, m_ident);
}

} // namespace iog
