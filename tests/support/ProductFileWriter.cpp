/*
 * Builds a product file in memory, record by record. Each Add or notice method turns its struct or
 * list into a Body of fields, and Record frames that body with a one-byte type and a two-byte
 * length before appending it to m_bytes. RawBytes appends without framing, so tests can build
 * files that break the format on purpose. Signature signs only the bytes gathered before it is
 * called and appends its own 'T' record, so it must follow every record it should cover; WriteTo
 * then writes the buffer out whole.
 */
#include "tests/support/ProductFileWriter.h"

#include "tdb/TDB_Signature.h"
#include "tests/support/HostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

namespace test::tdbfile {

namespace {

// The length field is a u16, so a longer body could not state its size and is refused. Example: a
// 3-byte body of type 'C' becomes 6 bytes: the type byte, the length 03 00, then the body.
void Frame(std::string& out, char type, std::string_view body)
{
    if (body.size() > 0xFFFF)
        throw std::length_error("a record body holds at most 65535 bytes");
    out += test::Bytes().u8(static_cast<std::uint8_t>(type)).u16(static_cast<std::uint16_t>(body.size())).str();
    out.append(body);
}

} // namespace

Leaf LeafOf(std::uint32_t id, std::uint32_t parent, std::string name, std::vector<std::uint32_t> sizes)
{
    Leaf leaf;
    leaf.id = id;
    leaf.parent = parent;
    leaf.name = std::move(name);
    leaf.sizes = std::move(sizes);
    return leaf;
}

// The name is always written; the family pair follows it only when present. After that, groups
// counts upward: groups = 3 writes ext1 and group1Tail, then ext2, then ext3 and the four corners.
// A value of 0 or below writes no groups, and any value above 8 writes all eight.
Body ProductFileWriter::HeaderBody(const Header& h)
{
    Body body;
    body.u32(h.productId).u16(h.formatVersion).text(h.name);
    if (h.family)
        body.u16(h.family->first).text(h.family->second);
    if (h.groups >= 1) {
        for (const std::uint8_t b : h.ext1)
            body.u8(b);
        body.u32(h.group1Tail);
    }
    if (h.groups >= 2)
        body.u8(h.ext2);
    if (h.groups >= 3) {
        for (const std::uint8_t b : h.ext3)
            body.u8(b);
        for (const std::int32_t c : h.corners)
            body.s32(c);
    }
    if (h.groups >= 4)
        body.u32(h.codePage);
    if (h.groups >= 5)
        body.u32(h.ext5);
    if (h.groups >= 6)
        body.u8(h.ext6);
    if (h.groups >= 7)
        body.u8(h.ext7[0]).u8(h.ext7[1]);
    if (h.groups >= 8)
        body.u32(h.ext8a).u32(h.ext8b);
    return body;
}

namespace {

void RegionStart(Body& body, std::uint32_t id, std::uint32_t parent, const std::array<std::int32_t, 4>& box,
                 const std::string& name)
{
    body.u32(id).u32(parent);
    for (const std::int32_t c : box)
        body.s32(c);
    body.text(name);
}

} // namespace

Body ProductFileWriter::CompositeBody(const Composite& r)
{
    Body body;
    RegionStart(body, r.id, r.parent, r.box, r.name);
    return body;
}

Body ProductFileWriter::LeafBody(const Leaf& r)
{
    Body body;
    RegionStart(body, r.id, r.parent, r.box, r.name);
    // countOverride lets the count disagree with the sizes that follow. For example, sizes {10,
    // 20} with countOverride 5 writes a count of 5 but only two u32 sizes.
    body.u16(r.value16).u16(r.countOverride.value_or(static_cast<std::uint16_t>(r.sizes.size())));
    for (const std::uint32_t size : r.sizes)
        body.u32(size);
    body.u8(r.value8);
    // The nesting fixes the order of the optional parts. Names are written only when part1 is set,
    // and pairs only when names are also set, so an option given without the one before it is left
    // out without notice.
    if (r.part1) {
        body.u8(r.part1->first[0]).u8(r.part1->first[1]).u32(r.part1->second);
        if (r.names) {
            for (const std::string& name : *r.names)
                body.text(name);
            if (r.pairs) {
                // The pair count comes before the pairs, unlike the names, which carry no count.
                body.u16(static_cast<std::uint16_t>(r.pairs->size()));
                for (const auto& pair : *r.pairs)
                    body.u8(pair[0]).u8(pair[1]);
            }
        }
    }
    return body;
}

ProductFileWriter& ProductFileWriter::Add(const Header& header)
{
    return Record('P', HeaderBody(header));
}

ProductFileWriter& ProductFileWriter::Add(const Composite& region)
{
    return Record('B', CompositeBody(region));
}

ProductFileWriter& ProductFileWriter::Add(const Leaf& region)
{
    return Record('L', LeafBody(region));
}

ProductFileWriter& ProductFileWriter::PlainNotices(const std::vector<std::string>& lines)
{
    Body body;
    for (const std::string& line : lines)
        body.text(line);
    return Record('C', body);
}

ProductFileWriter& ProductFileWriter::FlaggedNotices(const std::vector<FlaggedNotice>& notices)
{
    Body body;
    for (const FlaggedNotice& notice : notices)
        body.u32(notice.flags).text(notice.text);
    return Record('D', body);
}

ProductFileWriter& ProductFileWriter::RegionNames(const std::vector<std::pair<std::uint8_t, std::string>>& names)
{
    Body body;
    for (const auto& [code, name] : names)
        body.u8(code).text(name);
    return Record('R', body);
}

ProductFileWriter& ProductFileWriter::SubRegionNames(
    const std::vector<std::pair<std::array<std::uint8_t, 2>, std::string>>& names)
{
    Body body;
    for (const auto& [code, name] : names)
        body.u8(code[0]).u8(code[1]).text(name);
    return Record('S', body);
}

ProductFileWriter& ProductFileWriter::Record(char type, const Body& body)
{
    return Record(type, body.str());
}

ProductFileWriter& ProductFileWriter::Record(char type, std::string_view body)
{
    Frame(m_bytes, type, body);
    return *this;
}

ProductFileWriter& ProductFileWriter::RawBytes(std::string_view bytes)
{
    m_bytes.append(bytes);
    return *this;
}

// The block covers every byte appended so far, including raw bytes and any earlier 'T' record.
// Records added after this call are outside the signature.
ProductFileWriter& ProductFileWriter::Signature()
{
    std::uint8_t block[tdb::SignatureBlockSize];
    tdb::MakeSignatureBlock(m_bytes.data(), m_bytes.size(), block);
    return Record('T', std::string_view(reinterpret_cast<const char*>(block), sizeof block));
}

void ProductFileWriter::WriteTo(const std::filesystem::path& path) const
{
    WriteHostFile(path, m_bytes);
}

void SetModificationTime(const std::filesystem::path& path, std::int64_t secondsSince1970)
{
    // Access and modification times are both set to the same whole second, with zero nanoseconds.
    const struct timespec times[2] = {{static_cast<time_t>(secondsSince1970), 0},
                                      {static_cast<time_t>(secondsSince1970), 0}};
    // A failure throws with the path in the message rather than leaving the old date in place.
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot date " + path.string());
}

} // namespace test::tdbfile
