#pragma once
// Multi-byte texts measured in characters under the current locale's code page (CurrentLocale).
// Texts end at their first zero byte.

#include "glo/GLO_Locale.h"

#include <cstddef>
#include <string>

namespace glo {

// The byte length of the character at `bytes`: 1, or 2 for a lead byte with a valid trail byte
// within `remaining`. Anything else raises glo::InvalidMBCharacter_t ("GLO_MBString", line 130)
// whose message is "Invalid MultiByte String\n", "Failed substring:\n" and a hexadecimal dump of
// the bytes from the failing character on.
std::size_t MBCharLen(const char* bytes, std::size_t remaining);

// These three add "Entire String:\n" and a dump of the whole text to that failure.
std::size_t MBCharCount(const std::string& text);
// Characters first to first+count-1; shorter or empty when the text ends earlier.
std::string MBSubstr(const std::string& text, std::size_t first, std::size_t count);
// Skips `first` characters, then collects up to `count` characters, leaving out (and not
// counting) single-byte characters that the locale classes as white space.
std::string MBSubstrNoSpace(const std::string& text, std::size_t first, std::size_t count, const Locale_t& locale);

// The longest leading part made of valid characters; never raises.
std::string ValidMBPrefix(const std::string& text);
// Whether the whole text is made of valid characters; never raises.
bool IsValidMB(const std::string& text);

// Single-byte characters upper-cased by the locale; double-byte characters and invalid bytes
// stay as they are. Never raises.
std::string ToUpper(const std::string& text, const Locale_t& locale);

} // namespace glo
