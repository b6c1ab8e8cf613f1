/*
 * Builds a map segment from its header fields, leaving the map id list empty until SetMapIds fills
 * it.
 */
#include "gdb/GDB_Map.h"

namespace gdb {

Map_t::Map_t(std::uint32_t mapNumber, const std::string& name, std::uint32_t productKey,
             const std::string& description, const std::string& thirdName)
    : m_mapNumber(mapNumber), m_name(name), m_productKey(productKey), m_description(description), m_thirdName(thirdName)
{
}

} // namespace gdb
