/*
 * Buffers reads of a sub-file through a caller-owned window, decodes 1-to-4-byte variable-length
 * numbers from a file handle or a cursor, searches sorted sections through a caller comparison,
 * and expands compressed strings with a decoding table. A cursor must be opened before read, seek
 * or tell, and closed to release the handle it shares from the source. Its window sits flush
 * against the buffer's last byte, which holds the byte just before file_position. The string
 * decoder parses its table into a StringTable_t on each call and then walks the input bit by bit,
 * so nothing carries over between calls.
 */
#include "mdb/MDB_Cursor.h"

#include "bin/BIN_LittleEndian.h"
#include "mdb/MDB_File.h"

#include <algorithm>
#include <cstring>

// Capacity is capped at MDB_CURSOR_MAX_CAPACITY so each refill fits the 16-bit length
// MDB_file_read takes. Setting index to capacity with nothing filled makes the first read load the
// window from position.
int MDB_cursor_open(MDB_cursor_type* cursor, const MDB_file_type* source, std::uint32_t position, std::uint8_t* buffer,
                    std::uint32_t capacity)
{
    if (cursor == nullptr || !MDB_file_is_open(source) || buffer == nullptr || capacity == 0)
        return MDB_FAILED;
    if (MDB_file_share(&cursor->file, source) != MDB_OK)
        return MDB_FAILED;
    cursor->file_size = MDB_file_size(&cursor->file);
    cursor->file_position = position;
    cursor->buffer = buffer;
    cursor->capacity = std::min(capacity, MDB_CURSOR_MAX_CAPACITY);
    cursor->index = cursor->capacity;
    cursor->filled = 0;
    return MDB_OK;
}

// Copies from the window until it is used up, then refills it with the next min(capacity,
// remaining) bytes. Example: capacity 255, file_size 300, file_position 200: the refill reads 100
// bytes into buffer[155..254], sets index 155 and moves file_position to 300. On failure,
// destination may already hold the bytes copied before the failure.
int MDB_cursor_read(MDB_cursor_type* cursor, void* destination, std::uint32_t n)
{
    auto* out = static_cast<std::uint8_t*>(destination);
    while (n > 0) {
        if (cursor->index == cursor->capacity) {
            // Only the bytes that are there: the end of the sub-file ends the record.
            if (cursor->file_position >= cursor->file_size)
                return MDB_FAILED;
            const std::uint32_t c = std::min(cursor->capacity, cursor->file_size - cursor->file_position);
            // MDB_file_read takes a signed 32-bit position, so a larger position fails instead of
            // being cast negative.
            if (cursor->file_position > INT32_MAX ||
                MDB_file_read(&cursor->file, static_cast<std::int32_t>(cursor->file_position),
                              cursor->buffer + cursor->capacity - c, static_cast<std::uint16_t>(c)) != MDB_OK)
                return MDB_FAILED;
            // filled keeps the window's length so MDB_cursor_seek can tell which earlier positions
            // are still buffered.
            cursor->index = cursor->capacity - c;
            cursor->filled = c;
            cursor->file_position += c;
        }
        // take never exceeds what is left in the window; n of zero returns MDB_OK without touching
        // the file.
        const std::uint32_t take = std::min(n, cursor->capacity - cursor->index);
        std::memcpy(out, cursor->buffer + cursor->index, take);
        cursor->index += take;
        out += take;
        n -= take;
    }
    return MDB_OK;
}

// The read fills a zeroed 4-byte array that is converted whole, so the unread high bytes count as
// zero. value is set even when the read fails, from whatever bytes arrived.
int MDB_cursor_read_number(MDB_cursor_type* cursor, std::uint32_t n, std::uint32_t* value)
{
    std::uint8_t bytes[4] = {};
    const int result = MDB_cursor_read(cursor, bytes, n);
    *value = bin::GetU32(bytes);
    return result;
}

// Example: filled 100 covering 1000..1099, file_position 1100, capacity 255; seeking 1050 sets
// index 255 - 50 = 205 with no file read.
void MDB_cursor_seek(MDB_cursor_type* cursor, std::uint32_t position)
{
    // Inside the window only the index moves; the window holds just the bytes last read.
    if (position < cursor->file_position && cursor->file_position - position <= cursor->filled) {
        cursor->index = cursor->capacity - (cursor->file_position - position);
        return;
    }
    // Any other target, including one at or past file_position, drops the window so the next read
    // refills from position.
    cursor->index = cursor->capacity;
    cursor->filled = 0;
    cursor->file_position = position;
}

