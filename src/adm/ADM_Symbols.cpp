#include "adm/ADM_Symbols.h"

// Stand-in until the receiver's symbol and colour tables are there: values pass unchanged.

namespace adm {

std::uint16_t AcceptSymbol(std::uint16_t wire)
{
    return wire;
}

gdb::Symbol_t SymbolToDatabase(std::uint16_t wire)
{
    return wire;
}

std::uint16_t SymbolFromDatabase(gdb::Symbol_t symbol)
{
    return static_cast<std::uint16_t>(symbol);
}

std::uint8_t AcceptColor(std::uint8_t wire)
{
    return wire > 16 ? 0 : wire;
}

gdb::Color_t ColorToDatabase(std::uint8_t wire)
{
    return wire;
}

std::uint8_t ColorFromDatabase(gdb::Color_t color)
{
    return color > 16 ? 0 : static_cast<std::uint8_t>(color);
}

} // namespace adm
