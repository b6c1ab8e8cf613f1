/*
 * Erases a fresh 2 MB simulated card, writes a 64 KB patterned image to it, and checks that Verify
 * reads the same bytes back.
 */
#include "tests/support/DcpRig.h"

#include <gtest/gtest.h>
#include <sstream>

TEST(Smoke, WriteAndVerify)
{
    test::DcpRig_t rig({0x98, 0xEA, 1, true});
    auto card = rig.Open();
    // 2u << 20 is 2,097,152 bytes, or 2 MB.
    EXPECT_EQ(card->Capacity(), 2u << 20);
    thr::PhasedProgress_t<usb::Phase_t> progress(0, usb::Phase_t::Started);
    std::string image(65536, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 + 1);
    for (std::size_t i = 512; i < 1024; ++i)
        image[i] = 0;
    card->Erase(progress);
    std::istringstream in(image);
    card->WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
    // WriteAll has already read through the first stream, so Verify needs a new one.
    std::istringstream again(image);
    EXPECT_TRUE(card->Verify(again, static_cast<std::uint32_t>(image.size()), progress));
}
