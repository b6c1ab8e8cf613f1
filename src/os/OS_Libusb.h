#pragma once
// What the libusb-1.0 back-ends share: errno values for libusb's errors, the stable path of a
// device, an opened device with the thread that runs its context's events, and one transfer
// run to its end, waited for together with an abort descriptor and a time-out.

#include "os/OS_UsbDevice.h"

#include <libusb.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace os::libusb {

int ErrnoOf(int libusbError);

// "usb:<bus>-<port>[.<port>...]": stable while the device stays plugged into the same port.
std::string PathOf(libusb_device* device);

// Whether the device has one of the vendor and product ids.
bool IsListed(libusb_device* device, const UsbIds_t& ids);

// Passes the interface settings of the device's active configuration (else its first) to `take`
// until it returns true; whether one did. Alternate settings are passed only when `alternates`.
bool FindInterfaceSetting(libusb_device* device, bool alternates,
                          const std::function<bool(const libusb_interface_descriptor&)>& take);

// Opens the device and claims the interface in the given alternate setting, which keeps every
// other program off it; null with `error` set when it cannot.
libusb_device_handle* OpenClaimed(libusb_device* device, int interface, int setting, int& error);

// Runs libusb's event handling for `context` until destroyed.
class EventThread_t {
public:
    explicit EventThread_t(libusb_context* context);
    ~EventThread_t();
    EventThread_t(const EventThread_t&) = delete;
    EventThread_t& operator=(const EventThread_t&) = delete;

private:
    libusb_context* m_context;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// An opened device with one interface claimed and a context of its own, whose events a thread
// runs. Releases and closes everything when destroyed; no transfer may be running then.
class OpenDevice_t {
public:
    OpenDevice_t(libusb_context* context, libusb_device_handle* handle, int interface);
    ~OpenDevice_t();
    OpenDevice_t(const OpenDevice_t&) = delete;
    OpenDevice_t& operator=(const OpenDevice_t&) = delete;

    libusb_device_handle* Handle() const noexcept { return m_handle; }

private:
    libusb_context* m_context;
    libusb_device_handle* m_handle;
    int m_interface;
    std::unique_ptr<EventThread_t> m_events;
};

// How one transfer ended: 0 or an errno value, the bytes moved, and whether it started at all.
struct TransferEnd_t {
    int error = 0;
    std::size_t count = 0;
    bool started = true;
};

// Submits a filled transfer (its callback and user data are set here) and waits for it
// together with `abortFd` (-1: none) for up to `timeout` ms (-1: no limit). The abort
// descriptor becoming readable cancels it with ECANCELED, the time running out with
// ETIMEDOUT. Frees the transfer. With `stopAfter` 0 or more, `watchFd` becoming readable
// cancels it with ECANCELED that many ms later.
TransferEnd_t RunTransfer(libusb_transfer* transfer, int abortFd, int timeout, int watchFd = -1, int stopAfter = -1);

} // namespace os::libusb
