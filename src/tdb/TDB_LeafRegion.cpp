/*
 * Reads a leaf region's body after the common fields: the sub-file sizes, then whichever optional
 * parts the body still holds. Print writes all of it as one tab-separated row.
 */
#include "tdb/TDB_LeafRegion.h"

#include "tdb/TDB_Body.h"

namespace tdb {

namespace {

// The pair is added only when both bytes were read; a single trailing byte adds nothing.
void ReadPair(bin::istream& body, std::vector<LeafRegion_t::BytePair_t>& pairs)
{
    LeafRegion_t::BytePair_t pair{};
    bin::Read(body, pair.data(), pair.size());
    if (bin::IsGood(body))
        pairs.push_back(pair);
}

} // namespace

void LeafRegion_t::Read(bin::istream& body)
{
    AbstRegion_t::Read(body);
    bin::Read(body, value16);
    std::uint16_t count = 0;
    bin::Read(body, count);
    // Without a readable count, totalSize and the sub-files stay as they were.
    if (!bin::IsGood(body))
        return;

    // Entries grow only with the bytes that are there: a count the body cannot hold ends in
    // the failed body, not in a large allocation.
    totalSize = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint32_t size = 0;
        bin::Read(body, size);
        if (!bin::IsGood(body))
            return;
        // The sum wraps: sizes 3 and 5 give 8, and 0xFFFFFFFF plus 2 gives 1.
        totalSize += size;
        subFiles.push_back({size, {}});
    }
    bin::Read(body, value8);

    if (HasMore(body)) {
        ReadPair(body, bytePairs);
        bin::Read(body, value32);
    }
    if (HasMore(body)) {
        for (SubFile_t& subFile : subFiles) {
            bin::ReadCString(body, subFile.name);
            // A name cut short stops the read here, leaving the later sub-files with empty names
            // and part 3 unread.
            if (!bin::IsGood(body))
                return;
        }
    }
    if (HasMore(body)) {
        std::uint16_t pairCount = 0;
        bin::Read(body, pairCount);
        // The loop stops at the first pair that fails, so a count larger than the body keeps only
        // the whole pairs read.
        for (std::uint16_t i = 0; i < pairCount && bin::IsGood(body); ++i)
            ReadPair(body, bytePairs);
    }
}

void LeafRegion_t::Print(std::ostream& out) const
{
    AbstRegion_t::Print(out);
    out << totalSize << '\t' << unsigned{value8} << '\t' << value32 << '\t' << value16 << '\t';
    for (const BytePair_t& pair : bytePairs)
        out << unsigned{pair[0]} << ',' << unsigned{pair[1]} << "; ";
    out << '\t';
    for (const SubFile_t& subFile : subFiles)
        out << subFile.name << ',' << subFile.size << "; ";
    out << '\n';
}

} // namespace tdb
