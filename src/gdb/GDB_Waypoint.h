#pragma once
// The waypoint key and the waypoint record of the waypoint table.

#include <cstdint>
#include <string>
#include <vector>

#include "gdb/GDB_Key.h"
#include "geo/GEO_Position.h"
#include "glo/GLO_Optional.h"
#include "glo/GLO_Time.h"

namespace gdb {

// How the receiver shows a waypoint (0 to 2).
using DisplayMode_t = std::uint32_t;
// 0 to 17.
using Color_t = std::uint32_t;
// A symbol number (0 to 220 and 500 to 563).
using Symbol_t = std::uint32_t;

// Eight bytes of 0xFF: the subclass of a waypoint that is no map feature.
std::vector<std::uint8_t> DefaultSubclass();

class WaypointId_t : public Key_t {
public:
    // 0 is a user waypoint; 1 to 12 come from the receiver's waypoint classes.
    using Type_t = std::int32_t;

    WaypointId_t();
    WaypointId_t(const Name_t& name, Type_t type, const std::string& countryCode, std::uint32_t subclassWord1,
                 std::uint32_t subclassWord2, const std::vector<std::uint8_t>& subclassBytes,
                 std::uint16_t subclassCode, std::uint32_t alternateSubclassWord2);
    WaypointId_t(const WaypointId_t&) = default;
    WaypointId_t& operator=(const WaypointId_t&) = default;

    std::string Describe() const override { return "Waypoint: " + m_name.GetText(); }

    const Name_t& GetName() const { return m_name; }
    void SetName(const Name_t& name) { m_name = name; }
    // The highest waypoint type a record may carry.
    static constexpr Type_t MaxType = 12;

    Type_t GetType() const { return m_type; }
    void SetType(Type_t type) { m_type = type; }
    const std::string& GetCountryCode() const { return m_countryCode; }
    void SetCountryCode(const std::string& code) { m_countryCode = code; }
    std::uint32_t GetSubclassWord1() const { return m_subclassWord1; }
    void SetSubclassWord1(std::uint32_t word) { m_subclassWord1 = word; }
    std::uint32_t GetSubclassWord2() const { return m_subclassWord2; }
    void SetSubclassWord2(std::uint32_t word) { m_subclassWord2 = word; }
    const std::vector<std::uint8_t>& GetSubclassBytes() const { return m_subclassBytes; }
    void SetSubclassBytes(const std::vector<std::uint8_t>& bytes) { m_subclassBytes = bytes; }
    std::uint16_t GetSubclassCode() const { return m_subclassCode; }
    void SetSubclassCode(std::uint16_t code) { m_subclassCode = code; }
    std::uint32_t GetAlternateSubclassWord2() const { return m_alternateSubclassWord2; }
    void SetAlternateSubclassWord2(std::uint32_t word) { m_alternateSubclassWord2 = word; }

    // Every field counts: name (without regard to case), type, country code (byte-wise),
    // the subclass words, bytes and code, then the alternate word.
    struct FullLess {
        bool operator()(const WaypointId_t& first, const WaypointId_t& second) const;
    };
    // FullLess for keys as a file holds them, whose names may not be valid in the system code
    // page (FullLess raises glo::InvalidMBCharacter_t for those): such names order after every
    // valid one and byte by byte among themselves; valid names order as in FullLess.
    struct FileLess {
        bool operator()(const WaypointId_t& first, const WaypointId_t& second) const;
    };

    // The key's part of a 'W' record in the layout of data version 103 and later (GDB_Records).
    void Write(doc::FileHeaderIo_t& io) const;
    // Reads the key in the layout of the context's data version; a type outside 0 to 12
    // marks the stream bad. The key is replaced only when the stream is still good.
    void Read(doc::FileHeaderIo_t& io);

private:
    Name_t m_name;
    Type_t m_type = 0;
    std::string m_countryCode;
    std::uint32_t m_subclassWord1 = 0;
    std::uint32_t m_subclassWord2 = 0xFFFFFFFF;
    std::vector<std::uint8_t> m_subclassBytes;
    std::uint16_t m_subclassCode = 0;
    std::uint32_t m_alternateSubclassWord2 = 0xFFFFFFFF;
};

class Waypoint_t {
public:
    // The default waypoint from which every receiver data type starts.
    Waypoint_t() = default;
    // Temperature and time start absent, extra text 1 empty, no categories; the
    // comment loses its trailing blanks.
    Waypoint_t(const geo::Position_t& position, const std::string& comment,
               const glo::Optional_t<double>& proximityDistance, DisplayMode_t displayMode, Color_t color,
               Symbol_t symbol, const std::string& city, const std::string& state, const std::string& facility,
               std::uint8_t subclassByte, const glo::Optional_t<double>& depth, const std::string& address,
               const std::string& crossRoad, double estimatedTimeEnRoute, const std::string& extraText2);
    Waypoint_t(const Waypoint_t&) = default;
    Waypoint_t& operator=(const Waypoint_t&) = default;

