#pragma once
// Writes map product files for tests, from the record tables of the product file format:
// old-form records (u8 type, u16 body length, body), numbers little-endian, texts
// zero-terminated. Every record type can be written, whole or deliberately malformed (a raw
// body, a count the body does not hold, bytes without framing). Nothing here uses the
// program's readers; only the signature block comes from tdb::MakeSignatureBlock, as every
// writer of product files must make it.

#include "tests/support/LittleEndianBytes.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test::tdbfile {

// A record body, field by field.
using Body = test::Bytes;

// The header record 'P'.
struct Header {
    std::uint32_t productId = 0x20001;
    std::uint16_t formatVersion = 300;
    std::string name = "Test Roads";
    // Absent: the header ends after the name (a legacy header).
    std::optional<std::pair<std::uint16_t, std::string>> family = std::make_pair(std::uint16_t{300}, std::string("Test Family"));
    // How many of the optional groups 1 to 8 follow, in order.
    int groups = 0;

    std::array<std::uint8_t, 6> ext1 = {0, 32, 1, 1, 1, 0};
    std::uint32_t group1Tail = 0;
    std::uint8_t ext2 = 0;
    std::array<std::uint8_t, 3> ext3 = {0, 0, 0};
    // North-east latitude and longitude, then south-west, in semicircles.
    std::array<std::int32_t, 4> corners = {0, 0, 0, 0};
    std::uint32_t codePage = 1252;
    std::uint32_t ext5 = 10000;
    std::uint8_t ext6 = 1;
    std::array<std::uint8_t, 2> ext7 = {0, 0};
    std::uint32_t ext8a = 0;
    std::uint32_t ext8b = 0;
};

// A composite region, record 'B'.
struct Composite {
    std::uint32_t id = 0;
    std::uint32_t parent = 0;
    std::array<std::int32_t, 4> box = {0, 0, 0, 0};
    std::string name;
};

// A leaf region, record 'L'.
struct Leaf {
    std::uint32_t id = 0;
    std::uint32_t parent = 0;
    std::array<std::int32_t, 4> box = {0, 0, 0, 0};
    std::string name;
    std::uint16_t value16 = 0;
    std::vector<std::uint32_t> sizes;
    // Written in place of the number of sizes, for bodies too short for their count.
    std::optional<std::uint16_t> countOverride;
    std::uint8_t value8 = 0;
    // Optional part 1: one byte pair and value32.
    std::optional<std::pair<std::array<std::uint8_t, 2>, std::uint32_t>> part1;
    // Optional part 2: the sub-file names (needs part 1).
    std::optional<std::vector<std::string>> names;
    // Optional part 3: byte pairs with their count (needs parts 1 and 2).
    std::optional<std::vector<std::array<std::uint8_t, 2>>> pairs;
};

// A leaf of that many sub-files of these sizes and nothing optional.
Leaf LeafOf(std::uint32_t id, std::uint32_t parent, std::string name, std::vector<std::uint32_t> sizes);

// One entry of a flagged notice record 'D'.
struct FlaggedNotice {
    std::uint32_t flags = 0;
    std::string text;
};

class ProductFileWriter {
public:
    ProductFileWriter& Add(const Header& header);
    ProductFileWriter& Add(const Composite& region);
    ProductFileWriter& Add(const Leaf& region);
    // 'C': one text after another.
    ProductFileWriter& PlainNotices(const std::vector<std::string>& lines);
    // 'D': flag word and text, repeated.
    ProductFileWriter& FlaggedNotices(const std::vector<FlaggedNotice>& notices);
    // 'R': code and name, repeated.
    ProductFileWriter& RegionNames(const std::vector<std::pair<std::uint8_t, std::string>>& names);
    // 'S': region code, subregion code and name, repeated.
    ProductFileWriter& SubRegionNames(const std::vector<std::pair<std::array<std::uint8_t, 2>, std::string>>& names);
    // Any record, old form.
    ProductFileWriter& Record(char type, const Body& body);
    ProductFileWriter& Record(char type, std::string_view body);
    // Bytes without framing.
    ProductFileWriter& RawBytes(std::string_view bytes);
    // The signature record 'T': the block of tdb::MakeSignatureBlock over every byte so far.
    ProductFileWriter& Signature();

    const std::string& Bytes() const noexcept { return m_bytes; }
    std::size_t Size() const noexcept { return m_bytes.size(); }
    // Replaces the file whole.
    void WriteTo(const std::filesystem::path& path) const;

    // The body of each record type, for tests that frame or cut them themselves.
    static Body HeaderBody(const Header& header);
    static Body CompositeBody(const Composite& region);
    static Body LeafBody(const Leaf& region);

private:
    std::string m_bytes;
};

// Sets the file's modification time (UTC seconds since 1970).
void SetModificationTime(const std::filesystem::path& path, std::int64_t secondsSince1970);

} // namespace test::tdbfile
