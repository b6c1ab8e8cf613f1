/*
 * Implements the request test and the owning vector's members. A device enters only through Adopt
 * and leaves through Delete or release. Delete swallows whatever the destructor raises, and
 * release hands the device to a new owner.
 */
#include "gdx/GDX_Device.h"

#include <algorithm>

namespace gdx {

bool IsOffered(const std::set<int>& deviceTypes, const std::set<int>& requested)
{
    return std::any_of(requested.begin(), requested.end(), [&](int type) { return deviceTypes.count(type) != 0; });
}

void DeviceVector_t::Adopt(std::unique_ptr<Device_t> device)
{
    // Reserving one extra slot first means the push_back below has nothing left to allocate. The
    // pointer is released only when storing it can no longer fail.
    m_devices.reserve(m_devices.size() + 1); // may throw: the device is still held by `device`
    m_devices.push_back(device.release());
}

void DeviceVector_t::Delete(Device_t* device) noexcept
{
    try {
        delete device;
    } catch (...) {
        // A device that fails to close must not keep the others alive.
    }
}

void DeviceVector_t::clear() noexcept
{
    for (Device_t* device : m_devices)
        Delete(device);
    m_devices.clear();
    // Clearing keeps the capacity, so shrink_to_fit is what gives the emptied vector's storage
    // back as well.
    m_devices.shrink_to_fit();
}

void DeviceVector_t::pop_back() noexcept
{
    if (m_devices.empty())
        return;
    Delete(m_devices.back());
    m_devices.pop_back();
}

DeviceVector_t::const_iterator DeviceVector_t::erase(const_iterator position) noexcept
{
    Delete(*position);
    return m_devices.erase(position);
}

std::unique_ptr<Device_t> DeviceVector_t::release(const_iterator position)
{
    // The unique_ptr owns the device before the slot is erased, so the device is never without an
    // owner at any step.
    std::unique_ptr<Device_t> device(*position);
    m_devices.erase(position);
    return device;
}

} // namespace gdx
