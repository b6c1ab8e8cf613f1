#include "usb/USB_Page.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_Exception.h"
#include "usb/USB_Exception.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace usb {

namespace {

constexpr std::uint32_t SparePositions = 1536;
constexpr std::uint32_t DataPositions = 3072;

// The CRC a byte at a time, and the same for a byte followed by 1 to 7 zero bytes, so that
// eight bytes go in one step.
struct CrcTables_t {
    std::uint16_t t[8][256];
    constexpr CrcTables_t() : t{}
    {
        for (unsigned b = 0; b < 256; ++b) {
            std::uint16_t r = static_cast<std::uint16_t>(b);
            for (int k = 0; k < 8; ++k)
                r = (r & 1) != 0 ? static_cast<std::uint16_t>((r >> 1) ^ 0x8408) : static_cast<std::uint16_t>(r >> 1);
            t[0][b] = r;
        }
        for (int k = 1; k < 8; ++k)
            for (unsigned b = 0; b < 256; ++b)
                t[k][b] = static_cast<std::uint16_t>((t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF]);
    }
};
constexpr CrcTables_t CrcTables;

// The CRC register moves linearly with its start: the register after A then B is the register
// after A moved through |B| zero bytes, exclusive-ored with B's CRC from 0. So lanes of one run
// are summed independently, side by side, and joined by ShiftLane, the move through one lane
// of zero bytes, as tables by the register's low and high byte.
constexpr std::size_t CrcLane = 64;
struct CrcShiftTables_t {
    std::uint16_t low[256], high[256];
    constexpr CrcShiftTables_t() : low{}, high{}
    {
        for (unsigned b = 0; b < 256; ++b) {
            low[b] = Zeros(static_cast<std::uint16_t>(b));
            high[b] = Zeros(static_cast<std::uint16_t>(b << 8));
        }
    }
    static constexpr std::uint16_t Zeros(std::uint16_t r)
    {
        for (std::size_t i = 0; i < CrcLane; ++i)
            r = static_cast<std::uint16_t>(CrcTables.t[0][r & 0xFF] ^ (r >> 8));
        return r;
    }
};
constexpr CrcShiftTables_t CrcShiftTables;

std::uint16_t ShiftLane(std::uint16_t r)
{
    return static_cast<std::uint16_t>(CrcShiftTables.low[r & 0xFF] ^ CrcShiftTables.high[r >> 8]);
}

// t(x): bits 3..1 the exclusive-or of the indices of the bits set in x, bit 0 its parity.
// Both halves are linear in x, so the exclusive-or of t over many bytes is t of their
// exclusive-or.
constexpr std::array<std::uint8_t, 256> MakeByteCodes()
{
    std::array<std::uint8_t, 256> codes{};
    for (unsigned x = 0; x < 256; ++x) {
        unsigned indices = 0, parity = 0;
        for (unsigned i = 0; i < 8; ++i)
            if ((x >> i) & 1) {
                indices ^= i;
                parity ^= 1;
            }
        codes[x] = static_cast<std::uint8_t>((indices << 1) | parity);
    }
    return codes;
}
constexpr std::array<std::uint8_t, 256> ByteCodes = MakeByteCodes();

// For a mask of eight bytes, the exclusive-or of the indices (0 to 7) of those marked.
constexpr std::array<std::uint8_t, 256> MakeIndexXor()
{
    std::array<std::uint8_t, 256> x{};
    for (unsigned m = 0; m < 256; ++m)
        for (unsigned i = 0; i < 8; ++i)
            if ((m >> i) & 1)
                x[m] = static_cast<std::uint8_t>(x[m] ^ i);
    return x;
}
constexpr std::array<std::uint8_t, 256> IndexXor = MakeIndexXor();

std::uint64_t Load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

// Whether all n bytes are 0xFF, eight at a time; false at the first word that is not.
bool AllErased(const std::uint8_t* p, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (Load64(p + i) != ~std::uint64_t{0})
            return false;
    for (; i < n; ++i)
        if (p[i] != 0xFF)
            return false;
    return true;
}

// The exclusive-or of all the bytes, and of the positions of those of odd parity.
void CodeRun(const std::uint8_t* p, std::size_t n, std::uint32_t position, std::uint8_t& all, std::uint32_t& odd)
{
    std::uint64_t sum = 0;
    std::size_t i = 0;
    // Eight bytes at a time from a position that is a multiple of 8, so that a byte's
    // position is the run's base ORed with its index.
    if (position % 8 == 0) {
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w = Load64(p + i);
            sum ^= w;
            w ^= w >> 4;
            w ^= w >> 2;
            w ^= w >> 1;
            w &= 0x0101010101010101ULL;
            const auto mask = static_cast<unsigned>((w * 0x0102040810204080ULL) >> 56);
            odd ^= IndexXor[mask] ^ ((std::popcount(mask) & 1) != 0 ? position + static_cast<std::uint32_t>(i) : 0);
        }
    }
    std::uint8_t rest = 0;
    for (; i < n; ++i) {
        rest ^= p[i];
        if ((ByteCodes[p[i]] & 1) != 0)
            odd ^= position + static_cast<std::uint32_t>(i);
    }
    for (int k = 0; k < 8; ++k)
        rest ^= static_cast<std::uint8_t>(sum >> (8 * k));
    all ^= rest;
}

