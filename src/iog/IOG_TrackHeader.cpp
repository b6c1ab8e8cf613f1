/*
 * Moves track headers (packet 99) between frames, the database's track key and track, and the byte
 * stream. Decode and Encode pass the frame through the type's Read or Write by way of
 * detail::DecodeFields and EncodeFields, with this file's three failure sites. D310 and D312 share
 * one template holding the display flag, colour and name, and it is instantiated here for both
 * colour classes. D311 holds only a 16-bit index.
 */
#include "iog/IOG_TrackHeader.h"

#include "glo/GLO_StringResource.h"
#include "iog/IOG_Fields.h"
#include "iog/IOG_PacketCodec.h"

#include <string>

namespace iog {

namespace {

constexpr detail::CodecSite_t TrackHeaderSites{
    {GLO_UNIT("IOG_TrackHeader", 52)}, {GLO_UNIT("IOG_TrackHeader", 60)}, {GLO_UNIT("IOG_TrackHeader", 75)}};
// "Track": the name of a track that came without one.
constexpr std::uint32_t UnnamedTrackString = 7576;

} // namespace

void TrackHeader_t::Decode(const iol::Frame_t& frame)
{
    detail::DecodeFields(GetId(), frame, [this](bin::istream& in) { Read(in); }, TrackHeaderSites);
}

iol::Frame_t TrackHeader_t::Encode() const
{
    return detail::EncodeFields(GetId(), [this](bin::ostream& out) { Write(out); }, TrackHeaderSites);
}

namespace detail {

template <class Color>
void NamedTrackHeader_t<Color>::FromDatabase(const gdb::TrackId_t& key, const gdb::Track_t& track)
{
    // Any set display flag is sent as 1. A received display byte is kept as read, so a received 2
    // reads as shown and is written back as 2.
    m_display = track.GetDisplay() ? 1 : 0;
    m_color.FromDatabase(track.GetColor());
    m_ident = key.GetText();
}

template <class Color>
void NamedTrackHeader_t<Color>::ToDatabase(gdb::TrackId_t& key, gdb::Track_t& track) const
{
    // Both outputs are reset first, so a throw from the colour lookup or the string load leaves an
    // empty key.
    key = gdb::TrackId_t();
    track = gdb::Track_t();
    track.SetDisplay(m_display != 0);
    track.SetColor(m_color.ToDatabase());
    // An empty ident takes string 7576, loaded under the D310 or D312 source name given at
    // construction.
    key = gdb::TrackId_t(gdb::Name_t(
        m_ident.empty() ? glo::StringResource_t(UnnamedTrackString, m_sourceFile, 90).GetText() : m_ident));
}

template <class Color>
void NamedTrackHeader_t<Color>::Read(bin::istream& in)
{
    bin::Read(in, m_display);
    m_color.Read(in);
    // The ident runs to its NUL; unlike a waypoint's texts it may not end with the data.
    bin::ReadCString(in, m_ident);
}

template <class Color>
void NamedTrackHeader_t<Color>::Write(bin::ostream& out) const
{
    bin::Write(out, m_display);
    m_color.Write(out);
    WriteFreeText(out, m_ident);
}

// The template's members are defined only in this file. These two instantiations are what
// D310TrkHdr_t and D312TrkHdr_t link against.
template class NamedTrackHeader_t<Color108_t>;
template class NamedTrackHeader_t<Color110_t>;

} // namespace detail

// The held index is left untouched, so whatever was last read or set is sent.
void D311TrkHdr_t::FromDatabase(const gdb::TrackId_t&, const gdb::Track_t&)
{
}

void D311TrkHdr_t::ToDatabase(gdb::TrackId_t& key, gdb::Track_t& track) const
{
    track = gdb::Track_t();
    // For example, index 7 names the track "7".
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

} // namespace iog
