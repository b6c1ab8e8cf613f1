// Makes 1252 the program's code page of a test program, unless its run names another in
// PICORA_CODEPAGE (the program's tests are tried under a double-byte page too), before anything
// asks for it.
#include <cstdlib>

namespace {
[[maybe_unused]] const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 0) == 0; }();
} // namespace
