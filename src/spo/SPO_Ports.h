#pragma once
// The serial port names offered for receiver discovery.

#include <string>
#include <vector>

namespace spo {

// /dev/ttyS0 to /dev/ttyS7 always; then, merged without regard to case, the serial devices of
// /sys/class/tty that have a device behind them, the USB serial adapters (/dev/ttyUSB*,
// /dev/ttyACM*) and the user's extra ports from the registry. Ordered by glo::NoCaseLess.
std::vector<std::string> EnumeratePorts();

namespace detail {
struct PortSources_t {
    std::string sysClassTty = "/sys/class/tty";
    std::string dev = "/dev";
};
// The same over other folders and a given list of extra ports, so it can be tried on a tree
// built for the purpose.
std::vector<std::string> EnumeratePorts(const PortSources_t& sources, const std::vector<std::string>& extraPorts);
} // namespace detail

} // namespace spo
