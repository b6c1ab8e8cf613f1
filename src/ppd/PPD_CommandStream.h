#pragma once
// Block-mode calls of the handheld library's named functions.

#include "os/OS_Rapi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ppd {

// The handheld library every call names.
inline const std::u16string LibraryName = u"OrbyRAPI";

class CommandStream_t {
public:
    // Calls go over `connection`; failures name `deviceName`.
    CommandStream_t(const std::string& deviceName, os::rapi::Connection_t& connection)
        : m_deviceName(deviceName), m_connection(&connection)
    {
    }

    // Calls the function and copies its answer to the start of `result`, whose size is the
    // largest answer taken (the rest of it keeps its bytes); returns the answer's size. A failed
    // call raises the class of its last-error code, a longer answer ppd::MemoryOverflow_t.
    std::uint32_t Invoke(const std::u16string& library, const std::u16string& function,
                         const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& result);
    std::uint32_t Invoke(const std::u16string& library, const std::u16string& function,
                         std::vector<std::uint8_t>& result)
    {
        return Invoke(library, function, {}, result);
    }

private:
    std::string m_deviceName;
    os::rapi::Connection_t* m_connection;
};

} // namespace ppd
