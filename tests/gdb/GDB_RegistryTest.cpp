// The waypoint preferences and category names in a registry folder of their own.

#include "gdb/GDB_Registry.h"

#include <gtest/gtest.h>

#include <string>

#include "glo/GLO_Exception.h"
#include "tests/support/RegistryFolder.h"

namespace {

const std::string Settings = "[HKEY_CURRENT_USER\\Software\\Korvel\\Picora\\Settings";

// The key header prefix without its closing bracket, so KeyText and WriteWaypointKey can append a
// subkey such as "\\Waypoint" and then "]".
class Preferences : public ::testing::Test {
protected:
    // KeyText reads the hive text again on each call, so the tests compare stored values as text,
    // in their order and format.
    std::string HiveText() const { return registry.Hive(); }
    // The lines of the hive's key, from its header to the next key or the end.
    std::string KeyText(const std::string& key) const
    {
        const std::string text = HiveText();
        const std::string header = Settings + key + "]\n";
        const std::size_t start = text.find(header);
        // A missing key gives "", while a key with no values gives "\n", so the two cases compare
        // differently.
        if (start == std::string::npos)
            return "";
        // The next key starts at the next "\n[" after this header, and the values end at that
        // newline.
        const std::size_t end = text.find("\n[", start + header.size());
        // The length runs from the end of the header to just before that newline. For example, a
        // 10-character header at 0 with the next key's "\n[" at 40 keeps 30 characters.
        std::string lines = text.substr(start + header.size(), end == std::string::npos ? std::string::npos : end - start - header.size());
        // Trailing newlines are trimmed and one is added back, so the last key and a key followed
        // by a blank line compare alike.
        while (!lines.empty() && lines.back() == '\n')
            lines.pop_back();
        return lines + "\n";
    }
    void WriteWaypointKey(const std::string& values) const
    {
        // Category3's value is seventeen bytes and Category4's is sixteen, to test the length
        // limit on both sides.
        registry.WriteHive("REGEDIT4\n" + Settings + "\\Waypoint]\n" + values + Settings + "\\WaypointCategoryNames]\n" +
                           "\"Category3\"=\"Seventeen bytes!!\"\n\"Category4\"=\"Sixteen bytes!!!\"\n");
    }

    test::RegistryFolder registry;
};

TEST_F(Preferences, FirstUseWritesEveryValueWithItsDefault)
{
    gdb::WaypointPreferences_t& preferences = gdb::WaypointPreferences_t::Instance();
    // Instance returns the same object on each call.
    EXPECT_EQ(&preferences, &gdb::WaypointPreferences_t::Instance());
    EXPECT_EQ(preferences.GetName(), "");
    EXPECT_EQ(preferences.GetSymbol(), 18u);
    EXPECT_EQ(preferences.GetDisplay(), 1u);
    EXPECT_EQ(preferences.GetUserOptions(), 1u);
    EXPECT_EQ(preferences.GetWaypointNameLength(), 15u);
    EXPECT_TRUE(preferences.GetCategoryNames().empty());
    // On first use every value is written with its default, in this order, as four little-endian
    // bytes. For example, Symbol 18 is stored as 12,00,00,00.
    EXPECT_EQ(KeyText("\\Waypoint"), "\"Name\"=\"\"\n"
                                     "\"Symbol\"=hex:12,00,00,00\n"
                                     "\"Display\"=hex:01,00,00,00\n"
                                     "\"User's Options\"=hex:01,00,00,00\n"
                                     "\"Waypoint Name Length\"=hex:0f,00,00,00\n");

    // The category names stay empty until this call fills all sixteen and writes them.
    gdb::WaypointCategoryNames(preferences);
    const auto& names = preferences.GetCategoryNames();
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names.front()->GetName(), "Category1");
    EXPECT_EQ(names.front()->GetValue(), "Category 1");
    EXPECT_EQ(names.back()->GetName(), "Category16");
    EXPECT_EQ(names.back()->GetValue(), "Category 16");
    const std::string categories = KeyText("\\WaypointCategoryNames");
    EXPECT_NE(categories.find("\"Category1\"=\"Category 1\"\n"), std::string::npos) << categories;
    EXPECT_NE(categories.find("\"Category16\"=\"Category 16\"\n"), std::string::npos) << categories;
}

