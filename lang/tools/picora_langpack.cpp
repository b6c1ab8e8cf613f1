// Packs the language resource module from its manifest:
//
//   picora_langpack <manifest> <output> [--version a.b.c.d]
//
// Manifest lines (paths relative to the manifest's folder; "#" starts a comment line):
//   version 2.3.0.0
//   language 0x0409 1252          language id and the language's code page
//   strings <file>                string table: "<id> <text>" per line, \n \t \\ escapes
//   custom <type> <id> <file>     a custom resource, such as XSD 5603 schemas/ErrorReport.xsd
//   icon <id> <file>              an icon file
//
// The module is written to a temporary name beside the output and renamed over it.

#include "win/WIN_ResourceModuleFormat.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace resfmt = win::resfmt;

// The one error type of the tool: Fail throws it, and main prints its message and returns 1.
struct Failure_t {
    std::string message;
};

// Puts where the fault arose (a path and line number, "manifest" or "command line") before the
// message, then throws, so a call to it never returns.
[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw Failure_t{where + ": " + what};
}

// One entry of the module. `type` is set only for custom resources and stays empty for strings and
// icons. Pack refuses two entries with the same kind, type and id.
struct Resource_t {
    std::uint16_t kind;
    std::string type;
    std::uint32_t id;
    std::string data;
};

// Reads the whole file as bytes, with no newline translation. A file that cannot be opened fails
// with `where`; an empty file gives an empty string, which the custom line refuses and the icon
// line accepts.
std::string ReadWhole(const fs::path& path, const std::string& where)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(where, "cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// With base 0, stoull takes decimal, "0x" hex and leading-zero octal: "0x0409" gives 1033 and
// "010" gives 8. All of the text must be used, so "12a" fails, and the value may not pass `limit`.
std::uint32_t ParseNumber(const std::string& text, const std::string& where, std::uint64_t limit)
{
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        // stoull throws when there are no digits or the value passes unsigned long long; both
        // cases become a Fail with the text.
        value = std::stoull(text, &used, 0);
    } catch (const std::exception&) {
        Fail(where, "not a number: " + text);
    }
    if (used != text.size() || value > limit)
        Fail(where, "not a number up to " + std::to_string(limit) + ": " + text);
    return static_cast<std::uint32_t>(value);
}

// Copies the text, replacing each two-character escape with its character: "a\tb" becomes a, tab,
// b.
std::string Unescape(const std::string& text, const std::string& where)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        // The escape's letter is the next character, so a lone backslash at the end fails instead
        // of reading past the text.
        if (++i == text.size())
            Fail(where, "a backslash ends the line");
        switch (text[i]) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        case 's': out.push_back(' '); break; // a blank that would otherwise be trimmed
        default: Fail(where, std::string("unknown escape \\") + text[i]);
        }
    }
    return out;
}

// Each line that is neither blank nor starts with "#" gives one string resource: a 32-bit id,
// blanks, then the text up to the line's end, unescaped. For example "12   Hello\sworld" gives id
// 12 and the text "Hello world".
void ReadStrings(const fs::path& path, std::vector<Resource_t>& resources)
{
    std::istringstream in(ReadWhole(path, path.string()));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = path.string() + ":" + std::to_string(number);
        // Removing the carriage return lets CRLF files parse like LF files; otherwise it would end
        // every text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const auto idEnd = line.find_first_of(" \t", start);
        if (idEnd == std::string::npos)
            Fail(where, "a string id without a text");
        const std::uint32_t id = ParseNumber(line.substr(start, idEnd - start), where, 0xFFFFFFFFu);
        const auto textStart = line.find_first_not_of(" \t", idEnd);
        if (textStart == std::string::npos)
            Fail(where, "string " + std::to_string(id) + " has no text");
        std::string text = Unescape(line.substr(textStart), where);
        // Strings all have the same kind and an empty type, so Pack's duplicate check among them
        // looks at the id alone.
        resources.push_back({resfmt::KindString, {}, id, std::move(text)});
    }
}

// Put16 and Put32 write little-endian values into bytes the image already holds. The caller must
// have sized the image, and Put16 keeps only the low 16 bits.
void Put16(std::string& out, std::size_t at, std::uint32_t value)
{
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// The image is the header, then one EntrySize-byte entry per resource in manifest order, then each
// resource's type name and data appended in that same order. Offsets are taken as image.size()
// just before each append, so they count from the start of the module. With two resources and no
// types, the first data lies at HeaderSize + 2*EntrySize.
std::string Pack(const std::vector<std::uint32_t>& version, std::uint32_t languageId, std::uint32_t codePage,
                 const std::vector<Resource_t>& resources)
{
    std::set<std::tuple<std::uint16_t, std::string, std::uint32_t>> seen;
    for (const Resource_t& r : resources)
        if (!seen.emplace(r.kind, r.type, r.id).second)
            Fail("manifest", "resource " + std::to_string(r.id) + (r.type.empty() ? "" : " of type " + r.type) +
                                 " appears twice");
    // The count is checked before the entry table is allocated from it.
    if (resources.size() > resfmt::MaxEntryCount)
        Fail("manifest", "too many resources");

    std::string image(resfmt::HeaderSize + resources.size() * resfmt::EntrySize, '\0');
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const Resource_t& r = resources[i];
        const std::size_t entry = resfmt::HeaderSize + i * resfmt::EntrySize;
        // Entry fields: kind at +0, type length at +2, id at +4, type offset at +8 (left zero with
        // no type), data offset at +12, data size at +16.
        Put16(image, entry, r.kind);
        Put16(image, entry + 2, static_cast<std::uint32_t>(r.type.size()));
        Put32(image, entry + 4, r.id);
        if (!r.type.empty()) {
            Put32(image, entry + 8, static_cast<std::uint32_t>(image.size()));
            image += r.type;
        }
        Put32(image, entry + 12, static_cast<std::uint32_t>(image.size()));
        Put32(image, entry + 16, static_cast<std::uint32_t>(r.data.size()));
        image += r.data;
        // The size is checked after each append, so an oversized module fails as soon as it passes
        // the limit.
        if (image.size() > resfmt::MaxFileSize)
            Fail("manifest", "the module would exceed " + std::to_string(resfmt::MaxFileSize) + " bytes");
    }
    // The header is filled in after the entries, because its total size at 28 is only known once
    // all data is appended.
    for (std::size_t i = 0; i < resfmt::Magic.size(); ++i)
        image[i] = static_cast<char>(resfmt::Magic[i]);
    Put16(image, 8, resfmt::Format);
    Put16(image, 10, static_cast<std::uint32_t>(resfmt::HeaderSize));
    for (std::size_t i = 0; i < 4; ++i)
        Put16(image, 12 + 2 * i, version[i]);
    Put16(image, 20, languageId);
    Put16(image, 22, codePage);
    Put32(image, 24, static_cast<std::uint32_t>(resources.size()));
    Put32(image, 28, static_cast<std::uint32_t>(image.size()));
    // The checksum is computed last, over the image with every other field already in place.
    Put32(image, resfmt::ChecksumOffset,
          resfmt::ModuleChecksum(reinterpret_cast<const unsigned char*>(image.data()), image.size()));
    return image;
}