// Up to P bytes of the stream, at most `limit`, which drops by the bytes that came. A stream
// gone bad is a failure; one at its end gives nothing.
std::uint32_t ReadUpTo(std::istream& in, std::uint8_t* target, std::uint32_t pageSize, std::uint64_t& limit)
{
    if (limit == 0 || in.eof())
        return 0;
    in.read(reinterpret_cast<char*>(target), static_cast<std::streamsize>(std::min<std::uint64_t>(pageSize, limit)));
    if (in.bad())
        throw glo::Exception_t(GLO_HERE);
    const auto got = static_cast<std::uint32_t>(in.gcount());
    limit -= got;
    return got;
}

// Eight bytes into the register.
std::uint16_t Crc8Bytes(std::uint16_t r, const std::uint8_t* p)
{
    const auto& t = CrcTables.t;
    const std::uint64_t w = Load64(p) ^ r;
    return static_cast<std::uint16_t>(t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^
                                      t[4][(w >> 24) & 0xFF] ^ t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^
                                      t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56]);
}

} // namespace

std::uint16_t Crc16(std::uint16_t start, const void* bytes, std::size_t length)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    const auto& t = CrcTables.t;
    std::uint16_t r = start;
    // Four lanes at a time: their sums do not wait on each other.
    for (; length >= 4 * CrcLane; p += 4 * CrcLane, length -= 4 * CrcLane) {
        std::uint16_t a = r, b = 0, c = 0, d = 0;
        for (std::size_t i = 0; i < CrcLane; i += 8) {
            a = Crc8Bytes(a, p + i);
            b = Crc8Bytes(b, p + CrcLane + i);
            c = Crc8Bytes(c, p + 2 * CrcLane + i);
            d = Crc8Bytes(d, p + 3 * CrcLane + i);
        }
        r = ShiftLane(static_cast<std::uint16_t>(ShiftLane(static_cast<std::uint16_t>(ShiftLane(a) ^ b)) ^ c));
        r = static_cast<std::uint16_t>(r ^ d);
    }
    for (; length >= 8; p += 8, length -= 8)
        r = Crc8Bytes(r, p);
    for (; length > 0; ++p, --length)
        r = static_cast<std::uint16_t>(t[0][(*p ^ r) & 0xFF] ^ (r >> 8));
    return r;
}

std::uint16_t PageEcc(const void* data, std::size_t dataLength, const void* spare, std::size_t spareLength)
{
    std::uint8_t all = 0;
    std::uint32_t odd = 0;
    CodeRun(static_cast<const std::uint8_t*>(spare), spareLength, SparePositions, all, odd);
    CodeRun(static_cast<const std::uint8_t*>(data), dataLength, DataPositions, all, odd);
    const std::uint32_t a = (static_cast<std::uint32_t>(ByteCodes[all]) << 28) ^ odd;
    const std::uint32_t r = std::rotl(a, 4);
    const std::uint32_t q = std::popcount((r >> 1) & 0xFFFF) & 1;
    return static_cast<std::uint16_t>((r ^ q) & 0xFFFF);
}

Page_t::Page_t(std::uint32_t pageSize, std::uint32_t spareSize)
    : m_pageSize(pageSize), m_spareSize(spareSize), m_protectedFirst(pageSize != 0 ? 512 / pageSize : 0),
      m_protectedEnd(pageSize != 0 ? 1024 / pageSize : 0)
{
    GLO_VERIFY(pageSize != 0 && pageSize <= 512 && 512 % pageSize == 0);
    if (spareSize >= 8) {
        const std::vector<std::uint8_t> erased(pageSize + spareSize, 0xFF);
        m_erasedFailsCrc = Crc16(Crc16(0xFFFF, erased.data(), pageSize), erased.data() + pageSize, spareSize - 2) != 0;
    }
}

void Page_t::BuildSpare(std::uint8_t* slot) const
{
    if (m_spareSize < 8)
        return;
    std::uint8_t* spare = slot + m_pageSize;
    std::memset(spare, 0, m_spareSize);
    bin::PutU24(spare, m_counter);
    bin::PutU16(spare + m_spareSize - 4, Crc16(Crc16(0xFFFF, slot, m_pageSize), spare, m_spareSize - 4));
    bin::PutU16(spare + m_spareSize - 2, PageEcc(slot, m_pageSize, spare, m_spareSize - 2));
}

