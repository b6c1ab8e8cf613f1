#pragma once
// Track headers: the packet (id 99) before the points of each track under A301 and A302.
//
// Layouts:
//   D310 (at least 3 bytes): display u8, colour u8 (0 to 15, 255), ident, free text
//   D311 (2 bytes): index u16
//   D312 (at least 3 bytes): display u8, colour u8 (0 to 16; above reads as 0), ident, free text

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Track.h"
#include "iog/IOG_Color108.h"
#include "iog/IOG_Color110.h"
#include "iol/IOL_Packet.h"

#include <cstdint>
#include <string>

namespace iog {

class TrackHeaderInterface_t {
public:
    virtual ~TrackHeaderInterface_t() = default;

    virtual void FromDatabase(const gdb::TrackId_t& key, const gdb::Track_t& track) = 0;
    // An empty key and a fresh, empty track filled from the header.
    virtual void ToDatabase(gdb::TrackId_t& key, gdb::Track_t& track) const = 0;
    virtual void Read(bin::istream& in) = 0;
    virtual void Write(bin::ostream& out) const = 0;

protected:
    TrackHeaderInterface_t() = default;
    TrackHeaderInterface_t(const TrackHeaderInterface_t&) = default;
    TrackHeaderInterface_t& operator=(const TrackHeaderInterface_t&) = default;
};

class TrackHeader_t : public TrackHeaderInterface_t, public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 99;

    TrackHeader_t() : iol::Packet_t(Id) {}

    // Bytes that do not decode raise iol::BadFrame_t.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;
};

namespace detail {

// D310 and D312: display flag, colour and the track's name; they differ in their colours.
template <class Color>
class NamedTrackHeader_t : public TrackHeader_t {
public:
    // A colour without a row sends the colour class's default (D310 255, D312 0).
    void FromDatabase(const gdb::TrackId_t& key, const gdb::Track_t& track) override;
    // A track without ident is named by string 7576.
    void ToDatabase(gdb::TrackId_t& key, gdb::Track_t& track) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    std::uint8_t GetDisplay() const noexcept { return m_display; }
    const Color& GetColor() const noexcept { return m_color; }
    const std::string& GetIdent() const noexcept { return m_ident; }

protected:
    explicit NamedTrackHeader_t(const char* sourceFile) : m_sourceFile(sourceFile) {}

private:
    const char* m_sourceFile; // where the default name is loaded
    std::uint8_t m_display = 0;
    Color m_color;
    std::string m_ident;
};

} // namespace detail

// Colours 0 to 15 and 255; any other refuses the frame.
class D310TrkHdr_t : public detail::NamedTrackHeader_t<Color108_t> {
public:
    D310TrkHdr_t() : NamedTrackHeader_t("IOG_D310TrkHdr") {}
};

class D311TrkHdr_t : public TrackHeader_t {
public:
    // Takes nothing: every header sent carries the index the object holds.
    void FromDatabase(const gdb::TrackId_t& key, const gdb::Track_t& track) override;
    // The track is named by its index in decimal.
    void ToDatabase(gdb::TrackId_t& key, gdb::Track_t& track) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    std::uint16_t GetIndex() const noexcept { return m_index; }

private:
    std::uint16_t m_index = 0;
};

// Colours 0 to 16; a colour above 16 is taken as 0.
class D312TrkHdr_t : public detail::NamedTrackHeader_t<Color110_t> {
public:
    D312TrkHdr_t() : NamedTrackHeader_t("IOG_D312TrkHdr") {}
};

} // namespace iog
