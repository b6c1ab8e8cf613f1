/*
 * Writes a trimmed copy of an index file that keeps only the chosen maps, and estimates how large
 * that copy will be. Trimmer_t hands each trim a fresh TrimWork_t, which reads the source header,
 * builds the table of kept maps with their new numbers, and computes an upper-bound size that
 * serves as the progress total. The work object then writes a provisional header and each section
 * in a fixed order through Output_t. Section() records each section's offset and length in the
 * output header, and the final header is written over the provisional one before the new file is
 * committed. Source bytes come through SourceWindow_t read-ahead or in pieces, and kept records
 * are found through the per-map lists in each map's block.
 */
#include "mdr/MDR_Trimmer.h"

#include "mdb/MDB_File.h"
#include "mdb/MDB_Mdr.h"
#include "mdr/MDR_TrimWork.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

namespace mdr {

namespace {

// Where each section's entry lies in the header, by section number; 0 is not used.
constexpr std::uint32_t kEntryAt[30] = {0,   29,  43,  57,  71,  85,  99,  113, 127, 141,
                                        155, 167, 181, 195, 209, 223, 232, 246, 258, 272,
                                        286, 300, 314, 328, 342, 356, 370, 384, 398, 412};

// Sections 10, 15 and 17 have no record-size field, so their flags follow the length directly at
// entry offset 8, not 10.
bool HasRecordSize(int section) { return section != 10 && section != 15 && section != 17; }

// A source of more than this many bytes per read goes through the reader's callbacks in pieces.
constexpr std::uint32_t kReadPiece = 0xF000;
// The read-ahead of a pass over a section's records.
constexpr std::uint32_t kWindowBytes = 1 << 16;
// Output bytes gathered before they go to the file.
constexpr std::size_t kOutputBuffer = 1 << 16;
// A trim reads its source in pieces of 64 KiB kept in memory, at most 64 MiB of the index and
// 1 MiB of its sort file: the writers walk sections in record order but fetch names and per-map
// lists all over the index, and the collation reads its weight tables a character at a time.
constexpr std::uint32_t kSourcePage = 1 << 16;
constexpr std::uint32_t kIndexPages = 1024;
constexpr std::uint32_t kSortPages = 16;

// The per-map list fields of a block: the list's offset field and its count field, and the
// section whose record numbers it holds.
struct ListField_t {
    // Byte offset, within the block's first 64 bytes, of a 4-byte field holding the list's offset
    // from the block's start.
    unsigned listAt;
    // Byte offset of the 4-byte count of numbers in the list.
    unsigned countAt;
    int section;
};
// Indexed by list kind 0 to 7, as KeptList checks; the first two kinds share count field 6 and
// both list section 11.
constexpr ListField_t kLists[8] = {{2, 6, 11}, {10, 6, 11}, {14, 18, 7}, {22, 26, 5},
                                   {30, 34, 6}, {38, 42, 20}, {46, 50, 21}, {54, 58, 22}};

// Reads a little-endian 32-bit field from a map's first 64 block bytes; every kLists offset plus 4
// stays within the 64 bytes.
std::uint32_t U32(const std::array<std::uint8_t, 64>& block, unsigned at) { return bin::GetU32(block.data() + at); }

} // namespace

// Gives the fewest bytes, up to 4, that hold x: 0 gives 0, 300 gives 2, and anything above
// 0xFFFFFF gives 4, even past 32 bits.
unsigned Bytes0(std::uint64_t x)
{
    if (x == 0)
        return 0;
    if (x <= 0xFF)
        return 1;
    if (x <= 0xFFFF)
        return 2;
    if (x <= 0xFFFFFF)
        return 3;
    return 4;
}

// Same as Bytes0, but zero still takes one byte.
unsigned Bytes1(std::uint64_t x) { return x == 0 ? 1 : Bytes0(x); }

// ---- Header ----

std::uint32_t Header_t::Offset(int section) const
{
    // An entry holds the offset (4 bytes), then the length (4), then the record size (2) where the
    // section has one, then the flags.
    return static_cast<std::uint32_t>(bin::GetLE(&m_bytes[kEntryAt[section]], 4));
}

std::uint32_t Header_t::Length(int section) const
{
    return static_cast<std::uint32_t>(bin::GetLE(&m_bytes[kEntryAt[section] + 4], 4));
}

// Sections without a record-size field report 0, which makes their Count 0.
std::uint16_t Header_t::RecordSize(int section) const
{
    return HasRecordSize(section) ? static_cast<std::uint16_t>(bin::GetLE(&m_bytes[kEntryAt[section] + 8], 2)) : 0;
}

std::uint32_t Header_t::Flags(int section) const
{
    // Section 15's flags are a single byte.
    if (section == 15)
        return m_bytes[kEntryAt[section] + 8];
    const unsigned at = kEntryAt[section] + (HasRecordSize(section) ? 10 : 8);
    return static_cast<std::uint32_t>(bin::GetLE(&m_bytes[at], 4));
}

// Record count is the length divided by the record size, truncated: a length of 100 with 14-byte
// records gives 7.
std::uint32_t Header_t::Count(int section) const
{
    const std::uint16_t size = RecordSize(section);
    return size == 0 ? 0 : Length(section) / size;
}

void Header_t::SetOffset(int section, std::uint32_t offset) { bin::PutLE(&m_bytes[kEntryAt[section]], offset, 4); }
void Header_t::SetLength(int section, std::uint32_t length) { bin::PutLE(&m_bytes[kEntryAt[section] + 4], length, 4); }

// Skipped for sections without the field, so their flags, which sit at offset 8, are not
// overwritten.
void Header_t::SetRecordSize(int section, std::uint16_t size)
{
    if (HasRecordSize(section))
        bin::PutLE(&m_bytes[kEntryAt[section] + 8], size, 2);
}

void Header_t::SetFlags(int section, std::uint32_t flags)
{
    if (section == 15) {
        m_bytes[kEntryAt[section] + 8] = static_cast<std::uint8_t>(flags);
        return;
    }
    bin::PutLE(&m_bytes[kEntryAt[section] + (HasRecordSize(section) ? 10 : 8)], flags, 4);
}

// Zeroes every field of the entry, including the one-byte flags of section 15.
void Header_t::Clear(int section)
{
    SetOffset(section, 0);
    SetLength(section, 0);
    SetRecordSize(section, 0);
    SetFlags(section, 0);
}

// ---- Output ----

void Output_t::Open(const std::filesystem::path& path)
{
    // Exclusive and beside the target: nothing of the target changes until the rename.
    if (m_file.Create(path, 0644) != 0)
        throw Assert_t(GLO_HERE);
    // Buffer is sized once; m_position counts every byte accepted since Open, not only the flushed
    // ones.
    m_buffer.resize(kOutputBuffer);
    m_used = 0;
    m_position = 0;
    m_open = true;
}

void Output_t::Flush()
{
    // Nothing is buffered, so there is no call to the file.
    if (m_used == 0)
        return;
    const int code = m_file.Write(m_buffer.data(), m_used);
    // Buffer is emptied before the result is checked, so a failed write loses these bytes and then
    // throws.
    m_used = 0;
    if (code != 0)
        throw Exception_t(GLO_HERE, std::string("write: ") + std::strerror(code));
}

void Output_t::Write(const void* bytes, std::size_t n)
{
    if (!m_open)
        throw Assert_t(GLO_HERE);
    // A write of 64 KiB or more could never fit in the buffer, so it is refused outright.
    if (n >= 0x10000)
        throw Assert_t(GLO_HERE);
    // Flushes first so the copy below always fits.
    if (m_used + n > kOutputBuffer)
        Flush();
    std::memcpy(m_buffer.data() + m_used, bytes, n);
    m_used += n;
    m_position += n;
}

// Writes value little-endian in its low width bytes; a width of 0 advances nothing.
void Output_t::WriteNumber(std::uint64_t value, unsigned width)
{
    if (!m_open)
        throw Assert_t(GLO_HERE);
    if (width > 8)
        throw Assert_t(GLO_HERE);
    if (m_used + width > kOutputBuffer)
        Flush();
    // Eight bytes in one store where the buffer has room: those past the width lie beyond what
    // is used, and the next write covers them.
    if (m_used + 8 <= kOutputBuffer)
        bin::PutU64(m_buffer.data() + m_used, value);
    else
        bin::PutLE(m_buffer.data() + m_used, value, width);
    m_used += width;
    m_position += width;
}

// Patches bytes already written without moving m_position; the flush comes first so buffered bytes
// reach the file before the patch. Trim uses it to put the final header at offset 0.
void Output_t::WriteAt(std::uint64_t position, const void* bytes, std::size_t n)
{
    if (!m_open)
        throw Assert_t(GLO_HERE);
    Flush();
    if (const int code = m_file.WriteAt(static_cast<std::int64_t>(position), bytes, n))
        throw Exception_t(GLO_HERE, std::string("write: ") + std::strerror(code));
}

void Output_t::Commit()
{
    Flush();
    // m_open is cleared before the file commit, so any later Write throws even if the commit
    // fails.
    m_open = false;
    if (const int code = m_file.Commit())
        throw Exception_t(GLO_HERE, std::string("close: ") + std::strerror(code));
}

// Drops buffered bytes and hands the file to its Discard; it is noexcept so it can run while an
// exception unwinds.
void Output_t::Discard() noexcept
{
    m_used = 0;
    m_open = false;
    m_file.Discard();
}

// ---- Short-prefix entries ----

void PrefixCollector_t::Add(const char* name, std::uint32_t number, bool forced)
{
    // An entry is pushed only when forced, when there are none yet, or when name differs from the
    // last stored prefix in its first m_characters characters under the sort's collation.
    if (!forced && !m_entries.empty()) {
        // The result is cached by name and entry count, so repeated calls with one name against
        // one last entry run the collation once.
        if (m_comparedEntries != m_entries.size() || m_compared != name) {
            m_compared = name;
            m_comparedEntries = m_entries.size();
            m_comparedAlike = MDB_sort_compare(m_sort, name, m_entries.back().first.data(), m_characters, 0) == 0;
        }
        if (m_comparedAlike)
            return;
    }
    Push(name, number);
}

void PrefixCollector_t::Add(MDB_sort_key_type& name, std::uint32_t number, bool forced)
{
    // Compares against m_entryKey, the key Push builds from the last stored prefix.
    if (!forced && !m_entries.empty() && MDB_sort_compare_keys(m_sort, name, m_entryKey, m_characters, 0) == 0)
        return;
    Push(name.text.c_str(), number);
}

void PrefixCollector_t::Add(const std::string& name, const MDB_sort_walked_type& walked, std::uint32_t number,
                            bool forced)
{
    if (!forced && !m_entries.empty()) {
        // The last entry's weights are walked once per entry, lazily; Push clears m_entryWalked
        // for each new entry.
        if (!m_entryWalked) {
            m_entryWeights.clear();
            m_entryWalks = MDB_sort_walk(m_sort, m_entryKey.text.c_str(), 0, m_entryWeights, m_entryFailed);
            m_entryWalked = true;
        }
        // When the walk of the stored prefix failed, the text comparison is used instead of the
        // walked weights.
        const std::uint8_t result =
            m_entryWalks
                ? MDB_sort_compare_walked(walked, {m_entryWeights.data(), m_entryWeights.size(), m_entryFailed},
                                          m_characters)
                : MDB_sort_compare(m_sort, name.c_str(), m_entryKey.text.c_str(), m_characters, 0);
        if (result == 0)
            return;
    }
    Push(name.c_str(), number);
}

void PrefixCollector_t::Push(const char* name, std::uint32_t number)
{
    // Copies at most m_characters bytes, stopping at a NUL, into a zeroed 16-byte array, so
    // shorter names stay NUL-padded.
    std::pair<std::array<char, 16>, std::uint32_t> entry{{}, number};
    for (unsigned i = 0; i < m_characters && name[i] != '\0'; ++i)
        entry.first[i] = name[i];
    m_entries.push_back(entry);
    // strnlen keeps the key within the array even when all 16 bytes are used. Later comparisons
    // run against this truncated prefix, not the full name.
    m_entryKey = MDB_sort_key_type{std::string(entry.first.data(), strnlen(entry.first.data(), entry.first.size())), {}};
    m_entryWalked = false;
}

// ---- The trimmer ----

Trimmer_t::Trimmer_t(const MDB_mdr_info_type& source) : m_work(std::make_unique<TrimWork_t>(source)) {}

Trimmer_t::~Trimmer_t() = default;

// Runs on the long-lived work object, whose tables stay with it until the next estimate.
std::uint32_t Trimmer_t::EstimateSize(const std::vector<std::uint32_t>& mapIds)
{
    return m_work->EstimateSize(mapIds);
}

void Trimmer_t::Trim(const std::filesystem::path& path, const std::vector<std::uint32_t>& mapIds,
                     ProgressCallback_t callback, void* user)
{
    // Every table of a trim is built afresh and goes with it; a new file not committed goes too.
    TrimWork_t(m_work->m_src).Trim(path, mapIds, callback, user);
}

// Requires an open index and takes the file size once; every later read is checked against it.
TrimWork_t::TrimWork_t(const MDB_mdr_info_type& source) : m_src(source)
{
    if (!MDB_file_is_open(&m_src.mdr_file))
        throw Assert_t(GLO_HERE);
    m_fileSize = MDB_file_size(&m_src.mdr_file);
    // Wide sort is set only when a sort file is open and any of bits 10 to 12 of the sort flags is
    // set. It drops the section-11 string-offset check, the short-prefix estimate and two of the
    // estimate margins.
    m_wideSort = MDB_file_is_open(&m_src.sort_file) && (m_src.sort.flags & 0x1C00) != 0;
}

void TrimWork_t::Read(std::uint64_t position, void* buffer, std::uint32_t length, SourceWindow_t* ahead)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // Reads are refused past the size known at construction, before any window or piece is tried.
    if (position + length > m_fileSize)
        throw Exception_t(GLO_HERE, "read past the end of the index");
    std::uint32_t available = 0;
    // The window is tried only when the read fits in it and ends within the signed 32-bit range
    // the file calls take.
    if (ahead != nullptr && length <= kWindowBytes &&
        position + length <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        if (const std::uint8_t* held = ahead->At(m_src.mdr_file, position, length, available)) {
            std::memcpy(bytes, held, length);
            return;
        }
    // Otherwise the bytes are read in pieces of at most kReadPiece, since MDB_file_read takes a
    // 16-bit length. For example, 0x20000 bytes become two pieces of 0xF000 and one of 0x2000.
    while (length > 0) {
        const std::uint32_t piece = std::min(length, kReadPiece);
        if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
            MDB_file_read(&m_src.mdr_file, static_cast<std::int32_t>(position), bytes,
                          static_cast<std::uint16_t>(piece)) != MDB_OK)
            throw Exception_t(GLO_HERE, "read failed");
        position += piece;
        bytes += piece;
        length -= piece;
    }
}