// capacity - index is the count of unread window bytes, all lying before file_position. Example:
// file_position 1100, index 205, capacity 255 gives 1050.
std::uint32_t MDB_cursor_tell(const MDB_cursor_type* cursor)
{
    return cursor->file_position - (cursor->capacity - cursor->index);
}

void MDB_cursor_close(MDB_cursor_type* cursor) { MDB_file_close(&cursor->file); }

// The length marker is the lowest set bit: a first byte ending in binary 1 gives 1, 10 gives 2,
// 100 gives 3, and 000 gives 4.
std::uint32_t MDB_varnum_length(std::uint8_t first)
{
    if (first & 1)
        return 1;
    if (first & 2)
        return 2;
    if (first & 4)
        return 3;
    return 4;
}

namespace {

std::uint32_t VarnumValue(const std::uint8_t* bytes, std::uint32_t length)
{
    // 7, 6, 5 and 5 value bits in the first byte for lengths 1 to 4.
    const unsigned bits = length == 1 ? 7 : length == 2 ? 6 : 5;
    // The shift drops the length marker bits; the later bytes stack above the first byte's value
    // bits. Example: bytes 0x06 0x03 have length 2, so value is (0x06 >> 2) + (0x03 << 6) = 1 +
    // 192 = 193.
    std::uint32_t value = bytes[0] >> (8 - bits);
    for (std::uint32_t i = 1; i < length; ++i)
        value += std::uint32_t{bytes[i]} << (bits + 8 * (i - 1));
    return value;
}

} // namespace

// Reads the first byte at *position to learn the length, then the remaining length - 1 bytes into
// bytes + 1. *position moves only on success.
int MDB_read_varnum(MDB_file_type* handle, std::uint32_t* position, std::uint32_t* value)
{
    std::uint8_t bytes[4] = {};
    if (*position > INT32_MAX || MDB_file_read(handle, static_cast<std::int32_t>(*position), bytes, 1) != MDB_OK)
        return MDB_FAILED;
    const std::uint32_t length = MDB_varnum_length(bytes[0]);
    if (length > 1 && MDB_file_read(handle, -1, bytes + 1, static_cast<std::uint16_t>(length - 1)) != MDB_OK)
        return MDB_FAILED;
    *value = VarnumValue(bytes, length);
    *position += length;
    return MDB_OK;
}

// The cursor itself moves past the number, so no position is passed; a number cut off by the
// sub-file's end fails.
int MDB_cursor_read_varnum(MDB_cursor_type* cursor, std::uint32_t* value)
{
    std::uint8_t bytes[4] = {};
    if (MDB_cursor_read(cursor, bytes, 1) != MDB_OK)
        return MDB_FAILED;
    const std::uint32_t length = MDB_varnum_length(bytes[0]);
    if (length > 1 && MDB_cursor_read(cursor, bytes + 1, length - 1) != MDB_OK)
        return MDB_FAILED;
    *value = VarnumValue(bytes, length);
    return MDB_OK;
}

std::uint32_t MDB_binary_search(MDB_compare_type compare, void* context, std::uint32_t first, std::uint32_t last,
                                std::uint32_t* found)
{
    if (last < first) {
        *found = first;
        return 0;
    }
    // low, high and middle are offsets from first, so the search runs from 0 to last - first.
    std::uint32_t low = 0;
    std::uint32_t high = last - first;
    std::uint32_t middle = 0;
    int answer = 1;
    bool equal = false;
    while (low <= high) {
        middle = low + (high - low) / 2;
        answer = compare(context, first + middle);
        if (answer == 0) {
            equal = true;
            break;
        }
        if (answer == 1) {
            // At offset 0, middle - 1 would wrap around; the key is then smaller than every entry
            // and the insertion point is first.
            if (middle == 0)
                break;
            high = middle - 1;
        } else if (answer == 2) {
            low = middle + 1;
        } else {
            break;
        }
    }
    // Example: entries 10..14 and a key between entries 11 and 12: middle 2 answers 1, middle 0
    // answers 2, middle 1 answers 2, so found is 10 + 1 + 1 = 12.
    if (!equal) {
        *found = first + middle + (answer == 2 ? 1 : 0);
        return 0;
    }
    // Entries outside low..high are known to differ: the equal run lies inside.
    std::uint32_t top = middle;
    std::uint32_t upper = high;
    while (top < upper) {
        const std::uint32_t probe = top + (upper - top + 1) / 2;
        if (compare(context, first + probe) == 0)
            top = probe;
        else
            upper = probe - 1;
    }
    // bottom finds the first equal entry in low..middle, rounding down. The counting relies on
    // equal entries forming one contiguous run.
    std::uint32_t bottom = low;
    std::uint32_t lower = middle;
    while (bottom < lower) {
        const std::uint32_t probe = bottom + (lower - bottom) / 2;
        if (compare(context, first + probe) == 0)
            lower = probe;
        else
            bottom = probe + 1;
    }
    *found = first + bottom;
    // Example: entries equal at offsets 3 to 5 of 0..7: middle 3 matches, top climbs to 5, bottom
    // climbs from 0 to 3, and 3 is returned.
    return top - bottom + 1;
}

