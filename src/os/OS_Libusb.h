#pragma once
// What the libusb-1.0 back-ends share: errno values for libusb's errors, the stable path of a
// device, the thread that runs libusb's event handling while a device is open, and the
// completion of an asynchronous transfer signalled on an eventfd, so that a caller waits on
// it together with its own descriptors.

#include "os/OS_UsbDevice.h"

#include <libusb.h>

#include <atomic>
#include <string>
#include <thread>

namespace os::libusb {

int ErrnoOf(int libusbError);

// "usb:<bus>-<port>[.<port>...]": stable while the device stays plugged into the same port.
std::string PathOf(libusb_device* device);

// Whether the device has one of the vendor and product ids.
bool IsListed(libusb_device* device, const UsbIds_t& ids);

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

// What a finished transfer hands back to the thread that waits for it: user data of the
// transfer, with OnTransferDone as its callback.
struct Completion_t {
    Completion_t();
    ~Completion_t();
    Completion_t(const Completion_t&) = delete;
    Completion_t& operator=(const Completion_t&) = delete;

    bool Valid() const noexcept { return eventFd >= 0; }
    // After a cancel: waits until libusb has handed the transfer back.
    void WaitDone() const;

    int eventFd = -1;
    std::atomic<bool> done{false};
};

void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer);

// The errno value of a finished transfer's status; `cancelReason` for a cancelled one.
int ErrnoOfStatus(libusb_transfer_status status, int cancelReason);

} // namespace os::libusb
