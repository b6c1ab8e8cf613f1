#include "spo/SPO_Ports.h"

#include "win/WIN_RegKey.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace spo {

namespace detail {

bool NoCaseLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

namespace {

bool NoCaseEqual(const std::string& a, const std::string& b)
{
    return !NoCaseLess(a, b) && !NoCaseLess(b, a);
}

// A sorted union: a name already there, in any case, keeps its first spelling.
void Merge(std::vector<std::string>& result, std::vector<std::string> more)
{
    std::sort(more.begin(), more.end(), NoCaseLess);
    for (auto& name : more) {
        auto at = std::lower_bound(result.begin(), result.end(), name, NoCaseLess);
        if (at != result.end() && NoCaseEqual(*at, name))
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
    for (int i = 0; i < 8; ++i)
        result.push_back(sources.dev + "/ttyS" + std::to_string(i));
    std::sort(result.begin(), result.end(), NoCaseLess);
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
