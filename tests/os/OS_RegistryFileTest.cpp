/*
 * Tests how the text of a registry file is read and written: ParseHive turns the text into a tree
 * of RegistryKey_t under the named root, and FormatHive turns a tree back into text. The tests
 * check that hand-written files are read as meant, that written trees read back unchanged, that
 * each fault names its line, and that the limits of depth and file size hold. A seeded random test
 * drives ParseHive, AddSubkey, SetValue and DeleteValue alongside ModelKey_t, a plain model with
 * linear lookups. It compares the two every fifty steps and again after a round trip through
 * FormatHive.
 */
#include "os/OS_RegistryFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives the value's bytes as a string, trailing zero included, so text values are compared against
// a string with '\0' appended.
std::string Text(const os::RegistryValue_t& value)
{
    return std::string(value.data.begin(), value.data.end());
}

TEST(RegistryFile, HandEditedHiveIsRead)
{
    // Mixes CRLF and LF line ends, puts comments and blank lines before the header, continues hex
    // data with a trailing backslash, and names the korvel key a second time in another case,
    // which must merge into the first.
    const std::string text =
        "\xEF\xBB\xBF"
        "; written by hand\r\n"
        "\r\n"
        "REGEDIT4\r\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Korvel\\Picora\\Settings]\n"
        "; the folder of the last transfer\n"
        "\"DefaultDirectory\" = \"/home/ann/My \\\"Best\\\" Pictures\"\n"
        "\"Windows\"=\"C:\\\\temp\\new\"\n"
        "\"SerialBaudRate\"=hex:00,c2,01,00\n"
        "\"Count\"=dword:2A\n"
        "\"Long\"=hex(2):41,42,\\\n"
        "   43,00\n"
        "\"Spaced\"=hex:01, \\ \t\n"
        "\t02 ,\\\n"
        " 03\n"
        "@=\"unnamed\"\n"
        "\n"
        "[hkey_current_user\\SOFTWARE\\korvel]\n"
        "\"Empty\"=hex:\n";
    const auto root = os::ParseHive(text, "HKEY_CURRENT_USER");
    // FindSubkey matches names without regard to case, so these spellings differ from those in the
    // text.
    const os::RegistryKey_t* korvel = root->FindSubkey("software")->FindSubkey("KORVEL");
    ASSERT_NE(korvel, nullptr);
    EXPECT_EQ(korvel->name, "Korvel"); // the first spelling is kept
    const os::RegistryKey_t* settings = korvel->FindSubkey("picora")->FindSubkey("settings");
    ASSERT_NE(settings, nullptr);

    const os::RegistryValue_t* dir = settings->FindValue("defaultdirectory");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->type, os::RegSz);
    EXPECT_EQ(Text(*dir), std::string("/home/ann/My \"Best\" Pictures") + '\0');
    // Only \\ and \" are escapes; a lone backslash stays as written.
    EXPECT_EQ(Text(*settings->FindValue("Windows")), std::string("C:\\temp\\new") + '\0');
    // hex: data is kept byte for byte, with no change of length or order.
    EXPECT_EQ(settings->FindValue("SerialBaudRate")->data, (std::vector<std::uint8_t>{0x00, 0xc2, 0x01, 0x00}));
    EXPECT_EQ(settings->FindValue("Count")->type, os::RegDword);
    // dword:2A is stored as four bytes, lowest first: 0x2A becomes 2a 00 00 00.
    EXPECT_EQ(settings->FindValue("Count")->data, (std::vector<std::uint8_t>{0x2a, 0, 0, 0}));
    // The number in hex(2) becomes the value's type, and the continued line joins "41,42," to
    // "43,00", giving A, B, C and the closing zero.
    EXPECT_EQ(settings->FindValue("Long")->type, os::RegExpandSz);
    EXPECT_EQ(Text(*settings->FindValue("Long")), std::string("ABC") + '\0');
    // Spaces and tabs around commas, and after the continuing backslash, are skipped.
    EXPECT_EQ(settings->FindValue("Spaced")->data, (std::vector<std::uint8_t>{1, 2, 3}));
    // @ stands for the value with the empty name.
    EXPECT_EQ(Text(*settings->FindValue("")), std::string("unnamed") + '\0');
    // hex: with no bytes gives empty data rather than a fault.
    EXPECT_TRUE(korvel->FindValue("Empty")->data.empty());
}