// Returns a pointer to need bytes at position, refilling the window on a miss, or nullptr when
// they cannot be held. available receives the bytes from position to the window's end.
const std::uint8_t* SourceWindow_t::At(MDB_file_type& file, std::uint64_t position, std::uint32_t need,
                                       std::uint32_t& available)
{
    if (position < m_start || position + need > m_start + m_size) {
        // Windows on multiples of their size hold whole blocks of the image, read in one run
        // without its block cache; one for bytes that cross such a line starts at their block.
        const std::uint64_t fileSize = MDB_file_size(&file);
        // For a window of 65536 bytes, position 70000 normally starts the window at 65536.
        std::uint64_t start = position & ~std::uint64_t{kWindowBytes - 1};
        if (position + need > start + kWindowBytes)
            start = position & ~std::uint64_t{MDB_BLOCK_SIZE - 1};
        // The window is cut at the end of the file; a start at or past the end gives n = 0.
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kWindowBytes, fileSize - std::min(start, fileSize)));
        // Window is marked empty before the read, so a failed or refused refill leaves no stale
        // bytes behind.
        m_size = 0;
        // Bytes that run past the end of the file, or past a window started at their block, cannot
        // be held.
        if (position + need > start + n)
            return nullptr;
        m_bytes.resize(kWindowBytes);
        if (MDB_file_read_direct(&file, static_cast<std::uint32_t>(start), m_bytes.data(), n) != MDB_OK)
            return nullptr;
        m_start = start;
        m_size = n;
    }
    available = static_cast<std::uint32_t>(m_start + m_size - position);
    return m_bytes.data() + (position - m_start);
}

