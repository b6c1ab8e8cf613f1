/*
 * USB one-image transfer. The thread opens a USB link to the given device path on first use and
 * otherwise keeps the base transfer. The dialog passes the device path, direction, entry and file
 * path to its worker after its own initialization.
 */
#include "bio/BIO_UsbGpsSingleXferThread.h"

#include "glo/GLO_StringResource.h"

namespace bio {

UsbGpsSingleXferThread_t::UsbGpsSingleXferThread_t(const dio::UIAccessPoint_t& accessPoint,
                                                   tui::ProgressDlgIntf_t& dialog, tui::MessageBoxIntf_t& box,
                                                   XferDirection_t direction, const ImageEntry_t& entry,
                                                   const std::filesystem::path& filePath, const std::string& devicePath)
    : GpsSingleXferThread_t(accessPoint, dialog, box, direction, entry, filePath), m_devicePath(devicePath)
{
}

UsbGpsSingleXferThread_t::~UsbGpsSingleXferThread_t() = default;

iol::Link_t& UsbGpsSingleXferThread_t::OpenLink()
{
    // Created once and reused; Transfer is not overridden, so there is no rate change as on the
    // serial link.
    if (!m_link)
        m_link = std::make_unique<iou::UsbLink_t>(m_accessPoint.AbortEvent(), m_devicePath);
    return *m_link;
}

std::string UsbGpsSingleXferThread_t::TimeoutText()
{
    // The USB timeout text is resource 8603; the serial variants use 8604.
    return glo::StringResource_t(8603, GLO_HERE);
}

UsbGpsSingleXferDialog_t::UsbGpsSingleXferDialog_t(XferDirection_t direction, const ImageEntry_t& entry,
                                                   const std::filesystem::path& filePath, const std::string& devicePath)
    : GpsSingleXferDialog_t(direction, entry, filePath), m_devicePath(devicePath)
{
}

bool UsbGpsSingleXferDialog_t::OnInitDialog()
{
    // Base initialization runs first, and its result is returned after the worker has started.
    const bool result = GpsSingleXferDialog_t::OnInitDialog();
    auto start = std::make_unique<SingleXferStart_t>();
    start->devicePath = m_devicePath;
    start->direction = m_direction;
    start->entry = m_entry;
    start->filePath = m_filePath;
    StartWorker(std::move(start));
    return result;
}

} // namespace bio
