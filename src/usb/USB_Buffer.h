#pragma once
// The staging buffer between the programmer's pipes and memory or a stream: raw pages (data
// and spare) back to back, the codec that builds and checks them, and room for one raw page
// more, which holds a partial raw page left over from an earlier pipe read.

#include "usb/USB_DevGeo.h"
#include "usb/USB_Page.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace usb {

class DataCardDevice_t;

class Buffer_t {
public:
    // 124 raw pages of 528 bytes, or 248 of 264.
    static constexpr std::uint32_t MaxCapacity = 65472;

    // The capacity is the smaller of `capacity` and MaxCapacity.
    Buffer_t(const DevGeo_t& geometry, std::uint32_t capacity);

    // One pipe read of the smaller of the capacity and n bytes, after the bytes held; the
    // programmer must give them all (usb::Exception_t otherwise).
    void FillFromDevice(DataCardDevice_t& device, std::uint32_t n);
    // One pipe write of the smaller of the fill and n bytes from the front, all of which the
    // programmer must take; the rest moves to the front.
    void DrainToDevice(DataCardDevice_t& device, std::uint32_t n);

    // Build raw pages after the bytes held while they fit in the capacity: the bytes taken
    // from memory; the pages built from the stream, taking at most `limit` bytes of it (lowered
    // by the bytes taken).
    std::uint32_t FillPagesFromMemory(const std::uint8_t* source, std::uint32_t n, std::uint32_t offset);
    std::uint32_t FillPagesFromStream(std::istream& in, std::uint32_t count, std::uint64_t& limit);

    // Pass the complete raw pages held to the codec, from the front: the data bytes handled.
    // A trailing partial raw page stays, moved to the front.
    std::uint32_t DrainPagesToMemory(std::uint8_t* destination, std::uint32_t n, std::uint32_t offset);
    std::uint32_t DrainPagesToStream(std::ostream& out);
    // Stops at the first page that differs or when the stream (or `limit`) ends.
    std::uint32_t VerifyPagesAgainstStream(std::istream& in, bool& equal, std::uint64_t& limit);
    // Stops at the first page that is not erased.
    std::uint32_t CheckPagesErased(bool& erased);

    // Drops every byte held.
    void Clear() noexcept { m_fill = 0; }
    std::uint32_t Fill() const noexcept { return m_fill; }
    std::uint32_t Capacity() const noexcept { return m_capacity; }
    Page_t& Codec() noexcept { return m_page; }

private:
    // Drops the first `pages` raw pages.
    void Consume(std::uint32_t pages);
    std::uint32_t CompletePages() const noexcept { return m_fill / m_raw; }
    std::uint8_t* Slot(std::uint32_t page) noexcept { return m_storage.data() + static_cast<std::size_t>(page) * m_raw; }

    std::uint32_t m_raw;
    Page_t m_page;
    std::uint32_t m_capacity;
    std::uint32_t m_fill = 0;
    std::vector<std::uint8_t> m_storage;
};

} // namespace usb
