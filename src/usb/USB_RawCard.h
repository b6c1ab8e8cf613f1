#pragma once
// Page-level reads and writes at raw card addresses (chip x chip size + offset in the chip),
// bad blocks not skipped. Every page written is read back and compared. The bad-block table
// stores itself through this.

#include "usb/USB_Buffer.h"
#include "usb/USB_DevGeo.h"

#include <cstdint>
#include <vector>

namespace usb {

class DataCardDevice_t;

class RawCard_t {
public:
    RawCard_t(DataCardDevice_t& device, const DevGeo_t& geometry, bool readFlag);

    // One page at a page-aligned address, into ReadData / from WriteData. A page written is
    // read back: a difference is usb::CardCorrupted_t.
    void ReadPage(std::uint32_t address);
    void WritePage(std::uint32_t address);
    const std::uint8_t* ReadData() const noexcept { return m_readPage.data(); }
    std::uint8_t* WriteData() noexcept { return m_writePage.data(); }

    // Any byte range; n. Bytes of a written page outside the range are written as 0xFF.
    std::uint32_t ReadRaw(std::uint32_t address, std::uint8_t* destination, std::uint32_t n);
    std::uint32_t WriteRaw(std::uint32_t address, const std::uint8_t* source, std::uint32_t n);

private:
    DataCardDevice_t& m_device;
    DevGeo_t m_geometry;
    std::uint32_t m_pageSize;
    std::uint32_t m_chipSize;
    bool m_readFlag;
    std::vector<std::uint8_t> m_readPage;
    std::vector<std::uint8_t> m_writePage;
    Buffer_t m_buffer; // one raw page, rounded up to whole 64-byte USB packets
};

} // namespace usb
