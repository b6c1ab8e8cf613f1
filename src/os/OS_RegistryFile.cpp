#include "bin/BIN_LittleEndian.h"
#include "os/OS_RegistryFile.h"

#include <algorithm>
#include <cstdio>

namespace os {

namespace {

char Lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool LessNoCase(std::string_view a, std::string_view b) noexcept
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

// Reads the hive text line by line, joining hex data continued with a trailing backslash.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    // False at the end of the text.
    bool Next(std::string& line)
    {
        if (m_pos >= m_text.size())
            return false;
        std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        std::string_view raw = m_text.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        ++m_line;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        line.assign(raw);
        return true;
    }

    std::size_t Line() const noexcept { return m_line; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 0;
};

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

[[noreturn]] void Fail(std::size_t line, const std::string& what)
{
    throw RegistryFileError_t(line, what);
}

// A quoted text starting at text[pos] == '"'; pos ends after the closing quote. A backslash
// escapes a backslash or a quote; before any other character it stands for itself, as a
// hand-written folder name expects.
std::string Quoted(std::string_view text, std::size_t& pos, std::size_t line)
{
    std::string result;
    ++pos;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"')
            return result;
        if (c == '\\' && pos < text.size() && (text[pos] == '\\' || text[pos] == '"'))
            result += text[pos++];
        else
            result += c;
    }
    Fail(line, "a quoted text has no closing quote");
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Bytes written as two hexadecimal digits each, separated by commas.
std::vector<std::uint8_t> HexBytes(std::string_view text, std::size_t line)
{
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    };
    skipBlanks();
    if (pos == text.size())
        return bytes;
    for (;;) {
        skipBlanks();
        int value = 0;
        int digits = 0;
        while (pos < text.size() && HexDigit(text[pos]) >= 0 && digits < 3) {
            value = value * 16 + HexDigit(text[pos++]);
            ++digits;
        }
        if (digits == 0 || digits > 2)
            Fail(line, "hex data must be bytes of two hexadecimal digits separated by commas");
        bytes.push_back(static_cast<std::uint8_t>(value));
        skipBlanks();
        if (pos == text.size())
            return bytes;
        if (text[pos] != ',')
            Fail(line, "hex data must be bytes of two hexadecimal digits separated by commas");
        ++pos;
    }
}

std::uint32_t HexNumber(std::string_view text, std::size_t maxDigits, std::size_t line, const char* what)
{
    text = Trim(text);
    if (text.empty() || text.size() > maxDigits)
        Fail(line, std::string(what) + " must be 1 to " + std::to_string(maxDigits) + " hexadecimal digits");
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            Fail(line, std::string(what) + " must be 1 to " + std::to_string(maxDigits) + " hexadecimal digits");
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::string Escape(std::string_view text)
{
    std::string result = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            result += '\\';
        result += c;
    }
    return result + '"';
}

// A text value that reads back exactly as a quoted text: one terminating zero, no other zero
// and no line break.
bool IsPlainText(const std::vector<std::uint8_t>& data)
{
    if (data.empty() || data.back() != 0)
        return false;
    return std::none_of(data.begin(), data.end() - 1, [](std::uint8_t b) { return b == 0 || b == '\n' || b == '\r'; });
}

std::string HexList(const std::vector<std::uint8_t>& data, std::size_t lead)
{
    std::string result;
    std::size_t column = lead;
    for (std::size_t i = 0; i < data.size(); ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        result += digits;
        column += 2;
        if (i + 1 < data.size()) {
            result += ',';
            ++column;
            // Long data go on over several lines, as the export format does.
            if (column > 76) {
                result += "\\\n  ";
                column = 2;
            }
        }
    }
    return result;
}

void FormatKey(const RegistryKey_t& key, const std::string& path, bool isRoot, std::string& out)
{
    if (!isRoot || !key.values.empty()) {
        out += "\n[" + path + "]\n";
        for (const RegistryValue_t& value : key.values) {
            std::string line = value.name.empty() ? "@=" : Escape(value.name) + "=";
            if (value.type == RegSz && IsPlainText(value.data)) {
                line += Escape(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
            } else if (value.type == RegDword && value.data.size() == 4) {
                char digits[16];
                const std::uint32_t number = bin::GetU32(value.data.data());
                std::snprintf(digits, sizeof digits, "dword:%08x", number);
                line += digits;
            } else {
                char prefix[24];
                if (value.type == RegBinary)
                    std::snprintf(prefix, sizeof prefix, "hex:");
                else
                    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
                line += prefix;
                line += HexList(value.data, line.size());
            }
            out += line + "\n";
        }
    }
    for (const auto& subkey : key.subkeys)
        FormatKey(*subkey, path + "\\" + subkey->name, false, out);
}

} // namespace

RegistryFileError_t::RegistryFileError_t(std::size_t line, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), m_line(line)
{
}

bool EqualNoCase(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

RegistryKey_t* RegistryKey_t::FindSubkey(std::string_view subkey) const
{
    for (const auto& key : subkeys)
        if (EqualNoCase(key->name, subkey))
            return key.get();
    return nullptr;
}

RegistryKey_t& RegistryKey_t::AddSubkey(std::string_view subkey)
{
    if (RegistryKey_t* found = FindSubkey(subkey))
        return *found;
    auto key = std::make_unique<RegistryKey_t>();
    key->name = subkey;
    const auto at = std::lower_bound(subkeys.begin(), subkeys.end(), subkey,
                                     [](const std::unique_ptr<RegistryKey_t>& k, std::string_view n) { return LessNoCase(k->name, n); });
    return **subkeys.insert(at, std::move(key));
}

const RegistryValue_t* RegistryKey_t::FindValue(std::string_view value) const
{
    for (const RegistryValue_t& v : values)
        if (EqualNoCase(v.name, value))
            return &v;
    return nullptr;
}

void RegistryKey_t::SetValue(std::string_view value, std::uint32_t type, std::vector<std::uint8_t> data)
{
    for (RegistryValue_t& v : values) {
        if (EqualNoCase(v.name, value)) {
            v.type = type;
            v.data = std::move(data);
            return;
        }
    }
    values.push_back(RegistryValue_t{std::string(value), type, std::move(data)});
}

bool RegistryKey_t::DeleteValue(std::string_view value)
{
    const auto found = std::find_if(values.begin(), values.end(),
                                    [&](const RegistryValue_t& v) { return EqualNoCase(v.name, value); });
    if (found == values.end())
        return false;
    values.erase(found);
    return true;
}

std::unique_ptr<RegistryKey_t> ParseHive(std::string_view text, const std::string& rootName)
{
    if (text.size() > MaxHiveFileSize)
        Fail(0, "the file is larger than " + std::to_string(MaxHiveFileSize) + " bytes");
    // A byte-order mark from an editor is not part of the text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    auto root = std::make_unique<RegistryKey_t>();
    root->name = rootName;
    RegistryKey_t* current = nullptr;
    bool sawHeader = false;

    Reader reader(text);
    std::string raw;
    while (reader.Next(raw)) {
        const std::size_t line = reader.Line();
        const std::string_view trimmed = Trim(raw);
        if (trimmed.empty() || trimmed.front() == ';')
            continue;
        if (!sawHeader) {
            if (trimmed != "REGEDIT4")
                Fail(line, "the file must begin with REGEDIT4");
            sawHeader = true;
            continue;
        }
        if (trimmed.front() == '[') {
            if (trimmed.back() != ']' || trimmed.size() < 3)
                Fail(line, "a key line must be a path in square brackets");
            const std::string_view path = trimmed.substr(1, trimmed.size() - 2);
            if (path.front() == '-')
                Fail(line, "removing a key is not something a settings file can say");
            std::size_t start = 0;
            std::size_t end = path.find('\\');
            const std::string_view first = path.substr(0, end);
            if (!EqualNoCase(first, rootName))
                Fail(line, "the key is not below " + rootName);
            current = root.get();
            while (end != std::string_view::npos) {
                start = end + 1;
                end = path.find('\\', start);
                const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
                if (part.empty())
                    Fail(line, "a key path has an empty part");
                current = &current->AddSubkey(part);
            }
            continue;
        }
        if (current == nullptr)
            Fail(line, "a value comes before the first key");

        std::string name;
        std::size_t pos = 0;
        const std::string_view body = trimmed;
        if (body.front() == '@') {
            pos = 1;
        } else if (body.front() == '"') {
            name = Quoted(body, pos, line);
            if (name.empty())
                Fail(line, "a value name is empty; the unnamed value is written @");
        } else {
            Fail(line, "expected a key in square brackets, a quoted value name or @");
        }
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos;
        if (pos >= body.size() || body[pos] != '=')
            Fail(line, "expected = after the value name");
        std::string_view data = Trim(body.substr(pos + 1));

        if (!data.empty() && data.front() == '"') {
            std::size_t end = 0;
            std::string value = Quoted(data, end, line);
            if (!Trim(data.substr(end)).empty())
                Fail(line, "text follows the closing quote");
            std::vector<std::uint8_t> bytes(value.begin(), value.end());
            bytes.push_back(0);
            current->SetValue(name, RegSz, std::move(bytes));
        } else if (data.substr(0, 6) == "dword:") {
            const std::uint32_t number = HexNumber(data.substr(6), 8, line, "a dword");
            std::vector<std::uint8_t> bytes(4);
            bin::PutU32(bytes.data(), number);
            current->SetValue(name, RegDword, std::move(bytes));
        } else if (data.substr(0, 3) == "hex") {
            std::uint32_t type = RegBinary;
            std::size_t colon = 3;
            if (data.size() > 3 && data[3] == '(') {
                const std::size_t close = data.find(')');
                if (close == std::string_view::npos)
                    Fail(line, "hex( has no closing bracket");
                type = HexNumber(data.substr(4, close - 4), 8, line, "a value type");
                colon = close + 1;
            }
            if (colon >= data.size() || data[colon] != ':')
                Fail(line, "expected : after hex");
            std::string joined(data.substr(colon + 1));
            // Continued on the next lines while a line ends in a backslash.
            while (!Trim(joined).empty() && Trim(joined).back() == '\\') {
                joined = std::string(Trim(joined));
                joined.pop_back();
                std::string next;
                if (!reader.Next(next))
                    Fail(reader.Line(), "hex data end in a backslash at the end of the file");
                joined += next;
            }
            current->SetValue(name, type, HexBytes(joined, line));
        } else if (data == "-") {
            Fail(line, "removing a value is not something a settings file can say");
        } else {
            Fail(line, "a value must be a quoted text, dword:, hex: or hex(type):");
        }
    }
    if (!sawHeader && !Trim(text).empty())
        Fail(reader.Line(), "the file must begin with REGEDIT4");
    return root;
}

std::string FormatHive(const RegistryKey_t& root)
{
    std::string out = "REGEDIT4\n";
    FormatKey(root, root.name, true, out);
    return out;
}

} // namespace os