void TrimWork_t::CheckSection(int section) const
{
    // A section with a length but record size 0 would report no records, so it is rejected.
    if (m_in.Length(section) != 0 && HasRecordSize(section) && m_in.RecordSize(section) == 0)
        throw Exception_t(GLO_HERE, "section " + std::to_string(section) + " has a length but no record size");
    // Sum is taken in 64 bits, so an offset and length near 4 GiB cannot wrap past the check.
    if (std::uint64_t{m_in.Offset(section)} + m_in.Length(section) > m_fileSize)
        throw Exception_t(GLO_HERE, "section " + std::to_string(section) + " lies past the end of the index");
}

void TrimWork_t::ReadRecord(int section, std::uint32_t number, std::vector<std::uint8_t>& buffer,
                            SourceWindow_t* ahead)
{
    const std::uint16_t size = m_in.RecordSize(section);
    // Records are numbered from 1.
    if (number == 0 || number > m_in.Count(section))
        throw Exception_t(GLO_HERE,
                          "record " + std::to_string(number) + " is not in section " + std::to_string(section));
    buffer.resize(size);
    // With 14-byte records, record 3 starts 28 bytes into the section.
    Read(m_in.Offset(section) + std::uint64_t{size} * (number - 1), buffer.data(), size, ahead);
}

void TrimWork_t::Write(const void* bytes, std::size_t n) { m_output.Write(bytes, n); }

void TrimWork_t::WriteNumber(std::uint64_t value, unsigned width) { m_output.WriteNumber(value, width); }

// m_renumber maps a 1-based source map number to its 1-based position among the kept maps, with 0
// for a dropped map. A reference to a dropped or out-of-range map throws.
std::uint32_t TrimWork_t::NewMap(std::uint32_t oldMap) const
{
    if (oldMap == 0 || oldMap >= m_renumber.size() || m_renumber[oldMap] == 0)
        throw Exception_t(GLO_HERE, "a record of a kept map names map " + std::to_string(oldMap));
    return m_renumber[oldMap];
}

// Map numbers are written in the width that holds the kept-map count.
void TrimWork_t::WriteMap(std::uint32_t oldMap) { WriteNumber(NewMap(oldMap), m_w1New); }

// Section starts at start and runs to the current output position. Both must fit in the header's
// 4-byte fields, hence the limit.
void TrimWork_t::EnterSection(int section, std::uint64_t start)
{
    const std::uint64_t end = m_output.Position();
    if (end > 0xFFFFFFFFu)
        throw Exception_t(GLO_HERE, "the trimmed index would exceed 4 GiB");
    m_out.SetOffset(section, static_cast<std::uint32_t>(start));
    m_out.SetLength(section, static_cast<std::uint32_t>(end - start));
}

void TrimWork_t::Report(std::uint64_t position)
{
    if (m_callback == nullptr)
        return;
    // The estimate never falls below the 426-byte header, so a total under 10 cannot come from
    // EstimateSize.
    if (m_total / 10 == 0)
        throw Assert_t(GLO_HERE);
    // Divides both sides by 10 before multiplying by 100, keeping the product small. A total of
    // 1000 and position 500 give 50 * 100 / 100 = 50. The result is capped at 100.
    const std::uint64_t percent = std::min<std::uint64_t>(position / 10 * 100 / (m_total / 10), 100);
    m_lastPercent = static_cast<unsigned>(percent);
    // A false return from the callback cancels the trim through Abort_t.
    if (!m_callback(m_lastPercent, m_user))
        throw Abort_t();
}

void TrimWork_t::Progress()
{
    if (m_callback == nullptr || m_total / 10 == 0)
        return;
    const std::uint64_t position = m_output.Position();
    const std::uint64_t percent = std::min<std::uint64_t>(position / 10 * 100 / (m_total / 10), 100);
    // Reports only when the whole percent changes, so this path calls back at most once per
    // percent.
    if (percent != m_lastPercent)
        Report(position);
}

// Looks up the string at offset through the library's record-text call. The 151-byte limit on a
// zeroed 152-byte buffer leaves a NUL at the end; the result is false when the lookup fails.
bool TrimWork_t::StringText(std::uint32_t offset, std::array<char, 152>& text)
{
    MDB_mdr_text_source_type source{};
    source.number = offset;
    source.string_offset = offset;
    text.fill(0);
    return MDB_get_record_text(&m_src, &source, MDB_MDR_TEXT_STRING, text.data(), 151, 0) == MDB_OK;
}

// ---- Source header and map table ----