void Page_t::Check(std::uint8_t* slot) const
{
    if (m_spareSize < 8)
        return;
    std::uint8_t* spare = slot + m_pageSize;
    // Half of what a write to the card reads is still erased; the test below is much cheaper
    // than the CRC and ends at the first byte of any other page.
    if (m_erasedFailsCrc && AllErased(slot, m_pageSize + m_spareSize))
        return;
    auto residue = [&] { return Crc16(Crc16(0xFFFF, slot, m_pageSize), spare, m_spareSize - 2); };
    if (residue() != 0) {
        if (m_counter == 0 && m_pageSize >= PageZeroMarkerSize &&
            std::memcmp(slot, PageZeroMarker, PageZeroMarkerSize) == 0)
            return;
        if (AllErased(slot, m_pageSize + m_spareSize))
            return; // erased
        const std::uint16_t computed = PageEcc(slot, m_pageSize, spare, m_spareSize - 2);
        const std::uint16_t stored = bin::GetU16(spare + m_spareSize - 2);
        // A code that matches while the CRC fails says the damage lies beyond what the code
        // can see: taking the page would hand out corrupt data.
        if (computed == stored)
            throw PageCorrupted_t(GLO_HERE, m_counter);
        Correct(slot, static_cast<std::uint16_t>(computed ^ stored));
        if (residue() != 0)
            throw PageCorrupted_t(GLO_HERE, m_counter);
    }
    const std::uint32_t number = bin::GetU24(spare);
    if (number != m_counter)
        throw PageCorrupted_t(GLO_HERE, m_counter);
}

void Page_t::Correct(std::uint8_t* slot, std::uint16_t syndrome) const
{
    // One flipped bit always gives a syndrome of odd parity.
    if ((std::popcount(syndrome) & 1) == 0)
        throw PageCorrupted_t(GLO_HERE, m_counter);
    const std::uint32_t position = syndrome >> 4;
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << ((syndrome >> 1) & 7));
    if (position >= DataPositions) {
        if (position - DataPositions < m_pageSize)
            slot[position - DataPositions] ^= bit;
    } else if (position >= SparePositions) {
        if (position - SparePositions < m_spareSize - 2)
            slot[m_pageSize + position - SparePositions] ^= bit;
    }
    // Otherwise the stored code itself took the hit.
}

std::uint32_t Page_t::FromMemory(const std::uint8_t* source, std::uint32_t n, std::uint32_t offset,
                                 std::uint8_t* slot)
{
    m_done = true;
    const std::uint32_t k = offset < m_pageSize ? std::min(n, m_pageSize - offset) : 0;
    if (k == 0)
        return 0;
    std::memset(slot, 0xFF, m_pageSize);
    std::memcpy(slot + offset, source, k);
    BuildSpare(slot);
    ++m_counter;
    m_done = false;
    return k;
}

std::uint32_t Page_t::FromStream(std::istream& in, std::uint8_t* slot, std::uint64_t& limit)
{
    m_done = true;
    const std::uint32_t got = ReadUpTo(in, slot, m_pageSize, limit);
    if (got == 0)
        return 0;
    std::memset(slot + got, 0xFF, m_pageSize - got);
    BuildSpare(slot);
    ++m_counter;
    m_done = false;
    return m_pageSize;
}

std::uint32_t Page_t::ToMemory(std::uint8_t* destination, std::uint32_t n, std::uint32_t offset, std::uint8_t* slot)
{
    Check(slot);
    const std::uint32_t k = offset < m_pageSize ? std::min(n, m_pageSize - offset) : 0;
    std::memcpy(destination, slot + offset, k);
    ++m_counter;
    m_done = true;
    return k;
}

std::uint32_t Page_t::ToStream(std::ostream& out, std::uint8_t* slot)
{
    Check(slot);
    if (InProtectedRange())
        std::memset(slot, 0, m_pageSize);
    out.write(reinterpret_cast<const char*>(slot), m_pageSize);
    if (out.fail())
        throw glo::Exception_t(GLO_HERE);
    ++m_counter;
    m_done = true;
    return m_pageSize;
}

std::uint32_t Page_t::VerifyStream(std::istream& in, std::uint8_t* slot, bool& equal, std::uint64_t& limit)
{
    equal = true;
    std::uint8_t expected[512];
    const std::uint32_t got = ReadUpTo(in, expected, m_pageSize, limit);
    if (got == 0)
        return 0;
    Check(slot);
    if (InProtectedRange())
        std::memset(slot, 0, m_pageSize);
    equal = std::memcmp(expected, slot, got) == 0;
    ++m_counter;
    return got;
}

std::uint32_t Page_t::IsErased(const std::uint8_t* slot, bool& erased)
{
    erased = InProtectedRange() ||
             AllErased(slot, m_pageSize + m_spareSize);
    ++m_counter;
    return m_pageSize;
}

} // namespace usb
