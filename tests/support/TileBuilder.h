#pragma once
// Writes small map tiles for tests, fuzz inputs and benchmarks: TRE levels and subdivisions
// (with the extended-object table), RGN objects of every kind with their coordinate streams,
// extended objects with labels, extra records and optional extras, and minimal LBL, NET, NOD,
// DEM and SRT sub-files; then a map image holding them. Written from the format tables with
// encoders of its own: it shares no code with the tile reader.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tiletest {

// A variable-length number: 1 to 4 bytes, the low bits of the first byte giving the length.
// length 0: the shortest that holds the value.
std::vector<std::uint8_t> Varnum(std::uint32_t value, unsigned length = 0);

// A coordinate pair in the unit of geo::Position_t.
struct Point {
    std::int32_t lat = 0;
    std::int32_t lon = 0;
};

// ---- Coordinate streams ------------------------------------------------------------------

enum class Sign { Auto, Signed, Positive, Negative };

struct StreamOptions {
    // Width codes 0 to 15 (widths 2, 3, ... 11, 13, ... 23); -1: the smallest that needs no escape.
    int lonCode = -1;
    int latCode = -1;
    // Auto: a fixed sign when every delta of the axis has one, else signed.
    Sign lonSign = Sign::Auto;
    Sign latSign = Sign::Auto;
    // The extra field: k bits per point (0: none); a presence bit before each value; described
    // in the stream itself (extended objects) or implied (one bit, the extra-bit mode).
    unsigned extraBits = 0;
    bool presenceBit = false;
    bool described = false;
    // One extra value per point, the first point's included; a point whose value is absent
    // (with a presence bit) writes presence 0.
    std::vector<std::uint32_t> extras;
    std::vector<bool> present;
};

// The stream of a line whose first point is points[0]: its header byte and its bits, packed
// least significant bit first. Deltas are (next - previous) >> (32 - bits) and must be exact
// (latitudes compared without their low byte when the stream has an extra field). Returns
// false when no stream can be made with the options: a delta does not fit a fixed-sign width,
// or the padding of the last byte would read as one more point.
bool EncodeStream(const std::vector<Point>& points, unsigned bits, const StreamOptions& options,
                  std::vector<std::uint8_t>& stream);

// ---- Objects -----------------------------------------------------------------------------

struct PointObject {
    std::uint8_t type = 0;
    std::uint32_t label = 0; // 22 bits; bit 22: a point-of-interest record
    std::optional<std::uint8_t> subtype; // written after the record (label bit 23)
    Point at;
};

struct LineObject {
    std::uint8_t type = 0;   // 7 bits; bit 7 is set by the builder for a 2-byte length
    std::uint32_t label = 0; // 24 bits with the flags in bits 22 and 23
    std::vector<Point> points;
    StreamOptions stream;
    bool longLength = false; // a 2-byte length even when the stream is short
    // Replaces the encoded stream (header byte and bits).
    std::optional<std::vector<std::uint8_t>> rawStream;
};

struct ExtObject {
    std::uint8_t type = 0;
    std::uint8_t subtype = 0; // 5 bits
    std::optional<std::uint32_t> label;
    std::vector<Point> points; // a point: one
    StreamOptions stream;      // lines; described is set by the builder
    std::optional<std::vector<std::uint8_t>> rawStream;
    // The extra record whole (ExtraRecord), the optional extras whole (OptionalExtras) and the
    // fixed extras (as many bytes as the section's mask says).
    std::optional<std::vector<std::uint8_t>> extra;
    std::optional<std::vector<std::uint8_t>> optional;
    std::vector<std::uint8_t> fixed;
};

// An extra record: the lead byte and what follows it (for leads from 0xE0, a length is put in
// front of the payload).
std::vector<std::uint8_t> ExtraRecord(std::uint8_t lead, const std::vector<std::uint8_t>& payload = {});
// Optional extras of a section with these flags and size codes: the presence word when the
// flags ask for one, then each present field (values of 1, 2 or 3 bytes, or variable-length).
std::vector<std::uint8_t> OptionalExtras(std::uint32_t flags, const std::uint32_t sizeCodes[2], std::uint32_t presence,
                                         const std::vector<std::uint32_t>& values);