TEST_F(Preferences, BrokenValuesTakeTheirDefaultsAndAreWrittenBack)
{
    // Name stored as binary, Symbol stored as a dword and Display stored as two bytes each take
    // their default. The four-byte User's Options 5 is kept.
    WriteWaypointKey("\"Name\"=hex:41,42\n"
                     "\"Symbol\"=dword:00000007\n"
                     "\"Display\"=hex:02,00\n"
                     "\"User's Options\"=hex:05,00,00,00\n"
                     "\"Waypoint Name Length\"=hex:02,00,00,00\n");
    gdb::WaypointPreferences_t preferences(win::ApplicationSettingsKey());
    EXPECT_EQ(preferences.GetName(), "");
    EXPECT_EQ(preferences.GetSymbol(), 18u);
    EXPECT_EQ(preferences.GetDisplay(), 1u);
    EXPECT_EQ(preferences.GetUserOptions(), 5u);
    // A database refuses names shorter than 3: such a length counts as a broken value.
    EXPECT_EQ(preferences.GetWaypointNameLength(), 15u);
    EXPECT_EQ(KeyText("\\Waypoint"), "\"Name\"=\"\"\n"
                                     "\"Symbol\"=hex:12,00,00,00\n"
                                     "\"Display\"=hex:01,00,00,00\n"
                                     "\"User's Options\"=hex:05,00,00,00\n"
                                     "\"Waypoint Name Length\"=hex:0f,00,00,00\n");
}

TEST_F(Preferences, WaypointNameLengthsFromThreeOnAreKept)
{
    // Stored lengths 0 and 2 fall back to 15, while 3 and 255 are read as they are.
    for (const auto& [stored, read] : {std::pair{"00", 15u}, {"02", 15u}, {"03", 3u}, {"ff", 255u}}) {
        SCOPED_TRACE(stored);
        WriteWaypointKey(std::string("\"Waypoint Name Length\"=hex:") + stored + ",00,00,00\n");
        gdb::WaypointPreferences_t preferences(win::ApplicationSettingsKey());
        EXPECT_EQ(preferences.GetWaypointNameLength(), read);
    }
}

TEST_F(Preferences, SettersWriteAtOnce)
{
    gdb::WaypointPreferences_t preferences(win::ApplicationSettingsKey());
    preferences.SetName("Unit A");
    preferences.SetSymbol(500);
    preferences.SetWaypointNameLength(10);
    // The refused length leaves the earlier 10 in place.
    EXPECT_THROW(preferences.SetWaypointNameLength(2), glo::OutOfRange_t);
    EXPECT_EQ(preferences.GetWaypointNameLength(), 10u);
    // A second object reading the same key sees the setters' values, so each setter writes without
    // a separate save.
    const gdb::WaypointPreferences_t again(win::ApplicationSettingsKey());
    EXPECT_EQ(again.GetName(), "Unit A");
    EXPECT_EQ(again.GetSymbol(), 500u);
    EXPECT_EQ(again.GetWaypointNameLength(), 10u);
}

TEST_F(Preferences, OverlongCategoryNamesTakeTheirDefaultOnce)
{
    // Only the category key is written here, with the seventeen-byte Category3 and the
    // sixteen-byte Category4.
    WriteWaypointKey("");
    gdb::WaypointPreferences_t preferences(win::ApplicationSettingsKey());
    const auto& names = gdb::WaypointCategoryNames(preferences).GetCategoryNames();
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names[2]->GetValue(), "Category 3"); // not cut: the default replaces it
    EXPECT_EQ(names[3]->GetValue(), "Sixteen bytes!!!");
    const std::string categories = KeyText("\\WaypointCategoryNames");
    EXPECT_NE(categories.find("\"Category3\"=\"Category 3\"\n"), std::string::npos) << categories;

    // Later calls do not look at the lengths again.
    names[3]->Set("Now seventeen!!!!");
    // This later call neither checks the seventeen-byte value again nor appends a second set of
    // names.
    gdb::WaypointCategoryNames(preferences);
    EXPECT_EQ(names[3]->GetValue(), "Now seventeen!!!!");
    EXPECT_EQ(preferences.GetCategoryNames().size(), 16u);
}

} // namespace
