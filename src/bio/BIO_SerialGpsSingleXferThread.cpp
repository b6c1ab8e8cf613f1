/*
 * Serial one-image transfer. The thread owns a serial link opened at 9600 baud and wraps the base
 * transfer in a rate negotiation to the chosen speed. The dialog hands the port, rate, direction,
 * entry and file path to its worker once it is initialized. Transfer calls OpenLink first, so the
 * negotiator always gets a link.
 */
#include "bio/BIO_SerialGpsSingleXferThread.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"

namespace bio {

SerialGpsSingleXferThread_t::SerialGpsSingleXferThread_t(const dio::UIAccessPoint_t& accessPoint,
                                                         tui::ProgressDlgIntf_t& dialog, tui::MessageBoxIntf_t& box,
                                                         XferDirection_t direction, const ImageEntry_t& entry,
                                                         const std::filesystem::path& filePath, const std::string& portName,
                                                         long transferRate)
    : GpsSingleXferThread_t(accessPoint, dialog, box, direction, entry, filePath), m_portName(portName),
      m_transferRate(transferRate)
{
}

SerialGpsSingleXferThread_t::~SerialGpsSingleXferThread_t() = default;

iol::Link_t& SerialGpsSingleXferThread_t::OpenLink()
{
    // Created once and reused; each later call returns the same link.
    if (!m_link)
        m_link = std::make_unique<ios::SerialLink_t>(m_accessPoint.AbortEvent(), m_portName, 9600);
    return *m_link;
}

void SerialGpsSingleXferThread_t::Transfer(Channel_t& channel)
{
    OpenLink();
    // The channel was opened at 9600; the pixels move at the chosen rate, and the line
    // returns to 9600 however the transfer ends.
    auto negotiator = std::make_unique<ios::BaudRateNegotiator_t>(*m_link, static_cast<std::uint32_t>(m_transferRate));
    try {
        GpsSingleXferThread_t::Transfer(channel);
    } catch (const glo::Terminate_t&) {
        detail::ReturnTo9600AfterCancel(m_accessPoint.AbortEvent(), negotiator);
        throw;
    }
}

std::string SerialGpsSingleXferThread_t::TimeoutText()
{
    // The serial timeout text is resource 8604; the USB variant uses 8603.
    return glo::StringResource_t(8604, GLO_HERE);
}

SerialGpsSingleXferDialog_t::SerialGpsSingleXferDialog_t(XferDirection_t direction, const ImageEntry_t& entry,
                                                         const std::filesystem::path& filePath, const std::string& portName,
                                                         long transferRate)
    : GpsSingleXferDialog_t(direction, entry, filePath), m_portName(portName), m_transferRate(transferRate)
{
}

bool SerialGpsSingleXferDialog_t::OnInitDialog()
{
    // The base dialog is initialized before the worker starts, and its result is returned
    // unchanged.
    const bool result = GpsSingleXferDialog_t::OnInitDialog();
    auto start = std::make_unique<SingleXferStart_t>();
    start->portName = m_portName;
    start->transferRate = m_transferRate;
    start->direction = m_direction;
    start->entry = m_entry;
    start->filePath = m_filePath;
    StartWorker(std::move(start));
    return result;
}

} // namespace bio