struct Subdivision {
    unsigned level = 0;
    Point centre; // multiples of 256
    std::uint16_t halfWidth = 0x100;
    std::uint16_t halfHeight = 0x100;
    bool lastOfParent = false;
    std::uint16_t nextLevelFirst = 0;
    std::vector<PointObject> points;
    std::vector<PointObject> indexedPoints;
    std::vector<LineObject> polylines;
    std::vector<LineObject> polygons;
    std::vector<std::uint8_t> fifth; // non-empty: a fifth kind of section
    std::vector<ExtObject> extPolygons;
    std::vector<ExtObject> extPolylines;
    std::vector<ExtObject> extPoints;
    std::uint32_t extValue = 0;
    // Replaces the object data (pointer table and sections) and the kinds nibble.
    std::optional<std::vector<std::uint8_t>> rawData;
    std::uint8_t rawKinds = 0;
};

struct Level {
    unsigned number = 0;
    unsigned bits = 24;
    bool inherited = false;
    std::optional<std::uint16_t> count; // default: the subdivisions of that level
};

// ---- Sub-files ---------------------------------------------------------------------------

struct TreSpec {
    std::uint16_t headerLength = 188;
    std::uint16_t version = 1;
    std::uint16_t year = 2005;
    std::uint8_t month = 3, day = 14, hour = 9, minute = 26, second = 0;
    std::int32_t north = 0x00100000, east = 0x00100000, south = -0x00100000, west = -0x00100000;
    std::uint32_t mapNumber = 0x0123456;
    std::uint32_t mapProperties = 0;
    // The extended-object table: bits 0-2 which offsets each record holds, bit 10 a
    // per-subdivision value of ((flags >> 4) & 3) + 1 bytes.
    bool extTable = true;
    std::uint32_t extFlags = 7;
    std::uint16_t extRecordSize = 0; // 0: the fields' size
    std::uint32_t extFirstCovered = 1;
    std::optional<std::uint32_t> levelTableLength; // in bytes, default 4 per level
    std::optional<std::vector<std::uint8_t>> rawLevelTable;
};

struct RgnExtSection {
    std::uint32_t kept = 0;
    std::uint32_t fixedMask = 0;
    std::uint32_t optionalFlags = 0;
    std::uint32_t sizeCodes[2] = {0, 0};
};

struct RgnSpec {
    std::uint16_t headerLength = 125;
    std::uint16_t version = 1;
    RgnExtSection polygons, polylines, points;
};

// ---- Labels ------------------------------------------------------------------------------

// Six-bit codes packed four to three bytes, most significant bits first; the last byte's
// unused bits are zero.
std::vector<std::uint8_t> SixBitCodes(const std::vector<std::uint8_t>& codes);
// A text in the six-bit encoding with its end code: capitals, digits, blanks and the bytes 1-6
// and 0x1D-0x1F of block 0, small letters and { | } ~ and 0x1B/0x1C through shift 0x1B,
// @ ! to / : to ? 0xB0 [ \ ] ^ _ through shift 0x1C. Anything else raises std::invalid_argument.
std::vector<std::uint8_t> SixBitText(const std::string& text);
// One byte a character, bit 7 set on the last.
std::vector<std::uint8_t> SevenBitText(const std::string& text);
// The bytes as they are and a terminating zero (eight-bit and multi-byte labels).
std::vector<std::uint8_t> EightBitText(const std::string& bytes);

// Label data being laid out: each label starts at a multiple of 1 << shift.
class LabelData {
public:
    explicit LabelData(std::uint8_t shift = 0) : m_shift(shift) { m_bytes.push_back(0); }
    // The label offset of the label added.
    std::uint32_t Add(const std::vector<std::uint8_t>& label);
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::uint8_t m_shift;
    std::vector<std::uint8_t> m_bytes;
};

struct RegionRecord {
    std::uint16_t country = 0;
    std::uint32_t label = 0;
};

// A city by its label, or (byPoint) by a point: point number and subdivision.
struct CityRecord {
    std::uint32_t label = 0;
    bool byPoint = false;
    std::uint8_t point = 0;
    std::uint16_t subdivision = 0;
    std::uint16_t place = 0; // bits 0-13 region (country with bit 14)
};

