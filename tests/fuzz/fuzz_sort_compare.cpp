// Comparing texts by a sort file that is the input: u8 highest level, u8 prefix length (255:
// unlimited), u8 length of text A, u8 length of text B, the two texts, then the SRT sub-file
// (its first description of sort id 7 is used).
// Checks: every comparison gives 0xFF, 0 or 1; a text equals itself; the texts' kept keys
// compare as the texts do, their levels walked first or kept, and so do their first-level
// walks kept apart; folding never gives a larger
// byte; stepping back lands on a character start inside the text (or just before it).

#include "FuzzCheck.h"
#include "FuzzTiles.h"
#include "mdb/MDB_Reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MaxInput = 1 << 14;

bool IsOrder(std::uint8_t r) { return r == 0 || r == 1 || r == 0xFF; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput || size < 4 || std::size_t{4} + data[2] + data[3] > size)
        return 0;
    const std::uint8_t highest = data[0];
    const std::uint32_t length = data[1] == 255 ? 0xFFFFFFFF : data[1];
    // Texts end at their first zero, as labels do.
    const std::string a(reinterpret_cast<const char*>(data + 4), data[2]);
    const std::string b(reinterpret_cast<const char*>(data + 4 + data[2]), data[3]);
    tiletest::Files files;
    files["SORTFILE.SRT"].assign(data + 4 + data[2] + data[3], data + size);
    const mpl::DiskImage_t image = fuzztiles::Image(files);
    MDB_file_type file;
    MDB_sort_type sort{};
    if (MDB_file_open(mpl::MapVolume_t(image), &file, "SORTFILE.SRT") != MDB_OK)
        return 0;
    const int opened = MDB_open_sort(&file, 7, 0, &sort);
    FUZZ_CHECK(opened == MDB_OK || opened == MDB_FAILED || opened == MDB_ABSENT);
    if (opened != MDB_OK)
        return 0;
    const MDB_sort_ref_type ref{&file, &sort};
    FUZZ_CHECK(IsOrder(MDB_sort_compare(ref, a.c_str(), b.c_str(), length, highest)));
    FUZZ_CHECK(IsOrder(MDB_sort_compare(ref, b.c_str(), a.c_str(), length, highest)));
    FUZZ_CHECK(MDB_sort_compare(ref, a.c_str(), a.c_str(), length, highest) == 0);
    MDB_sort_key_type keyA{a.c_str(), {}};
    MDB_sort_key_type keyB{b.c_str(), {}};
    for (int twice = 0; twice < 2; ++twice) {
        FUZZ_CHECK(MDB_sort_compare_keys(ref, keyA, keyB, length, highest) ==
                   MDB_sort_compare(ref, a.c_str(), b.c_str(), length, highest));
        FUZZ_CHECK(MDB_sort_compare_keys(ref, keyB, keyA, length, highest) ==
                   MDB_sort_compare(ref, b.c_str(), a.c_str(), length, highest));
    }
    std::vector<std::uint16_t> weights;
    bool failedA = false;
    bool failedB = false;
    if (MDB_sort_walk(ref, a.c_str(), 0, weights, failedA)) {
        const std::size_t sizeA = weights.size();
        FUZZ_CHECK(MDB_sort_walk(ref, b.c_str(), 0, weights, failedB));
        const MDB_sort_walked_type walkA{weights.data(), sizeA, failedA};
        const MDB_sort_walked_type walkB{weights.data() + sizeA, weights.size() - sizeA, failedB};
        FUZZ_CHECK(MDB_sort_compare_walked(walkA, walkB, length) == MDB_sort_compare(ref, a.c_str(), b.c_str(), length, 0));
        FUZZ_CHECK(MDB_sort_compare_walked(walkB, walkA, length) == MDB_sort_compare(ref, b.c_str(), a.c_str(), length, 0));
    }
    for (const char c : a)
        FUZZ_CHECK(MDB_sort_fold(ref, static_cast<std::uint8_t>(c)) <= static_cast<std::uint8_t>(c));
    const char* text = a.c_str();
    const std::size_t n = std::char_traits<char>::length(text);
    for (std::size_t p = 1; p <= n; ++p) {
        const char* previous = MDB_sort_previous(ref, text + p, text);
        FUZZ_CHECK(previous >= text && previous < text + p);
    }
    return 0;
}
