#pragma once
// Positional placeholders: %0 to %9 stand for the arguments, %% for a percent sign.

#include <string>
#include <vector>

namespace glo {

// Replaces the placeholders of `text` in place. Inserted arguments are never scanned again.
// Every argument must be used at least once, and only one digit follows a percent sign, so more
// than ten arguments always fail. A percent sign at the end raises glo::Assert_t with the
// caller's file and line, as does an unused argument; a percent sign followed by anything but
// "%" or the digit of an existing argument raises glo::Assert_t ("GLO_StringReplace", line 48).
// On a failure the text is left partly replaced.
void StringReplace(std::string& text, const std::vector<std::string>& arguments, const char* sourceFile, int line);

} // namespace glo
