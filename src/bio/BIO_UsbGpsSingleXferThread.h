/*
 * Declares the thread and dialog of a one-image USB transfer. Each keeps its own copy of the
 * device path it is given, and the thread overrides the base's link opening and timeout text.
 */
#pragma once
// The USB variants of the one-image transfer: the link opens on the receiver's device path.

#include "bio/BIO_GpsSingleXferThread.h"
#include "iou/IOU_UsbLink.h"

#include <memory>

namespace bio {

class UsbGpsSingleXferThread_t : public GpsSingleXferThread_t {
public:
    UsbGpsSingleXferThread_t(const dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog,
                             tui::MessageBoxIntf_t& box, XferDirection_t direction, const ImageEntry_t& entry,
                             const std::filesystem::path& filePath, const std::string& devicePath);
    ~UsbGpsSingleXferThread_t() override;

protected:
    iol::Link_t& OpenLink() override;
    std::string TimeoutText() override;

private:
    std::string m_devicePath;
    // Owns the thread's USB link, so the link is destroyed together with the thread object.
    std::unique_ptr<iou::UsbLink_t> m_link;
};

class UsbGpsSingleXferDialog_t : public GpsSingleXferDialog_t {
public:
    UsbGpsSingleXferDialog_t(XferDirection_t direction, const ImageEntry_t& entry, const std::filesystem::path& filePath,
                             const std::string& devicePath);

protected:
    bool OnInitDialog() override;

private:
    std::string m_devicePath;
};

} // namespace bio
