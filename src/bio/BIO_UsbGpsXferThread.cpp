/*
 * Implements the several-image USB transfer. The thread opens its link on first demand and returns
 * that same link afterwards. Once the base dialog has initialized, the dialog packs the direction,
 * entries, folder and device path into a start record and hands it to the worker.
 */
#include "bio/BIO_UsbGpsXferThread.h"

#include "glo/GLO_StringResource.h"

namespace bio {

UsbGpsXferThread_t::UsbGpsXferThread_t(const dio::UIAccessPoint_t& accessPoint,
                                                   tui::ProgressDlgIntf_t& dialog, tui::MessageBoxIntf_t& box,
                                                   XferDirection_t direction, const std::vector<ImageEntry_t>& entries,
                                                   const std::filesystem::path& folder, const std::string& devicePath)
    : GpsXferThread_t(accessPoint, dialog, box, direction, entries, folder), m_devicePath(devicePath)
{
}

UsbGpsXferThread_t::~UsbGpsXferThread_t() = default;

iol::Link_t& UsbGpsXferThread_t::OpenLink()
{
    // The link is made on the first call only, with the access point's abort event, so every later
    // call returns the same link.
    if (!m_link)
        m_link = std::make_unique<iou::UsbLink_t>(m_accessPoint.AbortEvent(), m_devicePath);
    return *m_link;
}

std::string UsbGpsXferThread_t::TimeoutText()
{
    return glo::StringResource_t(8603, GLO_HERE);
}

UsbGpsXferDialog_t::UsbGpsXferDialog_t(XferDirection_t direction, const std::vector<ImageEntry_t>& entries,
                                                   const std::filesystem::path& folder, const std::string& devicePath)
    : GpsXferDialog_t(direction, entries, folder), m_devicePath(devicePath)
{
}

bool UsbGpsXferDialog_t::OnInitDialog()
{
    // The base initialization runs first and its result is returned unchanged; the worker starts
    // only after it, with copies of the dialog's members.
    const bool result = GpsXferDialog_t::OnInitDialog();
    auto start = std::make_unique<XferStart_t>();
    start->devicePath = m_devicePath;
    start->direction = m_direction;
    start->entries = m_entries;
    start->folder = m_folder;
    StartWorker(std::move(start));
    return result;
}

} // namespace bio
