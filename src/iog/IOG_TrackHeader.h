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

class D310TrkHdr_t : public TrackHeader_t {
public:
    // A colour without a row sends 255.
    void FromDatabase(const gdb::TrackId_t& key, const gdb::Track_t& track) override;
    // A track without ident is named by string 7576.
    void ToDatabase(gdb::TrackId_t& key, gdb::Track_t& track) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    std::uint8_t GetDisplay() const noexcept { return m_display; }
    const Color108_t& GetColor() const noexcept { return m_color; }
    const std::string& GetIdent() const noexcept { return m_ident; }

private:
    std::uint8_t m_display = 0;
    Color108_t m_color;
    std::string m_ident;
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

class D312TrkHdr_t : public TrackHeader_t {
public:
    // A colour without a row sends 0.
    void FromDatabase(const gdb::TrackId_t& key, const gdb::Track_t& track) override;
    // A track without ident is named by string 7576.
    void ToDatabase(gdb::TrackId_t& key, gdb::Track_t& track) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    std::uint8_t GetDisplay() const noexcept { return m_display; }
    const Color110_t& GetColor() const noexcept { return m_color; }
    const std::string& GetIdent() const noexcept { return m_ident; }

private:
    std::uint8_t m_display = 0;
    Color110_t m_color;
    std::string m_ident;
};

} // namespace iog
