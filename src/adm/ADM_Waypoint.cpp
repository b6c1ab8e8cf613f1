/*
 * Holds one waypoint record and converts it between its list bytes and a database waypoint key and
 * value. Read and Write walk the descriptor table field by field in table order, and check every
 * fixed-size field against its expected width. The subclass data comes in two forms: a single
 * 16-byte block (olderSubclass) and separate word and byte fields (subclass). The layout byte
 * decides which of the two forms ToDatabase stores in the key. TextWidths_t collects the longest
 * of each text over many records, and Fit widens the matching descriptors to those lengths so that
 * Write can hold every string.
 */
#include "adm/ADM_Waypoint.h"

#include "adm/ADM_Exception.h"
#include "ioa/IOA_Time.h"

#include <algorithm>

namespace adm {

namespace {

// The eight bytes are copied out of the reader, so the array holds its own copy of the subclass
// bytes.
void ReadSubclassBytes(FieldReader_t& in, std::array<std::uint8_t, 8>& bytes)
{
    const std::uint8_t* read = in.Take(bytes.size());
    std::copy(read, read + bytes.size(), bytes.begin());
}

// A database symbol without a wire value is the program's own mistake ("IOG_Smbl102" line 355).
iog::Smbl102_t Symbol(gdb::Symbol_t databaseSymbol)
{
    // The symbol starts from its default value, and FromDatabase then converts the database number
    // into the wire numbering.
    iog::Smbl102_t symbol;
    symbol.FromDatabase(databaseSymbol);
    return symbol;
}

Waypoint_t::Subclass_t SubclassOf(const gdb::WaypointId_t& key)
{
    Waypoint_t::Subclass_t subclass;
    subclass.word1 = key.GetSubclassWord1();
    subclass.word2 = key.GetSubclassWord2();
    // A key holds eight subclass bytes; any other count is cut or padded like the default.
    const std::vector<std::uint8_t>& bytes = key.GetSubclassBytes();
    // A key with five bytes fills bytes 0 to 4 and leaves bytes 5 to 7 at their defaults; a key
    // with ten bytes keeps only the first eight.
    std::copy_n(bytes.begin(), std::min(bytes.size(), subclass.bytes.size()), subclass.bytes.begin());
    return subclass;
}

} // namespace

// Only a waypoint with a non-zero type is marked as using the separate subclass fields; type 0
// gets layout 0.
Waypoint_t::Waypoint_t(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
    : layout(key.GetType() != 0 ? SubclassFieldsLayout : 0),
      waypointClass(WaypointClass_t::FromType(key.GetType())),
      position(waypoint.GetPosition()),
      identifier(key.GetName().GetText()),
      comment(waypoint.GetComment()),
      symbol(Symbol(waypoint.GetSymbol())),
      display(DisplayOption_t::FromDatabase(waypoint.GetDisplayMode())),
      depth(FloatFromOptional(waypoint.GetDepth())),
      temperature(FloatFromOptional(waypoint.GetTemperature())),
      proximityDistance(FloatFromOptional(waypoint.GetProximityDistance())),
      time(ioa::ToOptionalSeconds(waypoint.GetTime()).value_or(NoTime)),
      mapIdentifier(key.GetName().GetText()),
      address(waypoint.GetAddress()),
      crossRoad(waypoint.GetCrossRoad()),
      subclassCode(key.GetSubclassCode()),
      subclassByte(waypoint.GetSubclassByte()),
      olderSubclass(SubclassOf(key)),
      subclass(olderSubclass)
{
}

void Waypoint_t::Read(FieldReader_t& in, const DescriptorTable_t& table)
{
    // The descriptor order is the byte order of the record, so fields are consumed in table order.
    for (const Descriptor_t& descriptor : table) {
        switch (descriptor.id) {
        case field::Layout:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Waypoint", 125));
            layout = in.U8();
            break;
        case field::Latitude:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 131));
            position.SetLatitude(in.S32());
            break;
        case field::Longitude:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 139));
            position.SetLongitude(in.S32());
            break;
        case field::Identifier:
            identifier = ReadFixedString(in, descriptor.size);
            break;
        case field::Comment:
            comment = ReadFixedString(in, descriptor.size);
            break;
        case field::Symbol:
            CheckSize(descriptor, 2, GLO_UNIT("ADM_Waypoint", 153));
            // Accept yields an optional that is dereferenced at once, so it always holds a symbol
            // here.
            symbol = iog::Smbl102_t(*iog::Smbl102_t::Accept(in.U16()));
            break;
        case field::Display:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Waypoint", 170));
            // The display byte goes through FromByte rather than being stored raw.
            display = DisplayOption_t::FromByte(in.U8());
            break;
        case field::Depth:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 177));
            depth = in.F32();
            break;
        case field::Temperature:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 181));
            temperature = in.F32();
            break;
        case field::Time:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 187));
            time = in.U32();
            break;
        case field::MapIdentifier:
            mapIdentifier = ReadFixedString(in, descriptor.size);
            break;
        case field::Address:
            address = ReadFixedString(in, descriptor.size);
            break;
        case field::CrossRoad:
            crossRoad = ReadFixedString(in, descriptor.size);
            break;
        case field::SubclassCode:
            CheckSize(descriptor, 2, GLO_UNIT("ADM_Waypoint", 203));
            subclassCode = in.U16();
            break;
        case field::SubclassByte:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Waypoint", 208));
            subclassByte = in.U8();
            break;
        case field::OldSubclass:
            // The older block is 16 bytes: word1 (4), then word2 (4), then the eight subclass
            // bytes.
            CheckSize(descriptor, 16, GLO_UNIT("ADM_Waypoint", 216));
            olderSubclass.word1 = in.U32();
            olderSubclass.word2 = in.U32();
            ReadSubclassBytes(in, olderSubclass.bytes);
            break;
        case field::SubclassWord1:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 226));
            subclass.word1 = in.U32();
            break;
        case field::SubclassWord2:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 230));
            subclass.word2 = in.U32();
            break;
        case field::SubclassBytes:
            CheckSize(descriptor, 8, GLO_UNIT("ADM_Waypoint", 236));
            // The separate byte field fills the newer form only and leaves olderSubclass
            // unchanged.
            ReadSubclassBytes(in, subclass.bytes);
            break;
        case field::Class: {
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Waypoint", 246));
            const std::uint8_t value = in.U8();
            // An unknown class byte falls back to the default class instead of failing.
            waypointClass = WaypointClass_t::IsKnown(value) ? WaypointClass_t(value) : WaypointClass_t();
            break;
        }
        case field::ProximityDistance:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 261));
            proximityDistance = in.F32();
            break;
        default:
            // Unknown fields are skipped by their declared size, so the fields after them stay
            // aligned.
            in.Skip(descriptor.size);
            break;
        }
    }
}

