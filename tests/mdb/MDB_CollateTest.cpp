// Collation by sort files built with the tile builder: levels, ignorable characters, prefix
// lengths, expansions, contractions, reverse levels, double-byte characters, folding and
// stepping back, and damaged tables.

#include "mdb/MDB_Collate.h"
#include "tests/mdb/MDB_TestTiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tiletest::SortCharacter;
using tiletest::SortContraction;
using tiletest::SortCollation;
using tiletest::SortDescription;
using tiletest::SortWeights;

constexpr std::uint8_t kBefore = 0xFF;
constexpr std::uint8_t kAfter = 1;
constexpr std::uint32_t kAll = 0xFFFFFFFF;

SortCharacter Char(std::uint16_t primary, std::uint8_t secondary = 1, std::uint8_t tertiary = 1, bool second = false)
{
    SortCharacter c;
    c.weights = {SortWeights{primary, secondary, tertiary}};
    c.second = second;
    return c;
}

// Letters by the alphabet (capitals differ on the third level, accents on the second), digits
// before letters, the blank first, the hyphen ignorable, 0xD7 weighed as x, 0xC6 expanding to
// A E, "ch" contracting between c and d (and "cc" listed after it), double-byte characters
// where the flags ask for them.
// A sort description with its tables.
struct Sort {
    SortDescription head;
    SortCollation tables;
};

Sort Latin(std::uint32_t flags)
{
    Sort sort;
    sort.head.flags = flags;
    SortCollation& d = sort.tables;
    d.characters[' '] = Char(2);
    d.characters['-'] = Char(0);
    for (int i = 0; i < 10; ++i)
        d.characters[static_cast<std::uint8_t>('0' + i)] = Char(static_cast<std::uint16_t>(5 + i));
    for (int i = 0; i < 26; ++i) {
        // c and d are 3 apart to leave room for ch.
        const auto primary = static_cast<std::uint16_t>(20 + 3 * i);
        d.characters[static_cast<std::uint8_t>('a' + i)] = Char(primary, 1, 1, i == 2 || i == 7);
        d.characters[static_cast<std::uint8_t>('A' + i)] = Char(primary, 1, 2);
    }
    d.characters[0xE9] = Char(20 + 3 * 4, 2, 1);  // e acute
    d.characters[0xF4] = Char(20 + 3 * 14, 2, 1); // o circumflex
    d.characters[0xD7] = Char(20 + 3 * 23, 1, 1); // weighed as x
    SortCharacter ae;
    ae.weights = {SortWeights{20, 1, 2}, SortWeights{20 + 3 * 4, 1, 2}};
    d.characters[0xC6] = ae;
    d.contractions = {SortContraction{"ch", {SortWeights{20 + 3 * 2 + 1, 1, 1}}},
                      SortContraction{"cc", {SortWeights{20 + 3 * 2 + 2, 1, 1}}}};
    return sort;
}

struct SortFile {
    mpl::DiskImage_t image;
    MDB_file_type file;
    MDB_sort_type sort{};
    int opened = -1;

    explicit SortFile(const Sort& given)
    {
        const SortDescription& description = given.head;
        tiletest::SrtSpec spec;
        spec.descriptions = {description};
        spec.collations[0] = given.tables;
        image = mdbtest::OpenImage({{"SORT.SRT", tiletest::BuildSrt(spec)}});
        if (MDB_file_open(mpl::MapVolume_t(image), &file, "SORT.SRT") == MDB_OK)
            opened = MDB_open_sort(&file, description.sortId, description.subId, &sort);
    }
    MDB_sort_ref_type Ref() { return {&file, &sort}; }
    // The same with the character records kept across compares.
    MDB_sort_ref_type Kept() { return {&file, &sort, &records}; }

    MDB_sort_records_type records;
};

// Two texts walked on the first level and compared so: what MDB_sort_compare gives on that level.
std::uint8_t CompareWalked(MDB_sort_ref_type sort, const char* a, const char* b, std::uint32_t length)
{
    std::vector<std::uint16_t> weights;
    bool failedA = false;
    bool failedB = false;
    EXPECT_TRUE(MDB_sort_walk(sort, a, 0, weights, failedA));
    const std::size_t sizeA = weights.size();
    EXPECT_TRUE(MDB_sort_walk(sort, b, 0, weights, failedB));
    return MDB_sort_compare_walked({weights.data(), sizeA, failedA},
                                   {weights.data() + sizeA, weights.size() - sizeA, failedB}, length);
}

