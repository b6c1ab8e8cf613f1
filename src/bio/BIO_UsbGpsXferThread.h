/*
 * Declares the worker thread and dialog of the several-image USB transfer. Both keep a copy of the
 * device path: the thread opens its link on it, and the dialog passes it to the worker it starts.
 */
#pragma once
// The USB variants of the several-image transfer: the link opens on the receiver's device path.

#include "bio/BIO_GpsXferThread.h"
#include "iou/IOU_UsbLink.h"

#include <memory>

namespace bio {

class UsbGpsXferThread_t : public GpsXferThread_t {
public:
    UsbGpsXferThread_t(const dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog,
                             tui::MessageBoxIntf_t& box, XferDirection_t direction, const std::vector<ImageEntry_t>& entries,
                             const std::filesystem::path& folder, const std::string& devicePath);
    ~UsbGpsXferThread_t() override;

protected:
    iol::Link_t& OpenLink() override;
    std::string TimeoutText() override;

private:
    std::string m_devicePath;
    // Empty until OpenLink first runs; from then on it owns the one link the thread uses, until
    // the thread object is destroyed.
    std::unique_ptr<iou::UsbLink_t> m_link;
};

class UsbGpsXferDialog_t : public GpsXferDialog_t {
public:
    UsbGpsXferDialog_t(XferDirection_t direction, const std::vector<ImageEntry_t>& entries, const std::filesystem::path& folder,
                             const std::string& devicePath);

protected:
    bool OnInitDialog() override;

private:
    std::string m_devicePath;
};

} // namespace bio