struct NinthRecord {
    std::uint32_t label = 0;
    std::uint16_t first = 0;
};

struct LblSpec {
    std::uint16_t headerLength = 196;
    std::uint16_t version = 1;
    std::uint8_t encoding = 6;
    std::uint8_t shift = 0;
    std::uint16_t codePage = 1252;
    std::uint16_t sortId = 7;
    std::uint16_t sortSubId = 2;
    std::vector<std::uint8_t> labelData;
    // The place tables, written after the label data.
    std::vector<std::uint32_t> countries;
    std::vector<RegionRecord> regions;
    std::vector<CityRecord> cities;
    std::vector<std::uint8_t> poiData; // the point-of-interest records as they are
    std::uint8_t poiShift = 0;
    std::vector<std::uint32_t> postalCodes;
    std::vector<NinthRecord> ninth;
    std::uint32_t eleventhCount = 0;
};

// A polyline reference of a road: polyline number and subdivision.
struct RoadPolyline {
    std::uint8_t polyline = 1;
    std::uint16_t subdivision = 1;
};

struct RoadLabel {
    std::uint32_t label = 0;
    std::optional<std::uint32_t> value; // a 24-bit value after the entry
};

// A road record and the bytes written before it.
struct RoadRecord {
    std::vector<RoadLabel> labels; // 1 to 4; the last one carries the end bit
    bool endBit = true;
    std::uint8_t flags = 0; // attribute bits 1, 3, 4, 5, 6; bits 0, 2 and 7 are set by the builder
    std::optional<std::uint8_t> roadClass; // the byte before the record; none: flag bit 2
    std::optional<std::uint8_t> attribute; // the byte before the class; flag bit 7
    std::vector<std::uint8_t> classBytes;  // further bytes before, the first nearest the record
    std::uint32_t length = 0;
    bool wideCounters = false;             // 2-byte counters (flag bit 0)
    std::vector<std::vector<RoadPolyline>> levels; // references per level, most detailed first
};

struct NetSpec {
    std::uint16_t headerLength = 67;
    std::uint16_t version = 1;
    std::uint32_t roadOffset = 0, roadLength = 0;
    std::uint8_t roadShift = 0;
    std::uint32_t dataOffset = 0, dataLength = 0;
    std::uint8_t dataShift = 0;
    std::uint32_t sortedOffset = 0, sortedLength = 0;
    std::uint16_t sortedRecordSize = 0;
    std::uint8_t optionFlag = 0, optionValue = 0;
    std::uint32_t value55 = 0, featureFlags = 0, propertyWord = 0;
    std::size_t fileSize = 0; // 0: the header alone
    // Road records: laid out after the header as the road record section, whose offset and
    // length they then set (each record at a multiple of 1 << roadShift); road data records of
    // 5 bytes whose bytes 2 to 4 name a road offset, as the road data section.
    std::vector<RoadRecord> roads;
    std::vector<std::uint32_t> roadData;
};

struct NodSpec {
    std::uint16_t headerLength = 127;
    std::uint16_t version = 1;
    std::uint32_t sections[4][2] = {{127, 10}, {137, 20}, {157, 30}, {187, 40}};
    std::uint32_t flags = 0x25;
    std::uint16_t thirdRecordSize = 5;
    std::uint8_t value59 = 0xFB;
    std::size_t fileSize = 0;
};

struct DemZoomLevel {
    std::uint8_t used = 0; // 0: in use
    std::uint8_t level = 0;
    std::uint32_t tileSamplesAcross = 64, tileSamplesDown = 64;
    std::uint32_t lastRowLessOne = 31, lastColumnLessOne = 31;
    std::uint32_t tilesAcrossLessOne = 1, tilesDownLessOne = 1;
    std::int32_t west = -0x100000, north = 0x100000;
    std::int32_t latStep = 0x800, lonStep = 0x800;
    std::uint16_t kept17 = 0, kept27 = 0, kept29 = 0;
    std::uint32_t tableOffset = 0, dataOffset = 0;
};

