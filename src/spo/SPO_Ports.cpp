#include "spo/SPO_Ports.h"

#include "glo/GLO_MBString.h"
#include "glo/GLO_NoCase.h"
#include "win/WIN_RegKey.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace spo {

namespace detail {

namespace {

// A sorted union: a name already there, in any case, keeps its first spelling, and so does the
// first of a list. Names that are no text of the system code page cannot be ordered and are left
// out.
void Merge(std::vector<std::string>& result, std::vector<std::string> more)
{
    const glo::NoCaseLess_t less;
    std::erase_if(more, [](const std::string& name) { return !glo::IsValidMB(name); });
    std::stable_sort(more.begin(), more.end(), less);
    for (auto& name : more) {
        auto at = std::lower_bound(result.begin(), result.end(), name, less);
        if (at != result.end() && !less(name, *at))
            continue;
        result.insert(at, std::move(name));
    }
}

// Serial devices with a device behind them, the way the kernel lists them.
std::vector<std::string> DeviceMap(const PortSources_t& sources)
{
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(sources.sysClassTty, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (std::filesystem::exists(it->path() / "device", ignored))
            names.push_back(sources.dev + "/" + it->path().filename().string());
    }
    return names;
}

// USB serial adapters and modems: the ports class.
std::vector<std::string> PortsClass(const PortSources_t& sources)
{
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(sources.dev, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (leaf.rfind("ttyUSB", 0) == 0 || leaf.rfind("ttyACM", 0) == 0)
            names.push_back(sources.dev + "/" + leaf);
    }
    return names;
}

} // namespace

std::vector<std::string> EnumeratePorts(const PortSources_t& sources, const std::vector<std::string>& extraPorts)
{
    std::vector<std::string> result;
    std::vector<std::string> defaults;
    for (int i = 0; i < 8; ++i)
        defaults.push_back(sources.dev + "/ttyS" + std::to_string(i));
    Merge(result, std::move(defaults));
    Merge(result, DeviceMap(sources));
    Merge(result, PortsClass(sources));
    Merge(result, extraPorts);
    return result;
}

} // namespace detail

namespace {

// The value names of the maker's SerialPortSpecification key: ports the user added by hand.
// A missing key or a failing read ends the list with what was read so far.
std::vector<std::string> UserPorts()
{
    std::vector<std::string> names;
    try {
        const win::RegKey_t key(win::CompanyMachineKey(), "SerialPortSpecification");
        const std::uint32_t count = key.GetValueCount();
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string name = key.GetValueName(i);
            if (!name.empty())
                names.push_back(std::move(name));
        }
    } catch (const std::exception&) {
    }
    return names;
}

} // namespace

std::vector<std::string> EnumeratePorts()
{
    return detail::EnumeratePorts(detail::PortSources_t{}, UserPorts());
}

} // namespace spo
