#pragma once
// Route links: the packet (id 98) between two route waypoints under A201 that describes the leg
// from the first to the second.
//
// D210 layout (at least 21 bytes):
//   0  2  class u16 (0 to 3, 255)
//   2  1  direction (0 to 2)
//   3  1  link code
//   4  4  link word 2
//   8  4  link word 1
//  12  8  subclass bytes
//  20     ident, free text

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Route.h"
#include "iog/IOG_Direction210.h"
#include "iog/IOG_Fields.h"
#include "iog/IOG_Type210.h"
#include "iol/IOL_Packet.h"

#include <cstdint>
#include <string>

namespace iog {

class RteLinkInterface_t {
public:
    virtual ~RteLinkInterface_t() = default;

    virtual void FromDatabase(const gdb::Path_t& leg) = 0;
    // The leg starts from the default leg: its points and box stay empty.
    virtual void ToDatabase(gdb::Path_t& leg) const = 0;
    virtual void Read(bin::istream& in) = 0;
    virtual void Write(bin::ostream& out) const = 0;

protected:
    RteLinkInterface_t() = default;
    RteLinkInterface_t(const RteLinkInterface_t&) = default;
    RteLinkInterface_t& operator=(const RteLinkInterface_t&) = default;
};

class RteLink_t : public RteLinkInterface_t, public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 98;

    RteLink_t() : iol::Packet_t(Id) {}

    // Bytes that do not decode raise iol::BadFrame_t.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;
};

class D210RteLink_t : public RteLink_t {
public:
    // The default leg: class 3, direction 0, link code 0, word 2 0, word 1 0xFFFFFFFF, eight
    // 0xFF subclass bytes, no ident.
    D210RteLink_t();

    // A leg whose link code does not fit a byte is sent as the default leg.
    void FromDatabase(const gdb::Path_t& leg) override;
    void ToDatabase(gdb::Path_t& leg) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

private:
    Type210_t m_class;
    Direction210_t m_direction;
    std::uint8_t m_linkCode = 0;
    std::uint32_t m_linkWord2 = 0;
    std::uint32_t m_linkWord1 = 0xFFFFFFFF;
    SubclassBytes_t m_subclass = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::string m_ident;
};

} // namespace iog