namespace {

// The decoding table of compressed strings, every part checked against the table's size.
struct StringTable_t {
    const std::uint8_t* bytes;
    std::uint32_t size;
    unsigned quickBits; // Q
    bool packed;
    unsigned codeBits;  // M
    unsigned ranges;    // R
    unsigned symbolBits; // S
    std::uint32_t baseWidth; // w
    // Range r starts at rangeAt + r * rangeSize: its first code in ceil(M / 8) bytes, a byte whose
    // low 5 bits give the code length, then w bytes of base symbol index.
    std::uint32_t rangeAt;
    std::uint32_t rangeSize;
    // 2^Q quick entries of s + 1 bytes, indexed by the top Q bits of the next M input bits.
    std::uint32_t quickAt;
    std::uint32_t symbolBytes; // s
    std::uint32_t symbolsAt;

    // n bytes from p as a little-endian number; n is at most 4 wherever it is called here.
    static std::uint32_t Little(const std::uint8_t* p, std::uint32_t n)
    {
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < n; ++i)
            value |= std::uint32_t{p[i]} << (8 * i);
        return value;
    }

    bool Parse(const std::uint8_t* table, std::uint32_t tableSize)
    {
        bytes = table;
        size = tableSize;
        if (table == nullptr || size == 0)
            return false;
        // Only the byte count of the leading varnum is used, to skip it; its value is never read.
        std::uint32_t at = MDB_varnum_length(bytes[0]);
        // Needs the four header bytes plus the byte that gives the base width.
        if (at + 4 >= size)
            return false;
        quickBits = bytes[at] & 0x0F;
        packed = (bytes[at] & 0x10) != 0;
        codeBits = bytes[at + 1];
        ranges = bytes[at + 2];
        symbolBits = bytes[at + 3];
        at += 4;
        if (codeBits == 0 || codeBits > 32 || symbolBits == 0 || symbolBits > 32 || quickBits > codeBits)
            return false;
        baseWidth = MDB_varnum_length(bytes[at]);
        at += baseWidth;
        rangeAt = at;
        // Example: M = 12 and w = 2 give 2 + 1 + 2 = 5 bytes per range.
        rangeSize = (codeBits + 7) / 8 + 1 + baseWidth;
        symbolBytes = (symbolBits + 7) / 8;
        quickAt = rangeAt + ranges * rangeSize;
        symbolsAt = quickAt + (quickBits > 0 ? (std::uint32_t{1} << quickBits) * (symbolBytes + 1) : 0);
        // Because quickAt and rangeAt lie before symbolsAt, this single check keeps every range
        // and quick entry inside the table.
        return symbolsAt <= size;
    }

    std::uint32_t FirstCode(unsigned r) const { return Little(bytes + rangeAt + r * rangeSize, (codeBits + 7) / 8); }
    unsigned CodeLength(unsigned r) const { return bytes[rangeAt + r * rangeSize + (codeBits + 7) / 8] & 0x1F; }
    std::uint32_t Base(unsigned r) const
    {
        return Little(bytes + rangeAt + r * rangeSize + (codeBits + 7) / 8 + 1, baseWidth);
    }

    // Unpacked symbols take s whole bytes each; packed ones take S bits each, lowest bit first.
    // Example: S = 5 packed, index 3 occupies bits 15 to 19, in bytes 1 and 2.
    bool Symbol(std::uint32_t index, std::uint32_t& symbol) const
    {
        if (!packed) {
            const std::uint64_t at = symbolsAt + std::uint64_t{index} * symbolBytes;
            if (at + symbolBytes > size)
                return false;
            symbol = Little(bytes + at, symbolBytes);
            return true;
        }
        const std::uint64_t bit = std::uint64_t{index} * symbolBits;
        if (symbolsAt + (bit + symbolBits + 7) / 8 > size)
            return false;
        symbol = 0;
        for (unsigned i = 0; i < symbolBits; ++i) {
            const std::uint64_t b = bit + i;
            if (bytes[symbolsAt + b / 8] >> (b % 8) & 1)
                symbol |= std::uint32_t{1} << i;
        }
        return true;
    }
};

} // namespace