namespace {

void ReadSourceHeader(TrimWork_t& w)
{
    // Both headers are reset, so nothing of an earlier estimate survives.
    w.m_in = Header_t();
    w.m_out = Header_t();
    std::uint8_t length[2];
    w.Read(0, length, 2);
    const std::uint16_t headerLength = static_cast<std::uint16_t>(bin::GetLE(length, 2));
    // The first section entry starts at byte 29, so a shorter header holds no entries.
    if (headerLength < 29)
        throw Exception_t(GLO_HERE, "the index header is too short");
    // Fields past the header's 426 bytes are none of the trimmer's.
    const std::uint32_t kept = std::min<std::uint32_t>(headerLength, Header_t::Size);
    w.Read(0, w.m_in.Bytes().data(), kept);
    // An entry the header does not hold whole is not there.
    for (int section = 1; section <= 29; ++section) {
        const std::uint32_t size = HasRecordSize(section) ? 14 : section == 15 ? 9 : 12;
        if (kEntryAt[section] + size > kept) {
            std::fill(w.m_in.Bytes().begin() + kEntryAt[section], w.m_in.Bytes().end(), 0);
            break;
        }
    }
    w.m_out = w.m_in;
    // The output always carries the full-size header, so its length field is set to
    // Header_t::Size.
    bin::PutLE(w.m_out.Bytes().data(), Header_t::Size, 2);
    // This is 4 when section 15 is longer than 0xFFFFFF bytes, else 3. The estimate subtracts it
    // with m_w1 from source record sizes.
    w.m_w2 = w.m_in.Length(15) > 0xFFFFFF ? 4 : 3;
    // Regions are skipped when bit 0x800 of section 21's flags is set or section 23 has no
    // records; countries use section 22's flags and section 24 in the same way.
    w.m_regionSkipped = (w.m_in.Flags(21) & 0x800) != 0 || w.m_in.Count(23) == 0;
    w.m_countrySkipped = (w.m_in.Flags(22) & 0x800) != 0 || w.m_in.Count(24) == 0;

    // Names are read by string offset: sections that lack them cannot be trimmed.
    const auto refuse = [](int section) {
        throw Exception_t(GLO_HERE, "section " + std::to_string(section) + " carries no string offsets");
    };
    // Each non-empty section listed must have bit 0x1 set. For 20, bit 0x800 also passes; for 21
    // and 22, bit 0x1000 does.
    if (w.m_in.Length(7) != 0 && (w.m_in.Flags(7) & 0x1) == 0)
        refuse(7);
    if (w.m_in.Length(20) != 0 && (w.m_in.Flags(20) & 0x800) == 0 && (w.m_in.Flags(20) & 0x1) == 0)
        refuse(20);
    for (int section : {21, 22})
        if (w.m_in.Length(section) != 0 && (w.m_in.Flags(section) & 0x1000) == 0 &&
            (w.m_in.Flags(section) & 0x1) == 0)
            refuse(section);
    // Section 11 is checked only without a wide sort, and against bit 0x2.
    if (!w.m_wideSort && w.m_in.Length(11) != 0 && (w.m_in.Flags(11) & 0x2) == 0)
        refuse(11);
}

void BuildMapTable(TrimWork_t& w, const std::vector<std::uint32_t>& ids)
{
    w.CheckSection(1);
    const std::uint32_t n = w.m_in.Count(1);
    const std::uint16_t size = w.m_in.RecordSize(1);
    // Each map record must hold the 4-byte id and the 4-byte block offset that follows it.
    if (size < 8)
        throw Exception_t(GLO_HERE, "map records without their block offsets");
    w.m_sourceMaps = n;
    // The width that holds any source map number, as the name records store it.
    w.m_w1 = Bytes0(n);
    w.m_maps.clear();
    w.m_blocks.clear();
    // One slot per source map plus slot 0, since map numbers start at 1.
    w.m_renumber.assign(std::size_t{n} + 1, 0);
    const std::set<std::uint32_t> wanted(ids.begin(), ids.end());
    // The ids must be distinct; a repeated id trips this assertion.
    if (wanted.size() != ids.size())
        throw Assert_t(GLO_HERE);
    std::vector<std::uint8_t> record;
    for (std::uint32_t i = 1; i <= n; ++i) {
        w.ReadRecord(1, i, record, &w.m_window);
        const std::uint32_t id = static_cast<std::uint32_t>(bin::GetLE(record.data(), 4));
        if (wanted.count(id) == 0)
            continue;
        TrimWork_t::MapEntry_t entry;
        entry.oldNumber = i;
        entry.id = id;
        entry.blockOffset = static_cast<std::uint32_t>(bin::GetLE(record.data() + 4, 4));
        std::uint8_t length[2];
        // The block begins with its own 2-byte length.
        w.Read(entry.blockOffset, length, 2, &w.m_blockWindow);
        // Only the block's first 64 bytes mean anything to the trimmer.
        const auto blockBytes = static_cast<std::uint32_t>(bin::GetLE(length, 2));
        // Blocks shorter than 64 bytes fill only part of entry.block.
        const std::uint32_t copied = std::min<std::uint32_t>(blockBytes, 64);
        w.Read(entry.blockOffset, entry.block.data(), copied, &w.m_blockWindow);
        std::uint32_t available = 0;
        // m_keepBlocks is set only by Trim, so an estimate keeps no block bytes. A block the
        // window cannot hold is simply not stored, and KeptList then reads its lists from the
        // source.
        if (w.m_keepBlocks)
            if (const std::uint8_t* bytes = w.m_blockWindow.At(w.m_src.mdr_file, entry.blockOffset, blockBytes, available)) {
                entry.stored = static_cast<std::uint32_t>(w.m_blocks.size());
                entry.storedBytes = blockBytes;
                w.m_blocks.insert(w.m_blocks.end(), bytes, bytes + blockBytes);
            }
        w.m_maps.push_back(entry);
        // New numbers follow source order. Keeping the maps at source numbers 2 and 4 of 5 gives
        // m_renumber[2] = 1 and m_renumber[4] = 2.
        w.m_renumber[i] = static_cast<std::uint32_t>(w.m_maps.size());
    }
    // Every id must match exactly one map record: an unknown id leaves too few entries, and an id
    // on two records gives too many.
    if (w.m_maps.size() != ids.size())
        throw Assert_t(GLO_HERE);
    w.m_w1New = Bytes0(ids.size());
}

// Sorts record numbers of 1 to records. A list names each record once at most: a bitmap of the
// records orders it in one pass when it has no more words than the list has numbers; a number
// named twice (a damaged index) leaves it to the sort, which keeps both.
void SortNumbers(std::vector<std::uint32_t>& list, std::uint32_t records)
{
    // One word per 64 numbers, plus one, so the index for the number records itself fits. With
    // 1000 records that makes 16 words, and a list of 10 numbers takes std::sort instead.
    const std::size_t words = std::size_t{records} / 64 + 1;
    if (words > list.size()) {
        std::sort(list.begin(), list.end());
        return;
    }
    std::vector<std::uint64_t> seen(words);
    for (const std::uint32_t number : list) {
        std::uint64_t& word = seen[number / 64];
        const std::uint64_t bit = std::uint64_t{1} << (number % 64);
        if ((word & bit) != 0) {
            std::sort(list.begin(), list.end());
            return;
        }
        word |= bit;
    }
    // The list is rebuilt in ascending order from the bits: countr_zero finds the lowest set bit,
    // and word &= word - 1 clears it.
    list.clear();
    for (std::size_t i = 0; i < words; ++i)
        for (std::uint64_t word = seen[i]; word != 0; word &= word - 1)
            list.push_back(static_cast<std::uint32_t>(i * 64 + static_cast<unsigned>(std::countr_zero(word))));
}

// Adds a list kind's count over the kept maps, unchecked, for the estimate only.
std::uint64_t SumCounts(const TrimWork_t& w, unsigned kind)
{
    std::uint64_t sum = 0;
    for (const TrimWork_t::MapEntry_t& map : w.m_maps)
        sum += U32(map.block, kLists[kind].countAt);
    return sum;
}

std::int64_t Term(std::int64_t perRecord, std::uint64_t records)
{
    // A per-record size that comes out negative counts as nothing.
    return std::max<std::int64_t>(perRecord, 0) * static_cast<std::int64_t>(records);
}

} // namespace