struct CompareCase {
    const char* name;
    const char* a;
    const char* b;
    std::uint32_t length;
    std::uint8_t highest;
    std::uint8_t expected;
};

const CompareCase kCompareCases[] = {
    {"EqualTexts", "abc", "abc", kAll, 255, 0},
    {"PrimaryOrder", "abc", "abd", kAll, 0, kBefore},
    {"ShorterFirst", "ab", "abc", kAll, 0, kBefore},
    {"LongerAfter", "abc", "ab", kAll, 0, kAfter},
    {"DigitsBeforeLetters", "9", "a", kAll, 0, kBefore},
    {"CaseIgnoredOnPrimary", "abc", "ABC", kAll, 0, 0},
    {"CaseOnTertiary", "abc", "ABC", kAll, 2, kBefore},
    {"AccentIgnoredOnPrimary", "\xE9t\xE9", "ete", kAll, 0, 0},
    {"AccentOnSecondary", "ete", "\xE9t\xE9", kAll, 1, kBefore},
    {"HyphenIsIgnorable", "a-b", "ab", kAll, 0, 0},
    {"EqualOnEveryLevelThenBytes", "x", "\xD7", kAll, 255, kBefore},
    {"EqualOnEveryLevelWithoutBytes", "x", "\xD7", kAll, 2, 0},
    {"PrefixOfFourWeights", "abcdX", "abcdY", 4, 0, 0},
    {"PrefixOfFiveWeights", "abcdX", "abcdY", 5, 0, kBefore},
    {"ExpansionEqualsItsLetters", "\xC6on", "AEON", kAll, 0, 0},
    {"ExpansionBeforeTheNextLetters", "\xC6", "AF", kAll, 0, kBefore},
    {"ContractionAfterItsFirstLetter", "ch", "cz", kAll, 0, kAfter},
    {"ContractionBeforeTheNextLetter", "cha", "d", kAll, 0, kBefore},
    // Every entry of a character's list weighs as the first one.
    {"LaterEntryWeighsAsTheFirst", "cc", "ch", kAll, 0, 0},
    {"ContractionCutByTheTextEnd", "c", "ch", kAll, 0, kBefore},
    {"HalfAContractionIsALetter", "ca", "cb", kAll, 0, kBefore},
};

class CompareTest : public ::testing::TestWithParam<std::tuple<CompareCase, std::uint32_t>> {};

TEST_P(CompareTest, OrdersByTheSortFile)
{
    const auto& [c, widths] = GetParam();
    SortFile sort(Latin(2 | widths));
    ASSERT_EQ(sort.opened, MDB_OK);
    // The other way round gives the opposite, but where the byte order or a prefix decides.
    const std::uint8_t reversed = c.expected == 0 ? 0 : c.expected == kBefore ? kAfter : kBefore;
    // Read from the file; then with kept records, as they are first read and once all are kept.
    for (const MDB_sort_ref_type ref : {sort.Ref(), sort.Kept(), sort.Kept()}) {
        EXPECT_EQ(MDB_sort_compare(ref, c.a, c.b, c.length, c.highest), c.expected);
        EXPECT_EQ(MDB_sort_compare(ref, c.b, c.a, c.length, c.highest), reversed);
    }
    // Keys compare as the texts do, whether their levels are walked yet or kept.
    MDB_sort_key_type a{c.a, {}};
    MDB_sort_key_type b{c.b, {}};
    for (int twice = 0; twice < 2; ++twice) {
        if (c.length == kAll) {
            EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), a, b, c.highest), c.expected);
            EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), b, a, c.highest), reversed);
        }
        EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), a, b, c.length, c.highest), c.expected);
        EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), b, a, c.length, c.highest), reversed);
    }
    // Walks of the first level, kept apart, compare as the texts do on it.
    EXPECT_EQ(CompareWalked(sort.Ref(), c.a, c.b, c.length), MDB_sort_compare(sort.Ref(), c.a, c.b, c.length, 0));
    EXPECT_EQ(CompareWalked(sort.Ref(), c.b, c.a, c.length), MDB_sort_compare(sort.Ref(), c.b, c.a, c.length, 0));
}

