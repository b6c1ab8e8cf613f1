#include "ioa/IOA_SerialDiscovery.h"

#include "glo/GLO_Exception.h"
#include "ioa/IOA_Channel.h"
#include "ios/IOS_SerialLink.h"
#include "spo/SPO_CommFile.h"
#include "spo/SPO_Ports.h"
#include "thr/THR_Deadline.h"
#include "thr/THR_Delay.h"
#include "win/WIN_Exception.h"

#include <algorithm>

namespace ios {

int WakeUpLineTime(std::uint32_t rate)
{
    const int lineTime = static_cast<int>((WakeUpSentenceSize * 10 * 1000 + rate - 1) / rate);
    return std::max(lineTime, 50);
}

void WakeUpNmea(const std::string& portName)
{
    thr::Event_t never(true, false);
    WakeUpNmea(portName, never);
}

void WakeUpNmea(const std::string& portName, thr::Event_t& abortEvent)
{
    for (const std::uint32_t rate : WakeUpRates) {
        if (abortEvent.IsSet())
            throw glo::Terminate_t(GLO_HERE);
        try {
            spo::CommFile_t port;
            port.Open(portName, rate, spo::NoParity, 8, spo::OneStopBit, false, false, false, 16384, 4096, 0x11, 0x13,
                      256, 256);
            port.Write(WakeUpSentence, WakeUpSentenceSize, WakeUpWriteTimeout, abortEvent);
            // Give the far end the sentence at this rate before the port closes and the next
            // open changes the rate: a pseudo-terminal's drain returns before its reader has
            // taken anything.
            thr::Delay(WakeUpLineTime(rate), abortEvent);
        } catch (const glo::Terminate_t&) {
            throw;
        } catch (...) {
            // This rate failed; the next one may still reach the receiver.
        }
    }
}

SerialDiscovery_t::SerialDiscovery_t(bool quick) : SerialDiscovery_t(quick, [] { return spo::EnumeratePorts(); }) {}

SerialDiscovery_t::SerialDiscovery_t(bool quick, PortLister_t ports) : m_quick(quick), m_ports(std::move(ports)) {}

SerialDiscovery_t::~SerialDiscovery_t()
{
    StopThreads();
    m_probes.clear();
}

void SerialDiscovery_t::StopThreads() noexcept
{
    // Every thread is told to stop first, so that the joins overlap instead of adding up.
    for (auto& thread : m_threads) {
        try {
            thread->StopEvent().Set();
        } catch (...) {
        }
    }
    for (auto& thread : m_threads) {
        try {
            thread.reset(); // joins
        } catch (...) {
        }
    }
    m_threads.clear();
}

void SerialDiscovery_t::Start()
{
    const std::vector<std::string> names = m_ports();
    m_probes.reserve(names.size());
    m_threads.reserve(names.size());
    for (const auto& name : names) {
        auto record = std::make_unique<Probe_t>();
        record->quick = m_quick;
        record->portName = name;
        m_probes.push_back(std::move(record));
        m_threads.push_back(std::make_unique<afx::Thread_t>(
            &SerialDiscovery_t::ProbeProcedure, reinterpret_cast<std::uintptr_t>(m_probes.back().get()), false));
    }
}

std::vector<ioa::DeviceRecord_t> SerialDiscovery_t::Wait(thr::Event_t* cancel)
{
    // All completion events, up to the scan's wait; the outcome is not examined.
    const thr::Deadline_t deadline(m_quick ? QuickWait : FullWait);
    for (auto& record : m_probes) {
        if (deadline.Expired())
            break;
        const std::size_t which = cancel != nullptr
                                      ? thr::WaitForAny({record->completion, *cancel}, deadline.Remaining())
                                      : thr::WaitForAny({record->completion}, deadline.Remaining());
        if (which != 0)
            break;
    }
    // Once the threads are joined nothing writes the records any more.
    StopThreads();

    std::vector<ioa::DeviceRecord_t> found;
    if (cancel != nullptr && cancel->IsSet())
        return found;
    for (const auto& record : m_probes)
        if (record->found)
            found.push_back({record->portName, record->displayName, record->protocols, record->productData});
    return found;
}

unsigned SerialDiscovery_t::ProbeProcedure(void* context)
{
    win::InstallSeTranslator();
    auto* ctx = static_cast<afx::ThreadContext_t*>(context);
    Probe_t& record = *reinterpret_cast<Probe_t*>(ctx->user);
    thr::Event_t abortEvent = ctx->stopEvent->Duplicate();
    try {
        Probe(record, abortEvent);
    } catch (const glo::Terminate_t&) {
        // Stopped by Wait: the record is not touched any more.
    } catch (...) {
        // Busy, missing or silent port, or other equipment: nothing found, but say so at
        // once so that the wait can end early.
        try {
            if (!abortEvent.IsSet())
                record.completion.Set();
        } catch (...) {
        }
    }
    return 0;
}

void SerialDiscovery_t::Probe(Probe_t& record, thr::Event_t& abortEvent)
{
    if (!record.quick)
        WakeUpNmea(record.portName, abortEvent);
    SerialLink_t link(abortEvent, record.portName, 9600);
    if (record.quick)
        link.SetDefaultTimeout(QuickLinkTimeout);
    ioa::Channel_t channel(link);
    std::string displayName = channel.GetDisplayName(record.portName);
    if (!abortEvent.IsSet()) {
        record.protocols = channel.GetProtocols();
        record.productData = channel.GetProductData();
        record.displayName = std::move(displayName);
        record.found = true;
        record.completion.Set();
    }
}

} // namespace ios
