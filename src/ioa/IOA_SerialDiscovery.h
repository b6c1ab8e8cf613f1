#pragma once
// Finding receivers on serial ports: every port is probed at once on a thread of its own, and
// after a bounded wait a record is reported for each port on which a receiver completed the
// channel start-up. A full scan first wakes receivers that may be sending NMEA sentences.

#include "afx/AFX_Thread.h"
#include "ioa/IOA_DeviceRecord.h"
#include "ioa/IOA_ProductData.h"
#include "ioa/IOA_Protocols.h"
#include "thr/THR_Event.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ios {

// The proprietary sentence that asks a receiver to leave NMEA output and talk its protocol.
inline constexpr char WakeUpSentence[] = "$PKRVO,,G\r\n";
inline constexpr std::size_t WakeUpSentenceSize = sizeof WakeUpSentence - 1;
inline constexpr std::array<std::uint32_t, 8> WakeUpRates = {4800, 9600, 2400, 19200, 1200, 38400, 600, 300};
inline constexpr int WakeUpWriteTimeout = 1000;

// Milliseconds the sentence stays on the line after it was written at that rate: its time at
// 10 bits a byte, at least 50.
int WakeUpLineTime(std::uint32_t rate);

// Writes the sentence once at each wake-up rate, in order. A rate that fails (the port is
// busy, missing, not a terminal, the write times out) is passed over.
void WakeUpNmea(const std::string& portName);
// The same, ended early with glo::Terminate_t when the abort event is set.
void WakeUpNmea(const std::string& portName, thr::Event_t& abortEvent);

class SerialDiscovery_t {
public:
    static constexpr int QuickLinkTimeout = 667;
    static constexpr int QuickWait = 3000;
    static constexpr int FullWait = 10000;

    struct Probe_t {
        bool found = false;
        bool quick = false;
        thr::Event_t completion{true, false};
        std::string portName;
        std::string displayName;
        ioa::Protocols_t protocols;
        ioa::ProductData_t productData;
    };

    using PortLister_t = std::function<std::vector<std::string>()>;

    // An idle scan over the program's port list.
    explicit SerialDiscovery_t(bool quick);
    // An idle scan over the ports that `ports` lists.
    SerialDiscovery_t(bool quick, PortLister_t ports);
    // Stops and joins every probe thread before the records they write are released.
    ~SerialDiscovery_t();
    SerialDiscovery_t(const SerialDiscovery_t&) = delete;
    SerialDiscovery_t& operator=(const SerialDiscovery_t&) = delete;

    // Lists the ports and starts one probe thread per port.
    void Start();
    // Waits for the probes (3 s quick, 10 s full), stops them, and returns the receivers
    // found, in port-list order. A set `cancel` (Ctrl-C on the command line) ends the wait
    // early: the probes are stopped and none is reported.
    std::vector<ioa::DeviceRecord_t> Wait(thr::Event_t* cancel = nullptr);

    bool IsQuick() const noexcept { return m_quick; }

private:
    static unsigned ProbeProcedure(void* context);
    static void Probe(Probe_t& record, thr::Event_t& abortEvent);
    void StopThreads() noexcept;

    bool m_quick;
    PortLister_t m_ports;
    // Each record stays where it is while its thread runs: the thread holds its address.
    std::vector<std::unique_ptr<Probe_t>> m_probes;
    std::vector<std::unique_ptr<afx::Thread_t>> m_threads;
};

} // namespace ios