// Narrow weights, then a 16-bit primary with byte-wide secondary and tertiary weights.
INSTANTIATE_TEST_SUITE_P(Rows, CompareTest,
                         ::testing::Combine(::testing::ValuesIn(kCompareCases), ::testing::Values(0u, 0x300u)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) != 0 ? "_Wide" : "_Narrow");
                         });

TEST(SortCompare, WithoutASortFileBytesDecide)
{
    MDB_file_type closed;
    MDB_sort_type sort{};
    for (const MDB_sort_ref_type ref : {MDB_sort_ref_type{&closed, &sort}, MDB_sort_ref_type{nullptr, nullptr}}) {
        EXPECT_EQ(MDB_sort_compare(ref, "abc", "abd", kAll, 255), kBefore);
        EXPECT_EQ(MDB_sort_compare(ref, "abc", "abc", kAll, 0), 0);
        EXPECT_EQ(MDB_sort_compare(ref, "abd", "abc", 2, 0), 0);
        EXPECT_EQ(MDB_sort_compare(ref, "\xE9", "f", kAll, 0), kAfter) << "bytes compare unsigned";
        EXPECT_EQ(MDB_sort_compare(ref, nullptr, "a", kAll, 0), kBefore);
        std::vector<std::uint16_t> weights;
        bool failed = false;
        EXPECT_FALSE(MDB_sort_walk(ref, "abc", 0, weights, failed)) << "no walk decides without the file";
        EXPECT_TRUE(weights.empty());
    }
}

// Accents compared from the end, as French orders them: cote, côte, coté, côté.
TEST(SortCompare, ReverseLevelWalksFromTheEnd)
{
    SortFile sort(Latin(2 | 1u << (3 + 1)));
    ASSERT_EQ(sort.opened, MDB_OK);
    EXPECT_EQ(MDB_sort_compare(sort.Ref(), "c\xF4te", "cot\xE9", kAll, 1), kBefore);
    EXPECT_EQ(MDB_sort_compare(sort.Ref(), "cote", "c\xF4te", kAll, 1), kBefore);
    EXPECT_EQ(MDB_sort_compare(sort.Ref(), "cot\xE9", "c\xF4t\xE9", kAll, 1), kBefore);
    // Keys walk the reversed level from the end too.
    std::vector<MDB_sort_key_type> keys{{"cote", {}}, {"c\xF4te", {}}, {"cot\xE9", {}}, {"c\xF4t\xE9", {}}, {"chat", {}}};
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), keys[i], keys[i + 1], 1),
                  MDB_sort_compare(sort.Ref(), keys[i].text.c_str(), keys[i + 1].text.c_str(), kAll, 1));
        EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), keys[i + 1], keys[i], 255),
                  MDB_sort_compare(sort.Ref(), keys[i + 1].text.c_str(), keys[i].text.c_str(), kAll, 255));
    }
    EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), keys[1], keys[2], 1), kBefore);
    // A prefix of two characters walks back from the second one, keys too.
    EXPECT_EQ(MDB_sort_compare(sort.Ref(), "c\xF4te", "cot\xE9", 2, 1), kAfter);
    EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), keys[1], keys[2], 2, 1), kAfter);
    EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), keys[2], keys[1], 2, 255), kBefore);
    // A level walked from the end is not kept as a walk; the first level is.
    std::vector<std::uint16_t> weights;
    bool failed = false;
    EXPECT_FALSE(MDB_sort_walk(sort.Ref(), "c\xF4te", 1, weights, failed));
    EXPECT_FALSE(MDB_sort_walk(sort.Ref(), "c\xF4te", 3, weights, failed)) << "past the last level";
    EXPECT_TRUE(weights.empty());
    EXPECT_EQ(CompareWalked(sort.Ref(), "c\xF4te", "cote", kAll), 0);
    // Forward, the first accent decides.
    SortFile forward(Latin(2));
    EXPECT_EQ(MDB_sort_compare(forward.Ref(), "c\xF4te", "cot\xE9", kAll, 1), kAfter);
    // A contraction is one character when walked backwards too.
    EXPECT_EQ(MDB_sort_compare(sort.Ref(), "ach", "ach", kAll, 255), 0);
}

