// The receiver's texts are upper-cased and trimmed only under a single-byte system code page:
// these tests fix it to 1252 before anything asks for it.
#include <cstdlib>

#include <gtest/gtest.h>

#include "glo/GLO_Locale.h"

namespace {

const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

TEST(SystemCodePage, IsSingleByte1252)
{
    ASSERT_TRUE(codePageChosen);
    EXPECT_EQ(glo::SystemLocale().CodePage().Number(), 1252u);
}

} // namespace
