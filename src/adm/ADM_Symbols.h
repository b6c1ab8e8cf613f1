#pragma once
// The receiver's symbol and colour numbers as the handheld files use them.

#include "gdb/GDB_Waypoint.h"

#include <cstdint>

namespace adm {

// The wire symbol a reader keeps: one without a row becomes 18.
std::uint16_t AcceptSymbol(std::uint16_t wire);
gdb::Symbol_t SymbolToDatabase(std::uint16_t wire);
// A database symbol without a wire value is the program's own mistake (glo::Assert_t,
// "IOG_Smbl102" line 355).
std::uint16_t SymbolFromDatabase(gdb::Symbol_t symbol);

// The wire colour a reader keeps: one without a row becomes 0.
std::uint8_t AcceptColor(std::uint8_t wire);
gdb::Color_t ColorToDatabase(std::uint8_t wire);
// A database colour without a row becomes 0.
std::uint8_t ColorFromDatabase(gdb::Color_t color);

} // namespace adm
