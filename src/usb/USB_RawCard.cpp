/*
 * Moves one page at a time between the card and two page-sized vectors, through a one-page
 * Buffer_t whose codec counter is set to the page index, so that the spare carries that page
 * number on write and is checked against it on read. ReadRaw and WriteRaw split any byte range
 * into whole pages. WritePage reads every page back into the read vector, so after a write that
 * vector holds what the card returned. Each device transfer sits between a Start and an End call
 * around the buffer's fill or drain.
 */
#include "usb/USB_RawCard.h"

#include "glo/GLO_Exception.h"
#include "usb/USB_DataCardDevice.h"
#include "usb/USB_Exception.h"

#include <algorithm>
#include <cstring>

namespace usb {

RawCard_t::RawCard_t(DataCardDevice_t& device, const DevGeo_t& geometry, bool readFlag)
    : m_device(device), m_geometry(geometry), m_pageSize(geometry.PageSize()), m_chipSize(geometry.ChipSize()),
      m_readFlag(readFlag), m_readPage(m_pageSize), m_writePage(m_pageSize),
      m_buffer(geometry, (geometry.RawPageSize() + 63) / 64 * 64)
{
}

void RawCard_t::ReadPage(std::uint32_t address)
{
    GLO_VERIFY(address % m_pageSize == 0);
    // What a read before left over (the padding of its last USB packet) is no page of this one.
    m_buffer.Clear();
    // The page index, e.g. address 4096 with 2048-byte pages gives 2; the codec compares the page
    // number in the spare with it.
    m_buffer.Codec().SetCounter(address / m_pageSize);
    m_device.StartRead(static_cast<std::uint8_t>(address / m_chipSize), address % m_chipSize,
                       m_geometry.addressBytes, m_pageSize, m_readFlag);
    // The whole capacity, packet padding included, is read; only the first page is drained from
    // it.
    m_buffer.FillFromDevice(m_device, m_buffer.Capacity());
    const std::uint32_t got = m_buffer.DrainPagesToMemory(m_readPage.data(), m_pageSize, 0);
    GLO_VERIFY(got == m_pageSize);
    m_device.EndRead();
}

void RawCard_t::WritePage(std::uint32_t address)
{
    GLO_VERIFY(address % m_pageSize == 0);
    m_buffer.Clear();
    m_buffer.Codec().SetCounter(address / m_pageSize);
    m_device.StartWrite(static_cast<std::uint8_t>(address / m_chipSize), address % m_chipSize,
                        m_geometry.addressBytes, m_pageSize);
    GLO_VERIFY(m_buffer.FillPagesFromMemory(m_writePage.data(), m_pageSize, 0) == m_pageSize);
    m_buffer.DrainToDevice(m_device, m_buffer.Fill());
    m_device.EndWrite();
    // The read-back has passed the codec check; only the data bytes are then compared.
    ReadPage(address);
    if (m_readPage != m_writePage)
        throw CardCorrupted_t(GLO_HERE);
}

std::uint32_t RawCard_t::ReadRaw(std::uint32_t address, std::uint8_t* destination, std::uint32_t n)
{
    std::uint32_t done = 0;
    // With 512-byte pages, address 700 and n 400: page 512 gives from 188 and k 324, page 1024
    // gives from 0 and k 76.
    for (std::uint32_t page = address - address % m_pageSize; done < n; page += m_pageSize) {
        ReadPage(page);
        const std::uint32_t from = done == 0 ? address - page : 0;
        const std::uint32_t k = std::min(n - done, m_pageSize - from);
        std::memcpy(destination + done, m_readPage.data() + from, k);
        done += k;
    }
    // Always n: a failed page raises instead of shortening the count.
    return n;
}

std::uint32_t RawCard_t::WriteRaw(std::uint32_t address, const std::uint8_t* source, std::uint32_t n)
{
    std::uint32_t done = 0;
    for (std::uint32_t page = address - address % m_pageSize; done < n; page += m_pageSize) {
        // The rest of each touched page is written as 0xFF, so bytes there that were on the card
        // before are lost.
        std::fill(m_writePage.begin(), m_writePage.end(), 0xFF);
        const std::uint32_t from = done == 0 ? address - page : 0;
        const std::uint32_t k = std::min(n - done, m_pageSize - from);
        std::memcpy(m_writePage.data() + from, source + done, k);
        WritePage(page);
        done += k;
    }
    return n;
}

} // namespace usb
