#pragma once
// The connection start, the fixed-size calls and the factory that picks the device by the
// handheld library's interface version.

#include "glo/GLO_Exception.h"
#include "os/OS_Rapi.h"
#include "ppd/PPD_CommandStream.h"

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace ppd {

class Device_t;

// How long the handheld may take to answer a connection start.
inline constexpr int ConnectTimeout = 2000;

// Where a connection start raises its failures: the start, the wait and the result, each a
// unit and line (GLO_UNIT).
struct StartSites_t {
    struct Site_t {
        const char* unit;
        int line;
    };
    Site_t start;
    Site_t wait;
    Site_t result;
};

// Starts a connection: raises ppd::InitializationError_t (at `sites`) when the start fails,
// the handheld does not answer within ConnectTimeout or answers with a failure; a connection
// that began is ended before the failure is raised.
std::unique_ptr<os::rapi::Connection_t> StartConnection(const std::string& deviceName, const StartSites_t& sites);

// A call without input whose answer must be exactly a T: longer raises ppd::MemoryOverflow_t,
// shorter glo::Assert_t.
template <class T>
T InvokeFixed(os::rapi::Connection_t& connection, const std::string& deviceName, const std::u16string& function)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::vector<std::uint8_t> buffer(sizeof(T));
    const std::uint32_t size = CommandStream_t(deviceName, connection).Invoke(LibraryName, function, buffer);
    glo::Verify(size == sizeof(T), GLO_HERE);
    T value;
    std::memcpy(&value, buffer.data(), sizeof(T));
    return value;
}

// Connects, asks for the interface version and makes the device of that version, which holds
// a connection of its own. Another version raises ppd::UnknownApiVersion_t naming the
// handheld's description when it tells it.
std::unique_ptr<Device_t> CreateDevice();

} // namespace ppd
