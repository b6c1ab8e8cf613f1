/*
 * Decodes one delta-packed coordinate stream from a tile's RGN sub-file into points and the line's
 * bounds. BitSource_t pulls the stream's bytes block by block through the tile's handle into a
 * 64-bit buffer, read least significant bit first, and its Header must run before any Take. Delta
 * turns one fixed-width field into a shifted delta for an axis. MPL_UnpackDeltas reads the header
 * byte, the sign mode of each axis and the extra-field description, then adds deltas point by
 * point, staging points 32 at a time and tracking the latitude and longitude bounds as it goes.
 */
#include "mpl/MPL_DeltaDecoder.h"

#include "mdb/MDB_File.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Delta widths by 4-bit code.
constexpr std::array<std::uint8_t, 16> kWidths = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 21, 23};

// The stream's bytes after its header, least significant bit first, fetched block by block
// through the tile's RGN handle. Ends at the stream's length or the sub-file's end, whichever
// comes first; a block read that yields nothing ends it.
class BitSource_t {
public:
    BitSource_t(MDB_file_type& handle, std::uint32_t length) : m_handle(handle), m_left(length) {}

    // Reads the first block and takes the header byte; false when there is none.
    bool Header(std::uint8_t& header)
    {
        // The position is remembered so that each later fetch seeks back to just past the last
        // block it read, wherever the handle stands by then.
        m_filePosition = MDB_file_tell(&m_handle);
        FetchBlock(false);
        if (m_left == 0 || m_at == m_end)
            return false;
        header = *m_at++;
        --m_left;
        return true;
    }

    // n (1 to 31) bits; false at the end of the stream.
    bool Take(unsigned n, std::uint32_t& value)
    {
        // Fill stops only above 56 buffered bits or at the stream's end, so any take of 31 bits or
        // fewer succeeds unless the stream has run out.
        if (m_count < n) {
            Fill();
            if (m_count < n)
                return false;
        }
        // The mask is built in 64 bits. With n=3 and a buffer ending in binary 101101, value is 5
        // and the buffer drops those three bits.
        value = static_cast<std::uint32_t>(m_bits & ((std::uint64_t{1} << n) - 1));
        m_bits >>= n;
        m_count -= n;
        return true;
    }

private:
    void FetchBlock(bool seek)
    {
        // A failed seek clears the block and m_left, so Fill stops and every later Take fails.
        if (seek && MDB_file_seek(&m_handle, static_cast<std::int32_t>(m_filePosition), 0) < 0) {
            m_at = m_end = nullptr;
            m_left = 0;
            return;
        }
        const std::uint8_t* block = nullptr;
        const std::uint32_t n = MDB_file_read_block(&m_handle, &block);
        m_filePosition += n;
        m_at = block;
        m_end = block + n;
        if (n == 0)
            m_left = 0; // nothing more to read: the stream ends here, never on stale bytes
    }

    void Fill()
    {
        while (m_count <= 56 && m_left > 0) {
            if (m_at == m_end) {
                // The seek offset is a signed 32-bit value, so a position beyond INT32_MAX cannot
                // be reached and the stream ends there.
                if (m_filePosition > INT32_MAX) {
                    m_left = 0;
                    break;
                }
                FetchBlock(true);
                continue;
            }
            const auto room = static_cast<std::uint32_t>(m_end - m_at);
            // Fast path: eight bytes are loaded little-endian and only the whole bytes that fit
            // are kept. With m_count=10, take is (63-10)/8=6, so 48 bits are added and m_count
            // becomes 58. m_count<=55 keeps take at least 1.
            if (room >= 8 && m_left >= 8 && m_count <= 55) {
                // Whole bytes while they fit, eight at a time.
                std::uint64_t word = 0;
                for (int i = 7; i >= 0; --i)
                    word = (word << 8) | m_at[i];
                const unsigned take = (63 - m_count) / 8; // 1 to 7
                word &= (std::uint64_t{1} << (8 * take)) - 1;
                m_bits |= word << m_count;
                m_count += 8 * take;
                m_at += take;
                m_left -= take;
                continue;
            }
            // m_count is at most 56 here, so the byte's top bit lands at bit 63 or below.
            m_bits |= std::uint64_t{*m_at++} << m_count;
            m_count += 8;
            --m_left;
        }
    }

