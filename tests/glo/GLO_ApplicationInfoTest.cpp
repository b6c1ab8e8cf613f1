/*
 * These tests cover how the application info is formatted and checked. The version text shows more
 * numbers the earlier the build type. Build-time and builder notes appear only for some types. The
 * release-builder test ignores case but not length. The last test checks the fields of this
 * build's own info object, which is returned as a single shared instance.
 */
#include "glo/GLO_ApplicationInfo.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// Whether the text has the shape of the pattern: 'X' an upper-case letter or digit, 'H' an
// upper-case hexadecimal digit, '9' a digit, anything else itself.
bool HasShape(const std::string& text, const std::string& pattern)
{
    // Text and pattern must match in length before any character is compared.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast is needed because the <cctype> tests take only values of unsigned char or EOF.
        const auto c = static_cast<unsigned char>(text[i]);
        const bool ok = pattern[i] == 'X'   ? std::isdigit(c) || std::isupper(c)
                        : pattern[i] == 'H' ? std::isdigit(c) || (c >= 'A' && c <= 'F')
                        : pattern[i] == '9' ? std::isdigit(c) != 0
                                            : text[i] == pattern[i];
        if (!ok)
            return false;
    }
    return true;
}

// Release shows major.minor. Beta shows three numbers and the type, and Alpha and Internal show
// all four and the type. Any other type, "release" included, gets the three-number form.
TEST(ApplicationInfo, VersionTextByBuildType)
{
    struct Case_t {
        const char* type;
        const char* text;
    };
    const Case_t cases[] = {
        {"Release", "2.3"},
        {"Beta", "2.3.7 Beta"},
        {"Alpha", "2.3.7.9 Alpha"},
        {"Internal", "2.3.7.9 Internal"},
        {"release", "2.3.7 release"}, // the comparison is exact
    };
    for (const Case_t& c : cases)
        EXPECT_EQ(glo::FormatVersionText(2, 3, 7, 9, c.type), c.text) << c.type;
}

// The build-time note, date then time, exists only for Alpha and Internal. The builder note, in
// parentheses, exists only for Internal.
TEST(ApplicationInfo, NotesOnlyForEarlyBuilds)
{
    EXPECT_EQ(glo::FormatBuildTimeNote("Alpha", "Mar 16 2005", "13:23:42").Get(), "Mar 16 2005 13:23:42");
    EXPECT_EQ(glo::FormatBuildTimeNote("Internal", "d", "t").Get(), "d t");
    EXPECT_FALSE(glo::FormatBuildTimeNote("Beta", "d", "t"));
    EXPECT_FALSE(glo::FormatBuildTimeNote("Release", "d", "t"));
    EXPECT_EQ(glo::FormatBuilderNote("Internal", "abc").Get(), "(abc)");
    EXPECT_FALSE(glo::FormatBuilderNote("Alpha", "abc"));
}

// Only the builder label, the tenth argument, varies here. A lower-case form of the label passes,
// while one letter more or less fails.
TEST(ApplicationInfo, ReleaseBuilderIgnoresCaseButNotLength)
{
    const auto make = [](const char* label) {
        return glo::ApplicationInfo_t("P", 2, 3, 0, 0, "Release", "", "", "", "", label, "", 0);
    };
    EXPECT_TRUE(glo::IsReleaseBuilder(make(glo::ReleaseBuilderLabel)));
    EXPECT_TRUE(glo::IsReleaseBuilder(make("krv")));
    EXPECT_FALSE(glo::IsReleaseBuilder(make("KRVX")));
    EXPECT_FALSE(glo::IsReleaseBuilder(make("KR")));
}

// Both calls must return the same object.
TEST(ApplicationInfo, ThisBuild)
{
    const glo::ApplicationInfo_t& info = glo::GetApplicationInfo();
    EXPECT_EQ(&info, &glo::GetApplicationInfo());
    EXPECT_EQ(info.GetProductName(), "Picora");
    EXPECT_EQ(info.GetVersionText(), "2.3");
    EXPECT_EQ(info.GetBuildType(), "Release");
    EXPECT_TRUE(glo::IsReleaseBuilder(info)) << "a release build must pass the start-up check";
    EXPECT_TRUE(HasShape(info.GetPartNumber(), "XXX-XXXXX-XX"));
    EXPECT_TRUE(HasShape(info.GetClassNameGuid(), "{HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH}"));
    EXPECT_TRUE(HasShape(info.GetBuildTime(), "99:99:99"));
    EXPECT_EQ(info.GetLanguageId(), 0x0409) << "taken from the language module";
}

} // namespace
