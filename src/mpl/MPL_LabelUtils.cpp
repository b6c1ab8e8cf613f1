/*
 * Maps feature type codes and special label codes to string ids through fixed range tables, and
 * loads the matching texts into a process-wide cache. Each type lookup scans its table in order
 * for the first row whose type and sub-type ranges contain the pair. It optionally adds the type
 * or sub-type to that row's id, and falls back to a default for each table. The name functions
 * pass the resulting id to Text, which serves repeat requests from a map guarded by a mutex.
 */
#include "mpl/MPL_LabelUtils.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "mpl/MPL_TitleCase.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// One row of a type table: the types and sub-types it covers, and its string id, to which the
// type or the sub-type is added where the row says so.
struct Row_t {
    // Inclusive type range covered by the row.
    std::uint16_t typeFirst, typeLast;
    // Inclusive sub-type range; 0 to kAny covers every sub-type, since a uint8_t is at most 255.
    std::uint8_t subFirst, subLast;
    std::uint32_t id;
    // With Type the feature type is added to id, with Sub the sub-type is added, and with None id
    // is used unchanged.
    enum Add_t : std::uint8_t { None, Type, Sub } add = None;
};

// The largest uint8_t, so a range ending here has no upper limit.
constexpr std::uint8_t kAny = 255;

// Polygon type 5 with any sub-type meets the row 4..14 marked Type, giving 6297 + 5 = 6302. Type
// 131 is split by sub-type: 1 has its own id, 0 and 2 to 7 share another, and other sub-types fall
// to the default.
constexpr Row_t kPolygons[] = {
    {1, 3, 0, kAny, 6300},         {4, 14, 0, kAny, 6297, Row_t::Type},  {20, 22, 0, kAny, 6312},
    {23, 26, 0, kAny, 6290, Row_t::Type}, {30, 32, 0, kAny, 6317},      {40, 40, 0, kAny, 6318},
    {50, 50, 0, kAny, 6319},       {60, 68, 0, kAny, 6320},              {70, 73, 0, kAny, 6321},
    {76, 83, 0, kAny, 6246, Row_t::Type}, {128, 128, 0, kAny, 6335},    {129, 129, 0, 5, 6336, Row_t::Sub},
    {131, 131, 1, 1, 6343},        {131, 131, 0, 0, 6344},               {131, 131, 2, 7, 6344},
    {132, 132, 0, 12, 6345, Row_t::Sub},  {133, 133, 0, 0, 6331},       {133, 133, 7, 7, 6331},
    {133, 133, 1, 6, 6358, Row_t::Sub},   {133, 133, 8, 8, 6366},       {134, 134, 0, 5, 6367, Row_t::Sub},
    {134, 134, 6, 6, 6332},        {134, 134, 7, 17, 6367, Row_t::Sub},  {134, 134, 18, 18, 6368},
    {135, 135, 1, 4, 6329, Row_t::Sub},
};
// Returned for any pair that no polygon row covers, such as type 200.
constexpr std::uint32_t kPolygonDefault = 6342;

