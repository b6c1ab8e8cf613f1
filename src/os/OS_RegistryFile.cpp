#include "bin/BIN_LittleEndian.h"
#include "os/OS_RegistryFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace os {

namespace {

char Lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool LessNoCase(std::string_view a, std::string_view b) noexcept
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char x = Lower(a[i]);
        const char y = Lower(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Reads the hive text line by line.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    // False at the end of the text.
    bool Next(std::string_view& line)
    {
        if (m_pos >= m_text.size())
            return false;
        std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        line = m_text.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        ++m_line;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }

    std::size_t Line() const noexcept { return m_line; }

    // The number of value lines from here to the next key line.
    std::size_t ValuesAhead() const
    {
        std::size_t values = 0;
        for (std::size_t pos = m_pos; pos < m_text.size();) {
            std::size_t end = m_text.find('\n', pos);
            if (end == std::string_view::npos)
                end = m_text.size();
            const std::size_t first = m_text.find_first_not_of(" \t", pos);
            if (first < end && m_text[first] == '[')
                break;
            values += first < end && (m_text[first] == '"' || m_text[first] == '@');
            pos = end + 1;
        }
        return values;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 0;
};

std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return TrimEnd(text);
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

// Bytes written as two hexadecimal digits each, separated by commas, read a piece at a time:
// data continued over several lines are read as if their lines were one.
class HexBytes_t {
public:
    explicit HexBytes_t(std::size_t line) : m_line(line) {}

    void Add(std::string_view text)
    {
        for (const char c : text) {
            const bool blank = c == ' ' || c == '\t';
            const int digit = HexDigit(c);
            switch (m_state) {
            case State_t::First:
            case State_t::Next:
                if (blank)
                    break;
                if (digit < 0)
                    Bad();
                m_value = digit;
                m_digits = 1;
                m_state = State_t::Digit;
                break;
            case State_t::Digit:
                if (digit >= 0) {
                    if (m_digits == 2)
                        Bad();
                    m_value = m_value * 16 + digit;
                    ++m_digits;
                    break;
                }
                if (!blank && c != ',')
                    Bad();
                m_bytes.push_back(static_cast<std::uint8_t>(m_value));
                m_state = c == ',' ? State_t::Next : State_t::Comma;
                break;
            case State_t::Comma:
                if (blank)
                    break;
                if (c != ',')
                    Bad();
                m_state = State_t::Next;
                break;
            }
        }
    }

    std::vector<std::uint8_t> Finish()
    {
        if (m_state == State_t::Next)
            Bad();
        if (m_state == State_t::Digit)
            m_bytes.push_back(static_cast<std::uint8_t>(m_value));
        return std::move(m_bytes);
    }

private:
    enum class State_t {
        First, // nothing yet: the data may be empty
        Digit, // in a byte's digits
        Comma, // after a byte: a comma or the end
        Next,  // after a comma: another byte
    };

    [[noreturn]] void Bad() const
    {
        Fail(m_line, "hex data must be bytes of two hexadecimal digits separated by commas");
    }

    std::size_t m_line;
    State_t m_state = State_t::First;
    int m_value = 0;
    int m_digits = 0;
    std::vector<std::uint8_t> m_bytes;
};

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

// Appends the bytes as hex data to a line of `column` characters so far.
void HexList(const std::vector<std::uint8_t>& data, std::size_t column, std::string& out)
{
    static constexpr char Digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        out += Digits[data[i] >> 4];
        out += Digits[data[i] & 0x0f];
        column += 2;
        if (i + 1 < data.size()) {
            out += ',';
            ++column;
            // Long data go on over several lines, as the export format does.
            if (column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
}

void FormatValue(const RegistryValue_t& value, std::string& out)
{
    const std::size_t lineStart = out.size();
    if (value.name.empty())
        out += '@';
    else
        out += Escape(value.name);
    out += '=';
    if (value.type == RegSz && IsPlainText(value.data)) {
        out += Escape(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
    } else if (value.type == RegDword && value.data.size() == 4) {
        char digits[16];
        const std::uint32_t number = bin::GetU32(value.data.data());
        std::snprintf(digits, sizeof digits, "dword:%08x", number);
        out += digits;
    } else {
        char prefix[24];
        if (value.type == RegBinary)
            std::snprintf(prefix, sizeof prefix, "hex:");
        else
            std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        out += prefix;
        HexList(value.data, out.size() - lineStart, out);
    }
    out += '\n';
}

void FormatKey(const RegistryKey_t& key, std::string_view path, std::string& out)
{
    out += "\n[";
    out += path;
    out += "]\n";
    for (const RegistryValue_t& value : key.values)
        FormatValue(value, out);
}

// The first subkey whose name is not below `name`.
template <typename Subkeys>
auto SubkeyAt(Subkeys& subkeys, std::string_view name)
{
    const auto below = [](const std::unique_ptr<RegistryKey_t>& key, std::string_view n) {
        return LessNoCase(key->name, n);
    };
    return std::lower_bound(subkeys.begin(), subkeys.end(), name, below);
}

// A name's hash without regard to case: two polynomials over its bytes modulo 2^31 - 1, at
// points drawn once per process, so that no file can be written whose names all share a hash.
class NameHash_t {
public:
    std::size_t operator()(std::string_view name) const noexcept
    {
        const Points_t& points = Points();
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        for (const char c : name) {
            const std::uint64_t byte = static_cast<unsigned char>(Lower(c)) + 1u;
            low = Reduce(low * points.low + byte);
            high = Reduce(high * points.high + byte);
        }
        return static_cast<std::size_t>(high << 31 | low);
    }

private:
    static constexpr std::uint64_t Prime = (std::uint64_t{1} << 31) - 1;

    struct Points_t {
        std::uint64_t low;
        std::uint64_t high;
    };

    static const Points_t& Points()
    {
        static const Points_t points = [] {
            std::uint64_t seed = 0;
            try {
                std::random_device device;
                seed = std::uint64_t{device()} << 32 | device();
            } catch (const std::exception&) {
                // No source of randomness: the clock still keeps the points from being known ahead.
                seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            }
            std::mt19937_64 mix(seed);
            return Points_t{mix() % (Prime - 2) + 2, mix() % (Prime - 2) + 2};
        }();
        return points;
    }

    static std::uint64_t Reduce(std::uint64_t x) noexcept
    {
        x = (x & Prime) + (x >> 31);
        x = (x & Prime) + (x >> 31);
        return x >= Prime ? x - Prime : x;
    }
};

// The index of a key's values: the hash of each one's name and its position, in that order. A
// name is found by a binary search of its hash; names of one hash, which are seldom more than
// one, are told apart by reading them.
using ValueIndex_t = std::vector<std::pair<std::size_t, std::size_t>>;

// The entry of the value of that name, or the end.
ValueIndex_t::const_iterator Indexed(const std::vector<RegistryValue_t>& values, const ValueIndex_t& index,
                                     std::string_view name, std::size_t hash)
{
    auto at = std::lower_bound(index.begin(), index.end(), std::make_pair(hash, std::size_t{0}));
    for (; at != index.end() && at->first == hash; ++at)
        if (EqualNoCase(values[at->second].name, name))
            return at;
    return index.end();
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

RegistryKey_t::~RegistryKey_t()
{
    std::vector<std::unique_ptr<RegistryKey_t>> doomed;
    doomed.swap(subkeys);
    while (!doomed.empty()) {
        const std::unique_ptr<RegistryKey_t> key = std::move(doomed.back());
        doomed.pop_back();
        for (auto& subkey : key->subkeys)
            doomed.push_back(std::move(subkey));
        key->subkeys.clear();
    }
}

RegistryKey_t* RegistryKey_t::FindSubkey(std::string_view subkey) const
{
    const auto at = SubkeyAt(subkeys, subkey);
    return at != subkeys.end() && EqualNoCase((*at)->name, subkey) ? at->get() : nullptr;
}

RegistryKey_t& RegistryKey_t::AddSubkey(std::string_view subkey)
{
    const auto at = SubkeyAt(subkeys, subkey);
    if (at != subkeys.end() && EqualNoCase((*at)->name, subkey))
        return **at;
    auto key = std::make_unique<RegistryKey_t>();
    key->name = subkey;
    return **subkeys.insert(at, std::move(key));
}

const RegistryValue_t* RegistryKey_t::FindValue(std::string_view value) const
{
    const auto at = Indexed(values, m_valueIndex, value, NameHash_t()(value));
    return at != m_valueIndex.end() ? &values[at->second] : nullptr;
}

void RegistryKey_t::SetValue(std::string_view value, std::uint32_t type, std::vector<std::uint8_t> data)
{
    const std::size_t hash = NameHash_t()(value);
    const auto at = Indexed(values, m_valueIndex, value, hash);
    if (at != m_valueIndex.end()) {
        values[at->second].type = type;
        values[at->second].data = std::move(data);
        return;
    }
    values.push_back(RegistryValue_t{std::string(value), type, std::move(data)});
    const std::pair<std::size_t, std::size_t> entry{hash, values.size() - 1};
    m_valueIndex.insert(std::upper_bound(m_valueIndex.begin(), m_valueIndex.end(), entry), entry);
}

bool RegistryKey_t::DeleteValue(std::string_view value)
{
    const auto at = Indexed(values, m_valueIndex, value, NameHash_t()(value));
    if (at == m_valueIndex.end())
        return false;
    const std::size_t position = at->second;
    m_valueIndex.erase(at);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(position));
    for (auto& entry : m_valueIndex)
        if (entry.second > position)
            --entry.second;
    return true;
}

// Builds a hive as its text names its keys and values, in any order and as often as the text
// repeats them, and makes the order of each key's subkeys and the index of its values at the end.
class HiveParser_t {
public:
    explicit HiveParser_t(const std::string& rootName) : m_root(std::make_unique<RegistryKey_t>())
    {
        m_root->name = rootName;
    }

    RegistryKey_t& Root() { return *m_root; }

    // The key of a key line's path at `level` (1 for a subkey of the root), below `parent`, the
    // key of the level above; made when missing. `name` stays in the text while the hive is read.
    RegistryKey_t& Subkey(std::size_t level, RegistryKey_t& parent, std::string_view name)
    {
        // A file names a key next to its neighbours, so most paths begin as the one before.
        if (level <= m_path.size()) {
            if (EqualNoCase(m_path[level - 1]->name, name))
                return *m_path[level - 1];
            m_path.resize(level - 1);
        }
        RegistryKey_t& key = Child(parent, name);
        m_path.push_back(&key);
        return key;
    }

    void AddValue(RegistryKey_t& key, std::string name, std::uint32_t type, std::vector<std::uint8_t> data)
    {
        if (key.values.empty())
            m_valued.push_back(&key);
        key.values.push_back(RegistryValue_t{std::move(name), type, std::move(data)});
    }

    std::unique_ptr<RegistryKey_t> Finish()
    {
        for (RegistryKey_t* key : m_unordered)
            std::sort(key->subkeys.begin(), key->subkeys.end(),
                      [](const std::unique_ptr<RegistryKey_t>& a, const std::unique_ptr<RegistryKey_t>& b) {
                          return LessNoCase(a->name, b->name);
                      });
        for (RegistryKey_t* key : m_valued)
            IndexValues(*key);
        return std::move(m_root);
    }

private:
    // A key by its parent and its name.
    using Name_t = std::pair<const RegistryKey_t*, std::string_view>;
    struct KeyHash_t {
        std::size_t operator()(const Name_t& key) const noexcept
        {
            return NameHash_t()(key.second) ^ std::hash<const RegistryKey_t*>()(key.first);
        }
    };
    struct KeyEqual_t {
        bool operator()(const Name_t& a, const Name_t& b) const noexcept
        {
            return a.first == b.first && EqualNoCase(a.second, b.second);
        }
    };

    // While a key's subkeys come in the order of their names, as the program writes them, a new
    // one goes at the end and an earlier one is found by a binary search. From the first that
    // comes out of order on, the key's subkeys are found by the hash of their names, and sorted
    // at the end.
    RegistryKey_t& Child(RegistryKey_t& parent, std::string_view name)
    {
        std::vector<std::unique_ptr<RegistryKey_t>>& subkeys = parent.subkeys;
        if (m_unordered.empty() || m_unordered.count(&parent) == 0) {
            if (subkeys.empty() || LessNoCase(subkeys.back()->name, name))
                return Append(parent, name);
            const auto at = SubkeyAt(subkeys, name);
            if (EqualNoCase((*at)->name, name))
                return **at;
            m_unordered.insert(&parent);
            for (const auto& subkey : subkeys)
                m_keys.emplace(Name_t{&parent, subkey->name}, subkey.get());
        }
        const auto [at, made] = m_keys.try_emplace(Name_t{&parent, name}, nullptr);
        if (made)
            at->second = &Append(parent, name);
        return *at->second;
    }

    RegistryKey_t& Append(RegistryKey_t& parent, std::string_view name)
    {
        RegistryKey_t& key = *parent.subkeys.emplace_back(std::make_unique<RegistryKey_t>());
        key.name = name;
        return key;
    }

    // A name set again keeps the place and spelling of its first value and takes the last data.
    static void IndexValues(RegistryKey_t& key)
    {
        std::vector<RegistryValue_t>& values = key.values;
        ValueIndex_t& index = key.m_valueIndex;
        index.reserve(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            index.emplace_back(NameHash_t()(values[i].name), i);
        // By hash, and each hash's values in the order they were set.
        std::sort(index.begin(), index.end());
        std::vector<bool> again(values.size(), false);
        std::size_t repeated = 0;
        std::vector<std::size_t> first;
        for (std::size_t run = 0; run < index.size();) {
            std::size_t end = run;
            first.clear();
            for (; end < index.size() && index[end].first == index[run].first; ++end) {
                const std::size_t position = index[end].second;
                const auto earlier = std::find_if(first.begin(), first.end(), [&](std::size_t p) {
                    return EqualNoCase(values[p].name, values[position].name);
                });
                if (earlier == first.end()) {
                    first.push_back(position);
                    continue;
                }
                values[*earlier].type = values[position].type;
                values[*earlier].data = std::move(values[position].data);
                again[position] = true;
                ++repeated;
            }
            run = end;
        }
        if (repeated == 0)
            return;
        // The values set again go; the others close up, and the index follows them.
        std::vector<std::size_t> moved(values.size());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (again[i])
                continue;
            moved[i] = kept;
            if (kept != i)
                values[kept] = std::move(values[i]);
            ++kept;
        }
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(kept), values.end());
        std::erase_if(index, [&](const auto& entry) { return again[entry.second]; });
        for (auto& entry : index)
            entry.second = moved[entry.second];
    }

    std::unique_ptr<RegistryKey_t> m_root;
    // The keys of the last key line's path, from the level below the root down.
    std::vector<RegistryKey_t*> m_path;
    // The keys whose subkeys came out of order, and those subkeys by their parent and name.
    std::unordered_set<RegistryKey_t*> m_unordered;
    std::unordered_map<Name_t, RegistryKey_t*, KeyHash_t, KeyEqual_t> m_keys;
    // The keys that have values.
    std::vector<RegistryKey_t*> m_valued;
};

std::unique_ptr<RegistryKey_t> ParseHive(std::string_view text, const std::string& rootName)
{
    if (text.size() > MaxHiveFileSize)
        Fail(0, "the file is larger than " + std::to_string(MaxHiveFileSize) + " bytes");
    // A byte-order mark from an editor is not part of the text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    HiveParser_t hive(rootName);
    RegistryKey_t* current = nullptr;
    bool sawHeader = false;

    Reader reader(text);
    std::string_view raw;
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
            current = &hive.Root();
            for (std::size_t depth = 1; end != std::string_view::npos; ++depth) {
                if (depth > MaxKeyDepth)
                    Fail(line, "a key path is more than " + std::to_string(MaxKeyDepth) + " levels deep");
                start = end + 1;
                end = path.find('\\', start);
                const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
                if (part.empty())
                    Fail(line, "a key path has an empty part");
                current = &hive.Subkey(depth, *current, part);
            }
            // Room for the values at once: growing it as they come, a 16 MiB file of one key's
            // values took half as much memory again at its peak.
            if (current->values.empty())
                current->values.reserve(reader.ValuesAhead());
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
            hive.AddValue(*current, std::move(name), RegSz, std::move(bytes));
        } else if (data.substr(0, 6) == "dword:") {
            const std::uint32_t number = HexNumber(data.substr(6), 8, line, "a dword");
            std::vector<std::uint8_t> bytes(4);
            bin::PutU32(bytes.data(), number);
            hive.AddValue(*current, std::move(name), RegDword, std::move(bytes));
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
            // Continued on the next lines while a line ends in a backslash.
            HexBytes_t bytes(line);
            std::string_view piece = TrimEnd(data.substr(colon + 1));
            while (!piece.empty() && piece.back() == '\\') {
                bytes.Add(piece.substr(0, piece.size() - 1));
                if (!reader.Next(piece))
                    Fail(reader.Line(), "hex data end in a backslash at the end of the file");
                piece = TrimEnd(piece);
            }
            bytes.Add(piece);
            hive.AddValue(*current, std::move(name), type, bytes.Finish());
        } else if (data == "-") {
            Fail(line, "removing a value is not something a settings file can say");
        } else {
            Fail(line, "a value must be a quoted text, dword:, hex: or hex(type):");
        }
    }
    if (!sawHeader && !Trim(text).empty())
        Fail(reader.Line(), "the file must begin with REGEDIT4");
    return hive.Finish();
}

std::string FormatHive(const RegistryKey_t& root)
{
    std::string out = "REGEDIT4\n";
    if (!root.values.empty())
        FormatKey(root, root.name, out);
    // Depth first through the subkeys, with one path that grows and shrinks with the depth. A key
    // without values that has subkeys gets no line: their paths make it, and writing a line for
    // each level of a deep path would write the path again for every level.
    struct Level_t {
        const RegistryKey_t* key;
        std::size_t next;
        std::size_t pathSize;
    };
    std::string path = root.name;
    std::vector<Level_t> levels{{&root, 0, path.size()}};
    while (!levels.empty()) {
        Level_t& level = levels.back();
        if (level.next == level.key->subkeys.size()) {
            levels.pop_back();
            continue;
        }
        const RegistryKey_t& subkey = *level.key->subkeys[level.next++];
        path.resize(level.pathSize);
        path += '\\';
        path += subkey.name;
        if (!subkey.values.empty() || subkey.subkeys.empty())
            FormatKey(subkey, path, out);
        levels.push_back({&subkey, 0, path.size()});
    }
    return out;
}

} // namespace os