std::vector<std::uint32_t> ParseVersion(const std::string& text, const std::string& where)
{
    std::vector<std::uint32_t> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, '.'))
        parts.push_back(ParseNumber(part, where, 0xFFFF));
    if (parts.size() != 4)
        Fail(where, "a version has four numbers: " + text);
    return parts;
}

// The module goes to output + ".tmp" and is then renamed over the output. A failed rename removes
// the temporary file, and the old output stays as it was.
void WriteAtomically(const fs::path& output, const std::string& image)
{
    const fs::path temporary = output.string() + ".tmp";
    {
        // The inner scope closes the stream before the rename, so the file is complete and no
        // longer open when it is moved.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        out.flush();
        if (!out)
            Fail(temporary.string(), "cannot write");
    }
    std::error_code error;
    fs::rename(temporary, output, error);
    if (error) {
        fs::remove(temporary, error);
        Fail(output.string(), "cannot rename the written module into place");
    }
}

// Reads the manifest line by line and collects resources in manifest order. A later version or
// language line replaces an earlier one, and --version overrides the manifest's version. A wrong
// argument count returns 2 before any file is read.
int Run(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::cerr << "usage: picora_langpack <manifest> <output> [--version a.b.c.d]\n";
        return 2;
    }
    const fs::path manifest = argv[1];
    const fs::path output = argv[2];
    std::vector<std::uint32_t> version;
    std::uint32_t languageId = 0;
    std::uint32_t codePage = 0;
    bool haveLanguage = false;
    std::vector<Resource_t> resources;

    std::istringstream in(ReadWhole(manifest, manifest.string()));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = manifest.string() + ":" + std::to_string(number);
        std::istringstream words(line);
        std::string keyword;
        // A successful read gives a non-empty word, so keyword[0] exists. Only lines whose first
        // word starts with "#" are comments.
        if (!(words >> keyword) || keyword[0] == '#')
            continue;
        std::vector<std::string> args;
        for (std::string word; words >> word;)
            args.push_back(word);
        // Manifest file names are relative to the manifest's folder, not to the working directory.
        const auto file = [&](const std::string& name) { return manifest.parent_path() / name; };
        // Words are split on blanks and each keyword needs an exact word count, so a file name
        // that contains blanks makes the line fail.
        if (keyword == "version" && args.size() == 1) {
            version = ParseVersion(args[0], where);
        } else if (keyword == "language" && args.size() == 2) {
            languageId = ParseNumber(args[0], where, 0xFFFF);
            codePage = ParseNumber(args[1], where, 0xFFFF);
            haveLanguage = true;
        } else if (keyword == "strings" && args.size() == 1) {
            ReadStrings(file(args[0]), resources);
        } else if (keyword == "custom" && args.size() == 3) {
            if (args[0].size() > resfmt::MaxTypeNameLength)
                Fail(where, "type name longer than 64 characters");
            std::string data = ReadWhole(file(args[2]), where);
            if (data.empty())
                Fail(where, args[2] + " is empty");
            resources.push_back({resfmt::KindCustom, args[0], ParseNumber(args[1], where, 0xFFFFFFFFu), std::move(data)});
        } else if (keyword == "icon" && args.size() == 2) {
            resources.push_back({resfmt::KindIcon, {}, ParseNumber(args[0], where, 0xFFFFFFFFu), ReadWhole(file(args[1]), where)});
        } else {
            Fail(where, "not a manifest line: " + line);
        }
    }
    // The option is read after the whole manifest, so it wins over any version line.
    if (argc == 5) {
        if (std::string(argv[3]) != "--version")
            Fail("command line", std::string("unknown option ") + argv[3]);
        version = ParseVersion(argv[4], "command line");
    }
    if (version.empty() || !haveLanguage)
        Fail(manifest.string(), "the manifest needs a version line and a language line");
    WriteAtomically(output, Pack(version, languageId, codePage, resources));
    return 0;
}

} // namespace

// Failures and standard exceptions, such as filesystem errors, are printed with the tool's name
// and return 1. Success returns 0 and a usage error returns 2.
int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const Failure_t& failure) {
        std::cerr << "picora_langpack: " << failure.message << "\n";
    } catch (const std::exception& e) {
        std::cerr << "picora_langpack: " << e.what() << "\n";
    }
    return 1;
}
