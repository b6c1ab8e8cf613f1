/*
 * Wraps libusb-1.0 for the back-ends: it maps libusb errors and transfer statuses to errno values,
 * names a device by bus and port chain, finds and claims an interface, and runs a context's events
 * on a thread of its own. RunTransfer submits a transfer whose callback marks a Completion_t on
 * its stack and writes to that object's eventfd. It then polls that eventfd together with the
 * abort and watched descriptors until the transfer ends or must be cancelled. Callbacks run only
 * inside libusb's event handling, such as the EventThread_t loop, so events must be handled while
 * RunTransfer waits.
 */
#include "os/OS_Libusb.h"

#include "os/OS_Deadline.h"
#include "os/OS_Descriptor.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace os::libusb {

int ErrnoOf(int libusbError)
{
    // Codes not listed here become EIO; NO_DEVICE and NOT_FOUND both become ENODEV.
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
    // On an error the count is negative and the path keeps only the bus: bus 3 with ports {1, 4}
    // gives usb:3-1.4, while a failure gives usb:3-.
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

bool FindInterfaceSetting(libusb_device* device, bool alternates,
                          const std::function<bool(const libusb_interface_descriptor&)>& take)
{
    libusb_config_descriptor* config = nullptr;
    // Falls back to configuration 0; if both reads fail, take is never called and the result is
    // false.
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0)
        return false;
    bool found = false;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        // Without alternates only setting 0 of each interface is offered, and none for an
        // interface with no settings.
        const int settings = alternates ? config->interface[i].num_altsetting
                                        : std::min(config->interface[i].num_altsetting, 1);
        for (int a = 0; a < settings && !found; ++a)
            found = take(config->interface[i].altsetting[a]);
    }
    // Freed after the search, so take must not keep pointers into the descriptor it was given.
    libusb_free_config_descriptor(config);
    return found;
}

libusb_device_handle* OpenClaimed(libusb_device* device, int interface, int setting, int& error)
{
    libusb_device_handle* handle = nullptr;
    if (const int rc = libusb_open(device, &handle); rc != 0) {
        error = ErrnoOf(rc);
        return nullptr;
    }
    libusb_set_auto_detach_kernel_driver(handle, 1);
    int rc = libusb_claim_interface(handle, interface);
    // Setting 0 sends no request. A failed alternate setting releases the claim, so the close
    // below leaves the interface unclaimed.
    if (rc == 0 && setting != 0) {
        rc = libusb_set_interface_alt_setting(handle, interface, setting);
        if (rc != 0)
            libusb_release_interface(handle, interface);
    }
    if (rc != 0) {
        error = ErrnoOf(rc);
        libusb_close(handle);
        return nullptr;
    }
    return handle;
}

EventThread_t::EventThread_t(libusb_context* context) : m_context(context)
{
    // Each pass waits at most 100 ms, so m_stop is seen within that time even when no event
    // arrives.
    m_thread = std::thread([this] {
        while (!m_stop) {
            timeval tv{0, 100000};
            libusb_handle_events_timeout_completed(m_context, &tv, nullptr);
        }
    });
}

EventThread_t::~EventThread_t()
{
    // m_stop is set before the interrupt, so the woken loop exits instead of waiting again.
    m_stop = true;
    libusb_interrupt_event_handler(m_context);
    m_thread.join();
}

OpenDevice_t::OpenDevice_t(libusb_context* context, libusb_device_handle* handle, int interface)
    : m_context(context), m_handle(handle), m_interface(interface),
      m_events(std::make_unique<EventThread_t>(context))
{
}

OpenDevice_t::~OpenDevice_t()
{
    // The event thread is joined first because its loop uses the context that libusb_exit below
    // frees.
    m_events.reset();
    libusb_release_interface(m_handle, m_interface);
    libusb_close(m_handle);
    libusb_exit(m_context);
}

namespace {

// What a finished transfer hands back to the thread that waits for it.
struct Completion_t {
    Descriptor_t event{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::atomic<bool> done{false};
};

void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer)
{
    // user_data is the Completion_t on RunTransfer's stack, which stays alive until done is seen.
    auto* completion = static_cast<Completion_t*>(transfer->user_data);
    completion->done = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(completion->event.Get(), &one, sizeof one);
}

int ErrnoOfStatus(libusb_transfer_status status, int cancelReason)
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return 0;
    case LIBUSB_TRANSFER_CANCELLED:
        // The reason RunTransfer recorded wins, so an abort reads ECANCELED and a time-out reads
        // ETIMEDOUT, although libusb reports both as cancelled.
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

} // namespace

TransferEnd_t RunTransfer(libusb_transfer* transfer, int abortFd, int timeout, int watchFd, int stopAfter)
{
    Completion_t completion;
    if (!completion.event.IsValid()) {
        // errno is taken before libusb_free_transfer can change it.
        const int error = errno;
        libusb_free_transfer(transfer);
        return {error, 0, false};
    }
    transfer->callback = OnTransferDone;
    transfer->user_data = &completion;
    if (const int rc = libusb_submit_transfer(transfer); rc != 0) {
        libusb_free_transfer(transfer);
        return {ErrnoOf(rc), 0, false};
    }

    int reason = 0; // why the transfer was cancelled
    const Deadline_t deadline(timeout);
    std::optional<Deadline_t> stop; // from the watched descriptor
    // For example, with timeout 1000 and stopAfter 50, a watched descriptor that becomes readable
    // at 200 ms cancels the transfer at about 250 ms with ECANCELED.
    while (!completion.done && reason == 0) {
        int wait = deadline.Remaining();
        // The poll waits for whichever deadline comes first; an unlimited one (-1) yields to the
        // stop deadline, so -1 and 40 give 40.
        if (stop && (wait < 0 || stop->Remaining() < wait))
            wait = stop->Remaining();
        // The watched descriptor is polled only until it first fires; poll skips an entry with a
        // negative descriptor, as it does for abortFd -1.
        const int watching = stopAfter >= 0 && !stop ? watchFd : -1;
        pollfd items[3] = {{completion.event.Get(), POLLIN, 0}, {abortFd, POLLIN, 0}, {watching, POLLIN, 0}};
        const int n = ::poll(items, 3, wait);
        if (n > 0 && (items[2].revents & POLLIN) != 0)
            stop.emplace(stopAfter);
        // The checks run in this order: poll failure, then abort, then stop deadline, then the
        // main deadline. A transfer that is already done takes no reason. EINTR just loops.
        if (n < 0 && errno != EINTR)
            reason = EIO;
        else if (n > 0 && abortFd >= 0 && (items[1].revents & POLLIN) != 0 && !completion.done)
            reason = ECANCELED;
        else if (stop && stop->Remaining() == 0 && !completion.done)
            reason = ECANCELED;
        else if (n == 0 && deadline.Remaining() == 0)
            reason = ETIMEDOUT;
    }
    // The wait below must outlast the callback, because user_data points at completion on this
    // stack.
    if (!completion.done) {
        libusb_cancel_transfer(transfer);
        // Libusb hands every transfer back, cancelled or not.
        while (!completion.done) {
            pollfd item{completion.event.Get(), POLLIN, 0};
            ::poll(&item, 1, 100);
        }
    }
    // A transfer that completed despite a reason still reports 0; a negative actual_length counts
    // as zero bytes.
    const TransferEnd_t end{ErrnoOfStatus(transfer->status, reason),
                            static_cast<std::size_t>(std::max(transfer->actual_length, 0)), true};
    libusb_free_transfer(transfer);
    return end;
}

} // namespace os::libusb
