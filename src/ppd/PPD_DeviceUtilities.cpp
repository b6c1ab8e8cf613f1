/*
 * Starts a remote connection, turning each failure into an InitializationError_t at the caller's
 * site, and uses a short-lived probe connection to read the handheld library's interface version
 * and build the matching device. The probe connection is ended before the device is returned,
 * since the device opens a connection of its own.
 */
#include "ppd/PPD_DeviceUtilities.h"

#include "glo/GLO_StringResource.h"
#include "ppd/PPD_Device.h"
#include "ppd/PPD_Exception.h"

namespace ppd {

std::unique_ptr<os::rapi::Connection_t> StartConnection(const std::string& deviceName, const StartSites_t& sites)
{
    std::unique_ptr<os::rapi::Connection_t> connection;
    if (const std::uint32_t code = os::rapi::Connection_t::InitEx(connection); code != 0)
        throw InitializationError_t(deviceName, sites.start.unit, sites.start.line, code);
    if (!connection->WaitForEvent(ConnectTimeout)) {
        const InitializationError_t failure(deviceName, sites.wait.unit, sites.wait.line, os::rapi::ErrorTimeout);
        connection->Uninit();
        throw failure;
    }
    if (connection->Result() != 0) {
        // The result code is read before Uninit, because the connection is ended before the
        // failure is thrown.
        const InitializationError_t failure(deviceName, sites.result.unit, sites.result.line, connection->Result());
        connection->Uninit();
        throw failure;
    }
    return connection;
}

std::unique_ptr<Device_t> CreateDevice()
{
    std::string name = glo::StringResource_t(8220, GLO_HERE).GetText();
    // Ended on every way out, as the connection's destructor does.
    const std::unique_ptr<os::rapi::Connection_t> connection =
        StartConnection(name, {{GLO_UNIT("PPD_DeviceUtilities", 35)},
                               {GLO_UNIT("PPD_DeviceUtilities", 44)},
                               {GLO_UNIT("PPD_DeviceUtilities", 49)}});
    // An answer of the wrong size raises from InvokeFixed before any device is built.
    const auto version = InvokeFixed<std::uint32_t>(*connection, name, u"GetOrbyRAPIVersion");
    std::unique_ptr<Device_t> device;
    if (version == 100) {
        device = std::make_unique<Device100_t>();
    } else if (version == 110) {
        device = std::make_unique<Device110_t>();
    } else {
        // The unit description only gives the error a better name; if that call fails in any way,
        // the name stays string 8220 and the version error is still raised.
        try {
            name = UnitDescription(InvokeFixed<UnitInfo_t>(*connection, name, u"GetUnitInfo"));
        } catch (...) {
        }
        throw UnknownApiVersion_t(name, version, GLO_HERE);
    }
    // Only the probe connection ends here; the returned device keeps the one it made itself.
    connection->Uninit();
    return device;
}

} // namespace ppd
