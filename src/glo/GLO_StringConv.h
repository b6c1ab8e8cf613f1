#pragma once
// Conversions between narrow texts in a locale's code page, wide texts and UTF-8.
// A character that does not convert becomes one "?" and the conversion goes on; these never fail.

#include "glo/GLO_Locale.h"

#include <filesystem>
#include <string>

namespace glo {

std::wstring ToWideString(const std::string& text, const Locale_t& locale);

std::string ToNarrowString(const std::wstring& text, const char* sourceFile, int line, const Locale_t& locale);
// The same call with a narrow text is a plain copy.
std::string ToNarrowString(const std::string& text, const char* sourceFile, int line, const Locale_t& locale);

// The one conversion each way between the program's code page (the system locale's:
// PICORA_CODEPAGE, else the environment's language) and UTF-8, where a narrow text meets what
// speaks UTF-8: Qt, the XML library, file names, the terminal. Other locales serve the tests.
std::string ToUtf8(const std::string& text, const Locale_t& locale = SystemLocale());
std::string FromUtf8(const std::string& utf8, const Locale_t& locale = SystemLocale());

// A file or folder path (the file system's bytes, UTF-8 here) as a text of the program: the one
// place a path becomes text, where it enters a message.
std::string PathText(const std::filesystem::path& path);
// A text of the program (a name from a device, the registry or the user) as a file or folder
// path: the one place a text becomes a path.
std::filesystem::path TextPath(const std::string& text);

// The two for a name that is kept as text and must name the same file when it comes back (a
// folder in the registry). A text that is no valid text of the program's code page, or a path
// with a character the code page lacks, would come back as another name: these say false and
// leave `path` or `text` as it was.
bool ExactTextPath(const std::string& text, std::filesystem::path& path);
bool ExactPathText(const std::filesystem::path& path, std::string& text);

// A text of the program as UTF-8 for standard output or standard error. Control characters other
// than line feed and tab (the code page's unassigned bytes among them) become U+FFFD, so that no
// name from a device can steer the terminal.
std::string ToTerminal(const std::string& text);

} // namespace glo
