#pragma once
// A simulated receiver with waypoints, routes, tracks and a stored data file, on a
// pseudo-terminal or on the simulated USB layer, as the data channel tests, fuzz targets and
// benchmarks use it. Its capability list is that of its data setup. The line's machinery stays
// in SimDataReceiver.cpp: the simulator's headers bring <cmath>, whose ::jnl the journal's
// namespace cannot share a translation unit with.

#include "iol/IOL_Link.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Data.h"
#include "sim/receiver/SIM_Files.h"
#include "sim/receiver/SIM_Region.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {
class Receiver_t;
class UsbTransport_t;
struct Faults_t;
} // namespace sim

namespace test {

class UsbSimFolder_t;

enum class Line_t { Pty, Usb };

// The receiver's map memory and region side, and its product descriptions.
struct SimMapSetup_t {
    sim::MemoryInfo_t memory;
    sim::RegionSetup_t region;
    std::vector<std::string> descriptions{"Unit Software Version 3.00"};
};

// A user waypoint of the simulated receiver, in the colour the rich layouts take by default.
inline sim::Waypoint_t SimWaypoint(const std::string& ident, std::int32_t lat, std::int32_t lon = 0)
{
    sim::Waypoint_t w;
    w.ident = ident;
    w.lat = lat;
    w.lon = lon;
    w.color = 255;
    return w;
}

inline const char* LineName(Line_t line)
{
    return line == Line_t::Pty ? "Pty" : "Usb";
}

class SimDataReceiver_t {
public:
    // A product id of no fix-up table row, so the capability list stays as announced.
    static constexpr std::uint16_t ProductId = 777;

    // `pace`: the pseudo-terminal paces its line like a real one at the program's rate.
    SimDataReceiver_t(Line_t line, sim::DataSetup_t data, sim::FilesSetup_t files = {}, bool pace = false,
                      SimMapSetup_t maps = {});
    // Stops the receiver before the layers it calls go.
    ~SimDataReceiver_t();
    SimDataReceiver_t(const SimDataReceiver_t&) = delete;
    SimDataReceiver_t& operator=(const SimDataReceiver_t&) = delete;

    // The program's link to the receiver: serial at 9600 baud, or USB.
    std::unique_ptr<iol::Link_t> OpenLink(const thr::Event_t& abortEvent) const;

    // Waits until the program has taken every frame queued for it so far (on the serial line:
    // `delivered` frames since the start).
    bool WaitAllTaken(std::size_t delivered, int timeoutMs) const;
    // Frames the program has taken on the serial line (0 on USB).
    std::size_t Delivered() const;
    // Called with the size on the wire of every block that crosses the serial line, both ways
    // (DLE, id, size, data, checksum, DLE, ETX; stuffing left out). Serial line only.
    void ObserveWire(std::function<void(std::size_t bytes)> observer);

    Line_t Line() const noexcept { return m_line; }
    sim::Data_t& Data() noexcept { return *m_data; }
    sim::Files_t& Files() noexcept { return *m_files; }
    sim::Application_t& Application() noexcept { return *m_application; }
    sim::Region_t& Region() noexcept { return *m_region; }
    // The receiver is unplugged: the serial line closes, the USB device goes away.
    void Unplug();
    // The port name (serial) or device path (USB) the program opens.
    const std::string& Port() const noexcept { return m_port; }

private:
    Line_t m_line;
    std::unique_ptr<sim::Application_t> m_application;
    std::unique_ptr<sim::Data_t> m_data;
    std::unique_ptr<sim::Files_t> m_files;
    std::unique_ptr<sim::Region_t> m_region;
    std::unique_ptr<sim::Receiver_t> m_receiver;
    std::unique_ptr<UsbSimFolder_t> m_folder;
    std::unique_ptr<sim::UsbTransport_t> m_usb;
    std::string m_port;
};

} // namespace test