TEST(SortCompare, DoubleByteCharactersWeighAsTheirTwoBytes)
{
    Sort d = Latin(2 | 0x400);
    d.head.codePage = 932;
    d.tables.characters[0x82] = Char(200);
    SortFile sort(d);
    ASSERT_EQ(sort.opened, MDB_OK);
    EXPECT_EQ(MDB_sort_compare(sort.Ref(), "\x82\xA0", "\x82\xA2", kAll, 0), kBefore);
    // 0x82A0 weighs far above any letter.
    EXPECT_EQ(MDB_sort_compare(sort.Ref(), "z", "\x82\xA0", kAll, 0), kBefore);
    // A lead byte right before the end is a character of one byte with its own weights.
    EXPECT_EQ(MDB_sort_compare(sort.Ref(), "a\x82", "a\x82", kAll, 255), 0);
    EXPECT_EQ(MDB_sort_compare(sort.Ref(), "a\x82", "az", kAll, 0), kAfter);
    // The same bytes in a single-byte code page are two characters, the second one ignorable.
    Sort western = d;
    western.head.codePage = 1252;
    SortFile single(western);
    EXPECT_EQ(MDB_sort_compare(single.Ref(), "\x82\xA0", "\x82\xA2", kAll, 0), 0);
}

TEST(SortPrevious, StepsBackOverWholeCharacters)
{
    Sort d = Latin(2 | 0x400);
    d.head.codePage = 932;
    SortFile sort(d);
    ASSERT_EQ(sort.opened, MDB_OK);
    const char* text = "ach\x82\xA0z";
    EXPECT_EQ(MDB_sort_previous(sort.Ref(), text + 3, text), text + 1) << "across a contraction";
    EXPECT_EQ(MDB_sort_previous(sort.Ref(), text + 5, text), text + 3) << "across a double-byte character";
    EXPECT_EQ(MDB_sort_previous(sort.Ref(), text + 6, text), text + 5);
    EXPECT_EQ(MDB_sort_previous(sort.Ref(), text + 1, text), text);
    // Without contractions, expansions or double-byte characters one byte back.
    Sort one;
    one.tables.characters['a'] = Char(1);
    SortFile plain(one);
    ASSERT_EQ(plain.opened, MDB_OK);
    EXPECT_EQ(MDB_sort_previous(plain.Ref(), text + 3, text), text + 2);
    EXPECT_EQ(MDB_sort_previous({nullptr, nullptr}, text + 5, text), text + 4);
}

TEST(SortFold, FirstByteOfTheSamePrimaryWeight)
{
    SortFile sort(Latin(2));
    ASSERT_EQ(sort.opened, MDB_OK);
    EXPECT_EQ(MDB_sort_fold(sort.Ref(), 'a'), 'A');
    EXPECT_EQ(MDB_sort_fold(sort.Ref(), 0xE9), 'E');
    EXPECT_EQ(MDB_sort_fold(sort.Ref(), 0xD7), 'X');
    EXPECT_EQ(MDB_sort_fold(sort.Ref(), '5'), '5');
    // Code page 1252 keeps 32 to 90 without reading the file: here none is open.
    MDB_file_type closed;
    EXPECT_EQ(MDB_sort_fold({&closed, &sort.sort}, 0x41), 0x41);
    EXPECT_EQ(MDB_sort_fold({&closed, &sort.sort}, 'a'), 'a');
    // Elsewhere the file decides, 30 and 31 never being the answer.
    Sort other = Latin(2);
    other.head.codePage = 1250;
    other.tables.characters[30] = Char(20 + 3 * 4);
    other.tables.characters[31] = Char(20);
    other.tables.characters[5] = Char(20 + 3 * 4);
    SortFile central(other);
    EXPECT_EQ(MDB_sort_fold(central.Ref(), 'A'), 'A');
    EXPECT_EQ(MDB_sort_fold(central.Ref(), 'e'), 5);
}

