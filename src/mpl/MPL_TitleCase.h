#pragma once
// Map labels are stored in capitals; this turns one into the mixed case in which names are
// written ("LAKE OF THE WOODS" becomes "Lake of the Woods").

#include "glo/GLO_Locale.h"

namespace mpl {

// Title-cases the characters [first, last) in place with the locale's case conversions: each
// word capitalised, small words after the first in lower case, known abbreviations left as they
// are, "MC" names and names with an apostrophe cased as such names are written. Words are runs
// of the locale's letters and digits and apostrophes. Only single-byte Western text is cased:
// unless the locale and the language module both use code page 1252 the text stays unchanged.
void TitleCase(char* first, char* last, const glo::Locale_t& locale);

} // namespace mpl