// Gathers the source record numbers that the kept maps' blocks list for one kind, checks them, and
// returns them sorted ascending.
std::vector<std::uint32_t> TrimWork_t::KeptList(unsigned kind)
{
    if (kind > 7)
        throw Assert_t(GLO_HERE);
    const int section = kLists[kind].section;
    CheckSection(section);
    const std::uint32_t records = m_in.Count(section);
    const unsigned width = Bytes0(records);
    // A list of a valid index names each record of its section for one map only.
    std::uint64_t total = 0;
    for (const MapEntry_t& map : m_maps) {
        const std::uint32_t count = U32(map.block, kLists[kind].countAt);
        // Each count and the running total are held to the section's record count, so the reserve
        // below is bounded by it.
        if (count > records || (total += count) > records)
            throw Exception_t(GLO_HERE, "the map blocks list more records than section " + std::to_string(section) +
                                              " holds");
    }
    std::vector<std::uint32_t> list;
    // An empty section has no record widths; nothing can be listed from it (checked above).
    if (total == 0)
        return list;
    list.reserve(static_cast<std::size_t>(total));
    std::vector<std::uint8_t> chunk;
    for (const MapEntry_t& map : m_maps) {
        std::uint32_t count = U32(map.block, kLists[kind].countAt);
        // The list's field is an offset from the block's start.
        std::uint64_t at = std::uint64_t{map.blockOffset} + U32(map.block, kLists[kind].listAt);
        // Chunks are the largest multiple of the width up to 4096 bytes: width 3 gives 4095 bytes,
        // or 1365 numbers.
        const std::uint32_t perChunk = 4096 / width * width;
        while (count > 0) {
            const std::uint32_t numbers = std::min(count, perChunk / width);
            const std::uint32_t bytes = numbers * width;
            chunk.resize(bytes);
            // From the kept block where it holds the list, else from the source (which fails as it should).
            if (at >= map.blockOffset && at + bytes <= std::uint64_t{map.blockOffset} + map.storedBytes)
                std::memcpy(chunk.data(), m_blocks.data() + map.stored + (at - map.blockOffset), bytes);
            else
                Read(at, chunk.data(), bytes, &m_blockWindow);
            for (std::uint32_t i = 0; i < numbers; ++i) {
                const auto number =
                    static_cast<std::uint32_t>(bin::GetLE(chunk.data() + std::size_t{i} * width, width));
                // Every listed number must lie in 1 to the section's record count.
                if (number == 0 || number > records)
                    throw Exception_t(GLO_HERE,
                                      "a map block names record " + std::to_string(number) + " of section " +
                                          std::to_string(section));
                list.push_back(number);
            }
            count -= numbers;
            at += std::uint64_t{numbers} * width;
        }
    }
    SortNumbers(list, records);
    return list;
}

// Counts the records of a name section whose leading m_w1-byte map number names a kept map.
std::uint64_t TrimWork_t::KeptNameRecords(int section)
{
    CheckSection(section);
    const std::uint32_t records = m_in.Count(section);
    const std::uint32_t size = m_in.RecordSize(section);
    // A record too short to name its map counts as kept.
    if (size < m_w1)
        return records;
    // The records lie one after another; they are read nearly a window's worth at a time (what
    // fits in the window from the block a read starts in), and only the map number that starts
    // each is looked at.
    const std::uint32_t perRead = std::max<std::uint32_t>(1, (kWindowBytes - MDB_BLOCK_SIZE) / size);
    std::vector<std::uint8_t> chunk;
    std::uint64_t kept = 0;
    for (std::uint32_t first = 0; first < records; first += perRead) {
        const std::uint32_t count = std::min(perRead, records - first);
        chunk.resize(std::size_t{count} * size);
        Read(m_in.Offset(section) + std::uint64_t{size} * first, chunk.data(), count * size, &m_window);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t map = bin::GetLE(chunk.data() + std::size_t{i} * size, m_w1);
            // Map numbers of 0, or past the source maps, are not counted.
            if (map < m_renumber.size() && m_renumber[map] != 0)
                ++kept;
        }
    }
    return kept;
}