// Tables that lie outside the sort file or entries outside their table end the level as a
// failed read does: the result reached so far, no read outside a buffer, and with every level
// asked for the bytes decide.
TEST(SortCompare, DamagedTablesEndTheLevel)
{
    struct Damage {
        const char* name;
        void (*apply)(SortCollation&);
        const char* a;
        const char* b;
    };
    const Damage damages[] = {
        {"character table past the file", [](SortCollation& d) { d.charOffset = 0x7FFFFF00; }, "b", "a"},
        {"character table shorter than its records", [](SortCollation& d) { d.charLength = 10; }, "b", "a"},
        {"expansion index past its table", [](SortCollation& d) { d.expansionIndexOverride[0xC6] = 500; }, "\xC6", "A"},
        {"expansion index 0", [](SortCollation& d) { d.expansionIndexOverride[0xC6] = 0; }, "\xC6", "A"},
        {"contraction pointer past its table", [](SortCollation& d) { d.pointerOverride['c'] = 200; }, "cha", "ca"},
        {"contraction table past the file", [](SortCollation& d) { d.contractionOffset = 0x7FFFFF00; }, "cha", "ca"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        Sort d = Latin(2);
        damage.apply(d.tables);
        SortFile sort(d);
        ASSERT_EQ(sort.opened, MDB_OK);
        // A record that fails to read is not kept: it fails again, as it does without keeping.
        for (const MDB_sort_ref_type ref : {sort.Ref(), sort.Kept(), sort.Kept()}) {
            EXPECT_EQ(MDB_sort_compare(ref, damage.a, damage.b, kAll, 2), 0);
            EXPECT_EQ(MDB_sort_compare(ref, damage.a, damage.b, kAll, 255),
                      MDB_sort_compare({nullptr, nullptr}, damage.a, damage.b, kAll, 255));
            // What comes before the damaged character still decides.
            EXPECT_EQ(MDB_sort_compare(ref, (std::string("a") + damage.a).c_str(), (std::string("b") + damage.b).c_str(),
                                       kAll, 0),
                      damage.name[0] == 'c' && damage.name[1] == 'h' ? 0 : kBefore);
        }
        // Keys stop where the texts' walks stop, on each level, whole or cut short.
        for (const std::uint8_t highest : {0, 1, 2, 255}) {
            MDB_sort_key_type a{damage.a, {}};
            MDB_sort_key_type b{std::string("x") + damage.b, {}};
            EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), a, b, highest),
                      MDB_sort_compare(sort.Ref(), a.text.c_str(), b.text.c_str(), kAll, highest));
            EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), b, a, highest),
                      MDB_sort_compare(sort.Ref(), b.text.c_str(), a.text.c_str(), kAll, highest));
            for (const std::uint32_t length : {1u, 2u}) {
                EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), a, b, length, highest),
                          MDB_sort_compare(sort.Ref(), a.text.c_str(), b.text.c_str(), length, highest));
                EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), b, a, length, highest),
                          MDB_sort_compare(sort.Ref(), b.text.c_str(), a.text.c_str(), length, highest));
            }
        }
        // First-level walks stop there too.
        for (const std::uint32_t length : {1u, 2u, kAll}) {
            const std::string a = std::string("a") + damage.a;
            const std::string b = std::string("a") + damage.b;
            EXPECT_EQ(CompareWalked(sort.Ref(), a.c_str(), b.c_str(), length),
                      MDB_sort_compare(sort.Ref(), a.c_str(), b.c_str(), length, 0));
            EXPECT_EQ(CompareWalked(sort.Ref(), damage.a, damage.a, length), 0);
        }
        EXPECT_LE(MDB_sort_previous(sort.Ref(), damage.a + 1, damage.a), damage.a + 1);
        MDB_sort_fold(sort.Ref(), 0xC6);
    }
}

// A description whose flags ask for wider weights than its sets hold: the weights past a set's
// end are 0 on every compare, keys too, never bytes that were not read.
TEST(SortCompare, WeightsPastAShortSetAreZero)
{
    SortFile sort(Latin(2));
    ASSERT_EQ(sort.opened, MDB_OK);
    sort.sort.flags |= 0x200; // byte-wide secondary and tertiary weights in sets of two bytes
    for (int again = 0; again < 3; ++again) {
        MDB_sort_key_type x{"x", {}};
        MDB_sort_key_type times{"\xD7", {}};
        EXPECT_EQ(MDB_sort_compare(sort.Ref(), "x", "\xD7", kAll, 2), 0);
        EXPECT_EQ(MDB_sort_compare(sort.Ref(), "\xD7", "x", kAll, 2), 0);
        EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), x, times, 2), 0);
        EXPECT_EQ(MDB_sort_compare_keys(sort.Ref(), times, x, 2), 0);
        EXPECT_EQ(MDB_sort_compare(sort.Ref(), "x", "\xD7", kAll, 255), kBefore);
    }
}

} // namespace