// Polyline type 68 with sub-type 3 meets the row 1..8 marked Sub, giving 6345 + 3 = 6348; sub-type
// 9 has a row of its own.
constexpr Row_t kPolylines[] = {
    {0, 6, 0, kAny, 6485},   {7, 7, 0, kAny, 6486},   {8, 9, 0, kAny, 6487},
    {10, 10, 0, kAny, 6662}, {11, 11, 0, kAny, 6485}, {12, 12, 0, kAny, 6488},
    {20, 22, 0, kAny, 6469, Row_t::Type}, {24, 26, 0, kAny, 6468, Row_t::Type},
    {27, 30, 0, kAny, 6467, Row_t::Type}, {31, 31, 0, kAny, 6321}, {38, 38, 0, kAny, 6498},
    {39, 39, 0, kAny, 6311}, {40, 43, 0, kAny, 6459, Row_t::Type}, {64, 64, 0, kAny, 6506},
    {65, 65, 0, 0, 6507},    {65, 65, 1, 1, 6490},    {65, 65, 2, 2, 6508},   {65, 65, 3, 3, 6485},
    {65, 65, 4, 4, 6509},    {65, 65, 5, 5, 6510},    {65, 65, 6, 6, 6355},   {65, 65, 7, 7, 6341},
    {65, 65, 8, 8, 6511},    {65, 65, 9, 9, 6512},    {67, 67, 0, 0, 6513},   {67, 67, 2, 6, 6514},
    {67, 67, 7, 7, 6515},    {68, 68, 0, 0, 6516},    {68, 68, 1, 8, 6345, Row_t::Sub},
    {68, 68, 9, 9, 6517},    {68, 68, 10, 12, 6345, Row_t::Sub}, {69, 69, 0, 0, 6518},
    {69, 69, 1, 5, 6358, Row_t::Sub}, {69, 69, 6, 6, 6519}, {69, 69, 7, 7, 6331}, {69, 69, 8, 8, 6366},
    {70, 70, 0, 0, 6507},    {70, 70, 1, 1, 6508},    {70, 70, 2, 2, 6520},
    {70, 70, 3, 5, 6367, Row_t::Sub}, {70, 70, 6, 6, 6332}, {70, 70, 7, 18, 6367, Row_t::Sub},
    {71, 71, 1, 1, 6505},    {71, 71, 2, 2, 6503},    {71, 71, 6, 6, 6504},
};
// Returned for any pair that no polyline row covers.
constexpr std::uint32_t kPolylineDefault = 6334;

// Types 22 to 27 are split only by sub-type: 1 to 3 add the sub-type, while 0 and 23 upward share
// one id. For type 102, sub-type 20 is listed before the 0..kAny row so that it wins.
constexpr Row_t kPoints[] = {
    {22, 27, 1, 3, 6385, Row_t::Sub}, {22, 27, 4, 6, 6389}, {22, 27, 7, 14, 6390}, {22, 27, 15, 22, 6391},
    {22, 27, 0, 0, 6392},            {22, 27, 23, kAny, 6392},
    {28, 28, 0, 9, 6393, Row_t::Sub}, {28, 28, 10, 10, 6484}, {28, 28, 11, 11, 6403},
    {29, 29, 0, kAny, 6404},         {47, 47, 11, 11, 6409}, {47, 47, 12, 12, 6410},
    {100, 100, 0, kAny, 6405},       {101, 101, 0, kAny, 6406}, {102, 102, 20, 20, 6407},
    {102, 102, 0, kAny, 6408},       {257, 257, 0, 1, 6414}, {257, 257, 2, 10, 6413, Row_t::Sub},
    {258, 258, 0, 1, 6424},          {258, 258, 2, 24, 6423, Row_t::Sub},
    {259, 259, 0, 8, 6448, Row_t::Sub}, {259, 259, 9, 9, 6407}, {259, 259, 10, 11, 6447, Row_t::Sub},
    {260, 260, 0, 0, 6459},          {260, 260, 1, 1, 6345}, {260, 260, 2, 13, 6458, Row_t::Sub},
    {260, 260, 14, 14, 6665},        {260, 260, 15, 15, 6472},
    {263, 263, 0, 4, 6473, Row_t::Sub}, {263, 263, 5, 5, 6359}, {263, 263, 6, 6, 6360},
    {263, 263, 7, 11, 6471, Row_t::Sub}, {263, 263, 12, 12, 6304},
    {264, 264, 0, 2, 6483},          {265, 265, 1, 1, 6411}, {265, 265, 2, 2, 6412}, {265, 265, 3, 3, 6413},
};
// Returned for any pair that no point row covers.
constexpr std::uint32_t kPointDefault = 6334;

