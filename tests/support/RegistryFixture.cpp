/*
 * Renders registry fixtures as REGEDIT4 export text. HiveText keeps one section per key path, in
 * the order each path was first mentioned, and each section holds value lines that are already
 * formatted; Text joins the sections under the root. The helpers in the nested namespace turn
 * ProductKey and FamilyKey structs into keys and values on a HiveText, writing only the options
 * that are set.
 */
#include "tests/support/RegistryFixture.h"

#include <cstdio>
#include <stdexcept>

namespace test {

namespace {

// A value name or text between double quotes, backslash and double quote escaped.
std::string Quoted(const std::string& text)
{
    // Example: the text a"b becomes "a\"b" with its surrounding quotes.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Each byte becomes two lowercase hex digits, separated by commas: {0x0A, 0xFF} gives "0a,ff", and
// an empty vector gives an empty string. The digits buffer holds two digits and the terminator.
std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        if (i != 0)
            out.push_back(',');
        out += digits;
    }
    return out;
}

} // namespace

// A linear search appends a missing path at the end, so a key's place in the text is fixed by its
// first mention. Later values given for the same path join that earlier section.
HiveText::Section& HiveText::Find(const std::string& path)
{
    for (Section& section : m_sections)
        if (section.path == path)
            return section;
    m_sections.push_back({path, {}});
    return m_sections.back();
}

HiveText& HiveText::Key(const std::string& path)
{
    Find(path);
    return *this;
}

HiveText& HiveText::String(const std::string& path, const std::string& name, const std::string& text)
{
    Find(path).lines.push_back(Quoted(name) + "=" + Quoted(text));
    return *this;
}

HiveText& HiveText::Binary(const std::string& path, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    Find(path).lines.push_back(Quoted(name) + "=hex:" + Hex(bytes));
    return *this;
}

HiveText& HiveText::Dword(const std::string& path, const std::string& name, std::uint32_t value)
{
    char digits[16];
    // Eight zero-padded lowercase hex digits, so 255 gives 000000ff.
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value));
    Find(path).lines.push_back(Quoted(name) + "=dword:" + digits);
    return *this;
}

std::string HiveText::Text() const
{
    std::string text = "REGEDIT4\n";
    for (const Section& section : m_sections) {
        // Each section is preceded by a blank line and names its key in full: the root, a
        // backslash, then the path.
        text += "\n[" + m_root + "\\" + section.path + "]\n";
        for (const std::string& line : section.lines)
            text += line + "\n";
    }
    return text;
}

namespace trovista {

std::vector<std::uint8_t> FamilyId(std::uint16_t id)
{
    // Low byte first, so 0x1234 gives {0x34, 0x12}.
    return {static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8)};
}

void AddRoot(HiveText& hive, const std::optional<std::string>& installDir)
{
    hive.Key(RootKey).Key(ProductsKey);
    if (installDir)
        hive.String(ProductsKey, "InstallDir", *installDir);
}

void AddProductAt(HiveText& hive, const std::string& path, const ProductKey& product)
{
    hive.Key(path);
    if (product.tdb)
        hive.String(path, "TDB", *product.tdb);
    if (product.bmap)
        hive.String(path, "Bmap", *product.bmap);
    if (product.loc)
        hive.String(path, "Loc", *product.loc);
    if (product.notice)
        hive.String(path, "Notice", *product.notice);
    if (product.partialInstall)
        hive.Binary(path, "Partial Install", *product.partialInstall);
    // The Logos key is mentioned before its subkeys so that its section comes first. With logosKey
    // alone it stays empty.
    if (product.logosKey || product.startupLogos || product.aboutLogos)
        hive.Key(path + "\\Logos");
    const auto addList = [&](const std::optional<std::vector<std::string>>& list, const std::string& key) {
        if (!list)
            return;
        hive.Key(key);
        // Values are named by their position in the list: Logo0, Logo1, and so on.
        for (std::size_t i = 0; i < list->size(); ++i)
            hive.String(key, "Logo" + std::to_string(i), (*list)[i]);
    };
    addList(product.startupLogos, path + "\\Logos\\Startup");
    addList(product.aboutLogos, path + "\\Logos\\About");
}

void AddProduct(HiveText& hive, const std::string& keyName, const ProductKey& product)
{
    AddProductAt(hive, ProductsKey + "\\" + keyName, product);
}

void AddFamily(HiveText& hive, const std::string& keyName, const FamilyKey& family)
{
    const std::string path = FamiliesKey + "\\" + keyName;
    hive.Key(path);
    if (family.id)
        hive.Binary(path, "ID", *family.id);
    // When both id and idAsDword are set, two "ID" lines are written in the same section, the
    // binary one first.
    if (family.idAsDword)
        hive.Dword(path, "ID", *family.idAsDword);
    if (family.mdr)
        hive.String(path, "MDR", *family.mdr);
    if (family.idx)
        hive.String(path, "IDX", *family.idx);
}

void AddFamilyProduct(HiveText& hive, const std::string& familyKey, const std::string& keyName,
                      const ProductKey& product)
{
    AddProductAt(hive, FamiliesKey + "\\" + familyKey + "\\" + keyName, product);
}

} // namespace trovista

} // namespace test
