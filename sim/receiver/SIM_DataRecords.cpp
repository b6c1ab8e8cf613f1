/*
 * Encodes and decodes the receiver's record layouts, writing each layout once as a template that
 * walks the fields in wire order. Run with Writer, a walker appends little-endian bytes; run with
 * Reader, it consumes them, and the first overrun turns ok false. Encode and Decode wrap the
 * walkers, and the public functions pick a layout by its data-type number. WriteDataFile frames
 * map, product and volume bodies as type-length records.
 */
#include "sim/receiver/SIM_DataRecords.h"

#include <cstring>

namespace sim {

namespace {

// One function per record walks its fields in wire order; run with a Writer it encodes the
// record, with a Reader it decodes it. So each layout is written down once.
class Writer {
public:
    Bytes_t bytes;

    // Copies the value's bytes into a 64-bit word and emits its low sizeof bytes, lowest first. On
    // a little-endian host a 16-bit 0x1234 gives 34 12, and a float goes out as its bit pattern.
    template <class T>
    void Number(T& value)
    {
        std::uint64_t v = 0;
        std::memcpy(&v, &value, sizeof value);
        for (std::size_t i = 0; i < sizeof value; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Writes one byte of a 16-bit field, dropping the high byte: 300 goes out as 44.
    void Byte16(std::uint16_t& value) { bytes.push_back(static_cast<std::uint8_t>(value)); }
    // Pads with spaces or cuts to width, so "AB" at width 6 becomes "AB" followed by four spaces.
    void Fixed(std::string& text, std::size_t width)
    {
        for (std::size_t i = 0; i < width; ++i)
            bytes.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
    }
    // Keeps at most limit-1 characters plus the zero, so a limit of 64 keeps 63 characters and
    // never writes more than limit bytes.
    void Bounded(std::string& text, std::size_t limit)
    {
        const std::size_t n = std::min(text.size(), limit - 1);
        bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
        bytes.push_back(0);
    }
    void Free(std::string& text) { Bounded(text, SIZE_MAX); }
    template <std::size_t N>
    void Array(std::array<std::uint8_t, N>& a)
    {
        bytes.insert(bytes.end(), a.begin(), a.end());
    }
    void ColorDisplay(std::uint8_t& color, std::uint8_t& display)
    {
        // Color takes bits 0-4 and display bits 5-6: color 20 with display 2 gives 0x54.
        bytes.push_back(static_cast<std::uint8_t>((color & 0x1F) | ((display & 3) << 5)));
    }
    void Subclass(std::uint16_t& code, std::uint8_t& byte)
    {
        // Packs code into the low 11 bits and byte into the top 5. Code 0x123 with byte 3 gives
        // 0x1923.
        std::uint16_t packed = static_cast<std::uint16_t>((byte << 11) | (code & 0x7FF));
        Number(packed);
    }
};

class Reader {
public:
    explicit Reader(const Bytes_t& b) : bytes(b) {}
    const Bytes_t& bytes;
    std::size_t at = 0;
    bool ok = true;

    // Only checks, never advances. Once a read has failed, every later read fails too and leaves
    // its field untouched.
    bool Take(std::size_t n)
    {
        if (!ok || at + n > bytes.size()) {
            ok = false;
            return false;
        }
        return true;
    }
    template <class T>
    void Number(T& value)
    {
        if (!Take(sizeof value))
            return;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof value; ++i)
            v |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
        std::memcpy(&value, &v, sizeof value);
        at += sizeof value;
    }
    void Byte16(std::uint16_t& value)
    {
        if (Take(1))
            value = bytes[at++];
    }
    void Fixed(std::string& text, std::size_t width)
    {
        if (!Take(width))
            return;
        text.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + width));
        at += width;
        // Trailing spaces are stripped, undoing Writer's padding, so text that ends in its own
        // spaces loses them.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
    }
    // Reads at most limit bytes and consumes the terminator. If the limit comes first, the next
    // field starts right after; if the bytes run out first, ok turns false.
    void Bounded(std::string& text, std::size_t limit)
    {
        text.clear();
        for (std::size_t n = 0; n < limit; ++n) {
            if (!Take(1))
                return;
            const std::uint8_t c = bytes[at++];
            if (c == 0)
                return;
            text.push_back(static_cast<char>(c));
        }
    }
    void Free(std::string& text) { Bounded(text, SIZE_MAX); }
    template <std::size_t N>
    void Array(std::array<std::uint8_t, N>& a)
    {
        if (!Take(N))
            return;
        std::memcpy(a.data(), bytes.data() + at, N);
        at += N;
    }
    void ColorDisplay(std::uint8_t& color, std::uint8_t& display)
    {
        if (!Take(1))
            return;
        // Bit 7 is ignored.
        color = bytes[at] & 0x1F;
        display = (bytes[at] >> 5) & 3;
        ++at;
    }
    void Subclass(std::uint16_t& code, std::uint8_t& byte)
    {
        std::uint16_t packed = 0;
        Number(packed);
        // If the word could not be read, both become 0, but ok is already false.
        code = packed & 0x7FF;
        byte = static_cast<std::uint8_t>(packed >> 11);
    }
};

// The start of D100 to D104, D107, D151 to D155, D400 and D403.
template <class IO>
void D100Part(IO& io, Waypoint_t& w)
{
    io.Fixed(w.ident, 6);
    io.Number(w.lat);
    io.Number(w.lon);
    io.Number(w.reserved);
    io.Fixed(w.comment, 40);
}

// The tail that D151 to D155 add after D100Part.
template <class IO>
void AviationPart(IO& io, Waypoint_t& w)
{
    io.Number(w.proximity);
    io.Fixed(w.facility, 30);
    io.Fixed(w.city, 24);
    io.Fixed(w.state, 2);
    io.Number(w.altitude16);
    io.Fixed(w.country, 2);
    io.Number(w.reservedByte);
    io.Number(w.wptClass);
}

// Six zero-terminated strings with no length limit.
template <class IO>
void RichTexts(IO& io, Waypoint_t& w)
{
    io.Free(w.ident);
    io.Free(w.comment);
    io.Free(w.facility);
    io.Free(w.city);
    io.Free(w.address);
    io.Free(w.crossRoad);
}

// The middle part shared by D108, D109 and D110.
template <class IO>
void RichBody(IO& io, Waypoint_t& w)
{
    io.Number(w.word1);
    io.Number(w.word2);
    io.Array(w.subclassBytes);
    io.Number(w.lat);
    io.Number(w.lon);
    io.Number(w.altitude);
    io.Number(w.depth);
    io.Number(w.proximity);
    io.Fixed(w.state, 2);
    io.Fixed(w.country, 2);
}

// False for a type the receiver does not know.
template <class IO>
bool WaypointFields(IO& io, std::uint16_t type, Waypoint_t& w)
{
    // Each case lists its fields in wire order and reuses shared parts. D107, for example, is D103
    // followed by proximity and color.
    switch (type) {
    case 100:
        D100Part(io, w);
        return true;
    case 101:
        D100Part(io, w);
        io.Number(w.proximity);
        // D101 carries only one byte of its symbol.
        io.Byte16(w.symbol);
        return true;
    case 102:
    case 104:
        D100Part(io, w);
        io.Number(w.proximity);
        io.Number(w.symbol);
        if (type == 104)
            io.Number(w.display);
        return true;
    case 103:
    case 107:
    case 403:
        D100Part(io, w);
        io.Byte16(w.symbol);
        io.Number(w.display);
        if (type == 107) {
            io.Number(w.proximity);
            io.Number(w.color);
        }
        if (type == 403)
            io.Number(w.proximity);
        return true;
    case 400:
        D100Part(io, w);
        io.Number(w.proximity);
        return true;
    case 105:
        io.Number(w.lat);
        io.Number(w.lon);
        io.Number(w.symbol);
        io.Bounded(w.ident, 64);
        return true;
    case 106:
        io.Number(w.wptClass);
        io.Number(w.subWord1);
        io.Number(w.sub1);
        io.Number(w.linkClass);
        io.Number(w.subWord2);
        io.Number(w.sub2);
        io.Number(w.lat);
        io.Number(w.lon);
        io.Number(w.symbol);
        io.Bounded(w.ident, 64);
        io.Free(w.linkIdent);
        return true;
    case 108: {
        io.Number(w.wptClass);
        io.Number(w.color);
        io.Number(w.display);
        io.Number(w.attributes);
        io.Number(w.symbol);
        // D108 puts a single byte of subclass code on the wire through this temporary. Encoding
        // keeps its low 8 bits, and decoding widens it back.
        std::uint8_t code = static_cast<std::uint8_t>(w.subclassCode);
        io.Number(code);
        w.subclassCode = code;
        io.Number(w.subclassByte);
        RichBody(io, w);
        RichTexts(io, w);
        return true;
    }
    case 109:
    case 110:
        io.Number(w.dataType);
        io.Number(w.wptClass);
        // D109 and D110 pack color and display into one byte, and the subclass code and byte into
        // one 16-bit word.
        io.ColorDisplay(w.color, w.display);
        io.Number(w.attributes);
        io.Number(w.symbol);
        io.Subclass(w.subclassCode, w.subclassByte);
        RichBody(io, w);
        io.Number(w.ete);
        if (type == 110) {
            io.Number(w.temperature);
            io.Number(w.time);
            io.Number(w.category);
        }
        RichTexts(io, w);
        return true;
    case 150:
        io.Fixed(w.ident, 6);
        io.Fixed(w.country, 2);
        io.Number(w.wptClass);
        io.Number(w.lat);
        io.Number(w.lon);
        io.Number(w.altitude16);
        io.Fixed(w.city, 24);
        io.Fixed(w.state, 2);
        io.Fixed(w.facility, 30);
        io.Fixed(w.comment, 40);
        return true;
    case 151:
    case 152:
    case 154:
    case 155:
        D100Part(io, w);
        AviationPart(io, w);
        // 154 and 155 add a symbol, and 155 also a display.
        if (type >= 154)
            io.Number(w.symbol);
        if (type == 155)
            io.Number(w.display);
        return true;
    default:
        return false;
    }
}

// 200 carries only a number, 201 a number and a 20-character ident, 202 a zero-terminated ident of
// at most 64 bytes.
template <class IO>
bool RouteHeaderFields(IO& io, std::uint16_t type, RouteHeader_t& h)
{
    switch (type) {
    case 200:
        io.Number(h.number);
        return true;
    case 201:
        io.Number(h.number);
        io.Fixed(h.ident, 20);
        return true;
    case 202:
        io.Bounded(h.ident, 64);
        return true;
    default:
        return false;
    }
}

template <class IO>
void LinkFields(IO& io, Link_t& l)
{
    io.Number(l.linkClass);
    io.Number(l.direction);
    io.Number(l.code);
    io.Number(l.word2);
    io.Number(l.word1);
    io.Array(l.subclass);
    io.Free(l.ident);
}

template <class IO>
bool TrackPointFields(IO& io, std::uint16_t type, TrackPoint_t& p)
{
    // Types 300 to 303 share latitude, longitude, time and the new-track flag; the other fields
    // depend on the type.
    if (type < 300 || type > 303)
        return false;
    io.Number(p.lat);
    io.Number(p.lon);
    io.Number(p.time);
    if (type != 300)
        io.Number(p.altitude);
    if (type == 301 || type == 302)
        io.Number(p.depth);
    if (type == 302)
        io.Number(p.temperature);
    if (type == 303)
        io.Number(p.spare);
    io.Number(p.newTrack);
    return true;
}

template <class IO>
bool TrackHeaderFields(IO& io, std::uint16_t type, TrackHeader_t& h)
{
    switch (type) {
    case 310:
    case 312:
        io.Number(h.display);
        io.Number(h.color);
        io.Free(h.ident);
        return true;
    case 311:
        io.Number(h.index);
        return true;
    default:
        return false;
    }
}

// Takes the record by value because the walkers take non-const references. The walker's result is
// ignored, so an unknown type encodes to no bytes.
template <class Record, class Fields>
Bytes_t Encode(Record record, Fields fields)
{
    Writer out;
    fields(out, record);
    return out.bytes;
}

// Fails on an unknown type or any read past the end. Bytes left over after the layout are not
// checked, so a longer record still decodes.
template <class Record, class Fields>
std::optional<Record> Decode(const Bytes_t& bytes, Fields fields)
{
    Reader in(bytes);
    Record record;
    if (!fields(in, record) || !in.ok)
        return std::nullopt;
    return record;
}

} // namespace

