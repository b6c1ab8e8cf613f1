// The GUI tests run real widgets on Qt's offscreen platform: no display is needed.

#include "tests/gui/GUI_Support.h"
#include "win/WIN_ReadableProbe.h"
#include "win/WIN_ResourceModule.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    win::InstallReadableProbe();
    win::InstallLanguageModuleLoader();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Receiver texts in these tests are written in code page 1252.
    ::setenv("PICORA_CODEPAGE", "1252", 1);
    testing::InitGoogleTest(&argc, argv);
    // Qt keeps what its file dialogs visited in its own settings: those of the sandbox, never the
    // user's, so that no run starts where another left off.
    ::setenv("XDG_CONFIG_HOME", (gui::Sandbox() / "config").c_str(), 1);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
