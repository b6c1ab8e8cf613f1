#include "gdx/GDX_Device.h"

#include <algorithm>

namespace gdx {

bool IsOffered(const std::set<int>& deviceTypes, const std::set<int>& requested)
{
    return std::any_of(requested.begin(), requested.end(), [&](int type) { return deviceTypes.count(type) != 0; });
}

void DeviceVector_t::clear() noexcept
{
    for (Device_t* device : *this) {
        try {
            delete device;
        } catch (...) {
            // A device that fails to close must not keep the others alive.
        }
    }
    std::vector<Device_t*>::clear();
    shrink_to_fit();
}

} // namespace gdx