Bytes_t EncodeWaypoint(std::uint16_t type, const Waypoint_t& waypoint)
{
    return Encode(waypoint, [type](Writer& io, Waypoint_t& w) { return WaypointFields(io, type, w); });
}

Bytes_t EncodeRouteHeader(std::uint16_t type, const RouteHeader_t& header)
{
    return Encode(header, [type](Writer& io, RouteHeader_t& h) { return RouteHeaderFields(io, type, h); });
}

Bytes_t EncodeLink(const Link_t& link)
{
    return Encode(link, [](Writer& io, Link_t& l) { LinkFields(io, l); });
}

Bytes_t EncodeTrackPoint(std::uint16_t type, const TrackPoint_t& point)
{
    return Encode(point, [type](Writer& io, TrackPoint_t& p) { return TrackPointFields(io, type, p); });
}

Bytes_t EncodeTrackHeader(std::uint16_t type, const TrackHeader_t& header)
{
    return Encode(header, [type](Writer& io, TrackHeader_t& h) { return TrackHeaderFields(io, type, h); });
}

Bytes_t EncodeCategory(const std::string& name)
{
    // A zero inside the name would cut it short when it is decoded.
    Bytes_t bytes(name.begin(), name.end());
    bytes.push_back(0);
    return bytes;
}