// Reads the header and builds the map table afresh, then adds up a bound on the trimmed size. Trim
// uses the result as its progress total.
std::uint32_t TrimWork_t::EstimateSize(const std::vector<std::uint32_t>& ids)
{
    ReadSourceHeader(*this);
    // Section 1's flags must have bit 0x1 set.
    if ((m_in.Flags(1) & 0x1) == 0)
        throw Assert_t(GLO_HERE);
    BuildMapTable(*this, ids);
    for (int section : {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29})
        CheckSection(section);

    // Kept-record counts for each list kind, taken from the kept maps' blocks.
    const std::uint64_t n11 = SumCounts(*this, ListPoints), n7 = SumCounts(*this, ListStreets),
                        n5 = SumCounts(*this, ListCities), n6 = SumCounts(*this, ListZips),
                        n20 = SumCounts(*this, ListStreetsByCity), n21 = SumCounts(*this, ListStreetsByRegion),
                        n22 = SumCounts(*this, ListStreetsByCountry);
    const std::int64_t w1New = m_w1New, w1 = m_w1, w2 = m_w2;
    const std::uint32_t f7 = m_in.Flags(7), f8 = m_in.Flags(8), f11 = m_in.Flags(11), f12 = m_in.Flags(12);
    // Bits 6 to 8 of section 7's flags, or 4 when they are zero.
    const std::int64_t partial = (f7 >> 6) & 7 ? (f7 >> 6) & 7 : 4;

    // Fixed part: the full header, a 4-byte id per kept map, and sections 2 to 4 at their source
    // length.
    std::int64_t s = 426 + 4 * static_cast<std::int64_t>(ids.size()) + m_in.Length(2) + m_in.Length(3) +
                     m_in.Length(4);
    s += Term(w1New + (m_in.Flags(5) & 3) + Bytes0(n20) + 4, n5);
    s += Term(w1New + (m_in.Flags(6) & 3) + 1, n6);
    // A street record's source size, with the source map number and the m_w2 field swapped for the
    // new map width, plus 4 when bits 6 to 8 of section 7's flags are clear.
    const std::int64_t streetRecord = w1New + m_in.RecordSize(7) - w2 - w1 + ((f7 & 0x1C0) == 0 ? 4 : 0);
    s += Term(streetRecord, n7);
    std::int64_t streetPrefixes = 0, pointPrefixes = 0;
    // One sparse entry per spacing of low-byte × 1024 records. With a low byte of 2 and 5000
    // streets, 5000 / 2048 + 1 gives 3 entries of number width plus prefix length.
    if (const std::uint64_t c = std::uint64_t{f8 & 0xFF} * 1024; c != 0 && n7 != 0)
        streetPrefixes = static_cast<std::int64_t>((Bytes0(n7) + ((f8 >> 8) & 0xFF)) * (n7 / c + 1));
    s += streetPrefixes;
    s += (f11 & 0x1) != 0 ? Term(w1New + 8 + ((f11 >> 2) & 3), n11) : Term(w1New + 6, n11);
    if (const std::uint64_t c = std::uint64_t{f12 & 0xFF} * 1024; c != 0)
        pointPrefixes = static_cast<std::int64_t>((Bytes0(n11) + ((f12 >> 8) & 0xFF)) * (n11 / c + 1));
    s += pointPrefixes;
    s += static_cast<std::int64_t>(n11 * (Bytes0(2 * n11) + 1));
    if (m_in.RecordSize(9) != 0)
        s += static_cast<std::int64_t>(std::uint64_t{m_in.Count(9)} * (Bytes0(n11) + 1));
    // A street list whose flags carry the compact bit gets a fixed record size; any other copies
    // the street-record arithmetic from its own record size and flags.
    const auto streetsBy = [&](int section, std::uint64_t count, std::uint32_t compact) {
        const std::uint32_t flags = m_in.Flags(section);
        if ((flags & compact) != 0)
            return Term(w1New + ((f7 >> 5) & 1) + 3 + partial, count);
        return Term(w1New + m_in.RecordSize(section) - w2 - w1 + ((flags & 0x38) == 0 ? 4 : 0), count);
    };
    const std::int64_t byCity = streetsBy(20, n20, 0x800);
    const std::int64_t byRegion = m_regionSkipped ? 0 : streetsBy(21, n21, 0x1000);
    const std::int64_t byCountry = m_countrySkipped ? 0 : streetsBy(22, n22, 0x1000);
    s += byCity + byRegion + byCountry;

    // Sections 23 to 27 are estimated by the share of maps kept: keeping 3 of 12 maps counts 250
    // bytes of a 1000-byte section.
    const double r = m_sourceMaps == 0 ? 0.0 : static_cast<double>(ids.size()) / m_sourceMaps;
    const auto share = [&](int section) { return static_cast<std::int64_t>(std::trunc(r * m_in.Length(section))); };
    std::int64_t regionLists = 0, countryLists = 0;
    if (!m_regionSkipped)
        regionLists = share(27) + share(23) + m_in.Length(28);
    if (!m_countrySkipped) {
        countryLists = share(25) + share(24) + m_in.Length(29);
        if (!m_regionSkipped)
            countryLists += share(26);
    }
    s += regionLists + countryLists;
    // Margins compound on the running total: 15%, then 7.5% for regions and 7.5% for countries
    // when they are kept and there is no wide sort.
    s += static_cast<std::int64_t>(std::trunc(static_cast<double>(s) * 0.15));
    if (!m_regionSkipped && !m_wideSort)
        s += static_cast<std::int64_t>(std::trunc(static_cast<double>(s) * 0.075));
    if (!m_countrySkipped && !m_wideSort)
        s += static_cast<std::int64_t>(std::trunc(static_cast<double>(s) * 0.075));
    const std::int64_t typeCodes = static_cast<std::int64_t>(
        (std::uint64_t{m_in.Count(2)} + m_in.Count(3) + m_in.Count(4)) * (Bytes0(2 * n11) + 1));
    s += typeCodes;
    s += static_cast<std::int64_t>(n11 * Bytes0(2 * n11));

    // The terms above are shares and margins; what they can miss is added, each part bounded by
    // the counts of the kept maps, so that the estimate is never below what Trim writes.
    const auto bytes1 = [](std::uint64_t x) { return std::int64_t{std::max(1u, Bytes0(x))}; };
    const auto beyond = [](std::int64_t bound, std::int64_t counted) { return std::max<std::int64_t>(bound - counted, 0); };
    std::int64_t more = 0;
    // Section 17: at most one short-prefix entry per record of each indexed section, behind a
    // length of at most 4 bytes and the header word.
    if (!m_wideSort) {
        // Each subsection adds 6 bytes for its length and header word, plus a prefix and a number
        // per kept record, or nothing when the section keeps none.
        const auto subsection = [&](std::uint64_t records, std::int64_t prefixBytes) -> std::int64_t {
            return records == 0 ? 0 : 6 + (prefixBytes + bytes1(records)) * static_cast<std::int64_t>(records);
        };
        more += subsection(n7, 4) + subsection(n5, 2) + subsection(n11, 4);
        if (!m_regionSkipped)
            more += subsection(n21, 4);
        if (!m_countrySkipped)
            more += subsection(n22, 4);
    }
    // Sparse prefix indexes, whatever their spacing: an entry per source record at most, and
    // after the first one per more than nine tenths of the spacing in kept records.
    const auto sparse = [&](int section, std::uint64_t kept) -> std::int64_t {
        const std::uint32_t records = m_in.Count(section);
        if (records < 2 || kept == 0)
            return 0;
        const std::uint32_t flags = m_in.Flags(section);
        const auto threshold =
            static_cast<std::uint64_t>(std::trunc(0.9 * static_cast<double>(std::uint64_t{flags & 0xFF} * 1024)));
        const std::uint64_t entries = std::min<std::uint64_t>(records, 1 + kept / (threshold + 1));
        return static_cast<std::int64_t>((std::uint64_t{flags >> 8} + static_cast<std::uint64_t>(bytes1(kept))) * entries);
    };
    more += beyond(sparse(8, n7), streetPrefixes) + beyond(sparse(12, n11), pointPrefixes);
    // The street lists take the records of section 7.
    more += beyond(Term(streetRecord, n20), byCity);
    if (!m_regionSkipped)
        more += beyond(Term(streetRecord, n21), byRegion);
    if (!m_countrySkipped)
        more += beyond(Term(streetRecord, n22), byCountry);
    // Type codes: a record per code, each code a group's subtype, and the closing record.
    if (m_in.RecordSize(19) != 0 && m_in.RecordSize(9) != 0 && n11 != 0) {
        // Codes are bounded by the kept points and by 256 per section-9 record.
        const std::uint64_t codes = std::min<std::uint64_t>(n11, std::uint64_t{m_in.Count(9)} * 256);
        more += beyond(static_cast<std::int64_t>(codes + 1) * (2 + bytes1(n11)), typeCodes);
    }
    // Region and country names, their indexes and the city lists: the kept maps may hold more
    // than their share. An index record stays only with a kept name record in its range.
    const std::int64_t cityLists = static_cast<std::int64_t>(n5) * bytes1(n5);
    // Name records are counted exactly from the source rather than by share.
    const std::uint64_t regionNames = m_regionSkipped ? 0 : KeptNameRecords(23);
    const std::int64_t regionIndex = std::min<std::int64_t>(m_in.Count(28), static_cast<std::int64_t>(regionNames));
    if (!m_regionSkipped)
        more += beyond(static_cast<std::int64_t>(regionNames) * std::max<std::int64_t>(m_in.RecordSize(23) + w1New - w1, 0) +
                           cityLists +
                           regionIndex * (bytes1(regionNames) + bytes1(n21) + bytes1(n5) + bytes1(n21 + 1)),
                       regionLists);
    if (!m_countrySkipped) {
        const std::uint64_t countryNames = KeptNameRecords(24);
        const std::int64_t countryIndex =
            std::min<std::int64_t>(m_in.Count(29), static_cast<std::int64_t>(countryNames));
        more += beyond(static_cast<std::int64_t>(countryNames) *
                               std::max<std::int64_t>(m_in.RecordSize(24) + w1New - w1, 0) +
                           cityLists + (m_regionSkipped ? 0 : regionIndex * bytes1(regionIndex)) +
                           countryIndex * (bytes1(countryNames) + bytes1(n22) + bytes1(n5) + bytes1(regionIndex) +
                                           bytes1(n22 + 1)),
                       countryLists);
    }
    s += more;
    // Clipped to the 32-bit return, which is also the largest size EnterSection allows.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(s, 0xFFFFFFFF));
}

