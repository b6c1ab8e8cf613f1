#include "tests/support/ProductFileWriter.h"

#include "tdb/TDB_Signature.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace test::tdbfile {

namespace {

void PutLittleEndian(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void Frame(std::string& out, char type, std::string_view body)
{
    if (body.size() > 0xFFFF)
        throw std::length_error("a record body holds at most 65535 bytes");
    out.push_back(type);
    PutLittleEndian(out, body.size(), 2);
    out.append(body);
}

} // namespace

Body& Body::U8(std::uint8_t value)
{
    PutLittleEndian(m_bytes, value, 1);
    return *this;
}

Body& Body::U16(std::uint16_t value)
{
    PutLittleEndian(m_bytes, value, 2);
    return *this;
}

Body& Body::U32(std::uint32_t value)
{
    PutLittleEndian(m_bytes, value, 4);
    return *this;
}

Body& Body::I32(std::int32_t value)
{
    PutLittleEndian(m_bytes, static_cast<std::uint32_t>(value), 4);
    return *this;
}

Body& Body::Text(std::string_view text)
{
    m_bytes.append(text);
    m_bytes.push_back('\0');
    return *this;
}

Body& Body::Raw(std::string_view bytes)
{
    m_bytes.append(bytes);
    return *this;
}

Leaf LeafOf(std::uint32_t id, std::uint32_t parent, std::string name, std::vector<std::uint32_t> sizes)
{
    Leaf leaf;
    leaf.id = id;
    leaf.parent = parent;
    leaf.name = std::move(name);
    leaf.sizes = std::move(sizes);
    return leaf;
}

Body ProductFileWriter::HeaderBody(const Header& h)
{
    Body body;
    body.U32(h.productId).U16(h.formatVersion).Text(h.name);
    if (h.family)
        body.U16(h.family->first).Text(h.family->second);
    if (h.groups >= 1) {
        for (const std::uint8_t b : h.ext1)
            body.U8(b);
        body.U32(h.group1Tail);
    }
    if (h.groups >= 2)
        body.U8(h.ext2);
    if (h.groups >= 3) {
        for (const std::uint8_t b : h.ext3)
            body.U8(b);
        for (const std::int32_t c : h.corners)
            body.I32(c);
    }
    if (h.groups >= 4)
        body.U32(h.codePage);
    if (h.groups >= 5)
        body.U32(h.ext5);
    if (h.groups >= 6)
        body.U8(h.ext6);
    if (h.groups >= 7)
        body.U8(h.ext7[0]).U8(h.ext7[1]);
    if (h.groups >= 8)
        body.U32(h.ext8a).U32(h.ext8b);
    return body;
}

namespace {

void RegionStart(Body& body, std::uint32_t id, std::uint32_t parent, const std::array<std::int32_t, 4>& box,
                 const std::string& name)
{
    body.U32(id).U32(parent);
    for (const std::int32_t c : box)
        body.I32(c);
    body.Text(name);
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
    body.U16(r.value16).U16(r.countOverride.value_or(static_cast<std::uint16_t>(r.sizes.size())));
    for (const std::uint32_t size : r.sizes)
        body.U32(size);
    body.U8(r.value8);
    if (r.part1) {
        body.U8(r.part1->first[0]).U8(r.part1->first[1]).U32(r.part1->second);
        if (r.names) {
            for (const std::string& name : *r.names)
                body.Text(name);
            if (r.pairs) {
                body.U16(static_cast<std::uint16_t>(r.pairs->size()));
                for (const auto& pair : *r.pairs)
                    body.U8(pair[0]).U8(pair[1]);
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
        body.Text(line);
    return Record('C', body);
}

ProductFileWriter& ProductFileWriter::FlaggedNotices(const std::vector<FlaggedNotice>& notices)
{
    Body body;
    for (const FlaggedNotice& notice : notices)
        body.U32(notice.flags).Text(notice.text);
    return Record('D', body);
}

ProductFileWriter& ProductFileWriter::RegionNames(const std::vector<std::pair<std::uint8_t, std::string>>& names)
{
    Body body;
    for (const auto& [code, name] : names)
        body.U8(code).Text(name);
    return Record('R', body);
}

ProductFileWriter& ProductFileWriter::SubRegionNames(
    const std::vector<std::pair<std::array<std::uint8_t, 2>, std::string>>& names)
{
    Body body;
    for (const auto& [code, name] : names)
        body.U8(code[0]).U8(code[1]).Text(name);
    return Record('S', body);
}

ProductFileWriter& ProductFileWriter::Record(char type, const Body& body)
{
    return Record(type, body.Bytes());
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

ProductFileWriter& ProductFileWriter::Signature()
{
    std::uint8_t block[tdb::SignatureBlockSize];
    tdb::MakeSignatureBlock(m_bytes.data(), m_bytes.size(), block);
    return Record('T', std::string_view(reinterpret_cast<const char*>(block), sizeof block));
}

void ProductFileWriter::WriteTo(const std::filesystem::path& path) const
{
    WriteFile(path, m_bytes);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void SetModificationTime(const std::filesystem::path& path, std::int64_t secondsSince1970)
{
    const struct timespec times[2] = {{static_cast<time_t>(secondsSince1970), 0},
                                      {static_cast<time_t>(secondsSince1970), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot date " + path.string());
}

} // namespace test::tdbfile
