#pragma once
// Names from outside (files on a drive, storage cards) matched as the system's list boxes and
// file systems match them: letters A to Z equal their lower-case forms, every other byte
// compares as it is, so a name that is no valid text in the code page never fails the match.

#include <algorithm>
#include <string>

namespace gdx {

inline bool SameNameNoCase(const std::string& a, const std::string& b) noexcept
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace gdx
