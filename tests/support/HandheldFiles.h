#pragma once
// Handheld data files assembled by hand from the format's layout tables: the 15-byte file
// header, a list and the 10-byte footer with the byte sum. Tests build their inputs and expected
// outputs with these, never with the program's own writers.
//
//   file header  u16 type 0, u32 footer offset, u8 content kind, u32 list offset, u32 version
//   footer       u16 type 1, u32 length 10, u32 sum of every byte before the footer
//   waypoint list header (22)  u16 type 2, u32 list size, u32 descriptor offset, u32 count,
//                              u32 records offset, u32 record count
//   route/track list header (30)  u16 type 2, u32 list size, u32 header descriptor offset,
//                              u32 count, u32 point descriptor offset, u32 count,
//                              u32 records offset, u32 record count
//   descriptor   u16 field id, u16 size

#include "tests/support/LittleEndianBytes.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test::handheld {

struct Field {
    std::uint16_t id;
    std::uint16_t size;
};
using Fields = std::vector<Field>;

// The tables of the format, as its description lists them (size 0: a text of the list's width).
inline Fields WaypointFields()
{
    return {{0, 1}, {1, 4}, {2, 4}, {20, 0}, {21, 0}, {22, 2}, {23, 1}, {24, 4}, {25, 4}, {26, 4}};
}
inline Fields ProximityFields()
{
    return {{0, 1},  {1, 4},  {2, 4},  {20, 0}, {21, 0}, {22, 2}, {23, 1}, {24, 4}, {40, 0}, {41, 0},
            {42, 0}, {43, 2}, {44, 1}, {60, 4}, {61, 4}, {62, 8}, {63, 1}, {100, 4}, {25, 4}, {26, 4}};
}
inline Fields RoutePointFields()
{
    return {{0, 1},  {1, 4},  {2, 4},  {20, 0}, {21, 0}, {22, 2}, {23, 1}, {24, 4}, {40, 0}, {41, 0},
            {42, 0}, {43, 2}, {44, 1}, {60, 4}, {61, 4}, {62, 8}, {63, 1}, {25, 4}, {26, 4}};
}
inline Fields RouteHeaderFields() { return {{200, 0}, {201, 4}, {202, 4}}; }
inline Fields TrackHeaderFields() { return {{300, 0}, {301, 2}, {302, 1}, {303, 1}, {304, 4}}; }
inline Fields TrackPointFields() { return {{500, 4}, {501, 4}, {502, 4}, {503, 4}, {504, 1}, {505, 4}}; }

inline Fields WithSize(Fields fields, std::uint16_t id, std::uint16_t size)
{
    for (Field& field : fields)
        if (field.id == id)
            field.size = size;
    return fields;
}

inline std::uint32_t SizeOf(const Fields& fields)
{
    std::uint32_t size = 0;
    for (const Field& field : fields)
        size += field.size;
    return size;
}

inline std::uint32_t ByteSum(const std::string& bytes)
{
    std::uint32_t sum = 0;
    for (unsigned char byte : bytes)
        sum += byte;
    return sum;
}

inline void PutDescriptors(Bytes& out, const Fields& fields)
{
    for (const Field& field : fields)
        out.u16(field.id).u16(field.size);
}

// A text field: the text cut or padded with zero bytes to the width.
inline std::string Text(const std::string& text, std::size_t width)
{
    std::string field = text.substr(0, width);
    field.resize(width, '\0');
    return field;
}

inline std::string F32(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Bytes().u32(bits).str();
}

// 1.0e25: no value.
inline std::string NoValue() { return Bytes().u32(0x69045951).str(); }

// Header, list and footer; the list starts at 15.
inline std::string File(std::uint8_t kind, const std::string& list, std::uint32_t version = 100)
{
    Bytes body;
    body.u16(0).u32(15 + static_cast<std::uint32_t>(list.size())).u8(kind).u32(15).u32(version).raw(list);
    const std::uint32_t sum = ByteSum(body.str());
    body.u16(1).u32(10).u32(sum);
    return body.str();
}

// The footer's checksum recomputed after a change of the bytes before it.
inline std::string Resum(std::string file)
{
    const std::uint32_t footer = static_cast<std::uint32_t>(file.size()) - 10;
    const std::uint32_t sum = ByteSum(file.substr(0, footer));
    for (int i = 0; i < 4; ++i)
        file[footer + 6 + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
    return file;
}

// A waypoint list at offset 15: header, descriptors, records (each already laid out).
inline std::string WaypointList(const Fields& fields, const std::vector<std::string>& records)
{
    std::uint32_t recordBytes = 0;
    for (const std::string& record : records)
        recordBytes += static_cast<std::uint32_t>(record.size());
    const auto descriptors = static_cast<std::uint32_t>(fields.size());
    Bytes list;
    list.u16(2)
        .u32(22 + 4 * descriptors + recordBytes)
        .u32(15 + 22)
        .u32(descriptors)
        .u32(15 + 22 + 4 * descriptors)
        .u32(static_cast<std::uint32_t>(records.size()));
    PutDescriptors(list, fields);
    for (const std::string& record : records)
        list.raw(record);
    return list.str();
}

// One route or track: its header bytes, made once the offset of its first point is known (the
// end of the header), and its points.
struct Compound {
    std::function<std::string(std::uint32_t firstPoint)> header;
    std::vector<std::string> points;
};

// A route or track list at offset 15.
inline std::string TwoTableList(const Fields& headerFields, const Fields& pointFields, const std::vector<Compound>& records)
{
    const auto headerCount = static_cast<std::uint32_t>(headerFields.size());
    const auto pointCount = static_cast<std::uint32_t>(pointFields.size());
    const std::uint32_t recordsOffset = 15 + 30 + 4 * headerCount + 4 * pointCount;
    std::string body;
    for (const Compound& record : records) {
        const std::uint32_t firstPoint = recordsOffset + static_cast<std::uint32_t>(body.size()) + SizeOf(headerFields);
        body += record.header(firstPoint);
        for (const std::string& point : record.points)
            body += point;
    }
    Bytes list;
    list.u16(2)
        .u32(30 + 4 * headerCount + 4 * pointCount + static_cast<std::uint32_t>(body.size()))
        .u32(15 + 30)
        .u32(headerCount)
        .u32(15 + 30 + 4 * headerCount)
        .u32(pointCount)
        .u32(recordsOffset)
        .u32(static_cast<std::uint32_t>(records.size()));
    PutDescriptors(list, headerFields);
    PutDescriptors(list, pointFields);
    list.raw(body);
    return list.str();
}

} // namespace test::handheld