// ---- Trim ----

namespace {

void PrepareHeader(TrimWork_t& w)
{
    Header_t& h = w.m_out;
    // Section 1 becomes a list of 4-byte map ids with no flags.
    h.SetFlags(1, 0);
    h.SetRecordSize(1, 4);
    // The source's short-prefix subsections go with its section 17: the numbers that name them
    // (sections 5 and 11 from bit 5, 7 from bit 2, 21 and 22 from bit 13) are cleared before
    // the writers enter the new ones.
    h.SetFlags(5, h.Flags(5) & ~0xECu);
    h.SetFlags(6, h.Flags(6) & ~0x04u);
    h.SetFlags(7, h.Flags(7) & ~0x401Du);
    h.SetFlags(11, h.Flags(11) & ~0xE2u);
    h.SetFlags(20, h.Flags(20) & ~0x01u);
    // Skipped region or country sections get no flags at all; kept ones lose the subsection bits.
    h.SetFlags(21, w.m_regionSkipped ? 0 : h.Flags(21) & ~0xE001u);
    h.SetFlags(22, w.m_countrySkipped ? 0 : h.Flags(22) & ~0xE001u);
    h.SetFlags(28, w.m_regionSkipped ? 0 : h.Flags(28) & ~0x01u);
    if (w.m_countrySkipped)
        h.SetFlags(29, 0);
    else
        h.SetFlags(29, h.Flags(29) & ~(w.m_regionSkipped ? 0x09u : 0x01u));
    // These entries are zeroed. Trim writes 25 to 27 again through Section, which sets only their
    // offset and length.
    for (int section : {13, 14, 15, 16, 25, 26, 27})
        h.Clear(section);

    // Stamps the header with the local time of the trim: a 2-byte year at byte 14, then month 1 to
    // 12, day, hour, minute and second.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        throw Assert_t(GLO_HERE);
    std::uint8_t* bytes = h.Bytes().data();
    bin::PutLE(bytes + 14, static_cast<std::uint64_t>(local.tm_year + 1900), 2);
    bytes[16] = static_cast<std::uint8_t>(local.tm_mon + 1);
    bytes[17] = static_cast<std::uint8_t>(local.tm_mday);
    bytes[18] = static_cast<std::uint8_t>(local.tm_hour);
    bytes[19] = static_cast<std::uint8_t>(local.tm_min);
    bytes[20] = static_cast<std::uint8_t>(local.tm_sec);
}

// Runs one section's writer at the current position and enters where it went.
template <class Writer>
void Section(TrimWork_t& w, int section, Writer writer)
{
    // The section's offset is the output position before its writer runs, and its length is
    // whatever the writer adds.
    const std::uint64_t start = w.m_output.Position();
    writer();
    w.EnterSection(section, start);
}

void Empty(TrimWork_t& w, int section)
{
    // Enters a zero-length section at the current position.
    Section(w, section, [] {});
}

// Reports on every call, not only when the percent changes, so the callback can cancel between any
// two sections.
void Step(TrimWork_t& w) { w.Report(w.m_output.Position()); }

} // namespace

void TrimWork_t::WriteMapList()
{
    // Kept ids in source order; a map's position here is its new number.
    for (const MapEntry_t& map : m_maps)
        WriteNumber(map.id, 4);
}

void TrimWork_t::Trim(const std::filesystem::path& path, const std::vector<std::uint32_t>& ids,
                      ProgressCallback_t callback, void* user)
{
    // The trim's own pieces on its own copy of the source: the caller's state reads as it did. An
    // estimate alone reads too little of the index for whole pieces to pay.
    if (MDB_file_cache(&m_src.mdr_file, kSourcePage, kIndexPages) != MDB_OK ||
        (MDB_file_is_open(&m_src.sort_file) && MDB_file_cache(&m_src.sort_file, kSourcePage, kSortPages) != MDB_OK))
        throw Assert_t(GLO_HERE);
    // Set before the estimate, so that BuildMapTable stores whole blocks for KeptList.
    m_keepBlocks = true;
    // The estimate also reads the header and builds the map table that every writer below uses.
    m_total = EstimateSize(ids);
    // The output is opened only after the estimate has checked the source, so a refused index
    // leaves no new file.
    m_output.Open(path);
    m_callback = callback;
    m_user = user;
    m_lastPercent = 0;
    Report(0);
    PrepareHeader(*this);
    // This header is provisional: each Section call fills in an offset and length, and the
    // finished header replaces it at the end.
    Write(m_out.Bytes().data(), Header_t::Size);

    Section(*this, 1, [&] { WriteMapList(); });
    Step(*this);
    Section(*this, 6, [&] { WriteZipCodes(); });
    Step(*this);
    Section(*this, 7, [&] { WriteStreets(2); });
    Step(*this);
    // Section 8's index is written after the street writer and is given m_kept7.
    Section(*this, 8, [&] { WriteSparseIndex(8, m_kept7); });
    Step(*this);
    Section(*this, 5, [&] { WriteCities(); });
    Step(*this);
    Section(*this, 20, [&] { WriteStreets(5); });
    m_groupStarts.clear();
    Step(*this);

    const bool regions = !m_regionSkipped;
    if (regions)
        CollectRegions();
    Section(*this, 21, [&] {
        if (regions)
            WriteStreets(6);
    });
    Step(*this);
    // Region names and their index are written only when regions are kept and section 23 has
    // records; otherwise both are entered empty at this position.
    if (regions && m_in.Count(23) != 0) {
        WriteRegions();
    } else {
        Empty(*this, 23);
        Empty(*this, 28);
    }
    // Section 27 is entered even when empty, so its offset follows the sections before it.
    Section(*this, 27, [&] {
        if (regions)
            WriteRegionCities();
    });
    m_groupStarts.clear();
    Step(*this);

    const bool countries = !m_countrySkipped;
    if (countries)
        CollectCountries();
    Section(*this, 22, [&] {
        if (countries)
            WriteStreets(7);
    });
    Step(*this);
    if (countries && m_in.Count(29) != 0) {
        WriteCountries();
    } else {
        Empty(*this, 24);
        Empty(*this, 29);
    }
    Section(*this, 25, [&] {
        if (countries)
            WriteCountryCities();
    });
    Step(*this);
    Section(*this, 26, [&] {
        if (regions && countries)
            WriteCountryRegions();
    });
    m_groupStarts.clear();
    Step(*this);

    Section(*this, 11, [&] { WritePoints(); });
    Step(*this);
    // Section 12's index comes after the points writer and is given m_kept11.
    Section(*this, 12, [&] { WriteSparseIndex(12, m_kept11); });
    Step(*this);
    WritePointGroups();
    Step(*this);
    WriteTypeCodes();
    Step(*this);
    // Type tables are written after the point and type-code writers and are filtered by
    // m_usedTypes; kinds 0, 4 and 2 go with sections 2, 3 and 4.
    Section(*this, 2, [&] { WriteTypeTable(2, 0); });
    Section(*this, 3, [&] { WriteTypeTable(3, 4); });
    Section(*this, 4, [&] { WriteTypeTable(4, 2); });
    // The short-prefix section is written last, from the m_subsections that AddSubsection
    // collects.
    Section(*this, 17, [&] { WriteSubsections(); });
    Step(*this);

    // The finished header overwrites the provisional one.
    m_output.WriteAt(0, m_out.Bytes().data(), Header_t::Size);
    // The callback can still cancel at 100%, before anything is committed.
    if (m_callback != nullptr && !m_callback(100, m_user))
        throw Abort_t();
    m_output.Commit();
}

