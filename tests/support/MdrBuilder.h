#pragma once
// Writes map-directory indexes (".MDR") for tests, fuzz inputs and benchmarks, from the layout
// tables of the format: the header and its section table, the map list with per-map blocks,
// cities, zip codes, streets (with their prefix index, the partial-name field and the lists by
// city, region and country, plain or compact), points of interest with their group and subtype
// indexes and prefix index, regions and countries with their name lists and indexes, the short
// prefix subsections of section 17, and the strings plain, compressed (with a decoding table of
// its own) or absent. Every name also becomes a label of its map's tile, so that an index
// without strings reads the same texts through the tiles. Sorted sections are in byte order,
// which the sort file written beside it (ByteOrderSrt) collates alike. Shares no code with the
// reader.

#include "tests/support/TileBuilder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mdrtest {

enum class Strings { Plain, Compressed, Absent };

// Places and names of one map; numbers count from 1 inside the map.
struct Country {
    std::uint32_t map = 1; // the map's 1-based position in the map list
    std::uint16_t number = 1;
    std::string name;
};

struct Region {
    std::uint32_t map = 1;
    std::uint16_t number = 1;
    std::uint16_t country = 0; // 0: none
    std::string name;
};

struct City {
    std::uint32_t map = 1;
    std::uint32_t number = 1;
    std::string name;
    std::uint16_t place = 0; // a region number, or a country number | 0x4000
};

struct Zip {
    std::uint32_t map = 1;
    std::uint32_t number = 1;
    std::string name;
};

// What a point of interest's city reference names.
enum class PointPlace { None, TileCity, IndexCity, Region, Country };

struct Point {
    std::uint32_t map = 1;
    std::uint8_t index = 1;
    std::uint16_t subdivision = 1;
    std::string name;
    std::uint8_t type = 0x2C;
    std::uint8_t subtype = 0;
    PointPlace place = PointPlace::None;
    // TileCity: the city number in the map (without MdrSpec::pointCityRecords); IndexCity: the
    // position in MdrSpec::cities (0-based), written as its section-5 record number (with it);
    // Region, Country: the number in the map.
    std::uint32_t placeNumber = 0;
    // The group byte of its section-9 group; 0: the type.
    std::uint8_t group = 0;
};

struct Street {
    std::uint32_t map = 1;
    std::string name;
    std::optional<std::size_t> city; // a position in MdrSpec::cities
    std::uint8_t byte = 0;           // written when MdrSpec::streetBytes
    std::uint32_t partialName = 0;   // written when MdrSpec::partialNameBytes is not 0
};

struct MdrSpec {
    std::uint16_t headerLength = 426;
    std::uint16_t version = 1;
    std::uint16_t sortId = 7;
    std::uint16_t sortSubId = 2;
    std::vector<std::uint32_t> mapIds; // section 1, in order
    std::vector<Country> countries;
    std::vector<Region> regions;
    std::vector<City> cities;
    std::vector<Zip> zips;
    std::vector<Point> points;
    std::vector<Street> streets;

    Strings strings = Strings::Plain;
    bool perMapBlocks = true;
    bool prefixIndexes = false;         // sections 8 and 12, and the subsections of section 17
    std::uint32_t prefixSpacing = 1;    // the low byte of sections 8 and 12 flags
    bool compactStreetLists = false;    // sections 20 to 22 in the compact form
    std::uint8_t partialNameBytes = 0;  // the partial-name field of streets: 0 to 4 bytes
    std::uint8_t partialNameLowBits = 3;
    bool streetBytes = false;           // the byte of section 7 (and 20 to 22)
    bool skipRegions = false;           // the region group left out (section 21 flags 0x800)
    bool skipCountries = false;         // the country group left out (section 22 flags 0x800)
    bool wideSort = false;              // the sort description's double-byte bits
    std::uint8_t cityNumberBytes = 1;   // sections 5 and 6: (flags & 3) + 1
    std::uint8_t cityReferenceBytes = 2; // section 11: ((flags >> 2) & 3) + 2
    bool pointCityRecords = false;      // section 11 flags 0x10: city references name section-5 records
    bool cityPlaces = true;             // section 5 flags 0x4: the city's place reference
    std::uint32_t extraStringBytes = 0; // zeros after the strings (a long section 15)
    std::uint32_t section7Flags = 0;    // ORed into section 7's flags (0x4000 and the like)
    std::uint16_t codePage = 1252;      // the code page of the maps' tiles and of ByteOrderSrt
};

// Where the builder put things.
struct MdrLayout {
    std::map<int, std::uint32_t> sectionOffset; // by section number
    std::map<int, std::uint32_t> sectionLength;
    std::map<int, std::uint32_t> sectionFlags;
    std::map<int, std::uint16_t> recordSize;
    // Record numbers by position in the description's vectors.
    std::vector<std::uint32_t> cityRecord;    // section 5
    std::vector<std::uint32_t> zipRecord;     // section 6
    std::vector<std::uint32_t> streetRecord;  // section 7
    std::vector<std::uint32_t> pointRecord;   // section 11
    std::vector<std::uint32_t> regionRecord;  // section 13 (0 without strings)
    std::vector<std::uint32_t> countryRecord; // section 14 (0 without strings)
    std::vector<std::uint32_t> regionNameRecord;  // section 23
    std::vector<std::uint32_t> countryNameRecord; // section 24
    std::vector<std::uint32_t> regionIndexRecord;  // section 28, by position in the description's regions
    std::vector<std::uint32_t> countryIndexRecord; // section 29
    // Section 20 to 22 record numbers of each street (0 when it is not listed there).
    std::vector<std::uint32_t> byCityRecord, byRegionRecord, byCountryRecord;
    // The string offset of each name (none without strings), and its label in its map's tile.
    std::map<std::string, std::uint32_t> stringOffset;
    std::map<std::pair<std::uint32_t, std::string>, std::uint32_t> label;
    std::vector<std::uint32_t> blockOffset; // per map
};

// The index's bytes.
std::vector<std::uint8_t> BuildMdr(const MdrSpec& spec, MdrLayout* layout = nullptr);
// The tile of each map (by 1-based position): the given tile with the map's id as its map
// number and an eight-bit LBL holding the names of that map and its place tables.
std::map<std::uint32_t, tiletest::TileSpec> BuildMdrTiles(const MdrSpec& spec,
                                                          const tiletest::TileSpec& base = tiletest::SmallTile());
// A sort file, with the description's sort ids and code page, that collates bytes in their own order.
std::vector<std::uint8_t> ByteOrderSrt(const MdrSpec& spec);

// A subsection length of section 17: e < 128 as e x 2 + 1 in one byte, up to 0x3FFF as e x 4 + 2
// in two, up to 0x1FFFFF as e x 8 + 4 in three, else e x 8 in four.
std::vector<std::uint8_t> Section17Length(std::uint32_t e);
// The byte count of a value, 1 for 0.
std::uint32_t Bytes(std::uint64_t value);

// A small index of two maps with every kind of record: two countries, regions, cities (one
// named "Old Main" in a street's place), zip codes, points with every kind of city reference
// and streets.
MdrSpec SmallIndex();

} // namespace mdrtest
