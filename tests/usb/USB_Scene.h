#pragma once
// A 2 MB card with bad blocks 3 and 100 holding an older image, restarted from a copy of its
// file for every run of a send that is cut from power or stopped.

#include "tests/support/DcpRig.h"
#include "usb/USB_DataCard.h"
#include "usb/USB_Exception.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace usbtest {

using Bytes = std::vector<std::uint8_t>;
using Phased = thr::PhasedProgress_t<usb::Phase_t>;

inline const std::set<std::uint16_t> Bad{3, 100};

inline std::string Image(std::size_t n, unsigned seed)
{
    std::string image(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        image[i] = static_cast<char>((i * 97 + seed * 13 + i / 251) % 253);
    std::fill(image.begin() + 512, image.begin() + 1024, '\0');
    return image;
}

// A 2 MB card (4 KB blocks, 256-byte pages) with bad blocks 3 and 100, holding `image`; the
// card file is kept aside so that each run starts from it.
struct Scene_t {
    explicit Scene_t(const std::string& image) : rig({0x98, 0xEA, 1, true})
    {
        rig.PlantTable(0, {{Bad.begin(), Bad.end()}});
        auto card = rig.Open();
        Phased progress(0, usb::Phase_t::Started);
        card->Erase(progress);
        std::istringstream in(image);
        card->WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
        card.reset();
        rig.Programmer().Unplug();
        snapshot = rig.Folder() + "/snapshot";
        std::filesystem::copy_file(rig.CardFile(), snapshot);
        rig.Programmer().Replug();
    }

    void Restart()
    {
        rig.Programmer().Unplug();
        std::filesystem::copy_file(snapshot, rig.CardFile(), std::filesystem::copy_options::overwrite_existing);
        rig.Programmer().Replug();
        rig.abort.Reset();
    }

    Bytes StoredTable()
    {
        Bytes bytes;
        for (std::uint32_t page = 2; page < 4; ++page) {
            const Bytes data = rig.Data(page);
            bytes.insert(bytes.end(), data.begin(), data.end());
        }
        return bytes;
    }

    test::DcpRig_t rig;
    std::string snapshot;
};

inline bool BlockErased(test::DcpRig_t& rig, std::uint32_t block)
{
    const Bytes raw = rig.Block(block);
    return std::all_of(raw.begin(), raw.end(), [](std::uint8_t b) { return b == 0xFF; });
}

using Work_t = std::function<void(usb::DataCard_t&)>;

// The programs and erases one run of `work` makes on the scene's card.
inline std::uint64_t OperationsOf(Scene_t& scene, const Work_t& work)
{
    scene.Restart();
    auto card = scene.rig.Open();
    scene.rig.Programmer().SetFaults({});
    work(*card);
    return scene.rig.Programmer().Operations();
}

inline bool IsTrue(usb::DataCard_t& card, const std::string& image)
{
    Phased progress(0, usb::Phase_t::Started);
    std::istringstream in(image);
    try {
        return card.Verify(in, static_cast<std::uint32_t>(image.size()), progress);
    } catch (const usb::PageCorrupted_t&) {
        return false;
    }
}

} // namespace usbtest