TEST(RegistryFile, WrittenHiveReadsBackTheSame)
{
    os::RegistryKey_t root;
    root.name = "HKEY_LOCAL_MACHINE";
    auto& key = root.AddSubkey("Software").AddSubkey("Korvel").AddSubkey("SerialPortSpecification");
    // Data of a lone zero is written as the empty text "" (checked below).
    key.SetValue("/dev/ttyUSB3", os::RegSz, {0});
    key.SetValue("quote\"and\\slash", os::RegSz, {'a', '"', '\\', 0});
    key.SetValue("two zeros", os::RegSz, {'a', 0, 'b', 0});       // not a plain text: hex(1)
    key.SetValue("line break", os::RegSz, {'a', '\n', 'b', 0});
    // Text without its closing zero must not gain one on the way back.
    key.SetValue("no zero", os::RegSz, {'a'});
    key.SetValue("dword", os::RegDword, {1, 2, 3, 4});
    // A dword of two bytes must come back as two bytes, not widened to four.
    key.SetValue("short dword", os::RegDword, {1, 2});
    key.SetValue("", os::RegBinary, std::vector<std::uint8_t>(100, 0xab)); // over several lines
    key.SetValue("type 0x20", 0x20, {9});
    root.AddSubkey("empty key");

    const std::string text = os::FormatHive(root);
    const auto back = os::ParseHive(text, "HKEY_LOCAL_MACHINE");
    // The written text is a fixed point: formatting the parsed tree gives the same text byte for
    // byte.
    EXPECT_EQ(os::FormatHive(*back), text);
    ASSERT_NE(back->FindSubkey("empty key"), nullptr);
    const os::RegistryKey_t* read = back->FindSubkey("Software")->FindSubkey("Korvel")->FindSubkey("SerialPortSpecification");
    // Values come back in the order they were set, so they are compared by index.
    ASSERT_EQ(read->values.size(), key.values.size());
    for (std::size_t i = 0; i < key.values.size(); ++i) {
        SCOPED_TRACE(key.values[i].name);
        EXPECT_EQ(read->values[i].name, key.values[i].name);
        EXPECT_EQ(read->values[i].type, key.values[i].type);
        EXPECT_EQ(read->values[i].data, key.values[i].data);
    }
    EXPECT_NE(text.find("\"/dev/ttyUSB3\"=\"\"\n"), std::string::npos) << text;
    // The bytes 01 02 03 04 are written as one number, highest byte first.
    EXPECT_NE(text.find("\"dword\"=dword:04030201\n"), std::string::npos) << text;
}

