// The main of every test program: it installs the stack walk's probe and the language module's
// loader as the program's start-up does, then runs the tests.

#include "win/WIN_ReadableProbe.h"
#include "win/WIN_ResourceModule.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    win::InstallReadableProbe();
    win::InstallLanguageModuleLoader();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