std::optional<Waypoint_t> DecodeWaypoint(std::uint16_t type, const Bytes_t& bytes)
{
    return Decode<Waypoint_t>(bytes, [type](Reader& io, Waypoint_t& w) { return WaypointFields(io, type, w); });
}

std::optional<RouteHeader_t> DecodeRouteHeader(std::uint16_t type, const Bytes_t& bytes)
{
    return Decode<RouteHeader_t>(bytes,
                                 [type](Reader& io, RouteHeader_t& h) { return RouteHeaderFields(io, type, h); });
}

std::optional<Link_t> DecodeLink(const Bytes_t& bytes)
{
    return Decode<Link_t>(bytes, [](Reader& io, Link_t& l) {
        LinkFields(io, l);
        // Links have no type to reject, so only a short read fails.
        return true;
    });
}

std::optional<TrackPoint_t> DecodeTrackPoint(std::uint16_t type, const Bytes_t& bytes)
{
    return Decode<TrackPoint_t>(bytes,
                                [type](Reader& io, TrackPoint_t& p) { return TrackPointFields(io, type, p); });
}

std::optional<TrackHeader_t> DecodeTrackHeader(std::uint16_t type, const Bytes_t& bytes)
{
    return Decode<TrackHeader_t>(bytes,
                                 [type](Reader& io, TrackHeader_t& h) { return TrackHeaderFields(io, type, h); });
}