    MDB_file_type& m_handle;
    std::uint32_t m_left; // stream bytes not yet taken into the bit buffer
    std::uint32_t m_filePosition = 0;
    const std::uint8_t* m_at = nullptr;
    const std::uint8_t* m_end = nullptr;
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
};

struct Axis_t {
    // Bits per delta field, including the sign bit when the axis is signed.
    unsigned width;
    // Set when the header gave the axis one sign for every delta; negative is then that sign.
    bool fixedSign;
    bool negative;
};

// One delta, already shifted; false at the end of the stream.
inline bool Delta(BitSource_t& source, const Axis_t& axis, unsigned leftShift, std::uint32_t& delta)
{
    std::uint32_t raw = 0;
    if (!source.Take(axis.width, raw))
        return false;
    std::uint32_t d = 0;
    if (axis.fixedSign) {
        // The raw field is a magnitude, negated by unsigned wraparound.
        d = axis.negative ? 0u - raw : raw;
    } else {
        const unsigned w = axis.width;
        const std::uint32_t signBit = std::uint32_t{1} << (w - 1);
        // The escape value (the sign bit alone) lengthens the next value by 2^(w-1) - 1.
        std::uint32_t extra = 0;
        // With w=4 the sign bit is 8. A raw 8 followed by a raw 3 gives extra 7 and d=10. A raw 8
        // followed by a raw 13 gives -3-7 = -10.
        while (raw == signBit) {
            extra += signBit - 1;
            if (!source.Take(w, raw))
                return false;
        }
        const bool negative = (raw & signBit) != 0;
        // Sign extension: with w=4, raw 13 (binary 1101) becomes 0xFFFFFFFD, which is -3.
        const std::uint32_t value = negative ? raw | ~((signBit << 1) - 1) : raw;
        d = negative ? value - extra : value + extra;
    }
    // With shift 24, leftShift is 8. With shift 0 or 32, leftShift is 0 and deltas stay unshifted.
    delta = d << leftShift;
    return true;
}

inline std::int32_t Signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }

} // namespace

