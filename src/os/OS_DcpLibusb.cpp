// The libusb-1.0 back-end for real programmers. Each open programmer has a context of its own
// and a thread that runs libusb's event handling. A bulk transfer is submitted asynchronously
// and waited for together with its pipe's abort descriptor until the request time-out; an
// abort or the watch's stop cancels it. Vendor requests are synchronous control transfers with
// the time-out, which no stop cuts short.

#include "bin/BIN_LittleEndian.h"
#include "os/OS_DcpBackend.h"
#include "os/OS_Libusb.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

namespace os::dcp {

namespace {

struct Endpoints_t {
    int interface = -1;
    int setting = 0;
    unsigned char bulkIn = 0, bulkOut = 0;
};

// The first interface setting with a bulk-in and a bulk-out endpoint: pipe 0 is its first
// bulk-in endpoint, pipe 1 its first bulk-out endpoint.
bool FindEndpoints(libusb_device* device, Endpoints_t& found)
{
    return libusb::FindInterfaceSetting(device, true, [&](const libusb_interface_descriptor& setting) {
        Endpoints_t e;
        e.interface = setting.bInterfaceNumber;
        e.setting = setting.bAlternateSetting;
        for (int k = 0; k < setting.bNumEndpoints; ++k) {
            const libusb_endpoint_descriptor& ep = setting.endpoint[k];
            if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
                continue;
            const bool in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
            if (in && e.bulkIn == 0)
                e.bulkIn = ep.bEndpointAddress;
            else if (!in && e.bulkOut == 0)
                e.bulkOut = ep.bEndpointAddress;
        }
        if (e.bulkIn == 0 || e.bulkOut == 0)
            return false;
        found = e;
        return true;
    });
}

// Bus number, then the port numbers from the root: the order in which programmers are counted.
std::vector<int> PlaceOf(libusb_device* device)
{
    std::uint8_t ports[8];
    const int n = libusb_get_port_numbers(device, ports, sizeof ports);
    std::vector<int> place{libusb_get_bus_number(device)};
    for (int i = 0; i < n; ++i)
        place.push_back(ports[i]);
    return place;
}

class LibusbBackend_t : public Backend_t {
public:
    LibusbBackend_t(libusb_context* context, libusb_device_handle* handle, const Endpoints_t& endpoints)
        : m_device(context, handle, endpoints.interface), m_handle(handle), m_endpoints(endpoints)
    {
    }

    int Bulk(std::uint32_t pipe, void* buffer, std::size_t size, std::size_t& returned,
             const Pipe_t::Turn_t& turn, DcpWatch_t* watch) override
    {
        returned = 0;
        if (size > 0x7fffffff)
            return EINVAL;
        libusb_transfer* transfer = libusb_alloc_transfer(0);
        if (transfer == nullptr)
            return ENOMEM;
        libusb_fill_bulk_transfer(transfer, m_handle, pipe == 0 ? m_endpoints.bulkIn : m_endpoints.bulkOut,
                                  static_cast<unsigned char*>(buffer), static_cast<int>(size), nullptr, nullptr, 0);
        const libusb::TransferEnd_t end =
            libusb::RunTransfer(transfer, turn.CancelFd(), DcpRequestTimeout(), watch != nullptr ? watch->fd : -1,
                                watch != nullptr ? watch->stopAfter : -1);
        if (end.error == ENODEV)
            m_gone = true;
        returned = end.count;
        return end.error;
    }

    int Vendor(const std::uint8_t (&block)[DcpControlBlockSize], void* buffer, std::size_t size,
               std::size_t& returned, DcpWatch_t* /*watch*/) override
    {
        returned = 0;
        const bool in = block[0] != 0;
        const std::uint8_t requestType = static_cast<std::uint8_t>((in ? LIBUSB_ENDPOINT_IN : LIBUSB_ENDPOINT_OUT) |
                                                                   ((block[1] & 3) << 5) | (block[2] & 0x1f));
        const std::uint16_t value = bin::GetU16(&block[6]);
        const std::uint16_t index = bin::GetU16(&block[8]);
        const int rc = libusb_control_transfer(m_handle, requestType, block[4], value, index,
                                               static_cast<unsigned char*>(buffer), static_cast<std::uint16_t>(size),
                                               static_cast<unsigned>(DcpRequestTimeout()));
        if (rc < 0) {
            if (libusb::ErrnoOf(rc) == ENODEV)
                m_gone = true;
            return libusb::ErrnoOf(rc);
        }
        returned = static_cast<std::size_t>(rc);
        return 0;
    }

    int Reset() override
    {
        const int rc = libusb_reset_device(m_handle);
        if (rc == 0)
            return 0;
        // A programmer that came back as another device after its reset is this one no more.
        if (libusb::ErrnoOf(rc) == ENODEV)
            m_gone = true;
        return libusb::ErrnoOf(rc);
    }

    bool Alive() const override { return !m_gone; }

private:
    // No transfer is running when it goes: each handle's request waits for its own completion.
    libusb::OpenDevice_t m_device;
    libusb_device_handle* m_handle;
    Endpoints_t m_endpoints;
    std::atomic<bool> m_gone{false};
};

} // namespace

std::shared_ptr<Backend_t> OpenLibusb(std::uint32_t index, const UsbIds_t& ids, int& error)
{
    error = ENOENT;
    if (ids.empty())
        return nullptr; // nothing is listed as a programmer
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0)
        return nullptr; // no USB on this machine
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    std::vector<std::pair<std::vector<int>, libusb_device*>> programmers;
    for (ssize_t i = 0; i < count; ++i) {
        Endpoints_t endpoints;
        if (libusb::IsListed(list[i], ids) && FindEndpoints(list[i], endpoints))
            programmers.emplace_back(PlaceOf(list[i]), list[i]);
    }
    std::sort(programmers.begin(), programmers.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    libusb_device_handle* handle = nullptr;
    Endpoints_t endpoints;
    if (index < programmers.size() && FindEndpoints(programmers[index].second, endpoints))
        handle = libusb::OpenClaimed(programmers[index].second, endpoints.interface, endpoints.setting, error);
    if (count >= 0)
        libusb_free_device_list(list, 1);
    if (handle == nullptr) {
        libusb_exit(context);
        return nullptr;
    }
    error = 0;
    return std::make_shared<LibusbBackend_t>(context, handle, endpoints);
}

} // namespace os::dcp