// Returns on the first match, so row order decides overlapping ranges; both ends of each range are
// inclusive.
template <std::size_t N>
std::uint32_t Lookup(const Row_t (&rows)[N], std::uint32_t fallback, std::uint16_t type, std::uint8_t subtype)
{
    // The first row that names the pair; rows of one type are listed with the narrower first.
    for (const Row_t& row : rows) {
        if (type < row.typeFirst || type > row.typeLast || subtype < row.subFirst || subtype > row.subLast)
            continue;
        switch (row.add) {
        case Row_t::Type:
            return row.id + type;
        case Row_t::Sub:
            return row.id + subtype;
        case Row_t::None:
            break;
        }
        return row.id;
    }
    return fallback;
}

// The loaded texts by string id, built once per id: a load runs outside the lock and the first
// text stored for an id stays, so two threads asking at once hand out the same pointer.
const char* Text(std::uint32_t id)
{
    // Function statics are built on first call in a thread-safe way, so the cache needs no setup
    // order.
    static std::mutex lock;
    static std::map<std::uint32_t, std::unique_ptr<const std::string>> texts;
    {
        std::lock_guard<std::mutex> guard(lock);
        // A hit returns the stored pointer; the unique_ptr keeps each string at one address even
        // as the map grows.
        const auto found = texts.find(id);
        if (found != texts.end())
            return found->second->c_str();
    }
    // A failed load raises here and stores nothing; the next request loads again.
    auto loaded = std::make_unique<const std::string>(glo::StringResource_t(id, GLO_HERE).GetText());
    std::lock_guard<std::mutex> guard(lock);
    return texts.emplace(id, std::move(loaded)).first->second->c_str();
}

} // namespace

std::uint32_t MPL_special_label_string_id(std::int8_t code, bool blank)
{
    // Codes 3 to 6 share one id unless blank is set for 4 to 6; any unlisted code gives 0.
    switch (code) {
    case 1:
        return 6521;
    case 2:
        return 6522;
    case 3:
        return 6524;
    case 4:
    case 5:
    case 6:
        return blank ? 0 : 6524;
    case 32:
        return 6523;
    default:
        return 0;
    }
}

const char* MPL_special_label_text(std::int8_t code, bool blank)
{
    // The blank case is answered before the id lookup, since its id is 0 and would otherwise give
    // the empty text.
    if (code >= 4 && code <= 6 && blank)
        return " ";
    const std::uint32_t id = MPL_special_label_string_id(code, blank);
    // Id 0 is never loaded; it maps to the empty literal.
    return id != 0 ? Text(id) : "";
}

std::uint32_t MPL_polygon_type_string_id(std::uint16_t type, std::uint8_t subtype)
{
    return Lookup(kPolygons, kPolygonDefault, type, subtype);
}

std::uint32_t MPL_polyline_type_string_id(std::uint16_t type, std::uint8_t subtype)
{
    return Lookup(kPolylines, kPolylineDefault, type, subtype);
}

std::uint32_t MPL_point_type_string_id(std::uint16_t type, std::uint8_t subtype)
{
    return Lookup(kPoints, kPointDefault, type, subtype);
}

const char* MPL_polygon_type_name(std::uint16_t type, std::uint8_t subtype)
{
    return Text(MPL_polygon_type_string_id(type, subtype));
}

const char* MPL_polyline_type_name(std::uint16_t type, std::uint8_t subtype)
{
    return Text(MPL_polyline_type_string_id(type, subtype));
}

const char* MPL_point_type_name(std::uint16_t type, std::uint8_t subtype, const char** prefix)
{
    // Cleared before the lookup, so it is null even when loading the text throws.
    if (prefix != nullptr)
        *prefix = nullptr;
    return Text(MPL_point_type_string_id(type, subtype));
}

void MPL_label_title_case(const MDB_map_info_type* state, char* text)
{
    glo::Verify(state != nullptr, GLO_HERE);
    // A null text is left alone once the record check has passed.
    if (text != nullptr)
        mpl::TitleCase(text, text + std::strlen(text), state->image.GetLocale());
}
