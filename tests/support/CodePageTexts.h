#pragma once
// The texts every road of the program's code page is tried with: plain ASCII, accented Latin and
// each byte that 1252 leaves unassigned under code page 1252; a two-byte name, a name cut inside
// its lead byte and a name of nothing but a lead byte under 932. A test program fixes its code
// page once (PICORA_CODEPAGE) and takes the rows of that page.

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct CodePageText_t {
    const char* name;         // a test-name-safe label
    std::uint32_t codePage;   // the program's code page the row belongs to
    std::string text;         // the bytes in that code page
    std::string utf8;         // what the text is in UTF-8 (for a cut text: its valid part)
    std::string validPrefix;  // the longest valid prefix (the whole text when valid)
    std::string terminal;     // what the terminal shows: the UTF-8 with control characters as U+FFFD
};

inline bool IsValid(const CodePageText_t& row)
{
    return row.validPrefix == row.text;
}

inline const std::vector<CodePageText_t>& AllCodePageTexts()
{
    static const std::vector<CodePageText_t> rows = {
        {"PlainAscii", 1252, "Lake Home 12", "Lake Home 12", "Lake Home 12", "Lake Home 12"},
        {"CafeMueller", 1252, "Caf\xe9 M\xfcller \x80", "Caf\xc3\xa9 M\xc3\xbcller \xe2\x82\xac", "Caf\xe9 M\xfcller \x80", "Caf\xc3\xa9 M\xc3\xbcller \xe2\x82\xac"},
        {"Unassigned81", 1252, "Bu\x81y", "Bu\xc2\x81y", "Bu\x81y", "Bu\xef\xbf\xbdy"},
        {"Unassigned8D", 1252, "Bu\x8dy", "Bu\xc2\x8dy", "Bu\x8dy", "Bu\xef\xbf\xbdy"},
        {"Unassigned8F", 1252, "Bu\x8fy", "Bu\xc2\x8fy", "Bu\x8fy", "Bu\xef\xbf\xbdy"},
        {"Unassigned90", 1252, "Bu\x90y", "Bu\xc2\x90y", "Bu\x90y", "Bu\xef\xbf\xbdy"},
        {"Unassigned9D", 1252, "Bu\x9dy", "Bu\xc2\x9dy", "Bu\x9dy", "Bu\xef\xbf\xbdy"},
        {"PlainAscii", 932, "Lake Home 12", "Lake Home 12", "Lake Home 12", "Lake Home 12"},
        // Hiragana A, katakana A and a half-width katakana A.
        {"TwoByte", 932, "\x82\xa0\x83\x41\xb1", "\xe3\x81\x82\xe3\x82\xa2\xef\xbd\xb1", "\x82\xa0\x83\x41\xb1", "\xe3\x81\x82\xe3\x82\xa2\xef\xbd\xb1"},
        {"CutInLeadByte", 932, "Dock\x82", "Dock", "Dock", "Dock?"},
        {"LeadByteOnly", 932, "\x82", "", "", "?"},
    };
    return rows;
}

// The rows of one code page.
inline std::vector<CodePageText_t> CodePageTexts(std::uint32_t codePage)
{
    std::vector<CodePageText_t> rows;
    for (const CodePageText_t& row : AllCodePageTexts())
        if (row.codePage == codePage)
            rows.push_back(row);
    return rows;
}

// The text of a code page that a test names a folder with, so that every file the program makes
// below it carries the page's characters: the accented Latin name under 1252, the two-byte name
// under 932.
inline const CodePageText_t& FolderText(std::uint32_t codePage)
{
    for (const CodePageText_t& row : AllCodePageTexts())
        if (row.codePage == codePage && IsValid(row) && row.text != row.utf8)
            return row;
    return AllCodePageTexts().front();
}

} // namespace test
