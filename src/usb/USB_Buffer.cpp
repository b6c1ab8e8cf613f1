/*
 * Buffer_t stages raw pages between the programmer's pipes and memory or a stream. m_fill counts
 * the bytes held at the front of m_storage, which has room for the capacity plus one raw page.
 * Fill methods append after those bytes: FillFromDevice appends raw pipe bytes, and the page
 * builders append whole raw pages made by the Page_t codec. Drain methods hand complete raw pages
 * from the front to the pipe or the codec, and then Consume moves whatever is left over to the
 * front.
 */
#include "usb/USB_Buffer.h"

#include "glo/GLO_Exception.h"
#include "usb/USB_DataCardDevice.h"
#include "usb/USB_Exception.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace usb {

namespace {

// Never returns: every pipe transfer that moves fewer bytes than asked ends the operation here
// with a usb::Exception_t.
[[noreturn]] void ShortTransfer(const char* what, std::uint32_t moved, std::uint32_t expected, const char* file,
                                int line)
{
    throw Exception_t(file, line,
                      std::string("Short ") + what + ": " + std::to_string(moved) + " of " +
                          std::to_string(expected) + " bytes");
}

} // namespace

Buffer_t::Buffer_t(const DevGeo_t& geometry, std::uint32_t capacity)
    : m_raw(geometry.RawPageSize()), m_page(geometry.PageSize(), geometry.spareSize),
      m_capacity(std::min(capacity, MaxCapacity)), m_storage(static_cast<std::size_t>(m_capacity) + m_raw, 0)
{
}

void Buffer_t::FillFromDevice(DataCardDevice_t& device, std::uint32_t n)
{
    const std::uint32_t k = std::min(m_capacity, n);
    // The extra raw page of storage lets a leftover partial page sit in front of a full-capacity
    // read; anything larger fails the verification.
    GLO_VERIFY(static_cast<std::size_t>(m_fill) + k <= m_storage.size());
    std::uint32_t got = 0;
    device.ReadPipe(m_storage.data() + m_fill, k, got);
    if (got != k)
        ShortTransfer("read", got, k, GLO_HERE);
    m_fill += k;
}

void Buffer_t::DrainToDevice(DataCardDevice_t& device, std::uint32_t n)
{
    const std::uint32_t k = std::min(m_fill, n);
    std::uint32_t sent = 0;
    device.WritePipe(m_storage.data(), k, sent);
    if (sent != k)
        ShortTransfer("write", sent, k, GLO_HERE);
    // Any bytes not sent move to the front, so the next write starts with them.
    std::memmove(m_storage.data(), m_storage.data() + k, m_fill - k);
    m_fill -= k;
}

std::uint32_t Buffer_t::FillPagesFromMemory(const std::uint8_t* source, std::uint32_t n, std::uint32_t offset)
{
    std::uint32_t taken = 0;
    // A page is built only while a whole raw page still fits within the capacity, not within the
    // extra page.
    while (m_fill + m_raw <= m_capacity) {
        const std::uint32_t k = m_page.FromMemory(source + taken, n - taken, offset, m_storage.data() + m_fill);
        // A page that reports done is not counted: neither m_fill nor the bytes taken grow for it.
        if (m_page.IsDone())
            break;
        m_fill += m_raw;
        taken += k;
        // The offset applies only to the first page.
        offset = 0;
    }
    return taken;
}

std::uint32_t Buffer_t::FillPagesFromStream(std::istream& in, std::uint32_t count, std::uint64_t& limit)
{
    std::uint32_t built = 0;
    while (built < count && m_fill + m_raw <= m_capacity) {
        m_page.FromStream(in, m_storage.data() + m_fill, limit);
        if (m_page.IsDone())
            break;
        m_fill += m_raw;
        ++built;
    }
    return built;
}

void Buffer_t::Consume(std::uint32_t pages)
{
    // With 528-byte raw pages and 1200 bytes held, consuming 2 pages moves the last 144 bytes to
    // the front and leaves m_fill at 144.
    const std::uint32_t bytes = pages * m_raw;
    std::memmove(m_storage.data(), m_storage.data() + bytes, m_fill - bytes);
    m_fill -= bytes;
}

std::uint32_t Buffer_t::DrainPagesToMemory(std::uint8_t* destination, std::uint32_t n, std::uint32_t offset)
{
    std::uint32_t copied = 0, pages = 0;
    for (; pages < CompletePages() && copied < n; ++pages) {
        copied += m_page.ToMemory(destination + copied, n - copied, offset, Slot(pages));
        offset = 0;
    }
    Consume(pages);
    return copied;
}

std::uint32_t Buffer_t::DrainPagesToStream(std::ostream& out)
{
    std::uint32_t written = 0, pages = 0;
    for (; pages < CompletePages(); ++pages)
        written += m_page.ToStream(out, Slot(pages));
    Consume(pages);
    return written;
}

std::uint32_t Buffer_t::VerifyPagesAgainstStream(std::istream& in, bool& equal, std::uint64_t& limit)
{
    equal = true;
    std::uint32_t compared = 0, pages = 0;
    while (pages < CompletePages() && equal) {
        const std::uint32_t k = m_page.VerifyStream(in, Slot(pages), equal, limit);
        // A return of 0 means the stream or the limit ended, and that page stays unconsumed.
        if (k == 0)
            break;
        compared += k;
        ++pages;
    }
    Consume(pages);
    return compared;
}

std::uint32_t Buffer_t::CheckPagesErased(bool& erased)
{
    erased = true;
    std::uint32_t handled = 0, pages = 0;
    while (pages < CompletePages() && erased) {
        handled += m_page.IsErased(Slot(pages), erased);
        // The first page found not erased is still counted and consumed before the loop stops.
        ++pages;
    }
    Consume(pages);
    return handled;
}

} // namespace usb
