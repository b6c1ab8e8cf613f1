// Fixes the program's code page of a test program to 932 before anything asks for it.
#include <cstdlib>

namespace {
[[maybe_unused]] const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "932", 1) == 0; }();
} // namespace