std::uint32_t MDB_decode_string(std::uint8_t* text, std::int32_t limit, const std::uint8_t* table,
                                std::uint32_t table_size, const std::uint8_t* input, std::uint32_t input_size)
{
    StringTable_t t{};
    if (text == nullptr || limit == 0 || !t.Parse(table, table_size))
        return 0;
    const bool stopAtZero = limit < 0;
    // Widened to 64 bits before negating, so a limit of INT32_MIN gives 2^31 without overflow.
    const std::uint32_t most = stopAtZero ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(limit))
                                          : static_cast<std::uint32_t>(limit);
    const std::uint64_t inputBits = std::uint64_t{input_size} * 8;
    std::uint64_t consumed = 0;
    std::uint32_t written = 0;
    std::uint64_t pending = 0; // output bits not yet written, lowest first
    unsigned pendingBits = 0;
    // The next M bits of the input, most significant first; zeros past its end.
    const auto peek = [&]() {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < t.codeBits; ++i) {
            const std::uint64_t b = consumed + i;
            const unsigned bit = b < inputBits ? (input[b / 8] >> (7 - b % 8)) & 1 : 0;
            v = (v << 1) | bit;
        }
        return v;
    };
    while (written < most && consumed < inputBits) {
        const std::uint32_t v = peek();
        unsigned length = 0;
        std::uint32_t symbol = 0;
        unsigned low = 0;
        unsigned high = t.ranges == 0 ? 0 : t.ranges - 1;
        bool direct = false;
        // A quick entry with bit 0 set holds the code length and symbol directly; otherwise its
        // bits 1 to 5 and second byte narrow the range search.
        if (t.quickBits > 0) {
            const std::uint8_t* entry = t.bytes + t.quickAt + (v >> (t.codeBits - t.quickBits)) * (t.symbolBytes + 1);
            if (entry[0] & 1) {
                length = (entry[0] >> 1) & 0x1F;
                symbol = StringTable_t::Little(entry + 1, t.symbolBytes);
                direct = true;
            } else {
                low = (entry[0] >> 1) & 0x1F;
                high = std::min<unsigned>(entry[1], high);
            }
        }
        if (!direct) {
            if (t.ranges == 0 || low > high)
                break;
            int chosen = -1;
            // Takes the last range in low..high whose first code is at most v; the scan stops at
            // the first larger first code, so ranges are read in ascending first-code order.
            for (unsigned r = low; r <= high && t.FirstCode(r) <= v; ++r)
                chosen = static_cast<int>(r);
            if (chosen < 0)
                break;
            length = t.CodeLength(static_cast<unsigned>(chosen));
            if (length == 0 || length > t.codeBits)
                break;
            // Example: M = 8, first code 0x80, length 3, base 10, v = 0xA5: (0x25 >> 5) = 1 gives
            // index 11, and 3 bits are consumed.
            const std::uint32_t index =
                t.Base(static_cast<unsigned>(chosen)) + ((v - t.FirstCode(static_cast<unsigned>(chosen))) >> (t.codeBits - length));
            if (!t.Symbol(index, symbol))
                break;
        }
        // A code that needs bits past the input is not there.
        if (length == 0 || length > t.codeBits || consumed + length > inputBits)
            break;
        consumed += length;
        // Symbols are masked to S bits and stacked above the pending bits; at most 7 + 32 bits are
        // ever pending, which fits 64.
        pending |= std::uint64_t{t.symbolBits == 32 ? symbol : symbol & ((std::uint32_t{1} << t.symbolBits) - 1)}
                   << pendingBits;
        pendingBits += t.symbolBits;
        bool stop = false;
        // Bytes leave from the low end, so with S = 8 each symbol becomes one byte.
        while (pendingBits >= 8 && written < most) {
            const auto byte = static_cast<std::uint8_t>(pending & 0xFF);
            text[written++] = byte;
            pending >>= 8;
            pendingBits -= 8;
            // The zero byte is written and counted before stopping.
            if (stopAtZero && byte == 0) {
                stop = true;
                break;
            }
        }
        if (stop)
            break;
    }
    // Fewer than 8 bits still pending when decoding ends are dropped.
    return written;
}
