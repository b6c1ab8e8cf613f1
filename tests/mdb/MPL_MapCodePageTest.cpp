// Maps in a code page of their own, one no system has (the DOS pages, the ISO pages): a tile and
// a map directory open with the locale of that page, and their labels and index texts read as
// the page's characters; a page no converter reads fails the open as a bad map does.

#include "tests/mdb/MDB_TestIndex.h"

#include "glo/GLO_StringConv.h"
#include "mdb/MDB_Label.h"
#include "mpl/MPL_Exception.h"
#include "mpl/MPL_Map.h"
#include "mpl/MPL_Utilities.h"
#include "tdb/TDB_ProductDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A name in the bytes of its page, and what those bytes are in UTF-8.
struct PageText {
    const char* bytes;
    const char* utf8;
};

struct PageCase {
    std::uint16_t page;
    std::vector<PageText> texts;
};

const PageCase kPageCases[] = {
    {437, {{"Caf\x82", "Caf\u00E9"}, {"5\x9B Store", "5\u00A2 Store"}, {"K\x94ln", "K\u00F6ln"}}},
    {850, {{"\x9Bresund", "\u00F8resund"}, {"Diyarbak\xD5r", "Diyarbak\u0131r"}, {"\x9D Mark", "\u00D8 Mark"}}},
    {866, {{"\x8C\xAE\xE1\xAA\xA2\xA0", "\u041C\u043E\u0441\u043A\u0432\u0430"}}},
    {28592, {{"\xA3\xF3" "d\xBC", "\u0141\u00F3d\u017A"}}},
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << "code page " << c.page; }

std::string PageName(const ::testing::TestParamInfo<PageCase>& info) { return "Page" + std::to_string(info.param.page); }

class MapInItsPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(MapInItsPage, TileLabelsReadAsTheCharactersOfThePage)
{
    const PageCase& c = GetParam();
    tiletest::TileSpec spec = tiletest::SmallTile();
    tiletest::LabelData data;
    std::vector<std::uint32_t> offsets;
    for (const PageText& text : c.texts)
        offsets.push_back(data.Add(tiletest::EightBitText(text.bytes)));
    spec.lbl->encoding = 9;
    spec.lbl->codePage = c.page;
    spec.lbl->labelData = data.Bytes();
    const mpl::DiskImage_t image = mdbtest::OpenImage(tiletest::BuildTile(spec));

    mpl::Map_t map(image, spec.name, nullptr);
    ASSERT_TRUE(map.IsOpen());
    const glo::Locale_t& locale = map.GetTile().image.GetLocale();
    EXPECT_EQ(locale.CodePage().Number(), c.page);
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
        std::string label(64, '\0');
        ASSERT_EQ(MDB_decode_label(&map.GetTile(), static_cast<std::int32_t>(offsets[i]), label.data(), 64, 0), MDB_OK);
        label.resize(std::char_traits<char>::length(label.c_str()));
        EXPECT_EQ(label, c.texts[i].bytes);
        EXPECT_EQ(glo::ToUtf8(label, locale), c.texts[i].utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, MapInItsPage, ::testing::ValuesIn(kPageCases), PageName);

// The failure's message, or "" when the call returned.
std::string MdbFailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const mpl::MdbException_t& failure) {
        return failure.GetMessage();
    }
    return "";
}

// UTF-8 and UTF-16 are no pages of one or two bytes a character, 930 shifts between single and
// double bytes, 4711 is no page at all: such a tile or index is refused as a bad one, the page
// named, and nothing stays open.
TEST(MapInAPageNoConverterReads, FailsTheOpenAsABadMap)
{
    for (const std::uint16_t page : {std::uint16_t{65001}, std::uint16_t{1200}, std::uint16_t{930}, std::uint16_t{4711}}) {
        SCOPED_TRACE(page);
        tiletest::TileSpec spec = tiletest::SmallTile();
        spec.lbl->codePage = page;
        const mpl::DiskImage_t image = mdbtest::OpenImage(tiletest::BuildTile(spec));
        mpl::Map_t map;
        const std::string message = MdbFailureOf([&] { map.Open(image, spec.name, nullptr); });
        const std::string stem = std::filesystem::path(image.GetMedium()->GetName()).stem().string();
        EXPECT_EQ(message.rfind("Image: " + stem + "\nMap: " + spec.name + "\n", 0), 0u) << message;
        EXPECT_NE(message.find("Code page: " + std::to_string(page) + "\n"), std::string::npos) << message;
        EXPECT_NE(message.find("Error code: 1\n"), std::string::npos) << message;
        EXPECT_FALSE(map.IsOpen());
        EXPECT_FALSE(MDB_file_is_open(&map.GetTile().lbl_file));

        mdrtest::MdrSpec index = mdrtest::SmallIndex();
        index.codePage = page;
        const mpl::DiskImage_t indexImage =
            mdbtest::OpenImage({{"INDEX.MDR", mdrtest::BuildMdr(index)}, {"INDEX.SRT", mdrtest::ByteOrderSrt(index)}});
        mpl::MapDirectory_t directory;
        const std::string refused = MdbFailureOf([&] { directory.Open(indexImage, "INDEX", 0); });
        EXPECT_NE(refused.find("Code page: " + std::to_string(page) + "\n"), std::string::npos) << refused;
        EXPECT_FALSE(directory.IsOpen());
        EXPECT_FALSE(MDB_file_is_open(&directory.GetInfo().sort_file));
    }
}