TEST(RegistryFile, FaultsAreLocated)
{
    // line is the 1-based line the error must name.
    struct Case {
        const char* name;
        const char* text;
        std::size_t line;
    } const cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\A]\n", 1},
        {"comments only", "; nothing\n", 1},
        {"value before a key", "REGEDIT4\n\"a\"=\"b\"\n", 2},
        {"another root", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n", 2},
        {"empty path part", "REGEDIT4\n[HKEY_CURRENT_USER\\A\\\\B]\n", 2},
        {"key removal", "REGEDIT4\n[-HKEY_CURRENT_USER\\A]\n", 2},
        {"no closing bracket", "REGEDIT4\n[HKEY_CURRENT_USER\\A\n", 2},
        {"open quote", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"b\n", 3},
        {"text after the quote", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"b\" c\n", 3},
        {"no equals", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\" \"b\"\n", 3},
        {"bare name", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\na=\"b\"\n", 3},
        {"three-digit byte", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:001\n", 3},
        {"not hex", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:0g\n", 3},
        {"dangling comma", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:01,\n", 3},
        {"long dword", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=dword:123456789\n", 3},
        {"type not closed", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex(2:00\n", 3},
        {"value removal", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=-\n", 3},
        {"continued past the end", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:01,\\\n", 3},
        {"unknown form", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=qword:1\n", 3},
    };
    // Every case must throw RegistryFileError_t; a parse that succeeds is a failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            os::ParseHive(c.text, "HKEY_CURRENT_USER");
            ADD_FAILURE() << "parsed";
        } catch (const os::RegistryFileError_t& e) {
            EXPECT_EQ(e.Line(), c.line) << e.what();
            // rfind at position 0 checks that the message begins with "line N: ".
            EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
        }
    }
    // One byte over MaxHiveFileSize is refused even though every byte is a comment character.
    EXPECT_THROW(os::ParseHive(std::string(os::MaxHiveFileSize + 1, ';'), "HKEY_CURRENT_USER"), os::RegistryFileError_t);
    // Empty text is accepted, while text holding only a comment needs the header (case "comments
    // only").
    EXPECT_NO_THROW(os::ParseHive("", "HKEY_CURRENT_USER"));
}

// A key as the registry means it, kept the plain way: every lookup looks through every entry.
struct ModelKey_t {
    std::string name;
    std::vector<os::RegistryValue_t> values; // in the order they were first set
    std::vector<ModelKey_t> subkeys;         // in the order they were made

    // Equal length, and each pair of characters equal after std::tolower.
    static bool Same(const std::string& a, const std::string& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(x) == std::tolower(y);
               });
    }
    // Returns the first subkey matching in any case, else appends one spelt as asked, so the first
    // spelling is the one kept.
    ModelKey_t& Subkey(const std::string& subkey)
    {
        for (ModelKey_t& key : subkeys)
            if (Same(key.name, subkey))
                return key;
        subkeys.push_back(ModelKey_t{subkey, {}, {}});
        return subkeys.back();
    }
    // A match in any case gets the new type and data but keeps its stored name and its place in
    // the order.
    void Set(const std::string& value, std::uint32_t type, const std::vector<std::uint8_t>& data)
    {
        for (os::RegistryValue_t& v : values)
            if (Same(v.name, value)) {
                v.type = type;
                v.data = data;
                return;
            }
        values.push_back(os::RegistryValue_t{value, type, data});
    }
    // Removes the first match only and tells whether one was found.
    bool Delete(const std::string& value)
    {
        for (auto v = values.begin(); v != values.end(); ++v)
            if (Same(v->name, value)) {
                values.erase(v);
                return true;
            }
        return false;
    }
};

// Used as the key for sorting subkeys and as the second spelling tried in lookups.
std::string Lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The key holds what the model holds: values in the order they were set, subkeys in the order of
// their names without regard to case, and every name found whatever its case.
void ExpectSame(const os::RegistryKey_t& key, const ModelKey_t& model, const std::vector<std::string>& names)
{
    SCOPED_TRACE(key.name);
    EXPECT_EQ(key.name, model.name);
    ASSERT_EQ(key.values.size(), model.values.size());
    for (std::size_t i = 0; i < model.values.size(); ++i) {
        EXPECT_EQ(key.values[i].name, model.values[i].name);
        EXPECT_EQ(key.values[i].type, model.values[i].type);
        EXPECT_EQ(key.values[i].data, model.values[i].data);
    }
    for (const std::string& name : names) {
        // Each name is looked up both as given and lowercased; a lookup must succeed exactly when
        // the model holds the name in some case.
        for (const std::string& spelling : {name, Lowered(name)}) {
            const auto named = [&](const os::RegistryValue_t& v) { return ModelKey_t::Same(v.name, spelling); };
            const auto expected = std::find_if(model.values.begin(), model.values.end(), named);
            const os::RegistryValue_t* found = key.FindValue(spelling);
            EXPECT_EQ(found != nullptr, expected != model.values.end()) << spelling;
            if (found != nullptr && expected != model.values.end()) {
                // The name found is the spelling stored in the tree, not the one asked for.
                EXPECT_EQ(found->name, expected->name);
            }
            const auto subkey = std::find_if(model.subkeys.begin(), model.subkeys.end(),
                                             [&](const ModelKey_t& k) { return ModelKey_t::Same(k.name, spelling); });
            EXPECT_EQ(key.FindSubkey(spelling) != nullptr, subkey != model.subkeys.end()) << spelling;
        }
    }
    // The model keeps subkeys in the order they were made, so copies of their pointers are sorted
    // by lowercased name to match the tree's order.
    std::vector<const ModelKey_t*> ordered;
    for (const ModelKey_t& subkey : model.subkeys)
        ordered.push_back(&subkey);
    std::sort(ordered.begin(), ordered.end(),
              [](const ModelKey_t* a, const ModelKey_t* b) { return Lowered(a->name) < Lowered(b->name); });
    ASSERT_EQ(key.subkeys.size(), ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i)
        ExpectSame(*key.subkeys[i], *ordered[i], names);
}

// Seeded random hives, written by hand in any order and with names repeated in other cases, then
// changed at random: each step is reproducible from the seed shown with a failure.
TEST(RegistryFile, KeysAndValuesHoldWhatAPlainModelHolds)
{
    const std::vector<std::string> names{"", "a", "B", "ab", "Ab2", "zeta", "Zeta9", "m", "Mid", "x\xe9", "y"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Draws 0 to n-1 from the generator seeded per round, so every choice repeats for the same
        // seed.
        const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        // Uppercases each character with a chance of one half, giving names repeated in other
        // cases.
        const auto spelt = [&](std::string name) {
            for (char& c : name)
                if (pick(2) == 0)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return name;
        };
        // Skips names[0], the empty name, because an empty part of a key path is a fault.
        const auto keyName = [&] { return spelt(names[1 + pick(names.size() - 1)]); };
        const auto data = [&] {
            // Zero to three bytes, so empty data is among the values written.
            std::vector<std::uint8_t> bytes(pick(4));
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(random());
            return bytes;
        };

        ModelKey_t model{"HKEY_CURRENT_USER", {}, {}};
        std::string text = "REGEDIT4\n";
        ModelKey_t* current = nullptr;
        for (int line = 0; line < 300; ++line) {
            // A header starts when there is no key yet, or on one line in four; a depth of 0
            // selects the root itself.
            if (current == nullptr || pick(4) == 0) {
                text += "[HKEY_CURRENT_USER";
                current = &model;
                for (std::size_t depth = pick(4); depth > 0; --depth) {
                    const std::string part = keyName();
                    text += "\\" + part;
                    // The model follows the same path, making keys without regard to case as the
                    // reader must.
                    current = &current->Subkey(part);
                }
                text += "]\n";
                continue;
            }
            const std::string name = spelt(names[pick(names.size())]);
            std::vector<std::uint8_t> bytes = data();
            // Bytes are written two hex digits each, separated by commas; empty data writes a bare
            // "hex:".
            text += name.empty() ? "@=hex:" : "\"" + name + "\"=hex:";
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                char digits[4];
                // Four characters hold a comma, two digits and the closing zero.
                std::snprintf(digits, sizeof digits, "%s%02x", i > 0 ? "," : "", bytes[i]);
                text += digits;
            }
            text += "\n";
            current->Set(name, os::RegBinary, bytes);
        }
        const auto root = os::ParseHive(text, "HKEY_CURRENT_USER");
        ExpectSame(*root, model, names);

        // Changed as the store changes it, key by key along random paths.
        for (int step = 0; step < 300; ++step) {
            os::RegistryKey_t* key = root.get();
            ModelKey_t* shadow = &model;
            for (std::size_t depth = pick(3); depth > 0; --depth) {
                const std::string part = keyName();
                // AddSubkey must return an existing key matching in any case, as the model's
                // Subkey does.
                key = &key->AddSubkey(part);
                shadow = &shadow->Subkey(part);
            }
            const std::string name = spelt(names[pick(names.size())]);
            if (pick(3) == 0) {
                // DeleteValue's result must match whether the model held the name.
                EXPECT_EQ(key->DeleteValue(name), shadow->Delete(name)) << name;
            } else {
                const std::vector<std::uint8_t> bytes = data();
                key->SetValue(name, os::RegBinary, bytes);
                shadow->Set(name, os::RegBinary, bytes);
            }
            if (step % 50 == 49)
                ExpectSame(*root, model, names);
        }
        ExpectSame(*root, model, names);
        // After formatting and reading back, the tree must still hold what the model holds.
        ExpectSame(*os::ParseHive(os::FormatHive(*root), "HKEY_CURRENT_USER"), model, names);
        // Stops at the first failing seed, so only that seed's failures are shown.
        if (HasFailure())
            return;
    }
}

// Builds the root name followed by levels copies of "\\part"; DeepKey(2) is HKEY_CURRENT_USER\k\k.
// The reserve keeps a path of half a million parts from growing step by step.
std::string DeepKey(std::size_t levels, const std::string& part = "k")
{
    std::string path = "HKEY_CURRENT_USER";
    path.reserve(path.size() + levels * (part.size() + 1));
    for (std::size_t i = 0; i < levels; ++i)
        path.append("\\").append(part);
    return path;
}

// A registry holds keys 512 levels below its root; a file with a deeper key is damaged, found at
// its line, however deep the key goes. No tree, however deep, is read, written or dropped by one
// nested call per level.
TEST(RegistryFile, KeysDeeperThanARegistryHoldsAreRefused)
{
    // Both 511 levels and MaxKeyDepth (512, as the error below says) are accepted.
    for (const std::size_t levels : {std::size_t{511}, os::MaxKeyDepth}) {
        SCOPED_TRACE(levels);
        const std::string text = "REGEDIT4\n\n[" + DeepKey(levels) + "]\n\"v\"=dword:00000001\n";
        const auto root = os::ParseHive(text, "HKEY_CURRENT_USER");
        const os::RegistryKey_t* key = root.get();
        // The uppercase "K" finds the subkeys named "k".
        for (std::size_t i = 0; i < levels && key != nullptr; ++i)
            key = key->FindSubkey("K");
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->subkeys.empty());
        EXPECT_NE(key->FindValue("v"), nullptr);
        // The output equals the input byte for byte, blank line before the header included.
        EXPECT_EQ(os::FormatHive(*root), text);
    }

    const struct {
        const char* name;
        std::size_t levels;
    } tooDeep[] = {{"one level too many", os::MaxKeyDepth + 1}, {"a file of one key", 512 * 1024}};
    for (const auto& c : tooDeep) {
        SCOPED_TRACE(c.name);
        const std::string text = "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"v\"=\"\"\n\n[" + DeepKey(c.levels) + "]\n";
        try {
            os::ParseHive(text, "HKEY_CURRENT_USER");
            ADD_FAILURE() << "parsed";
        } catch (const os::RegistryFileError_t& e) {
            EXPECT_EQ(e.Line(), 5u) << e.what();
            EXPECT_STREQ(e.what(), "line 5: a key path is more than 512 levels deep");
        }
    }

    // A program may make a deeper tree than a file may hold; it is still written and dropped.
    os::RegistryKey_t root;
    root.name = "HKEY_CURRENT_USER";
    os::RegistryKey_t* key = &root;
    // AddSubkey builds 200000 levels; only the deepest key gets a header, since the path of a key
    // with content implies every key above it.
    for (int i = 0; i < 200'000; ++i)
        key = &key->AddSubkey("k");
    key->SetValue("v", os::RegSz, {0});
    EXPECT_EQ(os::FormatHive(root), "REGEDIT4\n\n[" + DeepKey(200'000) + "]\n\"v\"=\"\"\n");
}

// The shapes of large hives: one long value continued over many lines, many values in one key and
// many subkeys of one key (each written by hand in reverse order, every name twice), and many keys
// as deep as a registry holds. Each reads back as it was read, and is written in no more text than
// it was read from.
TEST(RegistryFile, LargeHivesOfEveryShapeReadBackTheSame)
{
    // Six digits, zero-padded, so that for counts below a million the order of the strings is the
    // order of the numbers.
    const auto number = [](std::size_t i) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%06zu", i);
        return std::string(digits);
    };
    const std::size_t count = 20'000;

    // 150000 bytes: each but the last is followed by a continuing backslash and a two-space
    // indent, and the last is cd.
    std::string longValue = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Long]\n\"v\"=hex:";
    for (std::size_t i = 0; i < 150'000; ++i)
        longValue += (i + 1 < 150'000 ? "ab,\\\n  " : "cd\n");
    std::string values = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Values]\n";
    // Written in descending order: first every "V" name with zero, then the same names with "v"
    // and a dword spelt from their own digits, read as hex.
    for (std::size_t i = count; i-- > 0;)
        values += "\"V" + number(i) + "\"=dword:00000000\n";
    for (std::size_t i = count; i-- > 0;)
        values += "\"v" + number(i) + "\"=dword:" + number(i) + "\n";
    std::string subkeys = "REGEDIT4\n";
    // Two rounds of the same 20000 key names, "S" first and then "s", each in descending order;
    // the second round adds no keys.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = count; i-- > 0;)
            subkeys += "\n[HKEY_CURRENT_USER\\Subkeys\\" + std::string(round == 0 ? "S" : "s") + number(i) + "]\n";
    std::string deep = "REGEDIT4\n";
    // Each key is MaxKeyDepth-1 levels of one name plus a leaf, so it lies exactly as deep as the
    // reader takes.
    for (std::size_t i = 0; i < 20; ++i)
        deep += "\n[" + DeepKey(os::MaxKeyDepth - 1, "level-name-" + number(i)) + "\\leaf]\n" + "\"v\"=\"" + number(i) +
                "\"\n";

    const struct {
        const char* name;
        const std::string& text;
        std::string key;
        std::size_t values;
        std::size_t subkeys;
    } shapes[] = {
        {"one long value", longValue, "Long", 1, 0},
        {"many values", values, "Values", count, 0},
        {"many subkeys", subkeys, "Subkeys", 0, count},
        {"deep keys", deep, "level-name-000000", 0, 1},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const auto root = os::ParseHive(shape.text, "HKEY_CURRENT_USER");
        const os::RegistryKey_t* key = root->FindSubkey(shape.key);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->values.size(), shape.values);
        EXPECT_EQ(key->subkeys.size(), shape.subkeys);
        const std::string written = os::FormatHive(*root);
        // Duplicates collapse and continuations are joined, so the written text is never longer
        // than the text it was read from.
        EXPECT_LE(written.size(), shape.text.size());
        EXPECT_EQ(os::FormatHive(*os::ParseHive(written, "HKEY_CURRENT_USER")), written);
    }

    const auto root = os::ParseHive(longValue, "HKEY_CURRENT_USER");
    const std::vector<std::uint8_t>& data = root->FindSubkey("long")->FindValue("V")->data;
    ASSERT_EQ(data.size(), 150'000u);
    // 149999 bytes of ab and one final cd, as the continued line was built.
    EXPECT_EQ(std::count(data.begin(), data.end(), 0xab), 149'999);
    EXPECT_EQ(data.back(), 0xcd);

    // The first spelling of a name keeps its place; the last data are its data.
    const auto many = os::ParseHive(values, "HKEY_CURRENT_USER");
    const os::RegistryKey_t& key = *many->FindSubkey("VALUES");
    // The front holds V019999, the first name written, spelt as first written.
    EXPECT_EQ(key.values.front().name, "V" + number(count - 1));
    EXPECT_EQ(key.values.back().name, "V000000");
    // The data come from the second round: dword:000123 is 0x123, stored as 23 01 00 00.
    EXPECT_EQ(key.FindValue("v000123")->data, (std::vector<std::uint8_t>{0x23, 0x01, 0, 0}));
    const auto named = os::ParseHive(subkeys, "HKEY_CURRENT_USER");
    // Subkeys are ordered by name without regard to case, so S000000 comes first though it was
    // written last, and keeps the spelling of the first round.
    EXPECT_EQ(named->FindSubkey("subkeys")->subkeys.front()->name, "S000000");
    EXPECT_EQ(named->FindSubkey("subkeys")->subkeys.back()->name, "S" + number(count - 1));
}

} // namespace
