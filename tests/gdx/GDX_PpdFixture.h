#pragma once
// The Pocket PC transfer's test fixture: the dialog as the device runs it against the simulated
// handheld process, with what it showed recorded.

#include "gdb/GDB_Database.h"
#include "gdb/GDB_Registry.h"
#include "gdx/GDX_PocketPD.h"
#include "gdx/GDX_PpdXferThread.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringResource.h"
#include "tests/gdb/GDB_RecordFiles.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/HandheldSim.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RecordingProgressView.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TempFolder.h"
#include "tui/TUI_ProgressView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace ppdtest {

namespace fs = std::filesystem;

inline std::string Text(std::uint32_t id) { return glo::StringResource_t(id, GLO_HERE).GetText(); }

inline test::Journal_t* g_seen = nullptr;
// The status text at which the test presses Cancel; 0: never.
inline std::atomic<std::uint32_t> g_cancelAt{0};

// The user closes the finished media dialog, and may press Cancel when a status text shows.
class CancellingView_t : public test::ClosingProgressView_t {
public:
    using ClosingProgressView_t::ClosingProgressView_t;
    void SetItemText(std::uint32_t item, const std::string& text) override
    {
        ClosingProgressView_t::SetItemText(item, text);
        if (item == tui::ItemStatusText && g_cancelAt != 0 && text == Text(g_cancelAt))
            CancelRequest().Set();
    }
};

using gdbtest::DataFile;

inline gdb::WaypointId_t Key(const std::string& name, int type = 0)
{
    gdb::WaypointId_t key;
    key.SetName(gdb::Name_t(name));
    key.SetType(type);
    return key;
}

inline gdb::Waypoint_t Waypoint(std::int32_t latitude, std::int32_t longitude, const std::string& comment)
{
    gdb::Waypoint_t waypoint;
    waypoint.SetPosition(geo::Position_t(latitude, longitude));
    waypoint.SetComment(comment);
    return waypoint;
}

inline gdb::Track_t Track(std::uint32_t points, std::int32_t start)
{
    gdb::Track_t track;
    for (std::uint32_t i = 0; i < points; ++i)
        track.Append(gdb::Trackpoint_t(geo::Position_t(start + static_cast<std::int32_t>(i), -start), {}, {}, {}));
    return track;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class PpdTransfer : public testing::Test {
protected:
    // The program's sandbox is named by a text of the code page: every file a transfer makes
    // lies below it.
    static void SetUpTestSuite()
    {
        test::Sandbox("picora-discovery " + test::FolderText(glo::SystemLocale().CodePage().Number()).utf8);
    }
    void SetUp() override
    {
        g_seen = &seen;
        g_cancelAt = 0;
        oldView = tui::SetViewFactory([] { return std::make_unique<CancellingView_t>(*g_seen); });
        oldBox = tui::SetMessageBoxView([this](const std::string& text, std::uint32_t, std::uint32_t) {
            seen.AddBox(text);
            return tui::IdOk;
        });
        handheld.Put("locations", "1|0|9000000|1000000|Main Memory|\\Main\n"
                                  "1|0|50000000|0|Storage Card|\\Storage Card\n");
        auto names = gdb::WaypointCategoryNames(gdb::WaypointPreferences_t::Instance()).GetCategoryNames();
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i]->Set("Cat" + std::to_string(i + 1));
    }
    void TearDown() override
    {
        tui::SetViewFactory(oldView);
        tui::SetMessageBoxView(oldBox);
        g_seen = nullptr;
        EXPECT_TRUE(handheld.AllEnded()) << handheld.Get("counts");
    }

    // The dialog as the device runs it, with the image built at a path the test keeps.
    int RunDialog(std::uint32_t direction, gdb::Database_t& database, const std::set<int>& types,
                  const glo::Optional_t<ppd::OrbyStorageLocation_t>& location = {})
    {
        gdx::PpdXferDialog_t dialog(direction, imagePath, database, types, location);
        const int result = dialog.DoModal();
        // What the dialog showed tells why it ended as it did.
        if (result != tui::IdOk)
            std::cerr << "messages: " << testing::PrintToString(seen.Boxes()) << "\n";
        return result;
    }
    ppd::OrbyStorageLocation_t Location(std::size_t index)
    {
        return index == 0 ? ppd::OrbyStorageLocation_t(0, 1, 9000000, 1000000, L"Main Memory", L"\\Main")
                          : ppd::OrbyStorageLocation_t(0, 1, 50000000, 0, L"Storage Card", L"\\Storage Card");
    }

    test::HandheldSim handheld;
    test::TempFolder folder{"picora-ppd-transfer"};
    fs::path imagePath = folder / "image.img";
    test::Journal_t seen;
    tui::ViewFactory_t oldView;
    tui::MessageBoxView_t oldBox;
};

} // namespace ppdtest
