#pragma once
// The map segments chosen for a map image, the volume entry that names the
// selection, and the entry of the Rt0 list that names the active route.

#include <cstdint>
#include <string>
#include <vector>

#include "gdb/GDB_Key.h"
#include "gdb/GDB_Route.h"

namespace gdb {

class Map_t : public Key_t {
public:
    Map_t(std::uint32_t mapNumber, const std::string& name, std::uint32_t productKey,
          const std::string& description, const std::string& thirdName);
    Map_t(const Map_t&) = default;
    Map_t& operator=(const Map_t&) = default;

    std::string Describe() const override { return "Map: " + m_name; }

    std::uint32_t GetMapNumber() const { return m_mapNumber; }
    const std::string& GetName() const { return m_name; }
    std::uint32_t GetProductKey() const { return m_productKey; }
    const std::string& GetDescription() const { return m_description; }
    const std::string& GetThirdName() const { return m_thirdName; }
    const std::vector<std::uint32_t>& GetMapIds() const { return m_mapIds; }
    void SetMapIds(const std::vector<std::uint32_t>& ids) { m_mapIds = ids; }

    // The whole 'L' body: product key, map number, description, name, third name, every map
    // id and a final 0.
    void Write(doc::FileHeaderIo_t& io) const;
    // A body that ends after the third name gives no ids; ids not ended by a 0 fail it.
    void Read(doc::FileHeaderIo_t& io);

private:
    std::uint32_t m_mapNumber;
    std::string m_name;
    std::uint32_t m_productKey;
    std::string m_description;
    std::string m_thirdName;
    std::vector<std::uint32_t> m_mapIds;
};

// The order of the map set: product key, then map number; maps equal in both are
// the same element whatever their names.
inline bool operator<(const Map_t& first, const Map_t& second)
{
    if (first.GetProductKey() != second.GetProductKey())
        return first.GetProductKey() < second.GetProductKey();
    return first.GetMapNumber() < second.GetMapNumber();
}

class Volume_t {
public:
    Volume_t() = default;
    Volume_t(const std::string& name, bool automaticName) : m_name(name), m_automaticName(automaticName) {}

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // Set: the name is recomposed from the map names whenever the maps change.
    bool GetAutomaticName() const { return m_automaticName; }
    void SetAutomaticName(bool flag) { m_automaticName = flag; }

    // The whole 'V' body: the name, then the flag as one byte.
    void Write(doc::FileHeaderIo_t& io) const;
    void Read(doc::FileHeaderIo_t& io);

private:
    std::string m_name;
    bool m_automaticName = true;
};

class Rt0Entry_t {
public:
    Rt0Entry_t() = default;
    Rt0Entry_t(const RouteId_t& route, std::uint8_t extraByte) : m_route(route), m_extraByte(extraByte) {}

    const RouteId_t& GetRoute() const { return m_route; }
    void SetRoute(const RouteId_t& route) { m_route = route; }
    // 1 when the active route is also one of the numbered routes received with it.
    std::uint8_t GetExtraByte() const { return m_extraByte; }
    void SetExtraByte(std::uint8_t byte) { m_extraByte = byte; }

    // The whole '0' body: the route key, then the extra byte.
    void Write(doc::FileHeaderIo_t& io) const;
    void Read(doc::FileHeaderIo_t& io);

private:
    RouteId_t m_route;
    std::uint8_t m_extraByte = 0;
};

} // namespace gdb
