// The stack walk before the readable-memory probe is installed. Every program's start-up installs
// it first; this program's main installs nothing (GLO_NoLoaderTest.cpp).

#include "glo/GLO_Exception.h"
#include "win/WIN_ReadableProbe.h"

#include <gtest/gtest.h>

namespace {

std::size_t FramesOfAnAssertion()
{
    try {
        glo::Verify(false, GLO_HERE);
    } catch (const glo::Assert_t& e) {
        return e.GetReturnAddresses().size();
    }
    ADD_FAILURE() << "no throw";
    return 0;
}

TEST(ReadableProbe, NoFrameIsRecordedBeforeTheProbeIsInstalledAndTheCallersAfter)
{
    // Without a probe no memory counts as readable: the walk reads nothing.
    EXPECT_EQ(FramesOfAnAssertion(), 0u);
    win::InstallReadableProbe();
    EXPECT_GT(FramesOfAnAssertion(), 0u);
}

} // namespace
