// What a data card hands back, over arbitrary bytes: a raw page read as some page number, a
// stored bad-block table, a card identity and an erase status.
// Input: byte 0 picks the page geometry (bit 0: 256 + 8, else 512 + 16) and what the rest is
// read as (bits 1-2: page, table, identity, status); bytes 1 to 3 the page number expected.
// Checks: a page is taken or refused as corrupted, nothing else, and a page taken carries the
// expected number unless it is erased or page 0 with its marker; a table is read, refused as
// corrupted or found absent, and one read comes back whole through its stored form.

#include "FuzzCheck.h"
#include "usb/USB_BadBlockTable.h"
#include "usb/USB_DataCardDevice.h"
#include "usb/USB_DevGeo.h"
#include "usb/USB_Exception.h"
#include "usb/USB_Page.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
constexpr std::size_t MaxInput = 4 + 528;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4 || size > MaxInput)
        return 0;
    const bool small = (data[0] & 1) != 0;
    const std::uint32_t counter = data[1] | (data[2] << 8) | (data[3] << 16);
    const std::vector<std::uint8_t> rest(data + 4, data + size);
    switch ((data[0] >> 1) & 3) {
    case 0: {
        const std::uint32_t p = small ? 256 : 512, s = small ? 8 : 16;
        std::vector<std::uint8_t> raw(p + s, 0xFF);
        std::copy_n(rest.begin(), std::min<std::size_t>(rest.size(), raw.size()), raw.begin());
        const bool erased = std::all_of(raw.begin(), raw.end(), [](std::uint8_t b) { return b == 0xFF; });
        const bool marked = counter == 0 && std::memcmp(raw.data(), usb::PageZeroMarker, usb::PageZeroMarkerSize) == 0;
        usb::Page_t codec(p, s);
        codec.SetCounter(counter);
        try {
            codec.Check(raw.data());
            const std::uint32_t number = raw[p] | (raw[p + 1] << 8) | (raw[p + 2] << 16);
            FUZZ_CHECK(erased || marked || number == counter);
        } catch (const usb::PageCorrupted_t& e) {
            FUZZ_CHECK(e.GetPage() == counter);
        }
        break;
    }
    case 1: {
        std::vector<std::uint8_t> page(usb::BadBlockList_t::StoredSize, 0);
        std::copy_n(rest.begin(), std::min(rest.size(), page.size()), page.begin());
        usb::BadBlockList_t list(counter);
        try {
            if (list.Parse(page.data(), page.size())) {
                FUZZ_CHECK(list.Count() <= usb::BadBlockList_t::MaxEntries);
                FUZZ_CHECK(list.BadBlocks().empty() || (*list.BadBlocks().begin() > 0 && *list.BadBlocks().rbegin() < counter));
                std::vector<std::uint8_t> stored(usb::BadBlockList_t::StoredSize);
                list.Serialize(stored.data(), stored.size());
                usb::BadBlockList_t again(counter);
                FUZZ_CHECK(again.Parse(stored.data(), stored.size()));
                FUZZ_CHECK(again.BadBlocks() == list.BadBlocks());
                FUZZ_CHECK(again.Reserve().Get() == list.Reserve().Get());
            }
        } catch (const usb::BbtCorrupted_t&) {
        }
        break;
    }
    case 2: {
        const usb::CardId_t identity{data[1], data[2], data[3], rest.empty() ? std::uint8_t{0} : rest[0]};
        try {
            const usb::DevGeo_t geometry = usb::IdentifyCard(identity);
            FUZZ_CHECK(identity[2] > 0 && identity[2] * geometry.BlocksPerChip() <= usb::MaxBlocks);
        } catch (const usb::DataCardMissing_t&) {
            FUZZ_CHECK(identity[3] == 0);
        } catch (const usb::DataCardUnknown_t&) {
        }
        break;
    }
    default: {
        std::uint8_t status[usb::EraseStatusSize] = {};
        std::copy_n(rest.begin(), std::min<std::size_t>(rest.size(), sizeof status), status);
        if (usb::IsEraseStatus(status, data[1], data[2]))
            FUZZ_CHECK(status[0] == 0x42 && status[11] == data[2] && status[7] == data[1]);
        break;
    }
    }
    return 0;
}