void Waypoint_t::Write(FieldWriter_t& out, const DescriptorTable_t& table) const
{
    for (const Descriptor_t& descriptor : table) {
        switch (descriptor.id) {
        case field::Layout:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Waypoint", 288));
            out.U8(layout);
            break;
        case field::Latitude:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 294));
            out.S32(position.GetLatitude());
            break;
        case field::Longitude:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 301));
            out.S32(position.GetLongitude());
            break;
        case field::Identifier:
            WriteFixedString(out, identifier, descriptor.size);
            break;
        case field::Comment:
            WriteFixedString(out, comment, descriptor.size);
            break;
        case field::Symbol:
            CheckSize(descriptor, 2, GLO_UNIT("ADM_Waypoint", 314));
            // The symbol is narrowed to the 16 bits of its wire field.
            out.U16(static_cast<std::uint16_t>(symbol.Value()));
            break;
        case field::Display:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Waypoint", 323));
            out.U8(display.Value());
            break;
        case field::Depth:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 328));
            out.F32(depth);
            break;
        case field::Temperature:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 332));
            out.F32(temperature);
            break;
        case field::Time:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 338));
            out.U32(time);
            break;
        case field::MapIdentifier:
            WriteFixedString(out, mapIdentifier, descriptor.size);
            break;
        case field::Address:
            WriteFixedString(out, address, descriptor.size);
            break;
        case field::CrossRoad:
            WriteFixedString(out, crossRoad, descriptor.size);
            break;
        case field::SubclassCode:
            CheckSize(descriptor, 2, GLO_UNIT("ADM_Waypoint", 353));
            out.U16(subclassCode);
            break;
        case field::SubclassByte:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Waypoint", 358));
            out.U8(subclassByte);
            break;
        case field::SubclassWord1:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 362));
            out.U32(subclass.word1);
            break;
        case field::SubclassWord2:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 366));
            out.U32(subclass.word2);
            break;
        case field::SubclassBytes:
            CheckSize(descriptor, 8, GLO_UNIT("ADM_Waypoint", 372));
            // The eight subclass bytes are written raw, in array order.
            out.Bytes(subclass.bytes.data(), subclass.bytes.size());
            break;
        case field::Class:
            CheckSize(descriptor, 1, GLO_UNIT("ADM_Waypoint", 382));
            // The class goes out as its byte value, the same form that Read checks with IsKnown.
            out.U8(waypointClass.Value());
            break;
        case field::ProximityDistance:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Waypoint", 388));
            out.F32(proximityDistance);
            break;
        default:
            // Write produces only the fields it knows, so a table holding any other id cannot be
            // written.
            throw glo::Assert_t(GLO_UNIT("ADM_Waypoint", 393));
        }
    }
}

