#pragma once
// The byte pipe between the simulated receiver and the program.

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

class Transport_t {
public:
    virtual ~Transport_t() = default;
    // A descriptor that polls readable when bytes (or a hang-up) are waiting.
    virtual int PollFd() const = 0;
    // Reads what is there: > 0 bytes, 0 when nothing is waiting, -1 when the far end is gone.
    virtual long Read(std::uint8_t* buffer, std::size_t size) = 0;
    // Writes every byte; false when the far end is gone.
    virtual bool Write(const std::uint8_t* bytes, std::size_t count) = 0;
    // The line rate the program set on its end, 0 when it cannot be seen.
    virtual std::uint32_t HostRate() const = 0;
    // Ends the line for good: the program's port vanishes.
    virtual void Hangup() = 0;
};

// The master side of a new pseudo-terminal. The program opens SlavePath() as its serial port: a
// link in a folder of its own to the slave, removed at the hang-up. A slave descriptor is kept
// open so that the line does not hang up between two of the program's links.
class PtyTransport_t : public Transport_t {
public:
    PtyTransport_t();
    ~PtyTransport_t() override;
    PtyTransport_t(const PtyTransport_t&) = delete;
    PtyTransport_t& operator=(const PtyTransport_t&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    int PollFd() const override { return m_master; }
    long Read(std::uint8_t* buffer, std::size_t size) override;
    bool Write(const std::uint8_t* bytes, std::size_t count) override;
    std::uint32_t HostRate() const override;

    // Closes the master. Not while another thread polls it: that poll keeps the line alive.
    void Hangup() override;

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_folder;
};

} // namespace sim
