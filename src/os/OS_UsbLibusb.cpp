// The libusb-1.0 back-end for real receivers. Each open receiver has a context of its own and a
// thread that runs libusb's event handling; a transfer is submitted asynchronously and its
// completion signals an eventfd, so that the caller waits on it together with its abort
// descriptor and time-out, and cancels the transfer when either comes first.

#include "os/OS_UsbDevice.h"

#include "os/OS_Libusb.h"

#include <libusb.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace os {

namespace {

struct Endpoints_t {
    int interface = -1;
    unsigned char interruptIn = 0, bulkIn = 0, bulkOut = 0;
    std::uint16_t packetSize = 0; // of the bulk-out endpoint
};

// The first interface (setting 0) with an interrupt-in, a bulk-in and a bulk-out endpoint.
bool FindEndpoints(libusb_device* device, Endpoints_t& found)
{
    return libusb::FindInterfaceSetting(device, false, [&](const libusb_interface_descriptor& setting) {
        Endpoints_t e;
        e.interface = setting.bInterfaceNumber;
        for (int k = 0; k < setting.bNumEndpoints; ++k) {
            const libusb_endpoint_descriptor& ep = setting.endpoint[k];
            const int type = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
            const bool in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
            if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT && in && e.interruptIn == 0)
                e.interruptIn = ep.bEndpointAddress;
            else if (type == LIBUSB_TRANSFER_TYPE_BULK && in && e.bulkIn == 0)
                e.bulkIn = ep.bEndpointAddress;
            else if (type == LIBUSB_TRANSFER_TYPE_BULK && !in && e.bulkOut == 0) {
                e.bulkOut = ep.bEndpointAddress;
                e.packetSize = ep.wMaxPacketSize & 0x7ff;
            }
        }
        if (e.interruptIn == 0 || e.bulkIn == 0 || e.bulkOut == 0)
            return false;
        found = e;
        return true;
    });
}

class LibusbDevice_t : public UsbDevice_t {
public:
    LibusbDevice_t(libusb_context* context, libusb_device_handle* handle, const Endpoints_t& endpoints)
        : m_device(context, handle, endpoints.interface), m_endpoints(endpoints)
    {
    }

    int Control(std::uint32_t code, void* out, std::size_t size, std::size_t& returned) override
    {
        returned = 0;
        auto put = [&](std::uint32_t value, std::size_t width) {
            returned = std::min(width, size);
            for (std::size_t i = 0; i < returned; ++i)
                static_cast<std::uint8_t*>(out)[i] = static_cast<std::uint8_t>(value >> (8 * i));
            return 0;
        };
        switch (code) {
        case UsbRequestApiVersion:
            return put(1, 4); // this layer speaks the first version of the driver's interface
        case UsbRequestPacketSize:
            return put(m_endpoints.packetSize, 2);
        default:
            return EINVAL;
        }
    }

    UsbResult_t Transfer(UsbPipe_t pipe, void* buffer, std::size_t size, int timeout, int abortFd) override
    {
        if (size > 0x7fffffff)
            return {EINVAL, 0, false};
        libusb_transfer* transfer = libusb_alloc_transfer(0);
        if (transfer == nullptr)
            return {ENOMEM, 0, false};
        auto* bytes = static_cast<unsigned char*>(buffer);
        const int length = static_cast<int>(size);
        if (pipe == UsbPipe_t::Interrupt)
            libusb_fill_interrupt_transfer(transfer, m_device.Handle(), m_endpoints.interruptIn, bytes, length,
                                           nullptr, nullptr, 0);
        else
            libusb_fill_bulk_transfer(transfer, m_device.Handle(),
                                      pipe == UsbPipe_t::BulkIn ? m_endpoints.bulkIn : m_endpoints.bulkOut, bytes,
                                      length, nullptr, nullptr, 0);
        const libusb::TransferEnd_t end = libusb::RunTransfer(transfer, abortFd, timeout);
        return {end.error, end.count, end.started};
    }

private:
    // Every transfer has completed before it goes: each Transfer waits for its own completion.
    libusb::OpenDevice_t m_device;
    Endpoints_t m_endpoints;
};

} // namespace

std::vector<std::string> ListLibusbReceivers(const UsbIds_t& ids)
{
    std::vector<std::string> paths;
    if (ids.empty())
        return paths;
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0)
        return paths; // no USB on this machine
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) {
        Endpoints_t endpoints;
        if (libusb::IsListed(list[i], ids) && FindEndpoints(list[i], endpoints))
            paths.push_back(libusb::PathOf(list[i]));
    }
    if (count >= 0)
        libusb_free_device_list(list, 1);
    libusb_exit(context);
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::unique_ptr<UsbDevice_t> OpenLibusbReceiver(const std::string& path, int& error)
{
    error = ENODEV;
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0)
        return nullptr;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    libusb_device_handle* handle = nullptr;
    Endpoints_t endpoints;
    for (ssize_t i = 0; i < count && handle == nullptr; ++i)
        if (libusb::PathOf(list[i]) == path && FindEndpoints(list[i], endpoints))
            handle = libusb::OpenClaimed(list[i], endpoints.interface, 0, error);
    if (count >= 0)
        libusb_free_device_list(list, 1);
    if (handle == nullptr) {
        libusb_exit(context);
        return nullptr;
    }
    error = 0;
    return std::make_unique<LibusbDevice_t>(context, handle, endpoints);
}

} // namespace os
