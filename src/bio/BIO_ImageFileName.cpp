/*
 * Turns receiver image names into bitmap file names. ImageFileName filters the name's UTF-8 byte
 * by byte, trims it on a character boundary and falls back to a handle-based name. ImageFileNames
 * makes one list's names distinct, and the path functions join folder, name and ".bmp".
 */
#include "bio/BIO_ImageFileName.h"

#include "glo/GLO_StringConv.h"

#include <set>
#include <string>

namespace bio {

namespace {

std::filesystem::path Joined(const std::filesystem::path& folder, const std::filesystem::path& fileName)
{
    std::filesystem::path file = fileName;
    file += ".bmp";
    return folder / file;
}

std::string FoldedAscii(std::string name)
{
    // Only ASCII letters are folded, so names that differ only in the case of a non-ASCII letter
    // stay distinct.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

} // namespace

std::filesystem::path ImageFileName(const ImageEntry_t& entry)
{
    const std::string utf8 = glo::ToUtf8(entry.name);
    std::string clean;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const char c = utf8[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\')
            continue;
        // The control characters U+0080 to U+009F (a code page's unassigned bytes) are two bytes.
        if (byte == 0xC2 && at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) < 0xA0) {
            ++at;
            continue;
        }
        // Tested against the cleaned text, so dots that follow removed characters are dropped too:
        // "\x01.x" becomes "x".
        if (clean.empty() && c == '.')
            continue;
        clean += c;
    }
    if (clean.size() > MaxImageFileNameBytes) {
        std::size_t cut = MaxImageFileNameBytes;
        // Never split a UTF-8 sequence: back up over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80)
            --cut;
        clean.resize(cut);
    }
    if (clean.empty())
        clean = "Image" + std::to_string(entry.handle);
    return clean;
}

std::filesystem::path ImageFilePath(const std::filesystem::path& folder, const ImageEntry_t& entry)
{
    return Joined(folder, ImageFileName(entry));
}

std::vector<std::filesystem::path> ImageFileNames(const std::vector<ImageEntry_t>& entries)
{
    std::vector<std::filesystem::path> names;
    std::set<std::string> taken;
    for (const ImageEntry_t& entry : entries) {
        std::string name = ImageFileName(entry).string();
        // Compared folded but stored as spelled: "Map" followed by "map" with handle 7 gives "Map"
        // and "map_7", and "map_7_7" if "map_7" is also taken.
        while (!taken.insert(FoldedAscii(name)).second)
            name += "_" + std::to_string(entry.handle);
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::filesystem::path> ImageFilePaths(const std::filesystem::path& folder,
                                                  const std::vector<ImageEntry_t>& entries)
{
    std::vector<std::filesystem::path> paths;
    for (const std::filesystem::path& name : ImageFileNames(entries))
        paths.push_back(Joined(folder, name));
    return paths;
}

} // namespace bio
