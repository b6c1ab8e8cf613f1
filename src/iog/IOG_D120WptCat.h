#pragma once
// A waypoint category name (D120, packet 152): the name's characters and a NUL byte. The 16
// categories travel in order, first to sixteenth; an empty name stands for the category's
// default name.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Registry.h"
#include "iol/IOL_Packet.h"

#include <string>

namespace iog {

class D120WptCat_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 152;
    static constexpr std::size_t MaxNameBytes = 16;

    // The name must have at most 16 bytes.
    explicit D120WptCat_t(const std::string& name = {});

    // Bytes that do not decode raise iol::BadFrame_t.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    // Empty when the stored name is the category's default; the category must have a default.
    void FromDatabase(const gdb::WaypointPreferences_t::CategoryName_t& category);
    // A received name replaces the stored one and is written to the registry at once; an empty
    // one changes nothing.
    void ToDatabase(gdb::WaypointPreferences_t::CategoryName_t& category) const;
    // The name up to its NUL, kept as the longest valid text of at most 16 bytes: the registry
    // holds nothing longer, and a cut never splits a character.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

    const std::string& GetName() const noexcept { return m_name; }

private:
    std::string m_name;
};

} // namespace iog