std::optional<std::string> DecodeCategory(const Bytes_t& bytes)
{
    std::string name;
    Reader in(bytes);
    // Empty input, or a name without its terminator, turns ok false.
    in.Free(name);
    if (!in.ok)
        return std::nullopt;
    return name;
}

// Record framing: type character, then body length as two bytes low first, then the body. A body
// over 65535 bytes would have its length cut.
Bytes_t OldRecord(char type, const Bytes_t& body)
{
    Bytes_t bytes{static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(body.size()),
                  static_cast<std::uint8_t>(body.size() >> 8)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Writes all map records ('L'), then product records ('F'), then a single volume record ('V').
// Entries are copied because Writer takes non-const references.
Bytes_t WriteDataFile(const DataFile_t& file)
{
    Bytes_t bytes;
    auto append = [&](char type, Writer& body) {
        const Bytes_t record = OldRecord(type, body.bytes);
        bytes.insert(bytes.end(), record.begin(), record.end());
    };
    for (DataFileMap_t map : file.maps) {
        Writer body;
        body.Number(map.productKey);
        body.Number(map.mapNumber);
        body.Free(map.description);
        body.Free(map.name);
        body.Free(map.thirdName);
        for (std::uint32_t id : map.ids)
            body.Number(id);
        // A zero id ends the id list.
        std::uint32_t end = 0;
        body.Number(end);
        append('L', body);
    }
    for (DataFileProduct_t product : file.products) {
        Writer body;
        body.Number(product.id);
        body.Free(product.name);
        append('F', body);
    }
    Writer volume;
    std::string name = file.volume;
    std::uint8_t automatic = file.automaticVolumeName;
    volume.Free(name);
    volume.Number(automatic);
    append('V', volume);
    return bytes;
}

const std::vector<std::uint16_t>& WaypointTypes()
{
    // The waypoint types WaypointFields accepts; 153 is not among them.
    static const std::vector<std::uint16_t> types{100, 101, 102, 103, 104, 105, 106, 107, 108,
                                                  109, 110, 150, 151, 152, 154, 155};
    return types;
}

} // namespace sim