    // Time, estimated time en route and extra text 1 take no part, so a re-stamped
    // waypoint still equals its earlier copy.
    bool operator==(const Waypoint_t& other) const;
    bool operator!=(const Waypoint_t& other) const { return !(*this == other); }

    const geo::Position_t& GetPosition() const { return m_position; }
    void SetPosition(const geo::Position_t& position) { m_position = position; }
    const std::string& GetComment() const { return m_comment; }
    // Trailing blanks (0x20) are removed.
    void SetComment(const std::string& comment);
    const glo::Optional_t<double>& GetProximityDistance() const { return m_proximityDistance; }
    void SetProximityDistance(const glo::Optional_t<double>& distance) { m_proximityDistance = distance; }
    DisplayMode_t GetDisplayMode() const { return m_displayMode; }
    void SetDisplayMode(DisplayMode_t mode) { m_displayMode = mode; }
    Color_t GetColor() const { return m_color; }
    void SetColor(Color_t color) { m_color = color; }
    Symbol_t GetSymbol() const { return m_symbol; }
    void SetSymbol(Symbol_t symbol) { m_symbol = symbol; }
    const glo::Optional_t<double>& GetTemperature() const { return m_temperature; }
    void SetTemperature(const glo::Optional_t<double>& temperature) { m_temperature = temperature; }
    const glo::Optional_t<glo::Time_t>& GetTime() const { return m_time; }
    void SetTime(const glo::Optional_t<glo::Time_t>& time) { m_time = time; }
    const std::string& GetCity() const { return m_city; }
    void SetCity(const std::string& city) { m_city = city; }
    const std::string& GetState() const { return m_state; }
    void SetState(const std::string& state) { m_state = state; }
    const std::string& GetFacility() const { return m_facility; }
    void SetFacility(const std::string& facility) { m_facility = facility; }
    std::uint8_t GetSubclassByte() const { return m_subclassByte; }
    void SetSubclassByte(std::uint8_t byte) { m_subclassByte = byte; }
    const glo::Optional_t<double>& GetDepth() const { return m_depth; }
    void SetDepth(const glo::Optional_t<double>& depth) { m_depth = depth; }
    const std::string& GetAddress() const { return m_address; }
    void SetAddress(const std::string& address) { m_address = address; }
    const std::string& GetCrossRoad() const { return m_crossRoad; }
    void SetCrossRoad(const std::string& crossRoad) { m_crossRoad = crossRoad; }
    // Seconds.
    double GetEstimatedTimeEnRoute() const { return m_estimatedTimeEnRoute; }
    void SetEstimatedTimeEnRoute(double seconds) { m_estimatedTimeEnRoute = seconds; }
    const std::string& GetExtraText1() const { return m_extraText1; }
    void SetExtraText1(const std::string& text) { m_extraText1 = text; }
    const std::string& GetExtraText2() const { return m_extraText2; }
    void SetExtraText2(const std::string& text) { m_extraText2 = text; }
    // Bit i set: member of category i + 1 of the 16 named categories.
    std::uint32_t GetCategories() const { return m_categories; }
    void SetCategories(std::uint32_t categories) { m_categories = categories & 0xFFFFu; }

    // The body of a 'W' record after the key, in the layout of data version 108. A time or an
    // estimated time en route beyond 32 bits raises glo::OutOfRange_t before a byte is written.
    void Write(doc::FileHeaderIo_t& io) const;
    // Reads in the layout of the context's data version; assigned only when the stream is
    // still good after the last field.
    void Read(doc::FileHeaderIo_t& io);

private:
    geo::Position_t m_position;
    std::string m_comment;
    glo::Optional_t<double> m_proximityDistance;
    DisplayMode_t m_displayMode = 1;
    Color_t m_color = 0;
    Symbol_t m_symbol = 18;
    glo::Optional_t<double> m_temperature;
    glo::Optional_t<glo::Time_t> m_time;
    std::string m_city;
    std::string m_state;
    std::string m_facility;
    std::uint8_t m_subclassByte = 0;
    glo::Optional_t<double> m_depth;
    std::string m_address;
    std::string m_crossRoad;
    double m_estimatedTimeEnRoute = 0.0;
    std::string m_extraText1;
    std::string m_extraText2;
    std::uint32_t m_categories = 0;
};

} // namespace gdb