// ---- The map directory of such maps, through the installed products ----

// The small index with some of its names in the bytes of the page: a city, a point and a country.
mdrtest::MdrSpec IndexInPage(const PageCase& c)
{
    mdrtest::MdrSpec spec = mdrtest::SmallIndex();
    spec.codePage = c.page;
    spec.cities[0].name = c.texts.at(0).bytes;
    spec.points[2].name = c.texts.at(1 % c.texts.size()).bytes;
    spec.countries[1].name = c.texts.at(2 % c.texts.size()).bytes;
    return spec;
}

// Oem (0x0002): the 437 index without strings, its texts the labels of its tiles; Latin
// (0x0003): the 850 index with strings. Each with a sort file of its page.
std::vector<test::FamilySpec> PageFamilies()
{
    test::FamilySpec oem = test::MapProductSet::TwoMapFamily(0x0002, "Oem");
    oem.index = IndexInPage(kPageCases[0]);
    oem.index->strings = mdrtest::Strings::Absent;
    oem.sortCodePage = 437;
    test::FamilySpec latin = test::MapProductSet::TwoMapFamily(0x0003, "Latin");
    latin.index = IndexInPage(kPageCases[1]);
    latin.sortCodePage = 850;
    return {oem, latin};
}

const test::MapProductSet& PageProducts()
{
    static const test::MapProductSet products(PageFamilies());
    return products;
}

class MapDirectoryInItsPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PageProducts(); }
};

std::string RecordText(MDB_mdr_info_type* state, const MDB_mdr_text_source_type& source, int kind)
{
    std::string text(153, '\0');
    const int r = MDB_get_record_text(state, &source, kind, text.data(), 152, 0);
    if (r != MDB_OK)
        return "<" + std::to_string(r) + ">";
    return text.c_str();
}

TEST_F(MapDirectoryInItsPage, IndexTextsReadAsTheCharactersOfThePage)
{
    const test::MapProductSet& products = PageProducts();
    tdb::ProductDir_t& productDir = tdb::ProductDir_t::Instance();
    for (const std::uint16_t family : {std::uint16_t{2}, std::uint16_t{3}}) {
        const PageCase& c = kPageCases[family - 2];
        SCOPED_TRACE(c.page);
        productDir.currentProductId = std::uint32_t{family} << 16 | 1;
        mpl::MapDirectory_t& directory = mpl::MapDirectory_t::Instance();
        ASSERT_TRUE(directory.IsOpen());
        EXPECT_EQ(directory.GetLocale().CodePage().Number(), c.page);
        EXPECT_EQ(directory.GetInfo().section[15].length == 0, family == 2);

        MDB_mdr_info_type* state = &directory.GetInfo();
        const mdrtest::MdrLayout& layout = products.Layout(family);
        MDB_mdr_city_type city{};
        ASSERT_EQ(MDB_read_mdr_section5_record(state, &city, layout.cityRecord[0]), MDB_OK);
        MDB_mdr_text_source_type point{};
        point.number = layout.pointRecord[2];
        MDB_mdr_country_index_type country{};
        ASSERT_EQ(MDB_read_mdr_section29_record(state, &country, layout.countryIndexRecord[1]), MDB_OK);
        const std::string texts[] = {RecordText(state, MDB_mdr_text_source(city), MDB_MDR_TEXT_CITY),
                                     RecordText(state, point, MDB_MDR_TEXT_POINT),
                                     RecordText(state, MDB_mdr_text_source(country), MDB_MDR_TEXT_COUNTRY)};
        for (std::size_t i = 0; i < 3; ++i) {
            const PageText& expected = c.texts.at(i % c.texts.size());
            EXPECT_EQ(texts[i], expected.bytes);
            EXPECT_EQ(glo::ToUtf8(texts[i], directory.GetLocale()), expected.utf8);
        }

        // The tile of the index's first map, opened by its id, reads in the page too.
        const mpl::Map_t map = mpl::OpenMapById(products.Family(family).index->mapIds[0]);
        EXPECT_EQ(map.GetTile().image.GetLocale().CodePage().Number(), c.page);
    }
    productDir.currentProductId = 0;
}

} // namespace
