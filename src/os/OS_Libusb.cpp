#include "os/OS_Libusb.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace os::libusb {

int ErrnoOf(int libusbError)
{
    switch (libusbError) {
    case LIBUSB_ERROR_ACCESS:
        return EACCES;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return ENODEV;
    case LIBUSB_ERROR_BUSY:
        return EBUSY;
    case LIBUSB_ERROR_TIMEOUT:
        return ETIMEDOUT;
    case LIBUSB_ERROR_NO_MEM:
        return ENOMEM;
    case LIBUSB_ERROR_PIPE:
        return EPIPE;
    default:
        return EIO;
    }
}

std::string PathOf(libusb_device* device)
{
    std::uint8_t ports[8];
    const int n = libusb_get_port_numbers(device, ports, sizeof ports);
    std::string path = "usb:" + std::to_string(libusb_get_bus_number(device)) + "-";
    for (int i = 0; i < n; ++i)
        path += (i > 0 ? "." : "") + std::to_string(ports[i]);
    return path;
}

bool IsListed(libusb_device* device, const UsbIds_t& ids)
{
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(device, &d) != 0)
        return false;
    return std::any_of(ids.begin(), ids.end(),
                       [&](const auto& id) { return id.first == d.idVendor && id.second == d.idProduct; });
}

EventThread_t::EventThread_t(libusb_context* context) : m_context(context)
{
    m_thread = std::thread([this] {
        while (!m_stop) {
            timeval tv{0, 100000};
            libusb_handle_events_timeout_completed(m_context, &tv, nullptr);
        }
    });
}

EventThread_t::~EventThread_t()
{
    m_stop = true;
    libusb_interrupt_event_handler(m_context);
    m_thread.join();
}

Completion_t::Completion_t() : eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Completion_t::~Completion_t()
{
    if (eventFd >= 0)
        ::close(eventFd);
}

void Completion_t::WaitDone() const
{
    while (!done) {
        pollfd item{eventFd, POLLIN, 0};
        ::poll(&item, 1, 100);
    }
}

void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer)
{
    auto* completion = static_cast<Completion_t*>(transfer->user_data);
    completion->done = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(completion->eventFd, &one, sizeof one);
}

int ErrnoOfStatus(libusb_transfer_status status, int cancelReason)
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return 0;
    case LIBUSB_TRANSFER_CANCELLED:
        return cancelReason != 0 ? cancelReason : ECANCELED;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return ETIMEDOUT;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return ENODEV;
    case LIBUSB_TRANSFER_STALL:
        return EPIPE;
    default:
        return EIO;
    }
}

} // namespace os::libusb
