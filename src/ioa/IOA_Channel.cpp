/*
 * Runs the start-up handshake of a receiver link and the small request-and-reply exchanges built
 * on it. The constructor must finish first: it fills the product data and protocol list that later
 * calls consult, and it sets the link's frame mode. Each exchange sends one packet and reads its
 * reply with the link's default time-out.
 */
#include "ioa/IOA_Channel.h"

#include "ioa/IOA_Exception.h"
#include "ioa/IOA_ProtocolTable.h"
#include "thr/THR_Delay.h"

namespace ioa {

Channel_t::Channel_t(iol::Link_t& link) : m_link(&link)
{
    const int timeout = link.GetDefaultTimeout();
    link.Send(iol::Packet_t(ProductRqstId), timeout);
    // The product data must come first, because the protocol repair below reads it.
    link.Receive(m_productData, timeout);
    try {
        // A shorter time-out is used here only, since silence is an accepted answer.
        link.Receive(m_protocols, ProtocolsTimeout);
    } catch (const glo::Timeout_t&) {
        m_protocols.Clear(); // receivers that do not announce their protocols
    }
    if (!m_protocols.IsEmpty())
        FixUpProtocols(m_productData, m_protocols);
    else
        FallbackProtocols(m_productData, m_protocols);

    // Large frames are chosen only when protocol T001 is listed, after the list has been
    // completed.
    link.UseLargeFrames(m_protocols.IsListed('T', 1));

    link.Send(DataRqst_t(), timeout);
}

void Channel_t::SendCommand(std::uint16_t code)
{
    m_link->Send(CommandPacket_t(code), m_link->GetDefaultTimeout());
}

TimeData_t Channel_t::ReceiveTime()
{
    SendCommand(CmdTransferTime);
    TimeData_t time;
    m_link->Receive(time, m_link->GetDefaultTimeout());
    return time;
}

std::uint32_t Channel_t::ReceiveUnitId()
{
    SendCommand(CmdTransferUnitId);
    UnitIdPacket_t id;
    m_link->Receive(id, m_link->GetDefaultTimeout());
    return id.GetValue();
}

void Channel_t::ReceiveMemoryInfo(ZtileRgnInfo_t& packet)
{
    SendCommand(CmdTransferMemoryInfo);
    m_link->Receive(packet, m_link->GetDefaultTimeout());
}

std::string Channel_t::GetUnitName()
{
    m_link->Send(iol::Packet_t(UnitNameRqstId), m_link->GetDefaultTimeout());
    UnitNamePacket_t name;
    m_link->Receive(name, m_link->GetDefaultTimeout());
    return name.GetValue();
}

std::string Channel_t::GetDisplayName(const std::string& text)
{
    std::string unitName;
    // Every failure while asking for the unit name is swallowed, including time-outs and bad
    // frames, so a display name is always produced.
    try {
        if (m_protocols.SupportsUnitName())
            unitName = GetUnitName();
    } catch (...) {
        // The name is a nicety: a receiver that fails to give it is shown by its description.
    }
    if (!unitName.empty())
        return unitName;
    std::string name = m_productData.Description();
    if (!text.empty())
        name += " (" + text + ")";
    return name;
}

void Channel_t::SetUnitName(const std::string& name)
{
    m_link->Send(UnitNamePacket_t(name), m_link->GetDefaultTimeout());
}

std::uint16_t Channel_t::ReceiveRecordCount()
{
    RecordsPacket_t count;
    m_link->Receive(count, m_link->GetDefaultTimeout());
    return count.GetValue();
}

void Channel_t::ReceiveXferCmplt(std::uint16_t code)
{
    XferCmpltPacket_t done;
    m_link->Receive(done, m_link->GetDefaultTimeout());
    // The completion must name the same command code. A mismatch raises an empty ioa::Exception_t.
    if (done.GetValue() != code)
        throw Exception_t(GLO_HERE);
}

void AwaitXferCmplt(iol::Link_t& link, std::uint16_t code)
{
    // The deadline is created once, before the loop, so frames of other ids or codes cannot extend
    // the wait.
    const thr::Deadline_t deadline(link.GetDefaultTimeout());
    for (;;) {
        const iol::Frame_t frame = link.ReadUntil(deadline);
        if (frame.GetId() != XferCmpltPacket_t::Id)
            continue;
        XferCmpltPacket_t done;
        done.Decode(frame);
        if (done.GetValue() == code)
            return;
    }
}

void Channel_t::RequireCommandProtocol()
{
    if (!m_protocols.IsListed('A', 10))
        throw Exception_t(GLO_HERE);
}

void Channel_t::Pause()
{
    thr::Delay(m_pauseMs, m_link->AbortEvent());
}

void Channel_t::Abort()
{
    // The reset goes through a duplicate of the link's abort event, so that the SendCommand after
    // it is not cut short by the cancel that set the event.
    thr::Event_t event = m_link->AbortEvent().Duplicate();
    event.Reset();
    SendCommand(CmdAbortTransfer);
}

} // namespace ioa
