#pragma once
// Route headers: the packet (id 29) that starts each route sent to or from a receiver. The route's
// waypoints and links follow as packets of their own; the data channel pairs them.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Route.h"
#include "iol/IOL_Packet.h"

#include <cstdint>

namespace iog {

class RouteHeaderInterface_t {
public:
    virtual ~RouteHeaderInterface_t() = default;

    // Fills the header from a route key and the number the sender gives the route.
    virtual void FromDatabase(const gdb::RouteId_t& key, unsigned routeNumber) = 0;
    // A fresh key from the header, and whether the header announces the active route.
    virtual void ToDatabase(gdb::RouteId_t& key, bool& activeRoute) const = 0;
    virtual void Read(bin::istream& in) = 0;
    virtual void Write(bin::ostream& out) const = 0;

protected:
    RouteHeaderInterface_t() = default;
    RouteHeaderInterface_t(const RouteHeaderInterface_t&) = default;
    RouteHeaderInterface_t& operator=(const RouteHeaderInterface_t&) = default;
};

class RouteHeader_t : public RouteHeaderInterface_t, public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 29;

    RouteHeader_t() : iol::Packet_t(Id) {}

    // Bytes that do not decode raise iol::BadFrame_t.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;
};

// D200: the route number alone (1 byte).
class D200RteHdr_t : public RouteHeader_t {
public:
    // A number above 255 raises glo::OutOfRange_t; the header keeps its number.
    void FromDatabase(const gdb::RouteId_t& key, unsigned routeNumber) override;
    // Route 0 is the active route.
    void ToDatabase(gdb::RouteId_t& key, bool& activeRoute) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    std::uint8_t GetRouteNumber() const noexcept { return m_routeNumber; }

protected:
    std::uint8_t m_routeNumber = 0;
};

// D201: the route number and a 20-character comment that carries the route's name (21 bytes).
class D201RteHdr_t : public D200RteHdr_t {
public:
    static constexpr std::size_t CommentWidth = 20;

    void FromDatabase(const gdb::RouteId_t& key, unsigned routeNumber) override;
    // A comment names the route; without one the route is named automatically.
    void ToDatabase(gdb::RouteId_t& key, bool& activeRoute) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    const std::string& GetComment() const noexcept { return m_comment; }

private:
    std::string m_comment;
};

// D202: the route's name, at most 63 characters and a NUL; never the active route.
class D202RteHdr_t : public RouteHeader_t {
public:
    static constexpr std::size_t IdentLimit = 64;

    void FromDatabase(const gdb::RouteId_t& key, unsigned routeNumber) override;
    void ToDatabase(gdb::RouteId_t& key, bool& activeRoute) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    const std::string& GetIdent() const noexcept { return m_ident; }

private:
    std::string m_ident;
};

} // namespace iog
