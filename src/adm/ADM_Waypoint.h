#pragma once
// One waypoint record of a waypoint, proximity or route list, with one member per field of the
// format. The altitude of the position is carried in memory but has no field.

#include "adm/ADM_Bytes.h"
#include "adm/ADM_Descriptor.h"
#include "adm/ADM_DisplayOption.h"
#include "adm/ADM_WaypointClass.h"
#include "gdb/GDB_Waypoint.h"
#include "geo/GEO_Position.h"
#include "iog/IOG_Smbl102.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace adm {

class Waypoint_t {
public:
    // The subclass words and bytes of fields 45 and 60 to 62.
    struct Subclass_t {
        std::uint32_t word1 = 0;
        std::uint32_t word2 = 0xFFFFFFFF;
        std::array<std::uint8_t, 8> bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    };

    // Layout byte: 2 when fields 60 to 62 carry the subclass, anything else when field 45 does.
    static constexpr std::uint8_t SubclassFieldsLayout = 2;
    static constexpr std::uint32_t NoTime = 0xFFFFFFFF;

    // The defaults that fields absent from a table keep.
    Waypoint_t() = default;
    // The record of a database waypoint. A symbol without a wire value is the program's own
    // mistake (glo::Assert_t, "IOG_Smbl102" line 355); a time outside the receiver's range is
    // written as none.
    Waypoint_t(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint);

    // Reads one record laid out by the table. A known fixed-size field whose descriptor gives
    // another size raises InvalidFileFormat_t with the field's line ("ADM_Waypoint"); a latitude
    // beyond +-2^30 raises glo::OutOfRange_t; unknown fields are skipped.
    void Read(FieldReader_t& in, const DescriptorTable_t& table);
    // Writes one record laid out by the table (sizes checked as on reading; an id the writer does
    // not know, field 45 among them, is glo::Assert_t, "ADM_Waypoint" line 393).
    void Write(FieldWriter_t& out, const DescriptorTable_t& table) const;

    // The longest text of each text field over many records, and the table widened to them.
    struct TextWidths_t {
        std::size_t identifier = 0;
        std::size_t comment = 0;
        std::size_t mapIdentifier = 0;
        std::size_t address = 0;
        std::size_t crossRoad = 0;

        void Add(const Waypoint_t& record);
        // A longest text above 65535 bytes raises glo::OutOfRange_t ("ADM_Waypoint" lines
        // 508, 517, 526, 535 and 544 for fields 20, 21, 40, 41 and 42).
        void Fit(DescriptorTable_t& table) const;
    };
    static void FitDescriptors(DescriptorTable_t& table, const std::vector<Waypoint_t>& records);

    // The database key and waypoint.
    std::pair<gdb::WaypointId_t, gdb::Waypoint_t> ToDatabase() const;

    std::uint8_t layout = 0;
    WaypointClass_t waypointClass;
    geo::Position_t position;
    std::string identifier;
    std::string comment;
    // One without a row is read as 18.
    iog::Smbl102_t symbol;
    DisplayOption_t display;
    float depth = NoValue();
    float temperature = NoValue();
    float proximityDistance = NoValue();
    std::uint32_t time = NoTime;
    std::string mapIdentifier;
    std::string address;
    std::string crossRoad;
    std::uint16_t subclassCode = 0;
    std::uint8_t subclassByte = 0;
    Subclass_t olderSubclass;
    Subclass_t subclass;
};

} // namespace adm