std::uint32_t MPL_UnpackDeltas(MPL_delta_stream_type& stream, std::vector<MPL_point_type>& points, std::uint16_t request)
{
    // Coordinates are summed as unsigned values so that delta additions wrap and never hit signed
    // overflow.
    std::uint32_t lat = static_cast<std::uint32_t>(stream.start_lat);
    std::uint32_t lon = static_cast<std::uint32_t>(stream.start_lon);
    const std::uint32_t startLon = lon;
    std::int32_t north = stream.start_lat;
    std::int32_t south = stream.start_lat;
    // Longitude bounds are kept as signed offsets from the start longitude, computed through
    // unsigned subtraction, and are turned back into absolute values only in finish.
    std::int32_t eastRelative = 0;
    std::int32_t westRelative = 0;

    // Points reach the vector in batches.
    std::array<MPL_point_type, 32> staged;
    std::size_t stagedCount = 0;
    const auto flush = [&] {
        points.insert(points.end(), staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(stagedCount));
        stagedCount = 0;
    };

    const auto finish = [&] {
        flush();
        stream.north = north;
        stream.south = south;
        stream.east = Signed(static_cast<std::uint32_t>(eastRelative) + startLon);
        stream.west = Signed(static_cast<std::uint32_t>(westRelative) + startLon);
        return static_cast<std::uint32_t>(points.size());
    };
    // Used when the stream is unreadable or short before any delta is read. Only the start point
    // is emitted, and the bounds stay collapsed on it.
    const auto firstPointOnly = [&] {
        if (request != 0)
            staged[stagedCount++] = {Signed(lat), Signed(lon)};
        return finish();
    };

    if (stream.tile == nullptr)
        return firstPointOnly();
    BitSource_t source(stream.tile->rgn_file, stream.length);
    std::uint8_t header = 0;
    if (!source.Header(header))
        return firstPointOnly();
    const unsigned leftShift = (32u - stream.shift) % 32u;
    // The low nibble selects the longitude width and the high nibble the latitude width.
    Axis_t axes[2] = {{kWidths[header & 0x0F], false, false}, {kWidths[header >> 4], false, false}};
    for (Axis_t& axis : axes) {
        // A set bit means a fixed sign follows in the next bit. A clear bit means the deltas are
        // signed and need one bit more.
        std::uint32_t bit = 0;
        if (!source.Take(1, bit))
            return firstPointOnly();
        if (bit != 0) {
            if (!source.Take(1, bit))
                return firstPointOnly();
            axis.fixedSign = true;
            axis.negative = bit != 0;
        } else {
            ++axis.width; // signed: one bit more
        }
    }
    const Axis_t& lonAxis = axes[0];
    const Axis_t& latAxis = axes[1];

    // The extra field: k bits per point, possibly behind a presence bit.
    unsigned extraBits = 0;
    bool presenceBit = false;
    if (stream.flags & MPL_DELTA_SELF_EXTRA) {
        std::uint32_t bit = 0;
        if (!source.Take(1, bit))
            return firstPointOnly();
        if (bit != 0) {
            std::uint32_t v = 0;
            if (!source.Take(4, v))
                return firstPointOnly();
            // The low bit of v flags a per-point presence bit and the upper three bits give the
            // width minus one. For example, v=7 gives 4 extra bits with a presence bit.
            extraBits = (v >> 1) + 1;
            presenceBit = (v & 1) != 0;
        }
    } else if (stream.flags & MPL_DELTA_EXTRA_BIT) {
        extraBits = 1;
    }
    const bool extraToLat = (stream.flags & MPL_DELTA_EXTRA_TO_LAT) != 0;

    if (extraBits != 0) {
        // The first point's extra field is read before the loop starts.
        std::uint32_t present = 1;
        if (presenceBit && !source.Take(1, present))
            return firstPointOnly();
        if (present != 0) {
            std::uint32_t x0 = 0;
            if (!source.Take(extraBits, x0))
                return firstPointOnly();
            if (extraToLat)
                lat += x0;
        }
    }

    // Each point is staged before the next delta is read, so a stream that runs out mid-point
    // leaves only complete points.
    for (;;) {
        if (request != 0) {
            staged[stagedCount++] = {Signed(lat), Signed(lon)};
            if (stagedCount == staged.size())
                flush();
        }
        std::uint32_t d = 0;
        if (!Delta(source, lonAxis, leftShift, d))
            break;
        lon += d;
        if (!Delta(source, latAxis, leftShift, d))
            break;
        lat += d;
        std::uint32_t x = 0;
        if (extraBits != 0) {
            std::uint32_t present = 1;
            if (presenceBit && !source.Take(1, present))
                break;
            if (present != 0 && !source.Take(extraBits, x))
                break;
            // The latitude's low byte is cleared, so the bounds below ignore the extra value; x is
            // ORed back in afterwards only when extraToLat is set.
            lat &= ~std::uint32_t{0xFF};
        }
        north = std::max(north, Signed(lat));
        south = std::min(south, Signed(lat));
        const std::int32_t relative = Signed(lon - startLon);
        eastRelative = std::max(eastRelative, relative);
        westRelative = std::min(westRelative, relative);
        if (extraToLat)
            lat |= x;
    }
    // points.size() counts every element, including any the vector held before this call.
    return finish();
}
