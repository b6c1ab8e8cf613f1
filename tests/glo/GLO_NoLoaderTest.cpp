// Texts before the language module's loader is installed. Every program's start-up installs it
// first; this program has a main of its own that does not, to see what a load before then does.

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "win/WIN_ResourceModule.h"

#include <gtest/gtest.h>

TEST(LanguageModuleLoader, NoTextLoadsBeforeTheLoaderIsInstalledAndEveryTextAfter)
{
    // No module without a loader, however often asked: nothing is kept from a failed attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            const glo::StringResource_t text(6521, GLO_HERE);
            FAIL() << "loaded a text without a loader";
        } catch (const glo::Assert_t& e) {
            EXPECT_STREQ(e.GetSourceFile(), "GLO_StringResource");
            EXPECT_EQ(e.GetLine(), 103);
        }
    }
    win::InstallLanguageModuleLoader();
    const glo::StringResource_t text(6521, GLO_HERE);
    EXPECT_FALSE(text.GetText().empty());
    EXPECT_EQ(glo::LanguageModuleHandle(), &win::LanguageModule()) << "the module the windows layer reads";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
