/*
 * Serial several-image transfer. Like the one-image serial thread, it opens its link at 9600 baud
 * on first use and runs the base transfer at the chosen rate, returning the line to 9600 when the
 * transfer is terminated. The dialog sends the port, rate, direction, entries and folder to its
 * worker.
 */
#include "bio/BIO_SerialGpsXferThread.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"

namespace bio {

SerialGpsXferThread_t::SerialGpsXferThread_t(const dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog,
                                             tui::MessageBoxIntf_t& box, XferDirection_t direction,
                                             const std::vector<ImageEntry_t>& entries, const std::filesystem::path& folder,
                                             const std::string& portName, long transferRate)
    : GpsXferThread_t(accessPoint, dialog, box, direction, entries, folder), m_portName(portName),
      m_transferRate(transferRate)
{
}

SerialGpsXferThread_t::~SerialGpsXferThread_t() = default;

iol::Link_t& SerialGpsXferThread_t::OpenLink()
{
    // Created once and reused; each later call returns the same link.
    if (!m_link)
        m_link = std::make_unique<ios::SerialLink_t>(m_accessPoint.AbortEvent(), m_portName, 9600);
    return *m_link;
}

void SerialGpsXferThread_t::Transfer(Channel_t& channel)
{
    OpenLink();
    // OpenLink above guarantees that m_link exists before the negotiator takes it with the chosen
    // rate.
    auto negotiator = std::make_unique<ios::BaudRateNegotiator_t>(*m_link, static_cast<std::uint32_t>(m_transferRate));
    try {
        GpsXferThread_t::Transfer(channel);
    } catch (const glo::Terminate_t&) {
        detail::ReturnTo9600AfterCancel(m_accessPoint.AbortEvent(), negotiator);
        throw;
    }
}

std::string SerialGpsXferThread_t::TimeoutText()
{
    return glo::StringResource_t(8604, GLO_HERE);
}

SerialGpsXferDialog_t::SerialGpsXferDialog_t(XferDirection_t direction, const std::vector<ImageEntry_t>& entries,
                                             const std::filesystem::path& folder, const std::string& portName, long transferRate)
    : GpsXferDialog_t(direction, entries, folder), m_portName(portName), m_transferRate(transferRate)
{
}

bool SerialGpsXferDialog_t::OnInitDialog()
{
    const bool result = GpsXferDialog_t::OnInitDialog();
    auto start = std::make_unique<XferStart_t>();
    start->portName = m_portName;
    start->transferRate = m_transferRate;
    start->direction = m_direction;
    // The image list is copied into the start record for the worker.
    start->entries = m_entries;
    start->folder = m_folder;
    StartWorker(std::move(start));
    return result;
}

} // namespace bio