// Each text keeps the maximum length seen so far, so calling Add for every record gives the width
// each field needs.
void Waypoint_t::TextWidths_t::Add(const Waypoint_t& record)
{
    identifier = std::max(identifier, record.identifier.size());
    comment = std::max(comment, record.comment.size());
    mapIdentifier = std::max(mapIdentifier, record.mapIdentifier.size());
    address = std::max(address, record.address.size());
    crossRoad = std::max(crossRoad, record.crossRoad.size());
}

// Each text descriptor is widened independently, and the unit passed with each call tells which
// field was too long.
void Waypoint_t::TextWidths_t::Fit(DescriptorTable_t& table) const
{
    FitText(table, field::Identifier, identifier, GLO_UNIT("ADM_Waypoint", 508));
    FitText(table, field::Comment, comment, GLO_UNIT("ADM_Waypoint", 517));
    FitText(table, field::MapIdentifier, mapIdentifier, GLO_UNIT("ADM_Waypoint", 526));
    FitText(table, field::Address, address, GLO_UNIT("ADM_Waypoint", 535));
    FitText(table, field::CrossRoad, crossRoad, GLO_UNIT("ADM_Waypoint", 544));
}

// Fits a plain list of waypoints; routes instead share one TextWidths_t across all their points.
void Waypoint_t::FitDescriptors(DescriptorTable_t& table, const std::vector<Waypoint_t>& records)
{
    TextWidths_t widths;
    for (const Waypoint_t& record : records)
        widths.Add(record);
    widths.Fit(table);
}

std::pair<gdb::WaypointId_t, gdb::Waypoint_t> Waypoint_t::ToDatabase() const
{
    std::pair<gdb::WaypointId_t, gdb::Waypoint_t> result;
    gdb::WaypointId_t& key = result.first;
    gdb::Waypoint_t& waypoint = result.second;

    // The type comes from the class, so it is the reverse of the FromType mapping used by the
    // constructor.
    const gdb::WaypointId_t::Type_t type = waypointClass.ToType();
    key.SetType(type);
    // Types 8 and above take their name from the map identifier, lower types from the identifier.
    key.SetName(gdb::Name_t(type >= 8 ? mapIdentifier : identifier));
    // Address, cross road and subclass data are stored only for a non-zero type; for type 0 these
    // key and waypoint fields keep their defaults.
    if (type != 0) {
        waypoint.SetAddress(address);
        waypoint.SetCrossRoad(crossRoad);
        waypoint.SetSubclassByte(subclassByte);
        key.SetSubclassCode(subclassCode);
        // Only records marked with SubclassFieldsLayout use the separate fields; any other layout
        // byte falls back to the older 16-byte block.
        const Subclass_t& held = layout == SubclassFieldsLayout ? subclass : olderSubclass;
        key.SetSubclassWord1(held.word1);
        key.SetSubclassWord2(held.word2);
        key.SetSubclassBytes(std::vector<std::uint8_t>(held.bytes.begin(), held.bytes.end()));
    }
    waypoint.SetPosition(position);
    waypoint.SetComment(comment);
    waypoint.SetSymbol(symbol.ToDatabase());
    waypoint.SetDisplayMode(display.ToDatabase());
    waypoint.SetDepth(OptionalFromFloat(depth));
    waypoint.SetTemperature(OptionalFromFloat(temperature));
    waypoint.SetProximityDistance(OptionalFromFloat(proximityDistance));
    // NoTime is caught before conversion so that it becomes none; any other value goes through
    // ToOptionalTime.
    waypoint.SetTime(time == NoTime ? glo::Optional_t<glo::Time_t>() : ioa::ToOptionalTime(time));
    return result;
}

} // namespace adm