// ---- Type tables ----

void TrimWork_t::WriteTypeTable(int section, unsigned kind)
{
    // Sections 2, 3 and 4 are called with kinds 0, 4 and 2.
    if (kind != 0 && kind != 2 && kind != 4)
        throw Assert_t(GLO_HERE);
    CheckSection(section);
    std::vector<std::uint8_t> record;
    for (std::uint32_t n = 1; n <= m_in.Count(section); ++n) {
        ReadRecord(section, n, record, &m_window);
        const std::uint8_t first = record.front();
        // Only section 4 uses a record's last byte in its key; the others use 0.
        const std::uint8_t last = section == 4 ? record.back() : 0;
        // Kept records are copied whole, in source order.
        if (m_usedTypes.count({kind, first, last}) != 0)
            Write(record.data(), record.size());
    }
}

// ---- Sparse name-prefix indexes ----

void TrimWork_t::WriteSparseIndex(int section, const std::vector<std::uint32_t>& kept)
{
    CheckSection(section);
    const std::uint32_t m = m_in.Count(section);
    if (m == 0)
        return;
    const std::uint32_t flags = m_in.Flags(section);
    const std::uint64_t spacing = std::uint64_t{flags & 0xFF} * 1024;
    const std::uint32_t prefix = flags >> 8;
    const std::uint16_t size = m_in.RecordSize(section);
    // A source record must end in a record number of 1 to 4 bytes after its prefix.
    if (prefix >= size || size - prefix > 4)
        throw Exception_t(GLO_HERE, "section " + std::to_string(section) + " records hold no record number");
    const std::size_t k = kept.size();
    // Widths step up after 0xFF, after 0xFFFF and at 0x1000000 kept records.
    const unsigned g = k <= 0xFF ? 1 : k <= 0xFFFF ? 2 : k < 0x1000000 ? 3 : 4;
    m_out.SetRecordSize(section, static_cast<std::uint16_t>(prefix + g));

    std::vector<std::uint8_t> first;
    // The first source record supplies the prefix for the entry that names kept record 1.
    ReadRecord(section, 1, first);
    std::vector<std::uint8_t> record;
    const auto threshold = static_cast<std::uint64_t>(std::trunc(0.9 * static_cast<double>(spacing)));
    std::uint64_t passed = 0;
    std::size_t i = 0;
    bool firstEntry = true;
    // Each later source record marks where its run of records begins. The kept numbers below that
    // start are passed and counted, and once more than nine tenths of the spacing have passed, an
    // entry is written and the count restarts.
    for (std::uint32_t j = 2; j <= m; ++j) {
        ReadRecord(section, j, record, &m_window);
        const auto start = static_cast<std::uint32_t>(bin::GetLE(record.data() + prefix, size - prefix));
        // Because kept is sorted ascending, i only moves forward across the pass.
        while (i < k && kept[i] < start) {
            ++i;
            ++passed;
        }
        if (i < k) {
            if (passed > threshold) {
                // The opening entry for kept record 1 is written just before the first entry
                // earned by the threshold, so an index with no such entry stays empty.
                if (firstEntry) {
                    Write(first.data(), prefix);
                    WriteNumber(1, g);
                    firstEntry = false;
                }
                Write(record.data(), prefix);
                // Names the first kept record at or after this record's start.
                WriteNumber(i + 1, g);
                passed = 0;
            }
        } else {
            // Once every kept record is passed, no later entry could name one.
            break;
        }
    }
}

// ---- Short-prefix subsections ----

unsigned TrimWork_t::AddSubsection(std::uint32_t records, unsigned prefixBytes, unsigned characters,
                                   std::vector<std::pair<std::array<char, 16>, std::uint32_t>>&& entries)
{
    if (prefixBytes >= 16)
        throw Assert_t(GLO_HERE);
    // The character count either equals the prefix length or lies in 1 to 7.
    if (characters != prefixBytes && (characters == 0 || characters >= 8))
        throw Assert_t(GLO_HERE);
    const unsigned width = Bytes0(records);
    Subsection_t subsection;
    subsection.prefixBytes = prefixBytes;
    subsection.numberBytes = width;
    // Header word layout: bit 0 set, bits 1 and 2 hold width - 1, bits 3 to 7 hold width + prefix
    // - 2, bits 8 to 11 hold prefix - 1, and bits 12 to 14 hold the character count when it
    // differs from the prefix. For 5000 records (width 2) with a 4-byte prefix, 1 + 2 + 32 + 768
    // gives 803.
    subsection.header = static_cast<std::uint16_t>(
        1 | ((width - 1) & 3) << 1 | ((width + prefixBytes - 2) & 0x1F) << 3 | ((prefixBytes - 1) & 0xF) << 8 |
        (characters != prefixBytes ? (characters & 7) << 12 : 0));
    subsection.entries = std::move(entries);
    m_subsections.push_back(std::move(subsection));
    return static_cast<unsigned>(m_subsections.size());
}

void TrimWork_t::WriteSubsections()
{
    for (const Subsection_t& subsection : m_subsections) {
        // Length counts every entry plus the 2-byte header word.
        const std::uint64_t e =
            std::uint64_t{subsection.prefixBytes + subsection.numberBytes} * subsection.entries.size() + 2;
        // The length is written in 1 to 4 bytes, with its low bits marking the size: one byte ends
        // in 1, two in 10, three in 100, four in 000. A length of 100 gives the byte 201, and 1000
        // gives 4002 in two bytes.
        if (e < 128)
            WriteNumber(e * 2 + 1, 1);
        else if (e <= 0x3FFF)
            WriteNumber(e * 4 + 2, 2);
        else if (e <= 0x1FFFFF)
            WriteNumber(e * 8 + 4, 3);
        else if (e < 0x20000000)
            WriteNumber(e * 8, 4);
        else
            throw Exception_t(GLO_HERE, "a prefix index too long for its length field");
        WriteNumber(subsection.header, 2);
        // Each entry is its prefix bytes followed by its record number in the subsection's width.
        for (const auto& [prefix, number] : subsection.entries) {
            Write(prefix.data(), subsection.prefixBytes);
            WriteNumber(number, subsection.numberBytes);
        }
    }
}

} // namespace mdr