struct DemSpec {
    std::uint16_t version = 1;
    std::uint32_t flags = 0;
    std::uint16_t recordSize = 60;
    std::vector<DemZoomLevel> levels;
};

// One weight set of a collation: primary, secondary, tertiary.
struct SortWeights {
    std::uint16_t primary = 0;
    std::uint8_t secondary = 0;
    std::uint8_t tertiary = 0;
};

// A byte value's collation: one weight set, or several (an expansion, whose sets go into the
// expansion table); second: the byte may be the second character of a contraction.
struct SortCharacter {
    std::vector<SortWeights> weights = {SortWeights{}};
    bool second = false;
};

// A character sequence (2 to 9 bytes) that collates as these weight sets. Contractions of one
// first character are kept together in the order given; that character's record points at the
// first of them.
struct SortContraction {
    std::string sequence;
    std::vector<SortWeights> weights;
};

struct SortDescription {
    std::uint32_t valueA = 0, valueB = 0;
    std::uint16_t sortId = 7, subId = 2, codePage = 1252;
    // Bits 0-2 levels - 1, bit 3 + level a level compared from the end, bit 8 16-bit primary
    // weights, bit 9 8-bit secondary and tertiary weights, bits 10-12 double-byte characters.
    std::uint32_t flags = 2;
};

// The tables of a sort description.
struct SortCollation {
    // Byte values 1 to 255; the others have a record of zeros. No characters and no
    // contractions: no tables at all.
    std::map<std::uint8_t, SortCharacter> characters;
    std::vector<SortContraction> contractions;
    // Faults: a table offset (relative to the description) or length of our choosing, a
    // contraction pointer or an expansion index replaced.
    std::optional<std::uint32_t> charOffset, charLength, expansionOffset, contractionOffset, contractionLength;
    std::map<std::uint8_t, std::uint32_t> pointerOverride;
    std::map<std::uint8_t, std::uint16_t> expansionIndexOverride;
};

struct SrtSpec {
    std::uint16_t version = 1;
    std::vector<SortDescription> descriptions = {SortDescription{}};
    // The tables of description i; a description without any has none.
    std::map<std::size_t, SortCollation> collations;
};

struct TileSpec {
    std::string name = "12345678";
    TreSpec tre;
    RgnSpec rgn;
    std::vector<Level> levels = {Level{}};
    std::vector<Subdivision> subdivisions; // in number order: the highest level first
    std::optional<LblSpec> lbl = LblSpec{};
    std::optional<NetSpec> net;
    std::optional<NodSpec> nod;
    std::optional<DemSpec> dem;
};

// Where things went, for tests that look at the bytes.
struct TileLayout {
    std::uint32_t levelTableOffset = 0;
    std::uint32_t subdivisionTableOffset = 0;
    std::vector<std::uint32_t> subdivisionRecord; // by number - 1
    std::uint32_t extTableOffset = 0;
    std::uint32_t objectDataOffset = 0;
    std::vector<std::uint32_t> subdivisionData; // by number - 1, inside the object data
    std::uint32_t extSectionOffset[3] = {0, 0, 0}; // polygons, polylines, points
    std::vector<std::uint32_t> roadOffsets; // the road offset of each road record
};

using Files = std::map<std::string, std::vector<std::uint8_t>>;

// The tile's sub-files by name ("<name>.TRE" and so on). A stream that cannot be encoded
// raises std::invalid_argument.
Files BuildTile(const TileSpec& spec, TileLayout* layout = nullptr);
std::vector<std::uint8_t> BuildSrt(const SrtSpec& spec);

// A map image whose first partition holds the files; written to path.
std::vector<std::uint8_t> BuildImage(const Files& files);
void WriteImage(const std::string& path, const Files& files);

// A tile of one level of the given bits with one subdivision at the centre holding every
// standard kind: 2 indexed points, 3 points (one with a subtype), 2 polylines and a polygon.
TileSpec SmallTile(const std::string& name = "12345678");
// A tile of two levels and three subdivisions with every kind of object, extended objects with
// labels, extra records and optional extras, lines with extra bits, and NET, NOD and DEM.
TileSpec RichTile(const std::string& name = "RICH0001");

} // namespace tiletest
