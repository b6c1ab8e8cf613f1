/*
 * Title-cases a label in place one word at a time: it scans for runs of word characters and, for
 * each run, either lowers it, leaves it as it is, or capitalises it with the "Mc" and apostrophe
 * adjustments.
 */
#include "mpl/MPL_TitleCase.h"

#include "glo/GLO_Exception.h"
#include "win/WIN_Locale.h"
#include "win/WIN_ResourceModule.h"

#include <set>
#include <string>
#include <string_view>

namespace mpl {

namespace {

using WordSet_t = std::set<std::string, std::less<>>;

// Built once on first use (a function-local static is built by one thread while others wait).
const WordSet_t& LowerCaseWords()
{
    static const WordSet_t words = {"A", "AND", "OF", "THE", "TO", "O", "AT", "DE", "LE", "LA"};
    return words;
}

const WordSet_t& UnchangedWords()
{
    static const WordSet_t words = {"AAA", "AMC", "KFC", "AFB", "AAF", "NAS", "NW", "NE", "SW",
                                    "SE",  "US",  "USA", "MCAS", "AF", "EAFF", "NAWS", "TGI"};
    return words;
}

bool IsWesternText(const glo::Locale_t& locale)
{
    try {
        return win::LocaleCodePage(locale) == 1252 && win::LanguageModuleCodePage() == 1252;
    } catch (const glo::Exception_t&) {
        // A locale without a code page, or no language module: the text is not known to be Western.
        return false;
    }
}

} // namespace

void TitleCase(char* first, char* last, const glo::Locale_t& locale)
{
    // Checked once per call before any byte changes, so text that is not Western is never touched;
    // an empty or reversed range does nothing.
    if (first == nullptr || first >= last || !IsWesternText(locale))
        return;
    const WordSet_t& lowerCase = LowerCaseWords();
    const WordSet_t& unchanged = UnchangedWords();
    const auto isWordChar = [&](char c) { return c == '\'' || locale.IsAlpha(c) || locale.IsDigit(c); };

    bool seen = false;
    char* p = first;
    while (p != last) {
        char* start = p;
        while (start != last && !isWordChar(*start))
            ++start;
        if (start == last)
            break;
        p = start;
        while (p != last && isWordChar(*p))
            ++p;
        const auto n = static_cast<std::size_t>(p - start);
        const std::string_view word(start, n);

        // Single-character words before the first longer word are left as they are; once a word of
        // two or more characters has been handled, later single letters go through the rules
        // below.
        if (n <= 1 && !seen)
            continue;
        seen = true;
        // The sets hold capitals, so a word matches only as stored in capitals. The first word of
        // the label is never lowered, so "THE WOODS" becomes "The Woods".
        if (start != first && lowerCase.count(word) != 0) {
            for (char* c = start; c != p; ++c)
                *c = locale.ToLower(*c);
            continue;
        }
        if (unchanged.count(word) != 0)
            continue;
        // Tested before the casing below changes start[1]: "MCDONALD" becomes "Mcdonald" and then
        // "McDonald". It needs n > 2, so "MC" on its own stays "Mc".
        const bool mcName = n > 2 && start[0] == 'M' && start[1] == 'C';
        start[0] = locale.ToUpper(start[0]);
        for (char* c = start + 1; c != p; ++c)
            *c = locale.ToLower(*c);
        if (mcName)
            start[2] = locale.ToUpper(start[2]);
        // Uppercases the letter after an apostrophe unless that letter ends the word: "O'BRIEN"
        // becomes "O'Brien", but "DON'T" stays "Don't".
        for (char* c = start; c + 1 < p; ++c)
            if (*c == '\'' && c + 1 != p - 1)
                c[1] = locale.ToUpper(c[1]);
    }
}

} // namespace mpl
