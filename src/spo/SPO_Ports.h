#pragma once
// The serial port names offered for receiver discovery.

#include <string>
#include <vector>

namespace spo {

// /dev/ttyS0 to /dev/ttyS7 always; then, merged without regard to case, the serial devices of
// /sys/class/tty that have a device behind them, the USB serial adapters (/dev/ttyUSB*,
// /dev/ttyACM*) and the user's extra ports from the registry. Sorted without regard to case.
std::vector<std::string> EnumeratePorts();

namespace detail {
struct PortSources_t {
    std::string sysClassTty = "/sys/class/tty";
    std::string dev = "/dev";
};
// The same over other folders and a given list of extra ports, so it can be tried on a tree
// built for the purpose.
std::vector<std::string> EnumeratePorts(const PortSources_t& sources, const std::vector<std::string>& extraPorts);
// Character by character without regard to case; a prefix sorts first.
bool NoCaseLess(const std::string& a, const std::string& b);
} // namespace detail

} // namespace spo
