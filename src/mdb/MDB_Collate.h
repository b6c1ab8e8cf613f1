#pragma once
// Label collation by an opened sort file (MDB_open_sort): weights per character on up to eight
// levels, characters that expand into several weight sets, character sequences that contract
// into one, the double-byte characters of the East Asian code pages, and levels compared from
// the end. Every weight is read from the sort file when it is needed.
//
// Character record n - 1 (byte value n): u8 flags (bit 2 a contraction pointer follows, bit 3
// the character may be the second of a contraction, bits 4-6 weight sets - 1), the pointer in
// as many bytes as the contraction table's length needs, one weight set. Weight set: primary
// (u8, u16 with sort flag bit 8), then secondary and tertiary (one byte of two nibbles, two
// bytes with sort flag bit 9). Contraction entry: u8 (bits 0-2 weight sets - 1, bits 3-5
// sequence length - 2), the sequence, the weight sets.
//
// Nothing here reads outside the texts or the sort file's tables: a table entry that lies
// outside its table ends the level as a failed read does.

#include "mdb/MDB_Types.h"

#include <cstdint>
#include <string>
#include <vector>

// The character records of one sort file, each kept once it has been read: a caller that
// compares many texts lends it to the collation, which then reads each record from the file
// once instead of once per character compared. For one sort file and one thread.
struct MDB_sort_records_type {
    static constexpr std::uint32_t kRecordBytes = 64; // the longest record a sort file has
    bool read[256] = {};
    std::uint8_t bytes[256][kRecordBytes] = {};
};

// A sort file and the description opened on it; without an open file texts compare by bytes.
// records: kept character records of this file and description, or null.
struct MDB_sort_ref_type {
    MDB_file_type* file;
    const MDB_sort_type* sort;
    MDB_sort_records_type* records = nullptr;
};

// Compares two zero-terminated texts: 0xFF when a sorts before b, 0 when equal, 1 after.
// length: the most weight comparisons per level (0xFFFFFFFF: until the texts end);
// highest_level: the last level to compare (0 primary only; 255 every level, then the bytes).
std::uint8_t MDB_sort_compare(MDB_sort_ref_type sort, const char* a, const char* b, std::uint32_t length,
                              std::uint8_t highest_level);
// A text compared again and again: each level's weights are walked once, when first compared,
// and kept with it. Keys compared together are compared with one sort only.
struct MDB_sort_key_type {
    std::string text;
    // The levels walked so far, one after another, in one block that a compare reads at once:
    // each a head of two values (the low and high half of its weight count times 2, plus 1 when
    // a table entry after the weights could not be read), then the weights of its elements.
    std::vector<std::uint16_t> walked;
};
// MDB_sort_compare(sort, a.text, b.text, 0xFFFFFFFF, highest_level), the same result, with
// the levels it needs walked into the keys.
std::uint8_t MDB_sort_compare_keys(MDB_sort_ref_type sort, MDB_sort_key_type& a, MDB_sort_key_type& b,
                                   std::uint8_t highest_level);
// The same for MDB_sort_compare(sort, a.text, b.text, length, highest_level): the first length
// weights of the kept levels (a level walked from the end starts length characters in, so
// there the texts are walked as MDB_sort_compare walks them).
std::uint8_t MDB_sort_compare_keys(MDB_sort_ref_type sort, MDB_sort_key_type& a, MDB_sort_key_type& b,
                                   std::uint32_t length, std::uint8_t highest_level);
// One level of a text walked once and kept flat by the caller (MDB_sort_walk): its weights one
// after another, and whether a table entry after them could not be read.
struct MDB_sort_walked_type {
    const std::uint16_t* weights;
    std::size_t size;
    bool failed;
};
// Appends the weights of the text's walk on a level to weights, as MDB_sort_compare walks the
// whole text, and sets failed. False, with nothing appended, where such walks do not decide
// the level: no open sort file, no such level, or a level walked from the end.
bool MDB_sort_walk(MDB_sort_ref_type sort, const char* text, unsigned level, std::vector<std::uint16_t>& weights,
                   bool& failed);
// Two texts walked on one level compared as MDB_sort_compare compares that level, length
// weights at most: for level 0, MDB_sort_compare(sort, a, b, length, 0).
std::uint8_t MDB_sort_compare_walked(const MDB_sort_walked_type& a, const MDB_sort_walked_type& b,
                                     std::uint32_t length);
// The first byte value with the same primary weight as byte.
std::uint8_t MDB_sort_fold(MDB_sort_ref_type sort, std::uint8_t byte);
// The start of the character before position in the text that starts at text_start.
const char* MDB_sort_previous(MDB_sort_ref_type sort, const char* position, const char* text_start);
