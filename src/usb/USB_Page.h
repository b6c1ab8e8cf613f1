#pragma once
// The page format of a data card. Every page the program writes carries, in its spare bytes,
// its own page number, a CRC-16 and an error-correcting code, all computed here; every page read
// back is checked, corrected when one bit is wrong, and its number compared with the number it
// should have, so that a page read from the wrong place is caught.
//
// Raw page: P data bytes, then S spare bytes (S >= 8; with fewer nothing is written or checked):
//   0      3 bytes LE  page number: the low 24 bits of the page's index on the card
//   3      S - 7       zero
//   S - 4  u16 LE      CRC-16 of the data and of spare bytes 0 to S - 5
//   S - 2  u16 LE      ECC of the data and of spare bytes 0 to S - 3
// An erased page reads as P + S bytes of 0xFF.

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace usb {

// CRC-16/MCRF4XX: reflected polynomial 0x8408, no final exclusive-or; start with 0xFFFF.
// Appending the register little-endian to the covered bytes makes their CRC 0.
std::uint16_t Crc16(std::uint16_t start, const void* bytes, std::size_t length);

// The page code: bits 15..4 the low 12 bits of the exclusive-or of the positions of the bytes
// of odd parity (spare bytes numbered from 1536, data bytes from 3072), bits 3..1 the
// exclusive-or of the indices of all set bits, bit 0 the overall parity folded with the
// parity of the rest. One flipped bit gives a syndrome of odd parity that names it.
std::uint16_t PageEcc(const void* data, std::size_t dataLength, const void* spare, std::size_t spareLength);

// The 18 bytes a page 0 written by the maker's own tools begins with; such a page is taken as
// it is.
inline constexpr char PageZeroMarker[] = "KORVEL-DATACARD-V1";
inline constexpr std::size_t PageZeroMarkerSize = sizeof PageZeroMarker - 1;

// The codec with its running page counter. Each operation works on one raw page in a slot of
// P + S bytes and, when it handles a page, advances the counter by one.
class Page_t {
public:
    // P must divide 512.
    Page_t(std::uint32_t pageSize, std::uint32_t spareSize);

    std::uint32_t PageSize() const noexcept { return m_pageSize; }
    std::uint32_t SpareSize() const noexcept { return m_spareSize; }
    std::uint32_t RawSize() const noexcept { return m_pageSize + m_spareSize; }

    // Writes the spare from the data and the counter.
    void BuildSpare(std::uint8_t* slot) const;
    // Checks, and corrects when it can, a page read from the card; usb::PageCorrupted_t with
    // the counter as the page number when it cannot.
    void Check(std::uint8_t* slot) const;

    // Builds one page from up to P - offset bytes of memory (the rest 0xFF); the bytes taken.
    std::uint32_t FromMemory(const std::uint8_t* source, std::uint32_t n, std::uint32_t offset, std::uint8_t* slot);
    // Builds one page from the next bytes of the stream, at most `limit` of them (the rest
    // 0xFF; the limit drops by the bytes taken); P, or 0 when the stream or the limit gave
    // nothing. A stream gone bad raises glo::Exception_t.
    std::uint32_t FromStream(std::istream& in, std::uint8_t* slot, std::uint64_t& limit);
    // Checks the page and copies up to P - offset of its bytes, from the offset; the count.
    std::uint32_t ToMemory(std::uint8_t* destination, std::uint32_t n, std::uint32_t offset, std::uint8_t* slot);
    // Checks the page and writes its data (zeros over the protected range when protected); P.
    std::uint32_t ToStream(std::ostream& out, std::uint8_t* slot);
    // Checks the page and compares it with the next bytes of the stream, at most `limit` of
    // them (the limit drops by the bytes compared); the bytes compared, 0 when the stream or
    // the limit had nothing more.
    std::uint32_t VerifyStream(std::istream& in, std::uint8_t* slot, bool& equal, std::uint64_t& limit);
    // Whether the page is erased (pages of the protected range count as erased when
    // protected); P.
    std::uint32_t IsErased(const std::uint8_t* slot, bool& erased);

    void SetCounter(std::uint32_t counter) noexcept { m_counter = counter; }
    std::uint32_t GetCounter() const noexcept { return m_counter; }
    // Protected: the pages of the card's bytes 512 to 1023, where the bad-block table lives,
    // read as zeros into a stream and as erased.
    void SetProtect(bool protect) noexcept { m_protect = protect; }
    bool GetProtect() const noexcept { return m_protect; }
    // Set when the last fill step produced no page.
    bool IsDone() const noexcept { return m_done; }

private:
    bool InProtectedRange() const noexcept
    {
        return m_protect && m_counter >= m_protectedFirst && m_counter < m_protectedEnd;
    }
    void Correct(std::uint8_t* slot, std::uint16_t syndrome) const;

    std::uint32_t m_pageSize;
    std::uint32_t m_spareSize;
    std::uint32_t m_counter = 0;
    bool m_protect = false;
    bool m_done = true;
    std::uint32_t m_protectedFirst;
    std::uint32_t m_protectedEnd;
    // An erased page fails the CRC (its residue is a constant of the sizes, never 0 for the
    // card sizes there are): Check accepts such a page before it spends the CRC on it.
    bool m_erasedFailsCrc = false;
};

} // namespace usb
